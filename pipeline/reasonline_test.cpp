#include "pipeline/reasonline.h"

#include <gtest/gtest.h>

#include "core/base/folders.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

// The reason as the check writes it (CR LF lines, "Spam due to Filter " followed by the hit
// ids each led by a blank) reads as one line with the rules named.
TEST(ReasonLine, JoinsTheLinesAndNamesTheRules) {
  test::ScopedFolders folders;
  TReasonLine r(GetDataFolder());  // no rule file, no BLAST
  r.Names = {{"0CFE", "HTML only"}, {"1A2B", "Click here"}, {"77AA", "Quoted reply"}};
  struct Case {
    const char* reason;
    const char* line;
  };
  const Case cases[] = {
      {"", ""},
      {"Score points: 0\r\n", "Score points: 0"},
      {"Spam due to Filter  0CFE 1A2B\r\nScore points: -6\r\nSpam due to Scoring\r\n",
       "Spam due to Filter 0CFE HTML only, 1A2B Click here; Score points: -6; Spam due to Scoring"},
      {"Whitelist due to Filter  77AA\r\nScore points: 3\r\n",
       "Whitelist due to Filter 77AA Quoted reply; Score points: 3"},
      // A rule removed from the file since: its id alone.
      {"Spam due to Filter  0CFE FFFF\r\n", "Spam due to Filter 0CFE HTML only, FFFF"},
      // Only filter lines hold rule ids; the last line may lack its line break.
      {"Blacklist-Entry 0CFE@example.org\r\nBLAST L=0.9876",
       "Blacklist-Entry 0CFE@example.org; BLAST L=0.9876"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(r.Line(c.reason), c.line);
  }
}

// The verdict is the one the check reached: the last line that decides, blocklist and language
// lines only when they make spam themselves (not points of a score), nothing for ham.
TEST(ReasonLine, VerdictIsTheLastDecidingLine) {
  struct Case {
    const char* reason;
    TReasonLine::TVerdict defaults;  // first-start settings
    TReasonLine::TVerdict scoring;   // two blocklist hits needed, languages give points
  };
  const TReasonLine::TVerdict ham{"ham", ""};
  const Case cases[] = {
      {"", ham, ham},
      {"Score points: 0\r\n", ham, ham},
      {"BLAST L=1.0000\r\n", {"spam", "BLAST"}, {"spam", "BLAST"}},
      {"Blacklist-Entry ads@spam.example\r\nScore points: 0\r\n",
       {"spam", "Blacklist"},
       {"spam", "Blacklist"}},
      {"Whitelist-Entry friend@home.example\r\n", {"white", "Whitelist"}, {"white", "Whitelist"}},
      {"Auto-Whitelist-Entry friend@home.example\r\n",
       {"white", "Whitelist"},
       {"white", "Whitelist"}},
      {"Whitelist due to Filter  77AA\r\nSpam due to Filter  0CFE\r\n",
       {"spam", "FilterSpam"},
       {"spam", "FilterSpam"}},
      {"Spam due to Filter  0CFE\r\nScore points: 30\r\nUnSpam due to Scoring\r\n",
       {"white", "ScoreWhite"},
       {"white", "ScoreWhite"}},
      {"Spam due to -120 score points.\r\n", {"spam", "ScoreBlack"}, {"spam", "ScoreBlack"}},
      {"Whitelisted due to 120 score points.\r\n",
       {"white", "ScoreWhite"},
       {"white", "ScoreWhite"}},
      {"Score points: -60\r\nSpam due to Scoring\r\n",
       {"spam", "ScoreSpam"},
       {"spam", "ScoreSpam"}},
      {"Considered as spam by user. \r\n", {"spam", "USER"}, {"spam", "USER"}},
      {"Dupe-Check \r\n", {"spam", "Dupe"}, {"spam", "Dupe"}},
      {"Geoip: CN \r\n", {"spam", "GeoIP"}, {"spam", "GeoIP"}},
      {"Blacklist due to Scripting\r\n", {"spam", "Scripting"}, {"spam", "Scripting"}},
      {"Whitelist due to Scripting\r\n", {"white", "Scripting"}, {"white", "Scripting"}},
      {"Spamlanguage: Portuguese \r\n", {"spam", "Language"}, ham},
      {"DNSBL: 192.0.2.7 zen \r\n", {"spam", "DNSBL"}, ham},
      {"DNSBL: 192.0.2.7 zen \r\nDNSBL: 192.0.2.8 zen \r\n", {"spam", "DNSBL"}, {"spam", "DNSBL"}},
      // A re-check's reason follows the first one's.
      {"Whitelist-Entry a@b.example\r\nBLAST L=0.9990\r\n", {"spam", "BLAST"}, {"spam", "BLAST"}},
  };
  test::ScopedFolders folders;
  const TReasonLine defaults(GetDataFolder());
  test::writeFile(folders.dataFolder() + kUserIni,
                  "[dnsbl]\r\nenabled=1\r\nhitminimum=2\r\n[activednsbls]\r\nzen=1\r\n"
                  "[languagecheck]\r\nscoreperhit=-50\r\n");
  const TReasonLine scoring(GetDataFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(defaults.Verdict(c.reason), c.defaults);
    EXPECT_EQ(scoring.Verdict(c.reason), c.scoring);
  }
}

}  // namespace
}  // namespace vel
