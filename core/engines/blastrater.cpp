/*
 * Builds a database word list by summing the learning files of a spam folder and a ham folder, and
 * rates one message against a loaded database. The rater keeps two dirty flags. Changed sets both,
 * and loading the database goes through it; the OnChange hook of msg sets only MessageDirty.
 * update loads the words if needed, recomputes the per-word probabilities only when the database
 * changed, and analyses the message only when it changed. prepare stores a probability in each
 * database word; analyse looks up each message word, keeps the MaxWords most interesting ones and
 * combines them.
 */
#include "core/engines/blastrater.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "core/base/clock.h"
#include "core/base/floatformat.h"
#include "core/base/loggingTS.h"
#include "core/base/pathutil.h"
#include "core/base/saturating.h"

namespace vel {

// ---- TBlastWordlistBuilder --------------------------------------------------------------

TBlastWordlistBuilder::TBlastWordlistBuilder(const std::string& SpamFolder,
                                             const std::string& HamFolder) {
  Mode = kBlastModeDatabase;
  std::unordered_map<std::string, TBlastWordRecord> records;
  // One list object serves every file of the folder. Only files whose Mode is kBlastModeSpam
  // count, so a database file placed in a folder is skipped.
  auto addFolderTo = [&](const std::string& folder, bool spam) {
    TSimpleBlast list;
    for (const std::string& name : ListFolder(folder, "*", ListKind::Files)) {
      // A file that cannot be read completely, or is no learning file, adds nothing.
      if (!list.LoadFromFile(folder + name, true) || list.Mode != kBlastModeSpam) continue;
      MessageCount = saturatingAdd(MessageCount, list.MessageCount);
      if (spam) {
        SpamMessages = saturatingAdd(SpamMessages, list.MessageCount);
      } else {
        HamMessages = saturatingAdd(HamMessages, list.MessageCount);
      }
      for (const TBlastWord& w : list.Words) {
        // operator[] creates a zero record the first time a word is seen in either folder, so a
        // word learned both as spam and as ham shares one record.
        TBlastWordRecord& r = records[w.Text];
        WordOccurrences = saturatingAdd(WordOccurrences, w.Count);
        if (spam) {
          r.SpamCount = saturatingAdd(r.SpamCount, w.Count);
          SpamTotal = saturatingAdd(SpamTotal, w.Count);
        } else {
          r.HamCount = saturatingAdd(r.HamCount, w.Count);
          HamTotal = saturatingAdd(HamTotal, w.Count);
        }
      }
    }
  };
  addFolderTo(SpamFolder, true);
  addFolderTo(HamFolder, false);
  std::vector<TBlastWord> words;
  words.reserve(records.size());
  // Extracting each node moves the key string out without a copy. The iterator is advanced before
  // the extract invalidates it.
  for (auto it = records.begin(); it != records.end();) {
    auto node = records.extract(it++);
    words.push_back(TBlastWord{std::move(node.key()), 0, node.mapped()});
  }
  // The map has no order, so the words are sorted by text before Assign.
  std::sort(words.begin(), words.end(),
            [](const TBlastWord& a, const TBlastWord& b) { return a.Text < b.Text; });
  Words.Assign(std::move(words), true);
  WordsLoaded = true;
  Date = Now();
}

// ---- TBlastRaterAbstract ----------------------------------------------------------------

TBlastRaterAbstract::TBlastRaterAbstract() {
  // Any change of the message marks only the message dirty. The destructor clears this hook
  // because it captures this.
  msg.OnChange = [this](TSimpleBlastBase&) { MessageDirty = true; };
}

TBlastRaterAbstract::~TBlastRaterAbstract() { msg.OnChange = nullptr; }

// A new database makes the message result stale too, because analyse reads the per-word
// probabilities.
void TBlastRaterAbstract::Changed() {
  DatabaseDirty = true;
  MessageDirty = true;
  TSimpleBlastBase::Changed();
}

void TBlastRaterAbstract::update() {
  // When nothing is dirty, the last result stands and nothing is loaded.
  if (!DatabaseDirty && !MessageDirty) return;
  // EnsureLoaded brings in the words when only the header was loaded.
  EnsureLoaded();
  if (DatabaseDirty) prepare();
  if (MessageDirty) analyse();
}

long double TBlastRaterAbstract::GetSpamProbability() {
  update();
  return SpamProbability;
}

long double TBlastRaterAbstract::GetRating() {
  update();
  // Example: spam 0.9 and ham 0.1 give (0.9 - 0.1) / 1 = 0.8.
  const long double sum = SpamProbability + HamProbability;
  if (sum == 0) return 0;
  return (SpamProbability - HamProbability) / sum;
}

// ---- TBlastRaterPaulGraham --------------------------------------------------------------

TBlastRaterPaulGraham::TBlastRaterPaulGraham() { MaxWords = 16; }

double TBlastRaterPaulGraham::WordProbability(int32_t HamCount, int32_t SpamCount,
                                              int32_t HamMessages, int32_t SpamMessages) {
  // Example with 100 spam and 100 ham messages, h = 1, s = 18: 2h + s = 20, x = 0.18, y = 0.02, p
  // = 0.18 / 0.20 = 0.9. With h = 0, s = 2 the sum is 2, so 0.2 is returned. The sum is taken in
  // 64 bits so that doubling a large count cannot overflow.
  if (2 * int64_t{HamCount} + SpamCount < kMinOccurrence) return kRareWordProbability;
  // A database without spam or without ham gives no ratio: neutral.
  if (SpamMessages <= 0 || HamMessages <= 0) return 0.5;
  const long double x = std::min<long double>(static_cast<long double>(SpamCount) / SpamMessages, 1);
  const long double y =
      std::min<long double>(2.0L * static_cast<long double>(HamCount) / HamMessages, 1);
  // Negative counts only come from a damaged file; they count as none.
  const long double xs = std::max<long double>(x, 0);
  const long double ys = std::max<long double>(y, 0);
  if (xs + ys <= 0) return kRareWordProbability;
  // p is held within 0.01..0.99, so no word's p is 0 or 1, which would fix P or Q at 0 whatever
  // the other words say.
  long double p = std::min<long double>(xs / (xs + ys), 0.99L);
  p = std::max<long double>(p, 0.01L);
  return static_cast<double>(p);
}

void TBlastRaterPaulGraham::prepare() {
  SpamProbability = 0;
  HamProbability = 0;
  // Only a database-mode list can be neutral. In that case every word gets 0.5, and analyse
  // returns 0.5 without looking at the message.
  m_neutral = Mode == kBlastModeDatabase && (SpamMessages <= 0 || HamMessages <= 0);
  try {
    for (TBlastWord& w : Words) {
      w.Record.Probability = m_neutral ? 0.5
                                       : WordProbability(w.Record.HamCount, w.Record.SpamCount,
                                                         HamMessages, SpamMessages);
      w.Record.HasProbability = true;
    }
  } catch (const std::exception&) {
    Log("TBlastRaterPaulGraham.prepare: Exception");
  }
  // Cleared even after an exception, so a failing database is not prepared again on every call.
  DatabaseDirty = false;
}

void TBlastRaterPaulGraham::analyse() {
  if (ExplainTokens) Explanation.clear();
  try {
    if (m_neutral) {
      // No spam or no ham learned yet: nothing to compare with.
      SpamProbability = 0.5L;
      HamProbability = 0.5L;
    } else {
      msg.SetMode(kBlastModeDatabase);
      for (TBlastWord& w : msg.Words) {
        int index = 0;
        double p = kUnknownWordProbability;
        if (Words.Find(w.Text, index)) {
          const TBlastWordRecord& r = Words[index].Record;
          // The exception ends the analysis and is logged below.
          if (!r.HasProbability) throw std::logic_error("word without probability");
          p = r.Probability;
        }
        w.Record.Probability = p;
        w.Record.HasProbability = true;
      }
      // Only a database rater sorts by interest. Otherwise the first MaxWords words count, in
      // their present order.
      if (Mode == kBlastModeDatabase) {
        msg.Words.SortBy(TBlastSortKind::Interest, kBlastModeDatabase);
      }
      // An empty message gives n = 0, P = Q = 1 and a result of 0.5.
      const int n = std::min(msg.Words.Count(), MaxWords);
      long double P = 1;
      long double Q = 1;
      for (int i = 0; i < n; ++i) {
        const TBlastWord& w = msg.Words[i];
        const long double p = w.Record.Probability;
        P *= p;
        Q *= 1 - p;
        if (ExplainTokens) {
          std::string word = w.Text;
          std::replace(word.begin(), word.end(), '=', ' ');
          // '=' in a word becomes a space so that each line has a single '='. 2p - 1 maps 0..1
          // onto -1..1, e.g. 0.99 to 0.98 and 0.4 to -0.2.
          Explanation.push_back(word + "=" + FloatToStrGeneral(2 * p - 1));
        }
      }
      // Example: two unknown words give P = 0.16 and Q = 0.36, so 0.16 / 0.52.
      SpamProbability = P / (P + Q);
      HamProbability = 1 - SpamProbability;
    }
  } catch (const std::exception&) {
    Log("TBlastRaterPaulGraham.analyse: Exception");
  }
  MessageDirty = false;
}

}  // namespace vel
