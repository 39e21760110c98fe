#include "pipeline/firststart.h"

#include <gtest/gtest.h>

#include <set>

#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "pipeline/workerconfig.h"

namespace vel {
namespace {

// A first start's user.ini holds every key: the table's values where it has one, the
// settings dialog's defaults elsewhere; the worker then runs the detectors the table
// switches on, with its thresholds.
TEST(FirstStartTest, TheWorkerReadsTheFirstStartConfiguration) {
  test::ScopedFolders folders;
  TMemIniFile ini;
  WriteConfiguration(ini, FirstStartSettings());
  std::set<const TUserIniKey*> set;
  for (const TIniSetting& s : FirstStartSettings()) {
    EXPECT_TRUE(set.insert(s.Key).second) << s.Key->Section << "." << s.Key->Ident << " twice";
    EXPECT_EQ(ini.ReadString(s.Key->Section, s.Key->Ident, "<none>"), s.Value);
  }
  for (const TUserIniKey* key : DialogIniKeys()) {
    if (set.contains(key)) continue;
    EXPECT_EQ(ini.ReadString(key->Section, key->Ident, "<none>"),
              KeyDefault(*key, TIniReader::Dialog))
        << key->Section << "." << key->Ident;
  }
  const TWorkerConfig c = ReadWorkerConfig(ini, {});
  EXPECT_TRUE(c.ProgramEnabled);
  EXPECT_TRUE(c.ScoringEnabled);
  EXPECT_EQ(c.fnegativscore, ReadKeyInt(ini, userini::ScoringNegative));
  EXPECT_LT(c.fnegativscore, 0);
  EXPECT_TRUE(c.RulesEnabled);
  EXPECT_TRUE(c.WhitelistEnabled);
  EXPECT_TRUE(c.BlacklistEnabled);
  EXPECT_TRUE(c.BlastEnabled);
  EXPECT_EQ(c.BlastMinAmount, ReadKeyInt(ini, userini::TsalbMinAmount));
  EXPECT_TRUE(c.MsgSecurityOn);
  EXPECT_TRUE(c.SecureOnlySpam);
}

}  // namespace
}  // namespace vel
