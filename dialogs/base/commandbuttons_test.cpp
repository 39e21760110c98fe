/*
 * Tests the command table through its public methods: the default order and flags, how loading
 * from [buttons] merges with current values and settles ties, loading and saving through user.ini
 * when no object is given, row moves with the renumbering after them, a round trip of a moved
 * order, and translating the captions once with the 30-character cut. Tests that touch files run
 * inside test::ScopedFolders. The translation test frees the language before and after, so no
 * other test sees it.
 */
#include "dialogs/base/commandbuttons.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "core/base/translate.h"

namespace vel {
namespace {

// Copies the order into a vector, so EXPECT_EQ can compare and print it.
std::vector<int> order(const TCommandTable& t) {
  return {t.CommandOrder().begin(), t.CommandOrder().end()};
}

// Positions in display order; after any move they must read 40, 55, 70 and so on.
std::vector<int32_t> positionsInOrder(const TCommandTable& t) {
  std::vector<int32_t> out;
  for (int c : t.CommandOrder()) out.push_back(t.Button(c).MPos);
  return out;
}

TEST(CommandTable, DefaultOrderPutsRemoveFieldsAfterAttachments) {
  TCommandTable t;
  // Remove fields has MPos 1920, so it sits between Attachments (1900) and Info (2000).
  EXPECT_EQ(order(t), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 10, 11, 12, 13}));
  EXPECT_FALSE(t.Button(cmdRemoveFields).Visible);
  EXPECT_FALSE(t.Button(cmdRemoveFields).Bar);
  EXPECT_FALSE(t.Button(cmdSetup).Optional);
  EXPECT_FALSE(t.Button(cmdAbout).Optional);
  EXPECT_TRUE(t.Button(cmdCheckFolder).ExplorerOnly);
  EXPECT_EQ(t.Button(cmdMore).Caption, "More...");
  EXPECT_EQ(t.Button(cmdInfo).Key, "msginfo");
}

TEST(CommandTable, LoadReadsButtonsSectionAndKeepsMissingKeys) {
  test::ScopedFolders folders;
  TMemIniFile ini;
  ini.SetText(
      "[buttons]\r\n"
      "about.mpos=10\r\n"        // About first
      "revlmfi.visible=1\r\n"    // Remove fields into the menu
      "revlmfi.bar=1\r\n"        // ... and onto the tool bar
      "whitefrom.visible=0\r\n"  // out of the menu, position unchanged
      "conspam.sep=0\r\n"
      "checkm.mpos=1000\r\n"  // same position as whitefrom: table order decides
      "checkf.mpos=not a number\r\n");
  TCommandTable t;
  t.LoadButtonSettings(&ini);
  // about.mpos=10 puts About first. checkm at 1000 ties with whitefrom and follows it by table
  // order. The unreadable checkf value keeps 1500, so Check folder stays after This is not Spam
  // (1300).
  EXPECT_EQ(order(t), (std::vector<int>{13, 0, 4, 1, 2, 3, 5, 6, 7, 8, 9, 14, 10, 11, 12}));
  EXPECT_TRUE(t.Button(cmdRemoveFields).Visible);
  EXPECT_TRUE(t.Button(cmdRemoveFields).Bar);
  EXPECT_FALSE(t.Button(cmdWhitelistFrom).Visible);
  EXPECT_TRUE(t.Button(cmdWhitelistFrom).Bar) << "a missing key keeps the current value";
  EXPECT_FALSE(t.Button(cmdConsiderSpam).Sep);
  EXPECT_EQ(t.Button(cmdCheckFolder).MPos, 1500) << "a value that is no number keeps it";

  // A second load without the keys keeps what the first one read.
  TMemIniFile empty;
  t.LoadButtonSettings(&empty);
  EXPECT_EQ(t.Button(cmdAbout).MPos, 10);
  EXPECT_FALSE(t.Button(cmdWhitelistFrom).Visible);
}

TEST(CommandTable, LoadAndSaveWithoutIniUseUserIni) {
  test::ScopedFolders folders;
  const std::string userIni = folders.dataFolder() + "user.ini";
  // The file also holds another section that the save below must keep. setup.mpos=5 is below every
  // default, so it moves Setup to row 0.
  test::writeFile(userIni, "[usermain]\r\nspamid=**SPAM**\r\n[buttons]\r\nsetup.mpos=5\r\n");
  TCommandTable t;
  t.LoadButtonSettings();
  EXPECT_EQ(t.CommandAt(0), cmdSetup);

  t.Button(cmdBlacklistFrom).Bar = false;
  t.SaveButtonSettings();
  TMemIniFile saved(userIni);
  EXPECT_EQ(saved.ReadString("usermain", "spamid", ""), "**SPAM**") << "other keys survive";
  // Four keys per command: 60 keys in [buttons].
  EXPECT_EQ(saved.ReadSection("buttons").size(), 4u * kCommandCount);
  EXPECT_EQ(saved.ReadString("buttons", "blackfrom.bar", ""), "0");
  EXPECT_EQ(saved.ReadString("buttons", "blackfrom.visible", ""), "1");
  EXPECT_EQ(saved.ReadString("buttons", "revlmfi.visible", ""), "0");
  EXPECT_EQ(saved.ReadString("buttons", "setup.mpos", ""), "5");
  EXPECT_EQ(saved.ReadString("buttons", "about.sep", ""), "1");

  // With an ini object given, only the object changes.
  TMemIniFile given(userIni);
  t.Button(cmdBlacklistFrom).Bar = true;
  t.SaveButtonSettings(&given);
  EXPECT_TRUE(given.ReadBool("buttons", "blackfrom.bar", false));
  // The file still has the first save's value, where blackfrom.bar is 0.
  EXPECT_FALSE(TMemIniFile(userIni).ReadBool("buttons", "blackfrom.bar", true));
}

TEST(CommandTable, MovesRenumberInTheNewOrder) {
  struct Case {
    const char* name;
    int row;
    int direction;
    int expectedRow;  // -1: nothing moves
  } cases[] = {
      {"first row up", 0, -1, -1}, {"last row down", kCommandCount - 1, 1, -1},
      {"second row up", 1, -1, 0}, {"row 9 down past Remove fields", 9, 1, 10},
      {"bad direction", 3, 2, -1}, {"row out of range", kCommandCount, -1, -1},
  };
  for (const auto& c : cases) {
    TCommandTable t;
    const auto before = order(t);
    // The command at the row before the move, or -1 for a row out of range, so CommandAt is never
    // called with an index that at() would reject.
    const int moved = c.row >= 0 && c.row < kCommandCount ? t.CommandAt(c.row) : -1;
    EXPECT_EQ(t.MoveCommand(c.row, c.direction), c.expectedRow) << c.name;
    if (c.expectedRow < 0) {
      EXPECT_EQ(order(t), before) << c.name;
      continue;
    }
    EXPECT_EQ(t.CommandAt(c.expectedRow), moved) << c.name;
    // The neighbour takes the vacated row, so a move is a swap of two rows.
    EXPECT_EQ(t.CommandAt(c.row), before[c.expectedRow]) << c.name << ": neighbour swapped";
    std::vector<int32_t> expected;
    for (int row = 0; row < kCommandCount; ++row) expected.push_back(40 + 15 * row);
    // After a move, positions follow the new order exactly, whatever they were before.
    EXPECT_EQ(positionsInOrder(t), expected) << c.name;
  }
}

TEST(CommandTable, MovedOrderSurvivesSaveAndLoad) {
  test::ScopedFolders folders;
  TCommandTable t;
  // Setup is at row 13 in the defaults. The inner call returns 12, and the outer call moves it
  // from there to 11.
  t.MoveCommand(t.MoveCommand(13, -1), -1);  // Setup... two rows up
  ASSERT_EQ(t.CommandAt(11), cmdSetup);
  TMemIniFile ini;
  t.SaveButtonSettings(&ini);
  TCommandTable fresh;
  // The saved positions are the renumbered 40, 55 and so on, with no ties, so loading only the
  // MPos values rebuilds the same order.
  fresh.LoadButtonSettings(&ini);
  EXPECT_EQ(order(fresh), order(t));
}

TEST(CommandTable, CaptionsTranslatedOnceAndCut) {
  test::ScopedFolders folders;
  // The language is freed first, so one left by another test does not decide the captions.
  FreeLanguage();
  test::writeFile(folders.programFolder() + "lang/XX.ini",
                  "[language]\r\nlanguagename=Test\r\n"
                  "[2500-10]\r\n"
                  "0=Absender auf die weisse Liste setzen, sofort\r\n"
                  "110=Mehr...\r\n");
  InitLanguage("XX");
  TMemIniFile ini;
  TCommandTable t;
  t.LoadButtonSettings(&ini);
  // The 44-character translation is cut to its first 30 characters, keeping the trailing space
  // after Liste.
  EXPECT_EQ(t.Button(cmdWhitelistFrom).Caption, "Absender auf die weisse Liste ");
  EXPECT_EQ(t.Button(cmdMore).Caption, "Mehr...");
  // Setup has no entry (item 120), so it keeps its English caption.
  EXPECT_EQ(t.Button(cmdSetup).Caption, "Setup...");
  // A later load does not translate the translated captions again.
  FreeLanguage();
  test::writeFile(folders.programFolder() + "lang/XX.ini", "[2500-10]\r\n110=Anders\r\n");
  InitLanguage("XX");
  // The table is already marked translated, so the new entry 110=Anders is not used.
  t.LoadButtonSettings(&ini);
  EXPECT_EQ(t.Button(cmdMore).Caption, "Mehr...");
  FreeLanguage();
}

}  // namespace
}  // namespace vel
