/*
 * Tests TMemIniFile and TMergeIniFile with Google Test. It covers parsing from text, typed reads
 * and their defaults, writes and deletes, a round trip through a file in a temporary folder,
 * unreadable and damaged files with the log lines they produce, large input, and a failed write.
 * The damaged-file test starts its own logger per case and reads the log back after stopping it.
 */
#include "core/base/inifiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/base/atomicfile.h"
#include "core/base/loggingTS.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

// The text mixes CR LF and LF endings. The line before any section and the comment are dropped,
// and "  Key = spaced value  " is trimmed on both sides of '='. The second [main] is kept as its
// own section, although lookups reach only [Main].
TEST(MemIniFile, ParsesLikeTheOriginal) {
  TMemIniFile ini;
  ini.SetText(
      "stray=before any section\r\n"
      "; comment\r\n"
      "[Main]\r\n"
      "  Key = spaced value  \r\n"
      "dup=first\n"
      "DUP=second\n"
      "novalue\r\n"
      "\r\n"
      "[ other ]\r\n"
      "x=1\r\n"
      "[main]\r\n"
      "dup=third\r\n");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "other", "main"}));
  EXPECT_EQ(ini.ReadString("MAIN", "key", "d"), "spaced value");
  EXPECT_EQ(ini.ReadString("main", "dup", "d"), "first");  // first section, first key
  // ReadSection lists only the first section's keys, spelled as written; the dup from the later
  // [main] is not among them.
  EXPECT_EQ(ini.ReadSection("main"), (std::vector<std::string>{"Key", "dup", "DUP", "novalue"}));
  EXPECT_EQ(ini.ReadString("main", "novalue", "d"), "d");
  EXPECT_TRUE(ini.ValueExists("main", "NOVALUE"));
  EXPECT_EQ(ini.ReadString("nowhere", "stray", "d"), "d");
}

TEST(MemIniFile, TypedReadsApplyDefaults) {
  TMemIniFile ini;
  // Typed reads fall back to the default when the key is missing or the text is not a number:
  // "$10" reads as 16, but "12x" gives -1.
  ini.SetText("[s]\r\nn=42\r\nhex=$10\r\nbad=12x\r\nt=1\r\nt2=-3\r\nf=0\r\nword=true\r\nd=2.5\r\n");
  struct Case {
    const char* key;
    int32_t expected;
  };
  for (Case c : {Case{"n", 42}, Case{"hex", 16}, Case{"bad", -1}, Case{"missing", -1}})
    EXPECT_EQ(ini.ReadInteger("s", c.key, -1), c.expected) << c.key;
  EXPECT_TRUE(ini.ReadBool("s", "t", false));
  EXPECT_TRUE(ini.ReadBool("s", "t2", false));  // any integer but 0
  EXPECT_FALSE(ini.ReadBool("s", "f", true));
  EXPECT_TRUE(ini.ReadBool("s", "word", true));  // not an integer: default
  EXPECT_FALSE(ini.ReadBool("s", "word", false));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "d", 0), 2.5);
}

TEST(MemIniFile, WritesKeepOrderAndReplaceFirst) {
  TMemIniFile ini;
  ini.SetText("[a]\r\nk=1\r\nk=2\r\n");
  ini.WriteString("A", "K", "new");
  ini.WriteBool("b", "on", true);
  ini.WriteInteger("b", "n", -7);
  ini.WriteString("a", "empty", "");
  // WriteString replaced the first k in place under the new spelling K, left the duplicate alone,
  // and appended section b after a.
  EXPECT_EQ(ini.GetText(), "[a]\r\nK=new\r\nk=2\r\nempty=\r\n\r\n[b]\r\non=1\r\nn=-7\r\n\r\n");
  ini.DeleteKey("a", "k");
  EXPECT_EQ(ini.ReadString("a", "k", "d"), "2");  // the duplicate comes forward
  ini.EraseSection("A");
  EXPECT_FALSE(ini.SectionExists("a"));
  EXPECT_EQ(ini.ReadInteger("b", "n", 0), -7);
}

TEST(MemIniFile, FileRoundTripAndMissingFile) {
  test::TempDir dir;
  // A missing file leaves the object unloaded. x.ini does not exist yet either; UpdateFile creates
  // it.
  TMemIniFile missing(dir.file("none.ini"));
  EXPECT_FALSE(missing.Loaded());
  EXPECT_TRUE(missing.ReadSections().empty());

  TMemIniFile ini(dir.file("x.ini"));
  ini.WriteString("s\xE4", "k", "v\xFC");  // Windows-1252 bytes kept as they are
  ini.UpdateFile();
  EXPECT_EQ(test::readFile(dir.file("x.ini")), "[s\xE4]\r\nk=v\xFC\r\n\r\n");
  TMemIniFile back(dir.file("x.ini"));
  EXPECT_TRUE(back.Loaded());
  // The lookup with upper-case spellings finds both the section and the key, so case folding
  // covers these bytes too.
  EXPECT_EQ(back.ReadString("S\xC4", "K", ""), "v\xFC");
}

TEST(MemIniFile, UnreadableFileGivesEmptyObject) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("adir.ini"));
  TMemIniFile ini(dir.file("adir.ini"));  // a folder where a file should be
  EXPECT_FALSE(ini.Loaded());
  EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
}

TEST(MemIniFile, ANulByteEndsItsLineAndTheLogSaysWhatWasRead) {
  using namespace std::string_literals;
  // Each case lists the file text, the expected reads ("" for absent) and the content summary the
  // log must show. In the third case a NUL splits "[black" from "list]", and neither is a header,
  // so nothing is under a section and the summary is "no section".
  const struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> read;  // "section/key", value ("" absent)
    std::string summary;
  } cases[] = {
      {"NULs after the section header", "[usermain]\0\0junk\0\r\nenabled=1\r\ncheckdelay=30\r\n"s,
       {{"usermain/enabled", "1"}, {"usermain/checkdelay", "30"}, {"usermain/junk", ""}},
       "[usermain] 2 keys"},
      {"NUL inside a key", "[usermain]\r\nena\0bled=1\r\n\0\0[c]\r\nd=2\0\r\n"s,
       {{"usermain/enabled", ""}, {"usermain/bled", "1"}, {"c/d", "2"}},
       "[usermain] 1 keys, [c] 1 keys"},
      {"NUL splits a section header", "[black\0list]\r\nenabled=1\r\n"s,
       {{"blacklist/enabled", ""}, {"black/enabled", ""}}, "no section"},
      {"NUL as the only line end", "[a]\0k=1\0[b]\0m=2\0n=3"s,
       {{"a/k", "1"}, {"b/m", "2"}, {"b/n", "3"}}, "[a] 1 keys, [b] 2 keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // A fresh folder and logger per case keep one case's log lines out of the next.
    StartLogger(dir.file("logs"));
    const std::string name = dir.file("user.ini");
    test::writeFile(name, c.text);
    TMemIniFile ini(name);
    EXPECT_TRUE(ini.Loaded());
    for (const auto& [path, value] : c.read) {
      const size_t slash = path.find('/');
      EXPECT_EQ(ini.ReadString(path.substr(0, slash), path.substr(slash + 1), ""), value) << path;
    }
    // Read again (user.ini is read at every use): the damage was told already.
    TMemIniFile again(name);
    EXPECT_TRUE(again.Loaded());
    StopLogger();
    std::string log;
    for (const auto& f : std::filesystem::directory_iterator(dir.file("logs")))
      log += test::readFile(f.path().string());
    const std::string line = "TMemIniFile: damaged file " + name +
                             ": NUL bytes; taken as line ends, read " + c.summary + "\r\n";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // When the first and last occurrence are at the same position, the damaged-file line was
    // written only once, even though the file was read twice.
    EXPECT_EQ(log.find("damaged file"), log.rfind("damaged file")) << "one line for the file";
  }
}

TEST(MemIniFile, HostileInputStaysBounded) {
  // Deep brackets, long lines and many keys parse without trouble.
  std::string text = "[" + std::string(100000, '[') + "]\r\n";
  for (int i = 0; i < 20000; ++i) text += "k" + std::to_string(i) + "=" + std::string(50, 'v') + "\n";
  TMemIniFile ini;
  ini.SetText(text);
  EXPECT_EQ(ini.ReadSections().size(), 1u);
  EXPECT_EQ(ini.ReadSection(std::string(100000, '[')).size(), 20000u);
  // The mixed-case key K19999 still finds k19999, whose value is 50 characters long.
  EXPECT_EQ(ini.ReadString(std::string(100000, '['), "K19999", "").size(), 50u);
}

TEST(MemIniFile, FailedWriteRaises) {
  test::TempDir dir;
  // The parent folders do not exist, so the write fails and UpdateFile throws EFileError.
  TMemIniFile ini(dir.file("sub/missing/x.ini"));
  ini.WriteString("a", "b", "c");
  EXPECT_THROW(ini.UpdateFile(), EFileError);
}

// Writes stay in memory and are never saved, even when UpdateFile is called through a base-class
// reference.
TEST(MergeIniFile, IsNeverWrittenBack) {
  test::TempDir dir;
  test::writeFile(dir.file("dnsbl.ini"), "[a]\r\nb=1\r\n");
  TMergeIniFile ini(dir.file("dnsbl.ini"));
  ini.WriteString("a", "b", "2");
  ini.UpdateFile();
  TMemIniFile& base = ini;
  base.UpdateFile();  // virtual: still the merge file's
  EXPECT_EQ(test::readFile(dir.file("dnsbl.ini")), "[a]\r\nb=1\r\n");
}

}  // namespace
}  // namespace vel
