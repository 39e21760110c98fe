/*
 * Checks the helpers of userinikeys.cpp against real keys of the table. It covers dialog
 * normalization, comparison by type, float reading with either decimal separator, and the table's
 * shape. The expected values come from the table, so changing a key's default, range or type there
 * can change these cases.
 */
#include "pipeline/userinikeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/base/inifiles.h"

namespace vel {
namespace {

// Expected values follow from the table. "yes" and "" fall back to the dialog default, and
// ThreadpriosWorker is clamped into 1..5. TsalbExpireDays is raised to its minimum of 180, and
// DnsblHitAge has no range, so "-20" stays as it is.
TEST(UserIniKeys, DialogValuesAreNormalized) {
  using namespace userini;
  const struct {
    const TUserIniKey& key;
    const char* text;
    const char* value;
  } cases[] = {
      {UsermainEnabled, "1", "1"},          {UsermainEnabled, "2", "1"},
      {UsermainEnabled, "0", "0"},          {UsermainEnabled, "yes", "0"},  // the default
      {WhitelistEnabled, "", "1"},          {ThreadpriosWorker, "0", "1"},
      {ThreadpriosWorker, "7", "5"},        {ThreadpriosWorker, "3", "3"},
      {TsalbExpireDays, "100", "180"},      {DnsblHitAge, "-20", "-20"},  // no range
      {DnsblHitAge, "99999999999", "1440"}, {DnsblHitAge, "x", "1440"},
      {TsalbGrahamSpam, "0,5", "0.5"},      {TsalbGrahamSpam, "1", "1"},
      {TsalbGrahamSpam, "1.01", "0.9"},     {TsalbGrahamSpam, "-0.1", "0.9"},
      {UsermainSpamId, " x ", " x "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NormalizeDialogValue(c.key, c.text), c.value) << c.key.Ident << "=" << c.text;
}

TEST(UserIniKeys, SameValueByType) {
  using namespace userini;
  EXPECT_TRUE(SameKeyValue(UsermainEnabled, "2", "1"));
  EXPECT_FALSE(SameKeyValue(UsermainEnabled, "yes", "1"));
  // The test expects "$10" to parse as hexadecimal 16 through TryStrToInt64, so the two integers
  // match.
  EXPECT_TRUE(SameKeyValue(DnsblHitAge, "$10", "16"));
  EXPECT_TRUE(SameKeyValue(TsalbGrahamSpam, "0,75", "0.75"));
  EXPECT_FALSE(SameKeyValue(TsalbGrahamSpam, "0.75", "0.7"));
  EXPECT_FALSE(SameKeyValue(UsermainSpamId, "a", "A"));
}

// Reads with the default Worker reader from a file text with CRLF line ends.
TEST(UserIniKeys, FloatsReadWithEitherSeparator) {
  for (const char* text : {"0.75", "0,75"}) {
    TMemIniFile ini;
    ini.SetText(std::string("[tsalb]\r\ngrahamspam=") + text + "\r\n");
    EXPECT_DOUBLE_EQ(ReadKeyFloat(ini, userini::TsalbGrahamSpam), 0.75) << text;
  }
}

// Besides unique section/ident pairs, every reader bit of a key must have a default. Dialog
// readers need DialogDefault; the worker, BLAST, clean-up and add-in need WorkerDefault. Spam
// information and script editor readers are not checked.
TEST(UserIniKeys, OneRowPerKeyAndTheReadersSets) {
  std::set<std::string> seen;
  for (const TUserIniKey* k : AllUserIniKeys()) {
    const std::string name = std::string(k->Section) + "/" + k->Ident;
    EXPECT_TRUE(seen.insert(name).second) << name << " twice";
    if (k->Readers & irDialog) {
      EXPECT_NE(k->DialogDefault, nullptr) << name;
    }
    if (k->Readers & (irWorker | irBlast | irCleanup | irAddin)) {
      EXPECT_NE(k->WorkerDefault, nullptr) << name;
    }
  }
  ASSERT_FALSE(AllUserIniKeys().empty());
  // Pins the table order to its first and last rows.
  EXPECT_EQ(AllUserIniKeys().front(), &userini::UsermainEnabled) << "the table's first key";
  EXPECT_EQ(AllUserIniKeys().back(), &userini::ExportManFolder) << "the table's last key";
  for (const TUserIniKey* k : WorkerIniKeys()) EXPECT_TRUE(k->Readers & irWorker);
  for (const TUserIniKey* k : DialogIniKeys()) EXPECT_TRUE(k->Readers & irDialog);
}

}  // namespace
}  // namespace vel
