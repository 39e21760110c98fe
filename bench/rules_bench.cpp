// Rule engine bench: a list of 100 rules (half regular expressions, on subject, header fields,
// bodies and body lines, sizes) run over the messages of a real mail corpus, on one core, with
// the compiled-expression cache and compiling every expression anew.
//
//   rules_bench [corpus folder]   (default: $VEL_SPAM_CORPUS)
// The corpus folder holds the groups easy-ham-1 and spam-1 (one raw message per *.txt).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/engines/filter.h"
#include "core/engines/filterprocessorbase.h"
#include "core/mail/internetheader.h"

namespace {

using namespace vel;
using F = TFilterFlag;
using M = TMatchMode;

struct Message {
  std::string header;
  std::string body;
  bool spam = false;
};

// The raw texts of the corpus are JSON-free .txt files; LF line ends become CR LF as a store
// would keep them.
std::vector<Message> loadCorpus(const std::string& root) {
  // Messages are collected in a fixed order, all of easy-ham-1 first and then spam-1, and each one
  // keeps a flag saying which group it came from.
  std::vector<Message> out;
  for (const char* group : {"easy-ham-1", "spam-1"}) {
    std::vector<std::filesystem::path> files;
    // std::filesystem::directory_iterator throws filesystem_error when a group folder is missing
    // or cannot be opened, so both groups must exist under root.
    for (const auto& e : std::filesystem::directory_iterator(root + "/" + group)) {
      if (e.path().extension() == ".txt") files.push_back(e.path());
    }
    // The directory listing comes back in an unspecified order, so it is sorted to keep the
    // message order, and therefore the timings, the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const auto text = ReadWholeFile(f.string());
      // A file that cannot be read is skipped without any note, which is why the corpus can end up
      // smaller than the folder.
      if (!text) continue;
      std::string crlf = StringReplace(*text, "\n", "\r\n");
      Message m;
      // The header ends at the first blank line. For "A: b\r\n\r\nHi", split is 6, so header
      // becomes "A: b" and body becomes "Hi". If there is no blank line, substr(0, npos) makes the
      // whole text the header and the body stays empty.
      const size_t split = crlf.find("\r\n\r\n");
      m.header = crlf.substr(0, split);
      m.body = split == std::string::npos ? std::string() : crlf.substr(split + 4);
      m.spam = std::string(group) == "spam-1";
      out.push_back(std::move(m));
    }
  }
  return out;
}

// Head items answered from a parsed raw message, the way the Outlook processor answers them.
class CorpusProcessor : public TBaseFilterProcessor {
 public:
  CorpusProcessor() : TBaseFilterProcessor("", false, false, false) {}

  // Only a pointer to the message is kept, so the Message must outlive every Execute call made for
  // it. The header is parsed again each time a message is set, and that parsing cost falls inside
  // the timed loop.
  void setMessage(const Message& m) {
    m_message = &m;
    m_header = std::make_unique<TInternetHeaderObject>(m.header);
  }

  void GetHeadData(TFilter& Rule) override {
    // The head item name is lowercased first, so rules written as "Body" or "Line" reach the same
    // branches as "body" and "line". Each rule starts in OneLine mode unless a branch below
    // changes it.
    const std::string name = AnsiLowerCase(Rule.HeadItem);
    Rule.fMsgDataMode = TMsgDataMode::OneLine;
    if (name == "subject") {
      Rule.fMsgData = Trim(m_header->GetItem(2));
    } else if (name == "body") {
      Rule.fMsgData = m_message->body;
    } else if (name == "line") {
      // "line" hands over the same body text as "body" but in Lines mode, so a StartsWith rule is
      // tested against each line rather than the start of the whole body.
      Rule.fMsgData = m_message->body;
      Rule.fMsgDataMode = TMsgDataMode::Lines;
    } else if (name == "head") {
      Rule.fMsgData = m_header->GetItem(8);
    } else if (name == "received") {
      Rule.fMsgData.clear();
      // All the indexed header entries are joined, each followed by CR LF, so that Lines mode can
      // test each one separately.
      for (int i = 0; i < m_header->GetCounter(2); ++i) {
        Rule.fMsgData += m_header->GetIndexedItem(i, 2) + "\r\n";
      }
      Rule.fMsgDataMode = TMsgDataMode::Lines;
    } else if (name == "headsize") {
      // A size is handed over as decimal text in Number mode. Because the header size excludes the
      // blank line, "A: b" counts as 4.
      Rule.fMsgData = std::to_string(m_message->header.size());
      Rule.fMsgDataMode = TMsgDataMode::Number;
    } else if (name == "textbodysize") {
      Rule.fMsgData = std::to_string(m_message->body.size());
      Rule.fMsgDataMode = TMsgDataMode::Number;
    } else {
      // Any other name is looked up as a header field under its lowercased name.
      Rule.fMsgData = m_header->GetHeader(name);
    }
  }

 private:
  const Message* m_message = nullptr;
  std::unique_ptr<TInternetHeaderObject> m_header;
};

// Every rule is active and scores through HitIsScore, with any extra flags added on top. Its name
// is the head item plus the list count before it is added, so the rule added at index 40 on the
// subject is named "subject 40" and every name differs.
void addRule(TFilterlist& list, const std::string& head, const std::string& expr, bool regex,
             TMatchMode mode, int score, TFilterFlags extra = {}) {
  auto r = std::make_unique<TFilter>();
  r->Active = true;
  r->HeadItem = head;
  r->SetIsRegExpr(regex);
  r->SetExpression(expr);
  r->MatchMode = mode;
  r->Actions = TFilterFlags{F::HitIsScore} + extra;
  r->Score = score;
  r->GroupName = "bench";
  r->FilterName = head + " " + std::to_string(list.Count());
  list.Add(std::move(r));
}

void buildRules(TFilterlist& list) {
  // This builds exactly 100 rules, 50 of them regular expressions: 25 on the subject, 15 on the
  // body and 10 on header fields. The other 50 are plain rules: 15 on the subject, 10 on the body,
  // 5 on lines, 10 on header fields and 10 size comparisons.
  const char* subjectWords[] = {"viagra", "cialis", "mortgage", "loan", "free", "winner",
                                "money", "cash", "offer", "deal", "save", "credit", "debt",
                                "casino", "pills", "weight", "diet", "rolex", "refinance",
                                "investment", "income", "urgent", "prize", "bonus", "sex"};
  // 25 regular expressions on the subject.
  for (int i = 0; i < 25; ++i) {
    // Word i is paired with word (i + 7) % 25, which stays inside the 25 entries. For i = 0 the
    // expression is "\bviagras?\b|\bcash[0-9]*\b".
    addRule(list, "subject",
            std::string("\\b") + subjectWords[i] + "s?\\b|\\b" + subjectWords[(i + 7) % 25] +
                "[0-9]*\\b",
            true, M::Equal, -1);
  }
  // 15 on the body.
  const char* bodyRegex[] = {"click\\s+here",     "unsubscribe",        "100%\\s+free",
                             "remove\\s+me",      "\\$\\d+[,.]\\d+",     "act\\s+now",
                             "limited\\s+time",   "http://[^\\s]+\\.biz", "order\\s+now",
                             "no\\s+obligation",  "credit\\s+card",     "this\\s+is\\s+not\\s+spam",
                             "dear\\s+friend",    "<\\s*font[^>]*>",    "opt[- ]?out"};
  for (const char* p : bodyRegex) addRule(list, "Body", p, true, M::Equal, -2);
  // 10 on header fields.
  addRule(list, "received", "from\\s+\\S+\\s+\\(\\[?\\d+\\.\\d+\\.\\d+\\.\\d+\\]?\\)", true,
          M::Equal, -1);
  addRule(list, "received", "by\\s+\\S*spamassassin", true, M::Equal, 1);
  addRule(list, "x-mailer", "(outlook|mozilla|pine|mutt|exmh)", true, M::Equal, 1);
  addRule(list, "x-mailer", "^(mass|bulk|group)\\s*mail", true, M::Equal, -3);
  addRule(list, "from", "@(yahoo|hotmail|aol|msn)\\.", true, M::Equal, -1);
  addRule(list, "from", "^\\s*\"?[a-z]+\\d{3,}", true, M::Equal, -1);
  addRule(list, "message-id", "^<[0-9a-f]{8,}", true, M::Equal, -1);
  addRule(list, "content-type", "text/html", true, M::Equal, -1);
  addRule(list, "to", "undisclosed", true, M::Equal, -2);
  addRule(list, "reply-to", ".+@.+", true, M::Equal, -1);

  // 50 plain and numeric rules.
  const char* subjectPlain[] = {"re:", "fw:", "[", "!!", "$", "free", "adv", "urgent",
                                "hello", "your", "new", "save", "%", "win", "meeting"};
  // This list runs parallel to subjectPlain, one mode per word. Only the first two words, "re:"
  // and "fw:", score +2; every other one scores -1.
  const M modes[] = {M::StartsWith, M::StartsWith, M::StartsWith, M::Contains, M::Contains,
                     M::Contains,   M::StartsWith, M::Contains,   M::Contains, M::Contains,
                     M::Contains,   M::Contains,   M::Contains,   M::Contains, M::Contains};
  for (int i = 0; i < 15; ++i) {
    addRule(list, "subject", subjectPlain[i], false, modes[i], i < 2 ? 2 : -1,
            {F::IgnoreCase});
  }
  const char* bodyPlain[] = {"unsubscribe", "click", "mailing list", "http://", "remove",
                             "guarantee", "wrote:", "-----", "thanks", "regards"};
  for (const char* p : bodyPlain) addRule(list, "Body", p, false, M::Contains, -1, {F::IgnoreCase});
  const char* linePlain[] = {">", "--", "http", "to be removed", "call now"};
  // Line rules carry no IgnoreCase flag, so they match case-sensitively at the start of each body
  // line.
  for (const char* p : linePlain) addRule(list, "Line", p, false, M::StartsWith, 1);
  const char* headerPlain[][2] = {{"from", "@"},         {"to", "@"},
                                  {"list-id", "<"},      {"precedence", "bulk"},
                                  {"x-spam-status", "y"}, {"return-path", "<>"},
                                  {"mime-version", "1.0"}, {"organization", "inc"},
                                  {"cc", "@"},           {"x-priority", "1"}};
  for (const auto& h : headerPlain)
    addRule(list, h[0], h[1], false, M::Contains, -1, {F::IgnoreCase});
  const char* sizes[][2] = {{"headsize", "4000"}, {"headsize", "800"},     {"textbodysize", "100"},
                            {"textbodysize", "20000"}, {"headsize", "2500"},
                            {"textbodysize", "5000"}, {"headsize", "1500"},
                            {"textbodysize", "300"}, {"headsize", "6000"}, {"textbodysize", "0"}};
  // Even indexes use MoreThan and odd ones use LessThan. For example, i = 0 means a header size
  // above 4000 and i = 1 means a header size below 800.
  for (int i = 0; i < 10; ++i)
    addRule(list, sizes[i][0], sizes[i][1], false, i % 2 ? M::LessThan : M::MoreThan, -1);
}

struct RunResult {
  double seconds = 0;
  long messages = 0;
};

// The loop always makes whole passes over the corpus until minSeconds has passed. A value of 0
// therefore gives exactly one pass, and the measured time can exceed minSeconds by up to one pass.
RunResult run(CorpusProcessor& p, const std::vector<Message>& corpus, double minSeconds) {
  RunResult r;
  const auto start = std::chrono::steady_clock::now();
  do {
    for (const Message& m : corpus) {
      p.setMessage(m);
      // The score is reset before each message so that hits from the previous message do not carry
      // over.
      p.Score = 0;
      p.Execute(false);
      ++r.messages;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (r.seconds < minSeconds);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("VEL_SPAM_CORPUS");
  const std::string root = argc > 1 ? argv[1] : (env ? env : "");
  if (root.empty()) {
    std::fprintf(stderr, "usage: rules_bench <corpus folder with easy-ham-1 and spam-1>\n");
    return 2;
  }
  const std::vector<Message> corpus = loadCorpus(root);
  if (corpus.empty()) {
    std::fprintf(stderr, "no messages under %s\n", root.c_str());
    return 1;
  }
  CorpusProcessor p;
  buildRules(p.Filters);
  int regex = 0;
  for (int i = 0; i < p.Filters.Count(); ++i) regex += p.Filters[i]->IsRegExpr ? 1 : 0;
  long spam = std::count_if(corpus.begin(), corpus.end(), [](const Message& m) { return m.spam; });
  std::printf("corpus: %zu messages (%ld spam), rules: %d (%d regular expressions)\n",
              corpus.size(), spam, p.Filters.Count(), regex);

  // Both modes go through the same processor and rules, each with one untimed warm-up pass before
  // its timed run of at least 3 seconds.
  for (bool cache : {true, false}) {
    p.setRegexCache(cache);
    run(p, corpus, 0);  // warm-up
    const RunResult r = run(p, corpus, 3.0);
    std::printf("%-28s %9.0f messages/s  (%ld messages in %.2f s)\n",
                cache ? "regex cache on:" : "regex cache off (compile):", r.messages / r.seconds,
                r.messages, r.seconds);
  }
  return 0;
}
