/*
 * Tests the text exchange form through TFilterlist::ImportFromFile and ExportToFile. Each case
 * writes a file into a temporary folder, imports it and checks the resulting rules, their groups
 * and the log written beside the input. The TextImport fixture keeps one rules file path and one
 * list for a whole test, so a test that imports more than once clears and refills the list between
 * imports. The cases cover rule-line syntax, sub-rule and group markers, merge modes, the exact
 * log text, includes and their bounds, the log fallback folder, a missing input, and an export and
 * re-import under a fixed clock.
 */
#include "core/engines/filterimport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/clock.h"
#include "core/engines/filterlist.h"
#include "core/engines/rulestestutil.h"

namespace vel {
namespace {

using F = TFilterFlag;
using test::readFile;
using test::TempDir;
using test::writeFile;

class TextImport : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.file("rules.txt");

  // Overwrites the single rules file and imports it into the fixture list, with kMergeAppendAll
  // unless a mode is given. Rules left by an earlier import in the same test stay in the list.
  void importText(const std::string& text, int32_t mode = kMergeAppendAll) {
    writeFile(file, text);
    list.ImportFromFile(file, mode);
  }
  // The importer's log lies beside the imported file, under the file's name plus "-log.txt".
  std::string importLog() { return readFile(file + "-log.txt"); }

  TFilterlist list;
};

TEST_F(TextImport, RuleLines) {
  struct Case {
    const char* line;
    const char* head;
    const char* expr;
    bool regex;
    const char* name;
    int32_t score;
    TFilterFlags actions;
  };
  // A rule line holds action characters, then the head item and a colon, an optional score, the
  // expression in quotes (plain text) or braces (regular expression), an optional [name] and an
  // optional /score/. The numeric cases expect rounding to the even neighbour (2.5 gives 2, 3.5
  // gives 4) and exponents to be read (-1e1 gives -10). An out-of-range 9e99 or a non-numeric
  // /abc/ leaves the score at 0. A missing [name] becomes "unnamed rule".
  const Case cases[] = {
      {"=!subject: \"cheap\" [Price rule] /5/", "subject", "cheap", false, "Price rule", 5,
       {F::HitIsSpam, F::Stopp, F::HitIsScore}},
      {"+from: {^bob@example\\.com$}", "from", "^bob@example\\.com$", true, "unnamed rule", 0,
       {F::MarkWhite}},
      {"-~%0*&Body : \"a \"b\" c\"  [n] /-3/", "Body", "a \"b\" c", false, "n", -3,
       {F::HitIsSpam, F::Negate, F::MIME, F::RemoveWhite, F::ResetScore, F::NegateScore,
        F::IgnoreCase}},
      {"  subject: 2.5 {x}", "subject", "x", true, "unnamed rule", 2, {F::HitIsSpam}},
      {"subject: 3.5 {x}", "subject", "x", true, "unnamed rule", 4, {F::HitIsSpam}},
      {"subject: -1e1 {x}", "subject", "x", true, "unnamed rule", -10, {F::HitIsSpam}},
      {"subject: 9e99 {x}", "subject", "x", true, "unnamed rule", 0, {F::HitIsSpam}},
      {"subject: {x} /abc/", "subject", "x", true, "unnamed rule", 0, {F::HitIsSpam}},
      {"SpamPal-subject: \"spamSPAMPALpalcheap\"", "subject", "cheap", false, "unnamed rule", 0,
       {F::HitIsSpam, F::Negate}},
  };
  // Each case gets a fresh list, so a count of exactly 1 shows that the line made one rule. Lines
  // end in CRLF, as in the exported form.
  for (const Case& c : cases) {
    TFilterlist l;
    writeFile(file, std::string(c.line) + "\r\n");
    l.ImportFromFile(file, kMergeAppendAll);
    ASSERT_EQ(l.Count(), 1) << c.line;
    const TFilter& r = *l[0];
    EXPECT_EQ(r.HeadItem, c.head) << c.line;
    EXPECT_EQ(r.Expression, c.expr) << c.line;
    EXPECT_EQ(r.IsRegExpr, c.regex) << c.line;
    EXPECT_EQ(r.FilterName, c.name) << c.line;
    EXPECT_EQ(r.Score, c.score) << c.line;
    EXPECT_EQ(r.Actions, c.actions) << c.line;
    // Every imported rule is expected to be inactive with the Equal match mode. With no group
    // marker in the file, its group is "Imported".
    EXPECT_FALSE(r.Active) << c.line;
    EXPECT_EQ(r.MatchMode, TMatchMode::Equal) << c.line;
    EXPECT_EQ(r.GroupName, "Imported") << c.line;
  }
}

TEST_F(TextImport, SubRulesGroupsAndIncompleteLines) {
  // @ lines collect as sub-rules of the next plain rule line, so body gets two sub-rules and to
  // gets none. "#G Name" sets the group for the lines that follow. "#GL" keeps the last group, so
  // cc is still in Pharmacy. A line of only action characters carries its actions over to the next
  // rule. A trailing @ line with no rule after it adds nothing.
  importText(
      "#G Pharmacy\r\n"
      "@subject: \"a\"\r\n"
      "@from: \"b\"\r\n"
      "body: \"c\"\r\n"
      "to: \"d\"\r\n"
      "#GL\r\n"
      "cc: \"e\"\r\n"
      "#G Other\r\n"
      "=!\r\n"   // incomplete: its actions stay for the next line
      "received: \"relay\"\r\n"
      "@subject: \"dropped at the end\"\r\n");
  // Four top-level rules (body, to, cc, received); the @ lines are not counted.
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0]->HeadItem, "body");
  ASSERT_TRUE(list[0]->SubFilters);
  ASSERT_EQ(list[0]->SubFilters->Count(), 2);
  // An @ line has no [name], yet its sub-rule is expected to take the head item as its name.
  EXPECT_EQ((*list[0]->SubFilters)[0]->FilterName, "subject");
  EXPECT_EQ((*list[0]->SubFilters)[1]->Expression, "b");
  EXPECT_FALSE(list[1]->SubFilters);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i]->GroupName, "Pharmacy") << i;
  EXPECT_EQ(list[3]->GroupName, "Other");
  EXPECT_EQ(list[3]->Expression, "relay");
  EXPECT_EQ(list[3]->Actions, (TFilterFlags{F::HitIsSpam, F::Stopp, F::HitIsScore}));
}

TEST_F(TextImport, RegExFilterGroupComments) {
  // RegExFilter-style comment lines name groups. "# ++ Name ++##" gives the text between the
  // markers. "# ### [prefix_Name.txt] ###" gives the part after the underscore, without the
  // extension. The "# ##" line between them is expected to leave the group unchanged.
  importText(
      "# ++ Drugs group ++##\r\n"
      "subject: {viagra}\r\n"
      "# ## not a group while the state is 2\r\n"
      "\r\n"
      "# ### [foo_Loans.txt] ###\r\n"
      "subject: {loan}\r\n");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->GroupName, "Drugs group");
  EXPECT_EQ(list[1]->GroupName, "Loans");
}

TEST_F(TextImport, MergeModes) {
  auto existing = [] {
    auto r = std::make_unique<TFilter>();
    r->SetExpression("cheap");
    r->HeadItem = "subject";
    r->FilterName = "old";
    return r;
  };
  // The list already holds a rule named "old" with expression "cheap", and the imported one is
  // named "new". The names differ, so the match the log reports is on the expression.
  const std::string text = "subject: \"cheap\" [new]\r\nsubject: \"other\"\r\n";

  list.Add(existing());
  importText(text, kMergeAppendNew);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->FilterName, "old");
  EXPECT_NE(importLog().find("Expression already exists, not imported.\r\n"), std::string::npos);

  // Clear and re-Add, so that each mode starts from the same one-rule list; importText only
  // appends.
  list.Clear();
  list.Add(existing());
  importText(text, kMergeReplace);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->FilterName, "new");  // in the old rule's place
  EXPECT_NE(importLog().find("Expression already exists, not imported, only replaced."),
            std::string::npos);

  list.Clear();
  list.Add(existing());
  importText(text, kMergeAppendAll);
  EXPECT_EQ(list.Count(), 3);
}

TEST_F(TextImport, LogLines) {
  importText("#G g\r\nsubject: \"x\"\r\n");
  // The log is pinned byte for byte: a start line, the line count, then for each line its text and
  // current group, and for rule lines the check and its outcome. Each block is closed by two CRLF
  // pairs, and an end line follows the last block.
  const std::string expected =
      "Import of " + file + " started.\r\n"
      "2 lines\r\n"
      "Process: #G g\r\n"
      "Current Groupname: g\r\n"
      "\r\n\r\n"
      "Process: subject: \"x\"\r\n"
      "Current Groupname: g\r\n"
      "Data read O.K., testing import rule.\r\n"
      "filter added.\r\n"
      "\r\n\r\n"
      "Import of " + file + " ends.\r\n";
  EXPECT_EQ(importLog(), expected);
}

TEST_F(TextImport, IncludesAndTheirBounds) {
  // The include uses a backslash path into a subfolder. Its #G group carries on into the including
  // file. Its include of ../rules.txt points back at the root, which has already been read.
  writeFile(dir.file("sub/inc.txt"), "#G Inc\r\nsubject: \"from include\"\r\nB_INCLUDE_LIST ../rules.txt\r\n");
  writeFile(dir.file("self.txt"), "b_include_list self.txt\r\nsubject: \"self\"\r\n");
  // The outside file is named with the process id because it lies in the parent of the temporary
  // folder. It is removed right after the import.
  writeFile(dir.file("../outside-" + std::to_string(::getpid()) + ".txt"), "subject: \"outside\"\r\n");
  // self.txt includes itself. missing.txt does not exist. The last include leaves the imported
  // file's folder tree. Each of these is expected to add nothing beyond the "self" rule.
  importText(
      "B_INCLUDE_LIST sub\\inc.txt\r\n"
      "subject: \"after include\"\r\n"
      "B_INCLUDE_LIST self.txt\r\n"
      "B_INCLUDE_LIST missing.txt\r\n"
      "B_INCLUDE_LIST ../outside-" + std::to_string(::getpid()) + ".txt\r\n");
  std::filesystem::remove(dir.file("../outside-" + std::to_string(::getpid()) + ".txt"));
  std::vector<std::string> got;
  for (int i = 0; i < list.Count(); ++i) got.push_back(list[i]->Expression + "/" + list[i]->GroupName);
  // The include shares the last group; each file is read once, so the cycles end.
  EXPECT_EQ(got, (std::vector<std::string>{"from include/Inc", "after include/Inc", "self/Inc"}));
  const std::string log = importLog();
  EXPECT_NE(log.find("Include found: sub\\inc.txt\r\n"), std::string::npos);
  // dir.path() is joined straight to the file name, so it is expected to end in a separator.
  EXPECT_NE(log.find("include file \"" + dir.path() + "missing.txt\" does not exist"),
            std::string::npos);
  EXPECT_NE(log.find("lies outside the folder of the imported file"), std::string::npos);
}

TEST_F(TextImport, DeepIncludeChainsStopAtTheCap) {
  // Twenty files, each holding one rule and an include of the next. The test expects exactly
  // kMaxIncludeDepth rules (8, from c0 through c7), followed by a log line about the depth.
  for (int i = 0; i < 20; ++i) {
    writeFile(dir.file("c" + std::to_string(i) + ".txt"),
              "subject: \"" + std::to_string(i) + "\"\r\nB_INCLUDE_LIST c" +
                  std::to_string(i + 1) + ".txt\r\n");
  }
  writeFile(file, "B_INCLUDE_LIST c0.txt\r\n");
  list.ImportFromFile(file, kMergeAppendAll);
  EXPECT_EQ(list.Count(), FilterTextImporter::kMaxIncludeDepth);
  EXPECT_NE(importLog().find("is nested too deep"), std::string::npos);
}

TEST_F(TextImport, LogGoesToTheDataFolderWhenItCantBeWrittenBesideTheFile) {
  test::ScopedFolders folders;
  // A folder at the log's path makes writing the log beside the file fail. The test then expects
  // the log in the ScopedFolders data folder, under the imported file's base name, while the
  // import still adds its rule.
  std::filesystem::create_directories(file + "-log.txt");  // a folder in the log's place
  importText("subject: \"x\"\r\n");
  EXPECT_EQ(list.Count(), 1);
  const std::string moved = folders.dataFolder() + "rules.txt-log.txt";
  EXPECT_NE(readFile(moved).find("filter added."), std::string::npos);
}

TEST_F(TextImport, MissingFileDoesNothing) {
  // An absent file adds no rules, yet a log is still written beside its path and ends with the
  // closing line.
  list.ImportFromFile(dir.file("none.txt"), kMergeAppendAll);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_NE(readFile(dir.file("none.txt-log.txt")).find(" ends."), std::string::npos);
}

TEST_F(TextImport, ExportFormatAndRoundTrip) {
  // Under the fake clock the export can be compared byte for byte: the header with the time and
  // item count, comment lines prefixed "## ", one rule line per rule, "#G Shop" before the first
  // rule, "#GL" before the second rule of the same group, and nothing before the ungrouped third.
  FakeClock fake(EncodeDateTime(2024, 3, 9, 8, 7, 6, 0));
  ScopedClock use(fake);
  auto a = std::make_unique<TFilter>();
  a->HeadItem = "subject";
  a->SetExpression("cheap");
  a->FilterName = "Price rule";
  a->GroupName = "Shop";
  a->Score = 5;
  a->Comment = "first\r\nsecond";
  a->Actions = {F::HitIsSpam, F::Stopp, F::HitIsScore, F::InstantDel};
  list.Add(std::move(a));
  auto b = std::make_unique<TFilter>();
  b->HeadItem = "from";
  b->SetIsRegExpr(true);
  b->SetExpression("^bob@");
  b->FilterName = "Bob";
  b->GroupName = "Shop";
  b->Score = -2;
  b->Actions = {F::MarkWhite, F::Negate, F::MIME, F::RemoveWhite, F::ResetScore,
                F::NegateScore, F::IgnoreCase};
  list.Add(std::move(b));
  auto c = std::make_unique<TFilter>();
  c->HeadItem = "to";
  c->SetExpression("x");
  c->FilterName = "c";
  c->Actions = {F::HitIsSpam};
  list.Add(std::move(c));

  const std::string out = dir.file("export.txt");
  list.ExportToFile(out);
  const std::string expected =
      "## Velmorant OL Filter Export File\r\n"
      "## obsolete Export Format Version 1.0 (has been replaced by INI-Style file format)\r\n"
      "## 2024-03-09 08:07:06\r\n"
      "##\r\n"
      "## Magic is: #G, #GL\r\n"
      "\r\n"
      "## BEGIN\r\n"
      "## 3 items in file\r\n"
      "\r\n"
      "## first\r\n"
      "## second\r\n"
      "#G Shop\r\n"
      "=!subject: \"cheap\" [Price rule] /5/\r\n"
      "#GL\r\n"
      "+-~%0*&from: {^bob@} [Bob] /-2/\r\n"
      "to: \"x\" [c] /0/\r\n"
      "\r\n"
      "## END\r\n";
  EXPECT_EQ(readFile(out), expected);

  TFilterlist back;
  // The re-import checks the fields the text form carries; Comment is not compared.
  back.ImportFromFile(out, kMergeAppendAll);
  ASSERT_EQ(back.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i]->HeadItem, list[i]->HeadItem) << i;
    EXPECT_EQ(back[i]->Expression, list[i]->Expression) << i;
    EXPECT_EQ(back[i]->IsRegExpr, list[i]->IsRegExpr) << i;
    EXPECT_EQ(back[i]->FilterName, list[i]->FilterName) << i;
    EXPECT_EQ(back[i]->Score, list[i]->Score) << i;
  }
  // InstantDel has no character in the text form ("=!" only), so it is lost on re-import.
  EXPECT_EQ(back[0]->Actions, (TFilterFlags{F::HitIsSpam, F::Stopp, F::HitIsScore}));
  EXPECT_EQ(back[1]->Actions, (TFilterFlags{F::MarkWhite, F::Negate, F::MIME, F::RemoveWhite,
                                            F::ResetScore, F::NegateScore, F::IgnoreCase}));
  EXPECT_EQ(back[0]->GroupName, "Shop");
  EXPECT_EQ(back[1]->GroupName, "Shop");
  EXPECT_EQ(back[2]->GroupName, "Shop");  // the last group carries on
}

}  // namespace
}  // namespace vel
