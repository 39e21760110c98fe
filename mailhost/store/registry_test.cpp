/*
 * Runs Registry against real files in a fresh temporary folder for each test. The tests cover
 * persistence across instances, the exact text written, escaping, lookup and ordering without
 * regard to case, key path checks, reading hand-written files, refusing corrupt files, two
 * instances sharing a file, and failed writes. The fixture puts m_file one folder below the
 * temporary folder, so the registry must create its parent itself. Failed writes come from
 * vel::FailingFileService installed through vel::ScopedFileService, and the default-path test
 * changes XDG_CONFIG_HOME in the process environment.
 */
#include "mailhost/store/registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "core/base/fileservice.h"

namespace mailhost {
namespace {

namespace fs = std::filesystem;

// A deep key path that several tests share.
constexpr std::string_view kAddins =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\Outlook\\Addins";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/registry_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    // The mailhost folder does not exist yet, so the first change must create it.
    m_file = m_dir / "mailhost" / "registry.reg";
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Reads the file as raw bytes; a missing file gives an empty string.
  std::string fileText() const {
    std::ifstream in(m_file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Overwrites the file, creating its folder, as a hand edit or another process would.
  void writeFile(std::string_view text) const {
    fs::create_directories(m_file.parent_path());
    std::ofstream(m_file, std::ios::binary) << text;
  }

  fs::path m_dir;
  fs::path m_file;
};

TEST_F(RegistryTest, ValuesPersistAndNamesIgnoreCase) {
  {
    Registry reg(m_file);
    EXPECT_FALSE(fs::exists(m_file)) << "nothing written before the first change";
    const std::string key = std::string(kAddins) + "\\TLBVelmorantOL.VelmorantOL";
    reg.setString(key, "FriendlyName", "Outlook-Velmorant");
    reg.setDword(key, "LoadBehavior", 3);
    reg.setString(key, "", "default");
  }
  Registry reg(m_file);
  // The same path in another case; names must match without regard to case.
  const std::string other =
      "hkey_local_machine\\SOFTWARE\\microsoft\\office\\outlook\\addins\\tlbvelmorantol."
      "velmorantol";
  EXPECT_TRUE(reg.keyExists(other));
  EXPECT_EQ(reg.value(other, "friendlyname"),
            (RegistryValue{RegistryValue::Type::String, "Outlook-Velmorant", 0}));
  EXPECT_EQ(reg.value(other, "LOADBEHAVIOR"), (RegistryValue{RegistryValue::Type::Dword, "", 3}));
  EXPECT_EQ(reg.value(other, "")->text, "default");
  EXPECT_EQ(reg.value(other, "missing"), std::nullopt);
  EXPECT_EQ(reg.value(other + "\\nokey", "x"), std::nullopt);
  EXPECT_EQ(reg.subKeys(kAddins), std::vector<std::string>{"TLBVelmorantOL.VelmorantOL"});
  // Value names keep their order of creation and their original case, with the default value as
  // "".
  EXPECT_EQ(reg.valueNames(other), (std::vector<std::string>{"FriendlyName", "LoadBehavior", ""}));
}

TEST_F(RegistryTest, FileFormat) {
  Registry reg(m_file);
  // b is created before A, yet A is written first: subkeys sort by lower-case name, and the
  // intermediate keys get empty sections.
  reg.setDword("HKEY_LOCAL_MACHINE\\Software\\b", "LoadBehavior", 3);
  reg.setString("HKEY_LOCAL_MACHINE\\Software\\A", "Path", "C:\\x \"y\"\r\nz");
  reg.setString("HKEY_LOCAL_MACHINE\\Software\\A", "", "d");
  // Backslash, quote, CR and LF each become a two-character escape; the default value follows Path
  // because it was set later.
  EXPECT_EQ(fileText(),
            "REGEDIT4\n\n"
            "[HKEY_LOCAL_MACHINE]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
            "\"Path\"=\"C:\\\\x \\\"y\\\"\\r\\nz\"\n"
            "@=\"d\"\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\b]\n"
            "\"LoadBehavior\"=dword:00000003\n\n");
}

TEST_F(RegistryTest, TextRoundTrips) {
  // Texts chosen to break a careless format: escapes, a NUL byte, 8-bit bytes, and text that looks
  // like a key line or a value line.
  const std::string texts[] = {"",
                               "plain",
                               "quote \" and \\ backslash",
                               "lines\r\n\nend",
                               std::string("nul\0inside", 10),
                               "8-bit \xe4\xf6\xfc\x80",
                               "[not a key]",
                               "=\"tricky\"=dword:1"};
  {
    Registry reg(m_file);
    for (std::size_t i = 0; i < std::size(texts); ++i)
      reg.setString("HKEY_CURRENT_USER\\T", "v" + std::to_string(i), texts[i]);
  }
  Registry reg(m_file);
  for (std::size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(reg.value("HKEY_CURRENT_USER\\T", "v" + std::to_string(i))->text, texts[i]) << i;
}

TEST_F(RegistryTest, CreateDeleteAndEnumerate) {
  Registry reg(m_file);
  reg.createKey(std::string(kAddins) + "\\Zeta");
  reg.createKey(std::string(kAddins) + "\\alpha\\Sub");
  reg.createKey(std::string(kAddins) + "\\Beta");
  // Creating the key in another case finds the existing one and keeps its first spelling.
  reg.createKey(std::string(kAddins) + "\\ALPHA");  // exists already, keeps its case
  // Sorted as lower case: alpha, beta, zeta.
  EXPECT_EQ(reg.subKeys(kAddins), (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
  // Deleting a key removes its subkeys too, as the next check shows.
  EXPECT_TRUE(reg.deleteKey(std::string(kAddins) + "\\Alpha"));
  EXPECT_FALSE(reg.keyExists(std::string(kAddins) + "\\alpha\\Sub"));
  EXPECT_FALSE(reg.deleteKey(std::string(kAddins) + "\\alpha"));
  EXPECT_FALSE(reg.deleteKey("HKEY_LOCAL_MACHINE")) << "a root stays";
  EXPECT_EQ(reg.subKeys("HKEY_LOCAL_MACHINE\\Nothing"), std::vector<std::string>{});

  reg.setDword(std::string(kAddins) + "\\Beta", "LoadBehavior", 3);
  EXPECT_TRUE(reg.deleteValue(std::string(kAddins) + "\\beta", "loadbehavior"));
  EXPECT_FALSE(reg.deleteValue(std::string(kAddins) + "\\beta", "loadbehavior"));
  EXPECT_FALSE(reg.deleteValue(std::string(kAddins) + "\\gone", "x"));

  // A fresh instance shows that the deletions reached the file.
  Registry again(m_file);
  EXPECT_EQ(again.subKeys(kAddins), (std::vector<std::string>{"Beta", "Zeta"}));
  EXPECT_TRUE(again.valueNames(std::string(kAddins) + "\\Beta").empty());
}

TEST_F(RegistryTest, OnlyAsciiLettersFoldAndSortUnderLowerCase) {
  Registry reg(m_file);
  // Names compare lower-cased ("_" lies between "Z" and "a"); 8-bit letters never fold.
  for (const char* name : {"\xE4pfel", "Zeta", "_x", "\xC4pfel", "alpha", "ZETA"})
    reg.createKey("HKEY_CURRENT_USER\\K\\" + std::string(name));
  // After lower-casing, "_x" sorts before the letters; "Zeta" and "ZETA" are one key; the two
  // 8-bit names stay two keys after the ASCII ones.
  EXPECT_EQ(reg.subKeys("HKEY_CURRENT_USER\\K"),
            (std::vector<std::string>{"_x", "alpha", "Zeta", "\xC4pfel", "\xE4pfel"}));
  reg.setString("HKEY_CURRENT_USER\\K\\\xC4pfel", "\xC4", "upper");
  // Only the ASCII letters of the path fold; the 8-bit bytes must match exactly, as the next two
  // lookups show.
  EXPECT_EQ(reg.value("HKEY_CURRENT_USER\\k\\\xC4PFEL", "\xC4")->text, "upper");
  EXPECT_EQ(reg.value("HKEY_CURRENT_USER\\K\\\xE4pfel", "\xC4"), std::nullopt);
  EXPECT_EQ(reg.value("HKEY_CURRENT_USER\\K\\\xC4pfel", "\xE4"), std::nullopt);
}

TEST_F(RegistryTest, InvalidKeyPaths) {
  Registry reg(m_file);
  // Empty, a lone separator, an unknown root, no root, an empty part, and a control character.
  const char* bad[] = {"",
                       "\\",
                       "HKEY_NOWHERE\\x",
                       "Software\\x",
                       "HKEY_LOCAL_MACHINE\\\\x",
                       "HKEY_LOCAL_MACHINE\\a\nb"};
  for (const char* key : bad) {
    EXPECT_THROW(reg.setString(key, "v", "x"), RegistryError) << key;
    EXPECT_THROW(reg.createKey(key), RegistryError) << key;
    EXPECT_FALSE(reg.keyExists(key)) << key;
  }
  // 256 characters exceed kMaxKeyNameLength, which is 255.
  EXPECT_THROW(reg.createKey("HKEY_LOCAL_MACHINE\\" + std::string(256, 'k')), RegistryError);
  EXPECT_NO_THROW(reg.createKey("\\HKEY_LOCAL_MACHINE\\trailing\\"))
      << "outer backslashes are trimmed";
  EXPECT_TRUE(reg.keyExists("HKEY_LOCAL_MACHINE\\trailing"));
}

TEST_F(RegistryTest, ReadsHandWrittenFiles) {
  // A byte order mark, CRLF endings, a comment, trailing spaces after the key line, mixed-case hex
  // and a value name given twice.
  writeFile(
      "\xEF\xBB\xBFREGEDIT4\r\n\r\n; a comment\r\n[HKEY_LOCAL_MACHINE\\Software\\X]  \r\n"
      "\"A\"=dword:0000FFff\r\n@=\"root\"\r\n\"A\"=dword:1\r\n");
  Registry reg(m_file);
  // "A" is found under the name "a" because value names ignore case.
  EXPECT_EQ(reg.value("HKEY_LOCAL_MACHINE\\Software\\X", "a")->dword, 1u) << "the later line wins";
  EXPECT_EQ(reg.value("HKEY_LOCAL_MACHINE\\Software\\X", "")->text, "root");
}

TEST_F(RegistryTest, CorruptFileIsReportedAndNeverOverwritten) {
  const struct {
    const char* name;
    std::string text;
    const char* line;
  } cases[] = {
      {"no header", "[HKEY_LOCAL_MACHINE\\X]\n", "line 1"},
      {"other header", "Windows Registry Editor Version 5.00\n", "line 1"},
      {"value outside a key", "REGEDIT4\n\"a\"=\"b\"\n", "line 2"},
      {"unterminated key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X\n", "line 2"},
      {"unknown root", "REGEDIT4\n[HKEY_X\\Y]\n", "line 2"},
      {"deletion line", "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\X]\n", "line 2"},
      {"hex value", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=hex:01,02\n", "line 3"},
      {"bad dword", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=dword:123456789\n", "line 3"},
      {"unterminated text", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"b\n", "line 3"},
      {"bad escape", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"\\q\"\n", "line 3"},
      {"junk after value", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"b\" x\n", "line 3"},
      {"no equals", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"a\" \"b\"\n", "line 3"},
      {"binary garbage", std::string("\x00\xff\x01garbage", 10), "line 1"},
  };
  for (const auto& c : cases) {
    writeFile(c.text);
    try {
      Registry reg(m_file);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RegistryError& e) {
      EXPECT_NE(std::string(e.what()).find(c.line), std::string::npos)
          << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(m_file.string()), std::string::npos) << c.name;
    }
    // The file must stay byte for byte as it was.
    EXPECT_EQ(fileText(), c.text) << c.name;
  }

  // A file that turns corrupt under an open registry is not written over either.
  writeFile("REGEDIT4\n");
  Registry reg(m_file);
  const std::string corrupt = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=hex:00\n";
  // The file changes under an open registry: its size differs, so the next call reloads, fails and
  // writes nothing.
  writeFile(corrupt);
  EXPECT_THROW(reg.setDword("HKEY_LOCAL_MACHINE\\X", "b", 1), RegistryError);
  EXPECT_THROW(reg.keyExists("HKEY_LOCAL_MACHINE\\X"), RegistryError);
  EXPECT_EQ(fileText(), corrupt);
}

TEST_F(RegistryTest, SecondInstanceSeesChanges) {
  Registry first(m_file);
  Registry second(m_file);
  // Each call rereads the file when the other instance has changed it.
  first.setDword("HKEY_LOCAL_MACHINE\\K", "a", 1);
  EXPECT_EQ(second.value("HKEY_LOCAL_MACHINE\\K", "a")->dword, 1u);
  second.setDword("HKEY_LOCAL_MACHINE\\K", "b", 2);
  // first sees b, which second wrote after reloading a.
  EXPECT_EQ(first.valueNames("HKEY_LOCAL_MACHINE\\K"), (std::vector<std::string>{"a", "b"}));
  // Only the registry file remains: the temporary files were renamed into place.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(m_file.parent_path()))
    files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"registry.reg"});
}

// A folder that may not be written, a full disk, a failing device: the change is refused
// with the cause, and neither the registry in memory nor the file changes.
TEST_F(RegistryTest, FailedWriteKeepsMemoryAndFile) {
  using FS = vel::FailingFileService;
  struct Case {
    unsigned op;
    int error;
  };
  // One failure for each stage of a write: creating the temporary file, writing, syncing and
  // renaming.
  for (const Case c : {Case{FS::kCreateTemp, EACCES}, Case{FS::kWrite, ENOSPC},
                       Case{FS::kSync, EIO}, Case{FS::kRename, EACCES}}) {
    Registry reg(m_file);
    // A first successful write creates the file that the later comparison uses.
    reg.setDword("HKEY_LOCAL_MACHINE\\K", "a", 1);
    const std::string before = fileText();
    {
      // The failure is active only inside this block; the checks below run after it.
      FS failing(c.op, c.error, "registry.reg");
      vel::ScopedFileService use(failing);
      try {
        reg.setDword("HKEY_LOCAL_MACHINE\\K", "b", 2);
        ADD_FAILURE() << "no error for " << std::strerror(c.error);
      } catch (const RegistryError& e) {
        // The exact message: the file and strerror of the injected code.
        EXPECT_EQ(e.what(),
                  "cannot write registry file " + m_file.string() + ": " + std::strerror(c.error));
      }
    }
    // The tree in memory has no b, because the copy was never adopted.
    EXPECT_EQ(reg.value("HKEY_LOCAL_MACHINE\\K", "b"), std::nullopt) << std::strerror(c.error);
    EXPECT_EQ(fileText(), before);
    // The folder must hold the registry file and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_file.parent_path()), {}), 1)
        << "a temporary file left behind";
    // Removing the file gives the next case a fresh start.
    fs::remove(m_file);
  }
}

TEST_F(RegistryTest, UnwritablePlaceGivesErrorAndNoChange) {
  // The folder for the file cannot be made: a plain file stands in its way.
  fs::create_directories(m_dir);
  // A plain file named blocker stands where a folder is needed, so create_directories fails.
  std::ofstream(m_dir / "blocker") << "x";
  // Opening still works: a not_a_directory status counts as a missing file.
  Registry reg(m_dir / "blocker" / "registry.reg");
  EXPECT_THROW(reg.setDword("HKEY_LOCAL_MACHINE\\K", "a", 1), RegistryError);
  // The failed change was not adopted in memory.
  EXPECT_FALSE(reg.keyExists("HKEY_LOCAL_MACHINE\\K"));
}

TEST(RegistryPath, FollowsXdgConfigHome) {
  // Saves the environment so that it can be restored for the other tests.
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdgtest", 1);
  EXPECT_EQ(Registry::defaultPath(), fs::path("/tmp/xdgtest/mailhost/registry.reg"));
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
  // A relative XDG_CONFIG_HOME is ignored, and HOME is used instead.
  EXPECT_EQ(Registry::defaultPath(),
            fs::path(std::getenv("HOME")) / ".config/mailhost/registry.reg");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Registry::defaultPath(),
            fs::path(std::getenv("HOME")) / ".config/mailhost/registry.reg");
  // Restores only a value that was set before; an unset one stays unset after the unsetenv above.
  if (oldXdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace mailhost
