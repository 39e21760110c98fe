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

}  // namespace
}  // namespace vel
