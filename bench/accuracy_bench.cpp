// accuracy_bench: how well a new user's configuration tells spam from good mail, over the
// SpamAssassin corpus groups easy-ham-1 (ordinary ham), spam-1 and the odd-numbered half of
// hard-ham-1 (commercial ham: newsletters, shop and auction mail), each group split on its own
// and reported on its own, in two ways:
// - folds: 5-fold cross-validation, each group dealt round by round into the folds;
// - time-ordered: each group ordered by its Date header (parsed as the mail host parses it;
//   undated files last), trained on the older 60% and judged on the newer 40%, so mail the
//   filter has not seen the like of shows as it would for a real user.
//
// Our side runs the real road: per fold a fresh data folder and mail host; the four training
// folds are delivered and checked by the worker with nothing but learning on, spam with the
// user's "consider as spam" key, so BLAST learns through the add-in's own learning jobs and
// builds its database by its daily work. Then the first-start configuration (the settings
// dialog's defaults with pipeline/firststart.cpp on top; DNS blocklists off, nothing learned)
// judges the fifth fold. Beside the verdict the bench rates every test message with BLAST
// alone and with every shipped rule (active or not). The same folds go through bogofilter
// (trained with -s/-n) and SpamAssassin (sa-learn, then spamd --local and spamc) when they
// are installed; SpamAssassin's Bayes database is its own per round (bayes_path), and the
// report says how many judged messages its Bayes rules rated. Per split the report gives each
// system's spam caught and ham flagged per group, then, for the systems with a score, the spam
// caught at the strictest threshold that flags at most 0, 2, 5 and 10% of the commercial ham,
// and each shipped rule's hits per group.
//
// The peers are Debian's packages, used by this bench alone:
//   apt-get install bogofilter spamassassin spamc spamd
//
//   accuracy_bench [CORPUS_ROOT] [options]   (root default $VEL_SPAM_CORPUS)
//     --split S            folds, time or both (both)
//     --folds N            number of folds (5)
//     --only K             judge fold K alone
//     --no-peers           skip bogofilter and SpamAssassin
//     --rules FILE         a rule file instead of the shipped filter.dat
//     --set SECTION.KEY=V  a user.ini value of both phases (repeatable; training keeps
//                          its learning-only switches)
//     --out FILE           one line per judged message and split, tab separated
//     --jobs N             spamc clients at a time (3)
//     --explain NAME       print the BLAST words of the judged messages whose file name
//                          begins with NAME
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/emlgen.h"
#include "bench/peers.h"
#include "bench/roadhost.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/engines/blastprocessor.h"
#include "core/engines/blastrater.h"
#include "core/engines/filterlist.h"
#include "core/engines/filterprocessoroutlook.h"
#include "core/mail/headerobject.h"
#include "core/mail/htmltotext.h"
#include "mailhost/store/mimeimport.h"
#include "pipeline/firststart.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr std::uintmax_t kMaxMessage = 4u << 20;
constexpr int kSpamdStartSeconds = 180;
constexpr const char* kTag = "[SPAM:";
// The time-ordered split trains on the older share of each group.
constexpr int kOlderPercent = 60;
constexpr const char* kFoldSplit = "folds (cross-validation)";
constexpr const char* kTimeSplit = "time-ordered (older 60% trained, newer 40% judged)";

struct Options {
  fs::path root;
  bool foldSplit = true;
  bool timeSplit = true;
  int folds = 5;
  int only = -1;
  bool peers = true;
  fs::path rules;
  std::vector<std::pair<std::string, std::string>> set;  // "section.key", value
  fs::path out;
  int jobs = 3;
  std::string explain;  // file name prefix of the messages whose BLAST words are printed
};

enum class Group { Ham, Commercial, Spam };
constexpr int kGroups = 3;
constexpr const char* kGroupNames[kGroups] = {"ham", "commercial", "spam"};

struct Sample {
  fs::path file;  // the message text without an mbox line, written for the peers
  std::string name;
  Group group = Group::Ham;
  bool spam = false;
  int fold = 0;
  std::optional<std::int64_t> sent;  // the Date header, seconds since 1970 UTC
  bool newer = false;                // judged in the time-ordered split
};

// What each system said about one judged message.
struct Judged {
  const Sample* sample = nullptr;
  bool ours = false;
  std::string detector;  // ours: the detector that decided spam (or "white"/"" otherwise)
  double blast = -1;     // BLAST's spam probability alone (-1: no database)
  std::string rules;     // '1' per shipped rule that hits
  int bogo = -1;         // 1 spam, 0 not, -1 not run
  double bogoScore = 0;
  int sa = -1;
  double saScore = 0;
  bool saBayes = false;  // a Bayes rule of SpamAssassin's rated the message
};

// ---------------------------------------------------------------- our side

std::string userIniText(const std::vector<vel::TIniSetting>& settings,
                        const std::vector<std::pair<std::string, std::string>>& extra) {
  vel::TMemIniFile ini;
  vel::WriteConfiguration(ini, settings);
  for (const auto& [key, value] : extra) {
    const size_t dot = key.find('.');
    ini.WriteString(key.substr(0, dot), key.substr(dot + 1), value);
  }
  return ini.GetText();
}

// Training: nothing but learning; spam marked by the user, good mail checked as it comes.
const std::vector<std::pair<std::string, std::string>> kTrainingKeys = {
    {"usermain.enabled", "1"},      {"searchexpre.enabled", "0"},  {"whitelist.enabled", "0"},
    {"blacklist.enabled", "0"},     {"dupechecker.enabled", "0"},  {"dnsbl.enabled", "0"},
    {"languagecheck.enabled", "0"}, {"tsalb.enabled", "1"},        {"tsalb.stoplearning", "0"},
    {"msgsecure.enabled", "0"},     {"usermain.movetofolder", "0"}};

// The training keys win over the values the bench was given.
std::vector<std::pair<std::string, std::string>> trainingKeys(const Options& o) {
  std::vector<std::pair<std::string, std::string>> keys = o.set;
  keys.insert(keys.end(), kTrainingKeys.begin(), kTrainingKeys.end());
  return keys;
}

// The judged configuration: as a first start writes it, without outside DNS, with the
// detector in the tag, spam left in place and nothing learned from the judged fold.
std::vector<std::pair<std::string, std::string>> judgedKeys(const Options& o) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"dnsbl.enabled", "0"},
      {"usermain.marksubject", "1"},
      {"usermain.spamid", "[SPAM:$spamdetector]"},
      {"usermain.movetofolder", "0"},
      {"tsalb.stoplearning", "1"},
      {"msgsecure.enabled", "0"}};
  keys.insert(keys.end(), o.set.begin(), o.set.end());
  return keys;
}

std::string plainBody(const std::shared_ptr<mailhost::MailItem>& item) {
  vel::TMapiMailObject mo(item, true);
  return vel::HtmlToText("<body>" + mo.getbody() + "</body>");
}

std::shared_ptr<mailhost::MailItem> deliver(RoadHost& road, const Sample& s) {
  return mailhost::QueryInterface<mailhost::MailItem>(road.host.deliver(readFile(s.file)));
}

void runOurs(const Options& o, const fs::path& rulesFile, const std::vector<const Sample*>& train,
             const std::vector<const Sample*>& test, std::vector<Judged>& out,
             std::vector<std::string>& ruleNames) {
  TempDir dir("velacc");
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  vel::ResetFolderCaches();
  const fs::path data = vel::GetDataFolder();
  fs::create_directories(data);
  fs::copy_file(rulesFile, data / vel::kFilterDat);
  vel::DebugFlags = 0;
  vel::StartLogger((dir.path() / "logs").string());
  auto blast = std::make_shared<vel::TBlastThread>();  // never started: its steps are driven
  vel::BlastThread.store(blast);
  {
    RoadHost road;
    writeFile(data / vel::kUserIni, userIniText(vel::FirstStartSettings(), trainingKeys(o)));
    road.startWorker();
    for (const Sample* s : train) {
      auto item = deliver(road, *s);
      road.check->CheckMessageItem(*road.worker, (s->spam ? "+" : "") + RoadHost::keyOf(*item));
      while (blast->RunOneJob()) {
      }
    }
    blast->DailyWork();
    road.stopWorker();

    writeFile(data / vel::kUserIni, userIniText(vel::FirstStartSettings(), judgedKeys(o)));
    road.startWorker();
    // Every shipped rule, active or not, on every judged message.
    vel::TOutlookFilterProcessor allRules((data / vel::kFilterDat).string(), nullptr, false, true,
                                          false);
    ruleNames.clear();
    for (int i = 0; i < allRules.Filters.Count(); ++i)
      ruleNames.push_back(allRules.Filters[i]->FilterName);
    vel::TBlastRaterPaulGraham rater;
    const bool rated = rater.LoadFromFile((data / vel::kBlastDat).string(), true);
    {
      std::unique_ptr<vel::TMemIniFile> ini = vel::OpenUserIni();
      rater.MaxWords = vel::ReadKeyInt(*ini, vel::userini::TsalbInspectToken);
      const int32_t minAmount = vel::ReadKeyInt(*ini, vel::userini::TsalbMinAmount);
      std::cerr << "velmorant: BLAST learned " << (rated ? rater.SpamMessages : 0) << " spam and "
                << (rated ? rater.HamMessages : 0) << " good messages; it judges from "
                << minAmount << " of each"
                << (rated && rater.SpamMessages >= minAmount && rater.HamMessages >= minAmount
                        ? "\n"
                        : ": it does not judge this round\n");
    }
    for (const Sample* s : test) {
      Judged j;
      j.sample = s;
      auto item = deliver(road, *s);
      allRules.Item = item;
      allRules.Execute(true);
      allRules.Item.reset();
      for (int i = 0; i < allRules.Filters.Count(); ++i)
        j.rules +=
            allRules.Filters[i]->LastResult.contains(vel::TFilterFlag::ResultHIT) ? '1' : '0';
      if (rated) {
        rater.msg.Reset();
        rater.msg.analysemessage(vel::GetTransportHeaders(*item), plainBody(item));
        rater.ExplainTokens = !o.explain.empty() && s->name.starts_with(o.explain);
        j.blast = static_cast<double>(rater.GetSpamProbability());
        if (rater.ExplainTokens) {
          std::cerr << "BLAST words of " << s->name << " (word=2p-1):\n";
          for (const auto& line : rater.Explanation) std::cerr << "  " << line << "\n";
        }
      }
      const std::string entry = item->EntryID(), store = item->Parent()->StoreID();
      road.check->CheckMessageItem(*road.worker, RoadHost::keyOf(*item));
      auto judged = mailhost::QueryInterface<mailhost::MailItem>(
          road.host.ns()->GetItemFromID(entry, mailhost::Variant(store)));
      const std::string subject = judged ? judged->Subject() : std::string();
      if (subject.starts_with(kTag)) {
        j.ours = true;
        j.detector = subject.substr(6, subject.find(']') - 6);
      }
      out.push_back(std::move(j));
    }
    road.stopWorker();
  }
  vel::BlastThread.store(nullptr);
  vel::StopLogger();
}

// ---------------------------------------------------------------- the peers

std::vector<std::string> fileArgs(const std::vector<const Sample*>& samples, bool spam) {
  std::vector<std::string> args;
  for (const Sample* s : samples)
    if (s->spam == spam) args.push_back(s->file.string());
  return args;
}

// bogofilter: its own word list per fold, trained on the training folds, then the judged
// fold in bulk (-B) with terse output, one "S|H|U score" line per file.
bool runBogofilter(const std::vector<const Sample*>& train, const std::vector<const Sample*>& test,
                   std::vector<Judged>& judged, size_t first) {
  const auto bogo = onPath("bogofilter");
  if (!bogo) return false;
  TempDir dir("velbogo");
  const std::string db = (dir.path() / "db").string();
  fs::create_directories(db);
  for (const bool spam : {true, false}) {
    std::vector<std::string> argv = {*bogo, "-d", db, spam ? "-s" : "-n", "-B"};
    for (auto& f : fileArgs(train, spam)) argv.push_back(f);
    if (runProgram(argv) < 0) return false;
  }
  std::vector<std::string> argv = {*bogo, "-d", db, "-t", "-B"};
  for (const Sample* s : test) argv.push_back(s->file.string());
  const fs::path result = dir.path() / "result.txt";
  runProgram(argv, {}, result);
  std::istringstream lines(readFile(result));
  std::string line;
  for (size_t i = 0; i < test.size() && std::getline(lines, line); ++i) {
    judged[first + i].bogo = line.starts_with("S") ? 1 : 0;
    judged[first + i].bogoScore = line.size() > 2 ? std::atof(line.c_str() + 2) : 0;
  }
  return true;
}

// SpamAssassin: a site configuration of its own (the system's .pre files and a Bayes
// database for this round), sa-learn on the training mail, then spamd --local and spamc -R
// for each judged message ("score/required", then the report naming the rules that hit).
// Bayes takes part once 200 spam and 200 ham are learned; the counts sa-learn keeps are
// printed, so a round that learned too little shows.
bool runSpamAssassin(const Options& o, const std::vector<const Sample*>& train,
                     const std::vector<const Sample*>& test, std::vector<Judged>& judged,
                     size_t first) {
  const auto spamd = onPath("spamd"), spamc = onPath("spamc"), learn = onPath("sa-learn");
  if (!spamd || !spamc || !learn) return false;
  TempDir dir("velsa");
  // spamd serves as "nobody": the Bayes files must be readable by everyone.
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path site = dir.path() / "site";
  fs::create_directories(site);
  for (const auto& e : fs::directory_iterator("/etc/spamassassin"))
    if (e.path().extension() == ".pre" || e.path().extension() == ".cf")
      fs::copy_file(e.path(), site / e.path().filename());
  writeFile(site / "zz_bench.cf", "bayes_path " + (dir.path() / "bayes").string() +
                                      "\nbayes_file_mode 0777\nuse_bayes 1\nbayes_auto_learn 0\n");
  for (const bool spam : {true, false}) {
    std::vector<std::string> argv = {*learn, "--siteconfigpath=" + site.string(),
                                     spam ? "--spam" : "--ham"};
    for (auto& f : fileArgs(train, spam)) argv.push_back(f);
    if (runProgram(argv) != 0) return false;
  }
  const fs::path magic = dir.path() / "magic.txt";
  runProgram({*learn, "--siteconfigpath=" + site.string(), "--dump", "magic"}, {}, magic);
  std::istringstream magicLines(readFile(magic));
  std::string counts;
  for (std::string line; std::getline(magicLines, line);) {
    // "0.000  0  300  0  non-token data: nspam": the count is the third field.
    std::istringstream words(line);
    std::string first, second, value;
    words >> first >> second >> value;
    for (const char* name : {"nspam", "nham"})
      if (line.ends_with(std::string("non-token data: ") + name))
        counts += std::string(" ") + name + "=" + value;
  }
  std::cerr << "SpamAssassin Bayes learned:" << (counts.empty() ? " nothing" : counts) << "\n";
  const int port = freePort();
  Spamd server(
      *spamd, port, dir.path() / "spamd.log",
      {"--siteconfigpath=" + site.string(), "-x", "--max-children", std::to_string(o.jobs)});
  if (!server.started() || !server.waitUntilUp(*spamc, kSpamdStartSeconds)) return false;
  std::atomic<size_t> next{0};
  auto client = [&](int n) {
    const fs::path result = dir.path() / ("result" + std::to_string(n) + ".txt");
    for (size_t i; (i = next++) < test.size();) {
      const int rc = runProgram({*spamc, "-d", "127.0.0.1", "-p", std::to_string(port), "-R"},
                                test[i]->file, result);
      const std::string report = readFile(result);
      const size_t slash = report.find('/');
      // "0/0": spamd could not judge the message.
      const double required =
          slash == std::string::npos ? 0 : std::atof(report.c_str() + slash + 1);
      if ((rc != 0 && rc != 1) || required <= 0) continue;
      Judged& j = judged[first + i];
      j.saScore = std::atof(report.c_str());
      j.sa = j.saScore >= required ? 1 : 0;
      j.saBayes = report.find(" BAYES_") != std::string::npos;
    }
  };
  std::vector<std::thread> clients;
  for (int n = 0; n < o.jobs; ++n) clients.emplace_back(client, n);
  for (auto& t : clients) t.join();
  return true;
}

// ---------------------------------------------------------------- the report

double pct(long n, long of) {
  return of ? 100.0 * double(n) / double(of) : 0;
}

constexpr Group kReportOrder[kGroups] = {Group::Spam, Group::Ham, Group::Commercial};

// Messages judged and flagged as spam, per group.
struct Rate {
  long flagged[kGroups] = {}, total[kGroups] = {};
  void add(Group g, bool said) {
    ++total[int(g)];
    flagged[int(g)] += said;
  }
  double rate(Group g) const { return pct(flagged[int(g)], total[int(g)]); }
  bool empty() const { return total[0] + total[1] + total[2] == 0; }
  void print(const char* name) const {
    std::printf("%-36s", name);
    for (Group g : kReportOrder)
      std::printf(" %5ld/%-5ld %6.2f%%", flagged[int(g)], total[int(g)], rate(g));
    std::printf("\n");
  }
};

// A system's spam score of a message (higher: more spam), none where it did not run.
using ScoreOf = std::function<std::optional<double>(const Judged&)>;

constexpr double kCommercialLevels[] = {0, 2, 5, 10};

// Spam caught (and ordinary ham flagged) at the lowest threshold that flags at most each
// level's share of the commercial ham.
void printAtLevels(const char* name, const std::vector<Judged>& all, const ScoreOf& score) {
  std::vector<std::pair<double, Group>> scored;
  std::vector<double> commercial;
  for (const Judged& j : all) {
    if (const auto v = score(j)) {
      scored.emplace_back(*v, j.sample->group);
      if (j.sample->group == Group::Commercial) commercial.push_back(*v);
    }
  }
  if (scored.empty()) return;
  std::sort(commercial.begin(), commercial.end(), std::greater<>());
  std::printf("%-36s", name);
  for (const double level : kCommercialLevels) {
    const auto allowed = static_cast<size_t>(level / 100.0 * double(commercial.size()));
    // Flagged: strictly above the first commercial score that must pass.
    const double threshold = allowed < commercial.size()
                                 ? commercial[allowed]
                                 : -std::numeric_limits<double>::infinity();
    Rate r;
    for (const auto& [v, g] : scored) r.add(g, v > threshold);
    std::printf("  %6.2f%% (%4.2f%%)", r.rate(Group::Spam), r.rate(Group::Ham));
  }
  std::printf("\n");
}

// Our verdict is a yes or no: its spam caught where its commercial false positives stay
// within the level.
void printOursAtLevels(const Rate& ours) {
  std::printf("%-36s", "velmorant (first-start defaults)");
  for (const double level : kCommercialLevels) {
    if (ours.rate(Group::Commercial) <= level)
      std::printf("  %6.2f%% (%4.2f%%)", ours.rate(Group::Spam), ours.rate(Group::Ham));
    else
      std::printf("  %17s", "-");
  }
  std::printf("\n");
}

void report(const std::string& split, const std::vector<Judged>& all,
            const std::vector<std::string>& ruleNames, const fs::path& rulesFile) {
  Rate ours, blast, bogo, sa;
  std::map<std::string, Rate> byDetector;
  long saBayes = 0;
  for (const Judged& j : all) {
    saBayes += j.saBayes;
    const Group g = j.sample->group;
    ours.add(g, j.ours);
    if (j.ours) byDetector[j.detector].add(g, true);
    if (j.blast >= 0) blast.add(g, j.blast > 0.9);
    if (j.bogo >= 0) bogo.add(g, j.bogo == 1);
    if (j.sa >= 0) sa.add(g, j.sa == 1);
  }
  std::printf("\n======== %s\n", split.c_str());
  std::printf("\n%-36s %-20s %-20s %s\n", "system", " spam caught", " ham flagged",
              " commercial flagged");
  ours.print("velmorant (first-start defaults)");
  if (!blast.empty()) blast.print("BLAST alone (level > 0.9)");
  if (!bogo.empty()) bogo.print("bogofilter (default cutoffs)");
  if (!sa.empty()) sa.print("SpamAssassin + Bayes (spamd, 5.0)");
  if (!sa.empty()) {
    const long judged = sa.total[0] + sa.total[1] + sa.total[2];
    std::printf("SpamAssassin's Bayes rules rated %ld of %ld judged messages\n", saBayes, judged);
  }

  std::printf("\nSpam caught (ham flagged) at commercial ham flagged <=\n%-36s", "system");
  for (const double level : kCommercialLevels) std::printf("  %17g%%", level);
  std::printf("\n");
  printOursAtLevels(ours);
  printAtLevels("BLAST alone (by level)", all, [](const Judged& j) -> std::optional<double> {
    if (j.blast < 0) return std::nullopt;
    return j.blast;
  });
  printAtLevels("bogofilter (by score)", all, [](const Judged& j) -> std::optional<double> {
    if (j.bogo < 0) return std::nullopt;
    return j.bogoScore;
  });
  printAtLevels("SpamAssassin + Bayes (by score)", all,
                [](const Judged& j) -> std::optional<double> {
                  if (j.sa < 0) return std::nullopt;
                  return j.saScore;
                });

  std::printf("\nvelmorant: the deciding detector\n%-14s %8s %8s %11s\n", "detector", "spam",
              "ham", "commercial");
  for (const auto& [name, r] : byDetector)
    std::printf("%-14s %8ld %8ld %11ld\n", name.c_str(), r.flagged[int(Group::Spam)],
                r.flagged[int(Group::Ham)], r.flagged[int(Group::Commercial)]);

  std::printf("\nBLAST alone: spam probability above the threshold\n%-10s", "threshold");
  for (Group g : kReportOrder) std::printf(" %-20s", kGroupNames[int(g)]);
  std::printf("\n");
  for (const double t : {0.5, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99, 0.995, 0.999, 0.9999}) {
    Rate r;
    for (const Judged& j : all)
      if (j.blast >= 0) r.add(j.sample->group, j.blast > t);
    char name[32];
    std::snprintf(name, sizeof name, "%g", t);
    std::printf("%-10s", name);
    for (Group g : kReportOrder)
      std::printf(" %5ld/%-5ld %6.2f%%", r.flagged[int(g)], r.total[int(g)], r.rate(g));
    std::printf("\n");
  }

  vel::TFilterlist rules;
  rules.loadfromfile(rulesFile.string(), false, true, vel::kMergeAppendAll);
  std::printf("\nShipped rules (%s): hits on the judged messages\n%-44s %6s %6s %11s %6s\n",
              rulesFile.filename().c_str(), "rule", "score", "ham", "commercial", "spam");
  for (size_t r = 0; r < ruleNames.size(); ++r) {
    long hits[kGroups] = {};
    for (const Judged& j : all)
      if (r < j.rules.size() && j.rules[r] == '1') ++hits[int(j.sample->group)];
    const int score = int(r) < rules.Count() ? rules[int(r)]->Score : 0;
    std::printf("%-44s %6d %6ld %11ld %6ld\n", ruleNames[r].substr(0, 44).c_str(), score,
                hits[int(Group::Ham)], hits[int(Group::Commercial)], hits[int(Group::Spam)]);
  }
}

// One line per judged message, after a head line when text is still empty; fold is "time"
// for the time-ordered split.
void appendOut(std::string& text, const std::string& split, const std::vector<Judged>& all) {
  if (text.empty())
    text = "fold\tfile\tgroup\tours\tdetector\tblast\tbogo\tbogoscore\tsa\tsascore\trules\n";
  for (const Judged& j : all) {
    const std::string fold = split == kTimeSplit ? "time" : std::to_string(j.sample->fold);
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s\t%s\t%s\t%d\t%s\t%.6f\t%d\t%.6f\t%d\t%.2f\t%s\n",
                  fold.c_str(), j.sample->name.c_str(), kGroupNames[int(j.sample->group)], j.ours,
                  j.detector.c_str(), j.blast, j.bogo, j.bogoScore, j.sa, j.saScore,
                  j.rules.c_str());
    text += buf;
  }
}

// The odd-numbered half of hard-ham-1 (the number before the first dot is odd): wanted
// commercial mail. The even half is kept for checks apart from this bench.
std::vector<fs::path> commercialFiles(const fs::path& dataRoot) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dataRoot / "hard-ham-1", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string number = name.substr(0, name.find('.'));
    if (it->path().extension() != ".txt" || number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if ((number.back() - '0') % 2 == 1) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool isCommercialFile(const fs::path& file) {
  return file.parent_path().filename() == "hard-ham-1";
}

// Trains every system on train and has it judge test; the verdicts are appended to all.
void judgeRound(const Options& o, const fs::path& rulesFile,
                const std::vector<const Sample*>& train, const std::vector<const Sample*>& test,
                std::vector<Judged>& all, std::vector<std::string>& ruleNames) {
  const size_t first = all.size();
  runOurs(o, rulesFile, train, test, all, ruleNames);
  if (!o.peers) return;
  if (!runBogofilter(train, test, all, first))
    std::cerr << "bogofilter: not run (not installed or failed)\n";
  if (!runSpamAssassin(o, train, test, all, first))
    std::cerr << "SpamAssassin: not run (not installed or failed)\n";
}

std::string dateText(const std::optional<std::int64_t>& sent) {
  if (!sent) return "undated";
  const std::time_t t = static_cast<std::time_t>(*sent);
  std::tm tm{};
  char buf[32];
  if (!::gmtime_r(&t, &tm) || !std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm)) return "?";
  return buf;
}

// Marks the newer share of each group: ordered by date (undated last, then by name), all
// but the older kOlderPercent are judged.
void dealByDate(std::vector<Sample>& samples) {
  for (int g = 0; g < kGroups; ++g) {
    std::vector<Sample*> group;
    for (Sample& s : samples)
      if (int(s.group) == g) group.push_back(&s);
    std::sort(group.begin(), group.end(), [](const Sample* a, const Sample* b) {
      if (a->sent.has_value() != b->sent.has_value()) return a->sent.has_value();
      if (a->sent != b->sent) return *a->sent < *b->sent;
      return a->name < b->name;
    });
    const size_t older = group.size() * kOlderPercent / 100;
    long undated = 0;
    for (size_t i = 0; i < group.size(); ++i) {
      group[i]->newer = i >= older;
      undated += !group[i]->sent;
    }
    if (group.empty()) continue;
    std::cerr << kGroupNames[g] << ": trained " << dateText(group.front()->sent) << " to "
              << (older ? dateText(group[older - 1]->sent) : "-") << ", judged "
              << (older < group.size() ? dateText(group[older]->sent) : "-") << " to "
              << dateText(group.back()->sent) << " (" << undated << " undated)\n";
  }
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " wants a value");
      return argv[++i];
    };
    if (a == "--split") {
      const std::string split = value();
      if (split != "folds" && split != "time" && split != "both")
        throw std::runtime_error("--split wants folds, time or both");
      o.foldSplit = split != "time";
      o.timeSplit = split != "folds";
    } else if (a == "--folds") {
      o.folds = std::stoi(value());
    } else if (a == "--only") {
      o.only = std::stoi(value());
    } else if (a == "--no-peers") {
      o.peers = false;
    } else if (a == "--rules") {
      o.rules = value();
    } else if (a == "--set") {
      const std::string kv = value();
      const size_t eq = kv.find('=');
      if (eq == std::string::npos || kv.find('.') > eq)
        throw std::runtime_error("--set wants SECTION.KEY=VALUE");
      o.set.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == "--out") {
      o.out = value();
    } else if (a == "--explain") {
      o.explain = value();
    } else if (a == "--jobs") {
      o.jobs = std::max(1, std::stoi(value()));
    } else if (a.starts_with("--")) {
      throw std::runtime_error("unknown option " + a);
    } else {
      o.root = a;
    }
  }
  if (o.folds < 2) throw std::runtime_error("--folds wants 2 or more");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    auto files = mailhost::spamAssassinFiles(o.root);
    if (files.empty()) {
      std::cerr << "usage: accuracy_bench CORPUS_ROOT [options] (or set VEL_SPAM_CORPUS)\n";
      return 2;
    }
    const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
    const fs::path rulesFile = o.rules.empty() ? binDir / vel::kFilterDat : o.rules;
    if (!fs::exists(rulesFile)) throw std::runtime_error("no rule file " + rulesFile.string());

    const std::vector<fs::path> commercial = commercialFiles(files.front().parent_path().parent_path());
    files.insert(files.end(), commercial.begin(), commercial.end());

    // The texts as the peers read them; folds dealt round by round within each group.
    TempDir corpus("velcorpus");
    std::vector<Sample> samples;
    int dealt[kGroups] = {};
    for (const auto& f : files) {
      if (fs::file_size(f) > kMaxMessage) continue;
      Sample s;
      s.spam = isSpamFile(f);
      s.group = s.spam ? Group::Spam : isCommercialFile(f) ? Group::Commercial : Group::Ham;
      s.fold = dealt[int(s.group)]++ % o.folds;
      s.name = f.filename().string();
      s.file = corpus.path() / (std::string(kGroupNames[int(s.group)]) + "-" + s.name);
      const std::string text = messageText(f);
      if (o.timeSplit) s.sent = mailhost::parseMimeMessage(text).sentTime;
      writeFile(s.file, text);
      samples.push_back(std::move(s));
    }
    std::cerr << "corpus: " << dealt[int(Group::Ham)] << " ham, " << dealt[int(Group::Commercial)]
              << " commercial ham, " << dealt[int(Group::Spam)] << " spam\n";

    std::string out;
    std::vector<std::string> ruleNames;
    if (o.foldSplit) {
      std::vector<Judged> all;
      for (int k = 0; k < o.folds; ++k) {
        if (o.only >= 0 && k != o.only) continue;
        std::vector<const Sample*> train, test;
        for (const Sample& s : samples) (s.fold == k ? test : train).push_back(&s);
        std::cerr << "fold " << k << " of " << o.folds << ": training on " << train.size()
                  << ", judging " << test.size() << "\n";
        judgeRound(o, rulesFile, train, test, all, ruleNames);
      }
      report(kFoldSplit, all, ruleNames, rulesFile);
      appendOut(out, kFoldSplit, all);
    }
    if (o.timeSplit) {
      dealByDate(samples);
      std::vector<const Sample*> train, test;
      for (const Sample& s : samples) (s.newer ? test : train).push_back(&s);
      std::cerr << "time-ordered: training on " << train.size() << ", judging " << test.size()
                << "\n";
      std::vector<Judged> all;
      judgeRound(o, rulesFile, train, test, all, ruleNames);
      report(kTimeSplit, all, ruleNames, rulesFile);
      appendOut(out, kTimeSplit, all);
    }
    if (!o.out.empty()) writeFile(o.out, out);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "accuracy_bench: " << e.what() << "\n";
    return 1;
  }
}
