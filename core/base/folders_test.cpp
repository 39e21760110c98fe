/*
 * Tests the base library's folder, log-folder, ini-opening and version helpers with Google Test.
 * Most tests build a private folder layout with test::ScopedFolders or test::TempDir and compare
 * each helper's answer with paths under it. File-system failures are simulated by installing a
 * FailingFileService for one scope through ScopedFileService, and time is simulated with a
 * FakeClock installed through ScopedClock. Tests that inspect the log start a logger in their own
 * folder and stop it before reading the .txt files it wrote. Environment variables are set through
 * test::ScopedEnv, and the current folder is put back by a local destructor.
 */
#include "core/base/folders.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/loggingTS.h"
#include "core/base/testutil.h"
#include "core/base/version.h"

namespace fs = std::filesystem;

namespace vel {
namespace {

// The table fixes which strings IsIPv4Address accepts, including the edge cases: surrounding
// spaces, too few or too many dot-separated parts, letters, the empty string and numbers above one
// byte. A failing case prints its own text through the streamed message.
TEST(SmallTools, IsIPv4Address) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {{"1.2.3.4", true},    {"  1.2.3.4 ", true}, {"1.2.3", false},
                        {"1.2.3.4.5", false}, {"1234.1.1.1", false}, {"1.1.1.1234", true},
                        {"...", true},        {"1.2.3.a", false},    {"", false},
                        {"999.999.999.999", true}};
  for (const auto& c : cases) EXPECT_EQ(IsIPv4Address(c.text), c.expected) << c.text;
}

// ReverseDottedParts keeps empty parts where they are, so a trailing dot becomes a leading one
// ("1.2." gives ".2.1") and a doubled dot stays doubled. A string without dots comes back
// unchanged.
TEST(SmallTools, ReverseDottedParts) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"1.2.3.4", "4.3.2.1"}, {"nodots", "nodots"}, {"1.2.", ".2.1"},
                        {"a..b", "b..a"},       {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(ReverseDottedParts(c.in), c.out) << c.in;
  // IntMax is checked here too: given 3 and -4 it must return 3, so the comparison has to be
  // signed.
  EXPECT_EQ(IntMax(3, -4), 3);
}

// The data folder must be the one the fixture provides. CreateDataFolders has to create the nested
// sub-folders. Every folder path ends in a slash, so file names can be appended directly.
TEST(Folders, DataFolderFollowsXdgDataHome) {
  test::ScopedFolders f;
  EXPECT_EQ(GetDataFolder(), f.dataFolder());
  EXPECT_TRUE(DirectoryExists(f.dataFolder()));
  CreateDataFolders();
  for (const char* sub : {"lsf/food/", "lsf/rotten/", "statistics/geoip/"})
    EXPECT_TRUE(DirectoryExists(f.dataFolder() + sub)) << sub;
  EXPECT_EQ(GetOrgMsgsFolder(), f.dataFolder() + "orgmsgs/");
  EXPECT_TRUE(DirectoryExists(f.dataFolder() + "orgmsgs/"));
  EXPECT_EQ(GetSpecialFolder(5), "");
}

// The program folder starts as the fixture's and changes only through SetProgramFileName, which
// keeps just the folder part with a trailing slash.
TEST(Folders, ProgramFolderOverrideAndModuleFolder) {
  test::ScopedFolders f;
  EXPECT_EQ(GetProgramFolder(), f.programFolder());
  SetProgramFileName("");  // changes nothing
  EXPECT_EQ(GetProgramFolder(), f.programFolder());
  SetProgramFileName("/x\\y\\velmorant.so");  // Windows delimiters read as POSIX
  EXPECT_EQ(GetProgramFolder(), "/x/y/");
  // The log folder stays beside the module whatever the program folder is.
  EXPECT_EQ(GetLogFolder(), ExtractFilePath(GetModuleFileName()) + "logs/");
  // The log folder and the shipped data are located from the module file name, so it must name a
  // file that exists and not only a folder.
  EXPECT_TRUE(FileExists(GetModuleFileName()));
}

// For one pass, each case sets or unsets XDG_STATE_HOME and HOME. Only an absolute, non-empty
// XDG_STATE_HOME is used, and a trailing slash is not doubled ("/state/" still gives
// "/state/.../logs/"). Otherwise HOME/.local/state is used, and with neither variable the result
// is empty.
TEST(Folders, StateLogFolderFollowsXdgStateHome) {
  struct Case {
    const char* stateHome;  // nullptr: not set
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/state", "/home/u", "/state/velmorant ol/logs/"},
      {"/state/", "/home/u", "/state/velmorant ol/logs/"},
      {nullptr, "/home/u", "/home/u/.local/state/velmorant ol/logs/"},
      {"relative/state", "/home/u", "/home/u/.local/state/velmorant ol/logs/"},
      {"", "/home/u", "/home/u/.local/state/velmorant ol/logs/"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    test::ScopedEnv state("XDG_STATE_HOME", c.stateHome);
    test::ScopedEnv home("HOME", c.home);
    // A null pointer cannot be streamed as text, so the unset case is printed as "(unset)".
    EXPECT_EQ(GetStateLogFolder(), c.expected) << (c.stateHome ? c.stateHome : "(unset)");
  }
}

// Each outcome is forced by placing a regular file where a folder is wanted. In the last two
// ChooseLogFolder calls the second folder lies below that file, so it cannot be made either.
TEST(Folders, LogFolderFallsBackWhenBesideCanNotBeWritten) {
  test::TempDir dir;
  const std::string beside = dir.path() + "lib/logs/";
  const std::string fallback = dir.path() + "state/velmorant ol/logs/";
  // Writable: beside the library, made with its parents; the fallback is not touched.
  EXPECT_EQ(ChooseLogFolder(beside, fallback), beside);
  EXPECT_TRUE(DirectoryExists(beside));
  EXPECT_FALSE(DirectoryExists(fallback));
  // A file where the folder should be (no folder can be made there, not even by root).
  const std::string blocked = dir.path() + "blocked";
  test::writeFile(blocked, "x");
  EXPECT_EQ(ChooseLogFolder(blocked + "/", fallback), fallback);
  EXPECT_TRUE(DirectoryExists(fallback));
  // Neither can be made, or no fallback known: the folder beside stays (lines are lost).
  EXPECT_EQ(ChooseLogFolder(blocked + "/", blocked + "/sub/"), blocked + "/");
  EXPECT_EQ(ChooseLogFolder(blocked + "/", ""), blocked + "/");
  // The global logger writes where the choice falls.
  StopLogger();
  // Finding exactly one .txt file in the fallback shows that the restarted logger wrote to the
  // folder ChooseLogFolder picked.
  StartLogger(ChooseLogFolder(blocked + "/", fallback));
  Log("to the fallback");
  StopLogger();
  EXPECT_EQ(ListFolder(fallback, "*.txt").size(), 1u);
}

TEST(Folders, ModuleFileNameIsTheLoadedLibrary) {
  // Loaded by a relative name and asked after the current folder changed: still the
  // library's full path, so logs/ and the shipped data are found beside it.
  std::string module = VEL_TEST_MODULE;
  std::string cwd = fs::current_path().string();
  // The current folder moves into the library's folder so that the "./name" form below loads the
  // library by a relative path. The ASSERT ends the test if chdir fails.
  ASSERT_EQ(::chdir(ExtractFilePath(module).c_str()), 0);
  // Restore puts the previous current folder back in its destructor. The destructor also runs when
  // an ASSERT returns early, so later tests keep their working folder.
  struct Restore {
    std::string dir;
    ~Restore() { (void)::chdir(dir.c_str()); }
  } restore{cwd};
  // The handle is closed by dlclose at scope end. It is declared after restore, so the library is
  // closed before the folder is put back.
  std::unique_ptr<void, int (*)(void*)> handle(
      ::dlopen(("./" + ExtractFileName(module)).c_str(), RTLD_NOW | RTLD_LOCAL), ::dlclose);
  ASSERT_TRUE(handle) << ::dlerror();
  // The function is looked up by its plain symbol name, so the library has to export it under that
  // unmangled name.
  auto fn = reinterpret_cast<const char* (*)()>(::dlsym(handle.get(), "velModuleFileName"));
  ASSERT_TRUE(fn);
  // After loading, the test moves to the root, where a stored relative path would resolve
  // somewhere else. The answer must still equal the canonical absolute path.
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(std::string(fn()), fs::canonical(module).string());
  EXPECT_NE(std::string(fn()), GetModuleFileName());  // the test program's copy differs
}

// The test has three steps. With no default file in the program folder, nothing is created. With
// one present, it is copied into the data folder. Once the data folder holds its own copy, later
// calls leave that copy unchanged.
TEST(Folders, CopyDefaultFilterFileNeverOverwrites) {
  test::ScopedFolders f;
  CopyDefaultFilterFile();  // no source: ignored
  EXPECT_FALSE(FileExists(f.dataFolder() + "filter.dat"));
  test::writeFile(f.programFolder() + "filter.dat", "default");
  CopyDefaultFilterFile();
  EXPECT_EQ(test::readFile(f.dataFolder() + "filter.dat"), "default");
  test::writeFile(f.dataFolder() + "filter.dat", "user's");
  CopyDefaultFilterFile();
  EXPECT_EQ(test::readFile(f.dataFolder() + "filter.dat"), "user's");
}

// A copy that fails half way (a full disk) leaves no filter.dat behind, so the user's rules
// are never a cut default file and the next opening copies it whole.
TEST(Folders, FailedFilterFileCopyLeavesNoneAndIsRepeated) {
  test::ScopedFolders f;
  // A large content makes a partly written copy easy to tell apart from a complete one.
  const std::string rules(100000, 'r');
  test::writeFile(f.programFolder() + "filter.dat", rules);
  {
    // The inner block limits the failing service to the first copy. Exactly one counted failure
    // shows that the simulated EIO was actually hit.
    FailingFileService failing(FailingFileService::kClose, EIO, "ol/filter.dat");
    ScopedFileService use(failing);
    CopyDefaultFilterFile();
    EXPECT_EQ(failing.failures(), 1);
  }
  // With the service gone, the second copy runs against the real disk and must write the whole
  // content.
  EXPECT_FALSE(fs::exists(f.dataFolder() + "filter.dat"));
  CopyDefaultFilterFile();
  EXPECT_EQ(test::readFile(f.dataFolder() + "filter.dat"), rules);
}

// The victim folder holds symbolic links to a folder and a file outside it, one of them inside a
// sub-folder. After a recursive delete that also removes folders, the victim is empty but still
// exists. The outside file keeps its content, so links are removed as entries and never followed.
TEST(Folders, DeleteFolderContentsStaysInsideTheFolder) {
  test::TempDir dir;
  std::string victim = dir.file("victim/");
  std::string outside = dir.file("outside/");
  test::writeFile(victim + "a.txt", "a");
  test::writeFile(victim + "sub/b.txt", "b");
  test::writeFile(outside + "keep.txt", "keep");
  fs::create_directory_symlink(outside, victim + "linkdir");
  fs::create_symlink(outside + "keep.txt", victim + "linkfile");
  fs::create_directory_symlink(outside, victim + "sub/deeplink");

  EXPECT_TRUE(DeleteFolderContents(victim, "*.*", dfcRecurse | dfcRemoveFolders));
  EXPECT_TRUE(ListFolder(victim, "*", ListKind::Both).empty());
  EXPECT_TRUE(DirectoryExists(victim));
  EXPECT_EQ(test::readFile(outside + "keep.txt"), "keep");
}

TEST(Folders, DeleteFolderContentsFlagsAndMask) {
  test::TempDir dir;
  test::writeFile(dir.file("a.tmp"), "");
  test::writeFile(dir.file("b.txt"), "");
  test::writeFile(dir.file("sub.tmp/c.tmp"), "");
  test::writeFile(dir.file("sub.tmp/d.txt"), "");
  DeleteFolderContents(dir.path(), "*.tmp", 0);  // files only, no descent
  EXPECT_EQ(ListFolder(dir.path(), "*", ListKind::Both),
            (std::vector<std::string>{"b.txt", "sub.tmp"}));
  DeleteFolderContents(dir.path(), "*.TMP", dfcRecurse);
  EXPECT_EQ(ListFolder(dir.file("sub.tmp"), "*"), (std::vector<std::string>{"d.txt"}));
  DeleteFolderContents(dir.path(), "*.tmp", dfcRemoveFolders);  // not empty: stays
  EXPECT_TRUE(DirectoryExists(dir.file("sub.tmp")));
  // A folder that does not exist still gives true.
  EXPECT_TRUE(DeleteFolderContents(dir.file("nothing-here"), "*.*", 3));
}

// What cannot be removed stays; everything else still goes.
TEST(Folders, DeleteFolderContentsGoesOnPastAFailedRemoval) {
  test::TempDir dir;
  for (const char* name : {"a", "stuck", "sub/b", "sub/stuck", "sub2/c"})
    test::writeFile(dir.file(name), name);
  FailingFileService failing(FailingFileService::kRemove, EACCES, "stuck");
  ScopedFileService use(failing);
  EXPECT_TRUE(DeleteFolderContents(dir.path(), "*.*", dfcRecurse | dfcRemoveFolders));
  EXPECT_EQ(ListFolder(dir.path(), "*", ListKind::Both),
            (std::vector<std::string>{"stuck", "sub"}));
  EXPECT_EQ(ListFolder(dir.file("sub"), "*", ListKind::Both), std::vector<std::string>{"stuck"});
}

// Folders are opened and listed through the file service too: a sub-folder that cannot be
// entered keeps what it holds (and so stays), the rest still goes.
TEST(Folders, DeleteFolderContentsSkipsAFolderItCannotEnter) {
  // Each case makes one kind of folder operation fail for paths containing the given part, and
  // lists what must remain, relative to the victim. A sub-folder that cannot be opened or listed
  // keeps its file; a top folder that cannot be opened keeps everything.
  struct Case {
    const char* name;
    unsigned ops;
    const char* pathPart;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"sub-folder not openable", FailingFileService::kOpenAt, "closed", {"closed", "closed/b"}},
      {"sub-folder not listable", FailingFileService::kList, "closed", {"closed", "closed/b"}},
      {"top folder not openable",
       FailingFileService::kOpen,
       "victim",
       {"a", "closed", "closed/b", "open", "open/c"}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh temporary folder, so one case's leftovers never reach the next.
    test::TempDir dir;
    const std::string victim = dir.file("victim/");
    for (const char* name : {"a", "closed/b", "open/c"}) test::writeFile(victim + name, name);
    FailingFileService failing(c.ops, EACCES, c.pathPart);
    {
      ScopedFileService use(failing);
      EXPECT_TRUE(DeleteFolderContents(victim, "*.*", dfcRecurse | dfcRemoveFolders)) << c.name;
    }
    // Exactly one failure shows that the operation was tried once and the folder was then skipped.
    EXPECT_EQ(failing.failures(), 1) << c.name;
    std::vector<std::string> left;
    // The remaining tree is read with std::filesystem, outside the file service, and sorted
    // because directory order is unspecified.
    for (const auto& e : fs::recursive_directory_iterator(victim))
      left.push_back(fs::relative(e.path(), victim).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left) << c.name;
  }
}

// Fixture for the ini openers. Each test logs into logs/ under its own folder. logText stops the
// logger and then joins all .txt files there, so a test reads everything written up to that point.
class IniOpeners : public ::testing::Test {
 protected:
  // f is a member and is constructed before SetUp runs, so its folder path is available when the
  // logger starts.
  void SetUp() override { StartLogger(f.dir().path() + "logs"); }
  void TearDown() override { StopLogger(); }
  std::string logText() {
    StopLogger();
    std::string all;
    for (const auto& n : ListFolder(f.dir().path() + "logs/", "*.txt"))
      all += test::readFile(f.dir().path() + "logs/" + n);
    return all;
  }
  test::ScopedFolders f;
};

// user.ini links to other.ini, which links on to third.ini. Only the first link is followed, so
// values come from other.ini, whose [Main] matches "main" regardless of case. The hackpod entry of
// other.ini, not of the first file, sets the program folder, with backslashes read as slashes.
TEST_F(IniOpeners, UserIniRedirectOneLevelAndHackpodOfTheFinalFile) {
  std::string other = f.dir().file("other.ini");
  std::string third = f.dir().file("third.ini");
  test::writeFile(f.dataFolder() + "user.ini",
                  "[inilinking]\r\nininame=" + other + "\r\nhackpod=/first/x.so\r\n"
                  "[main]\r\nv=first\r\n");
  test::writeFile(other, "[inilinking]\r\nininame=" + third + "\r\nhackpod=\\second\\x.so\r\n"
                  "[Main]\r\nv=second\r\n");
  test::writeFile(third, "[main]\r\nv=third\r\n");
  auto ini = OpenUserIni();
  EXPECT_EQ(ini->ReadString("main", "v", ""), "second");
  EXPECT_EQ(ini->FileName(), other);
  EXPECT_EQ(GetProgramFolder(), "/second/");
}

// The three spellings of Worker count as one name, so the second and third each produce a line
// naming the first spelling. [x] produces none.
TEST_F(IniOpeners, DuplicateSectionsAreLogged) {
  test::writeFile(f.dataFolder() + "user.ini", "[Worker]\r\n[worker]\r\n[x]\r\n[WORKER]\r\n");
  auto ini = OpenUserIni();
  std::string log = logText();
  EXPECT_NE(log.find(" Inichecker: duplicate section \"Worker\" in user.ini\r\n"),
            std::string::npos)
      << log;
  size_t lines = 0;
  // Counts every occurrence of "Inichecker" in the whole log text, stepping one position past each
  // hit.
  for (size_t p = 0; (p = log.find("Inichecker", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 2u);  // three of a name give two lines
}

TEST_F(IniOpeners, StatisticsFileIsPerMonth) {
  // The fake clock crosses a month boundary, from the last hour of January to one second into
  // February. Each opening names its file after the year and month at that moment.
  FakeClock fake(EncodeDateTime(2024, 1, 31, 23, 0, 0, 0));
  ScopedClock use(fake);
  auto jan = OpenStatisticsIni();
  fake.set(EncodeDateTime(2024, 2, 1, 0, 0, 1, 0));
  auto feb = OpenStatisticsIni();
  EXPECT_EQ(jan->FileName(), f.dataFolder() + "statistics/2024-01.ini");
  EXPECT_EQ(feb->FileName(), f.dataFolder() + "statistics/2024-02.ini");
}

// dnsbl.ini keeps its original text after a write and UpdateFile. secure.ini is written back, and
// a fresh opening reads the new value 2.
TEST_F(IniOpeners, DnsblIniIsNeverWrittenSecureIniIs) {
  test::writeFile(f.programFolder() + "dnsbl.ini", "[a]\r\nb=1\r\n");
  test::writeFile(f.programFolder() + "secure.ini", "[a]\r\nb=1\r\n");
  auto dnsbl = OpenDnsblIni();
  dnsbl->WriteString("a", "b", "2");
  dnsbl->UpdateFile();
  EXPECT_EQ(test::readFile(f.programFolder() + "dnsbl.ini"), "[a]\r\nb=1\r\n");
  auto secure = OpenSecureIni();
  secure->WriteString("a", "b", "2");
  secure->UpdateFile();
  EXPECT_EQ(OpenSecureIni()->ReadInteger("a", "b", 0), 2);
}

// A link to a file that does not exist gives an object with no sections instead of a failure, and
// the log names the missing path.
TEST_F(IniOpeners, MissingRedirectTargetGivesEmptyObjectAndLogLine) {
  test::writeFile(f.programFolder() + "secure.ini", "[inilinking]\r\nininame=/no/such.ini\r\n");
  auto ini = OpenSecureIni();
  EXPECT_TRUE(ini->ReadSections().empty());
  EXPECT_NE(logText().find("Inilinking: file not found /no/such.ini"), std::string::npos);
}

// Four threads open user.ini 200 times each, and every opening applies the hackpod entry again.
// Every reader must still see the whole value "/p/".
TEST_F(IniOpeners, ConcurrentOpenersAndReaders) {
  test::writeFile(f.dataFolder() + "user.ini", "[inilinking]\r\nhackpod=/p/x.so\r\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        OpenUserIni();
        EXPECT_EQ(GetProgramFolder(), "/p/");
      }
    });
  for (auto& t : threads) t.join();
}

// The compiled version numbers, with a fourth part of 0, are reported only for the module's own
// file. Any other name, here one that does not exist, gives all zeros. The name is cleared at the
// end so the setting does not carry into other tests.
TEST(Version, CompiledVersionForTheModuleOnly) {
  SetVersionFileName(GetModuleFileName());
  EXPECT_EQ(GetFileVersionString(), std::to_string(VELMORANT_VERSION_MAJOR) + "." +
                                        std::to_string(VELMORANT_VERSION_MINOR) + "." +
                                        std::to_string(VELMORANT_VERSION_PATCH) + ".0");
  SetVersionFileName("/no/such/file.so");
  EXPECT_EQ(GetFileVersionString(), "0.0.0.0");
  SetVersionFileName("");
}

}  // namespace
}  // namespace vel
