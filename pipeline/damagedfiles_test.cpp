// Damaged data files between two runs: each is named in the log with what was kept, and the
// messages are judged all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/base/testutil.h"
#include "core/engines/blastbase.h"
#include "core/engines/blasttestutil.h"
#include "core/engines/filterlist.h"
#include "core/engines/rulestestutil.h"
#include "pipeline/checktestutil.h"

namespace vel {
namespace {

using namespace std::string_literals;

// Adds a log reader, a builder for a real blast.dat and a helper that truncates a file to a given
// size.
class DamagedFilesTest : public CheckTest {
 protected:
  std::string log() {
    FlushLogger();
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(folders.dir().path() + "logs"))
      text += test::readFile(f.path().string());
    return text;
  }
  // A word statistic of 6 spam and 6 ham messages.
  void blastDat() {
    std::filesystem::create_directories(data() + kRottenFolder);
    std::filesystem::create_directories(data() + kFoodFolder);
    for (int i = 0; i < 6; ++i) {
      blasttest::writeLearningFile(data() + kRottenFolder + "s" + std::to_string(i), "s", 45000,
                                   "viagra cheap pills casino winner jackpot\r\n");
      blasttest::writeLearningFile(data() + kFoodFolder + "h" + std::to_string(i), "h", 45000,
                                   "meeting agenda project lunch report minutes\r\n");
    }
    // The word list is built from both learning folders; ASSERT_TRUE fails the test in place if
    // saving fails.
    TBlastWordlistBuilder db(data() + kRottenFolder, data() + kFoodFolder);
    ASSERT_TRUE(db.SaveToFile(data() + kBlastDat));
  }
  static void cut(const std::string& file, size_t keep) {
    // Shortens the file to its first keep bytes.
    std::filesystem::resize_file(file, keep);
  }
};

TEST_F(DamagedFilesTest, EachIsNamedWithWhatWasKeptAndJudgingGoesOn) {
  const std::string blacklisted = "[blacklist]\r\nenabled=1\r\n";
  const std::string blast = "[tsalb]\r\nenabled=1\r\nminamount=1\r\n";
  // words and half are set by a case's damage and read by its line lambda. The expected line must
  // therefore be built after damage has run, as it is in the loop.
  int words = 0;
  uintmax_t half = 0;
  const struct Case {
    const char* name;
    std::string ini;                    // after [usermain] enabled=1
    std::function<void()> damage;       // run before the worker starts
    std::function<std::string()> line;  // the expected log line
  } cases[] = {
      {"NUL bytes in user.ini", "",
       [&] {
         // The s literal keeps the embedded NUL bytes in the string; a plain char literal would
         // end at the first NUL.
         test::writeFile(data() + kUserIni,
                         "[usermain]\0\0junk\0\r\nenabled=1\r\n\0[blacklist]\0enabled=1\r\n"s);
       },
       [&] {
         return "TMemIniFile: damaged file " + data() + kUserIni +
                ": NUL bytes; taken as line ends, read [usermain] 1 keys, [blacklist] 1 keys";
       }},
      {"blast.dat of another kind", blacklisted + blast,
       [&] { test::writeFile(data() + kBlastDat, "\x07\0\0\0 and then some"s); },
       [&] {
         return "TSimpleBlast.LoadFromFile: damaged file " + data() + kBlastDat +
                ": type 7 is no word list; nothing loaded";
       }},
      {"blast.dat cut in its header", blacklisted + blast,
       [&] {
         blastDat();
         // 20 bytes falls inside the 42-byte header, so no word can be read.
         cut(data() + kBlastDat, 20);
       },
       [&] {
         return "TSimpleBlast.LoadFromFile.loadtyp4 Exception: damaged file " + data() + kBlastDat +
                ": header unreadable; nothing loaded";
       }},
      {"blast.dat cut in its words", blacklisted + blast,
       [&] {
         blastDat();
         // Header (42 bytes without id), then entries: length, word, two counts, 6 bytes.
         const std::string bytes = test::readFile(data() + kBlastDat);
         // The expected line reads this byte as the count of words in the file.
         words = static_cast<unsigned char>(bytes[38]);
         size_t at = 42;
         // Each entry takes 2 + its length byte + 14 bytes; an entry whose length byte is 6 takes
         // 22. After three entries at is where the fourth begins, and the cut leaves 5 bytes of
         // it.
         for (int i = 0; i < 3; ++i) at += 2 + static_cast<unsigned char>(bytes[at]) + 14;
         cut(data() + kBlastDat, at + 5);
       },
       [&] {
         return "TSimpleBlast.LoadFromFile.loadtyp4 Exception: damaged file " + data() + kBlastDat +
                ": words unreadable after 3 of " + std::to_string(words) +
                "; the 3 words before it kept";
       }},
      {"filter.dat cut in half", blacklisted + "[searchexpre]\r\nenabled=1\r\n",
       [&] {
         TFilterlist rules;
         for (const char* word : {"alpha", "beta", "gamma", "delta"}) {
           rules.Add(test::makeRule("subject", word));
           // The file is saved once at two rules to learn where the third rule starts.
           if (rules.Count() == 2) {
             rules.savetofile(data() + kFilterDat);
             half = std::filesystem::file_size(data() + kFilterDat);
           }
         }
         rules.savetofile(data() + kFilterDat);
         cut(data() + kFilterDat, half + 10);  // two whole rules and a piece of the third
       },
       [&] {
         return "TFilterlist.LoadFromStream.inner Exception: damaged file " + data() + kFilterDat +
                ": rule 3 of 4 unreadable; the 2 rules before it read";
       }},
      {"filter.dat a folder", blacklisted + "[searchexpre]\r\nenabled=1\r\n",
       [&] { std::filesystem::create_directory(data() + kFilterDat); },
       [&] {
         return "TFilterlist.LoadFromStream Exception: damaged file " + data() + kFilterDat +
                ": header unreadable; no rules read";
       }},
      {"junk in blacklist.on", blacklisted,
       [&] {
         // The first line holds control characters, among them ESC, and the third holds a NUL.
         // Both are skipped, leaving the one pattern.
         test::writeFile(data() + kBlacklistOn,
                         "\x01\x02\xFF\x1B[2J\r\n*@spam.example\r\nab\0cd\r\n"s);
       },
       [&] {
         return "TWBList.loaditemsfromtextfile: damaged file " + data() + kBlacklistOn +
                ": 2 lines with control characters; skipped, 1 entries kept";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // blacklist.on is rewritten before each case's damage, so the junk case can replace it; the
    // user.ini case likewise overwrites what userIni() wrote.
    test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
    userIni(c.ini);
    c.damage();
    start();
    // The sender's domain is blacklisted in every case, so the spam message is tagged whichever
    // file is damaged.
    auto spam = run(eml("Seller <seller@spam.example>", std::string("Offer ") + c.name,
                        std::string("s-") + c.name + "@spam.example"));
    auto ham = run(eml("Alice <alice@example.org>", std::string("Lunch ") + c.name,
                       std::string("h-") + c.name + "@example.org",
                       "meeting agenda project lunch report minutes\r\n"));
    ASSERT_NE(spam, nullptr);
    ASSERT_NE(ham, nullptr);
    EXPECT_EQ(spam->Subject(), std::string("**SPAM** Offer ") + c.name) << "judged";
    EXPECT_NE(prop(ham, kPropProcessed), "") << "judged";
    const std::string text = log();
    EXPECT_NE(text.find(c.line()), std::string::npos) << text;
    // Once, though user.ini is read at every use.
    EXPECT_EQ(text.find(c.line()), text.rfind(c.line())) << text;

    // The worker is dropped and the data files removed so the next case's worker reads them fresh.
    w->ExitOLConnection();
    w.reset();
    for (const char* f : {kBlastDat, kFilterDat, kBlacklistOn})
      std::filesystem::remove_all(data() + f);
  }
}

}  // namespace
}  // namespace vel
