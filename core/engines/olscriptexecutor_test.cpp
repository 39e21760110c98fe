/*
 * Exercises TOLScriptEngine end to end over a temporary script folder. Each test writes .ols
 * files, builds an engine over the folder, and calls LoadScripts before RunMain or the library
 * calls. It then checks return values, the loaded scripts, and the files the engine writes: errors
 * files, namespace.txt and the day's script log. A fixed or stepping clock is installed for each
 * test, so log stamps, file names and the wall-time bound are predictable. OLMsgTest adds a
 * message delivered into the mail host, so the header and item names can be read back.
 */
#include "core/engines/olscriptexecutor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/steppingclock_testutil.h"
#include "core/base/testutil.h"
#include "core/engines/rulestestutil.h"
#include "core/mail/headerobject.h"
#include "mailhost/app/hostfixture.h"

namespace vel {
namespace {

using test::LogCapture;
using test::readFile;
using test::SteppingClock;
using test::TempDir;
using test::writeFile;

// A main script in the shipped form: it maps the executescripts sum to a verdict, so a sum above
// 100 gives 1, one below -100 gives -1, and anything from -100 to 100 gives 0.
const char* const kMainTemplate = R"((*
  Velmorant OL Script Spam Filter Engine
  ======================================

  Do not touch this file.
*)

function main:integer;
Var sum : integer;
begin
  sum:=executescripts;

  if (sum>+100) then result:=+1 else      // no spam, white
  if (sum<-100) then result:=-1 else      // spam, black
  result:=0;                              // no result
end;
)";

// The main script that gives the sum itself.
const char* const kMainSum = "function main:integer;\nbegin\n  result:=executescripts;\nend;\n";

// Wraps a statement list into a SpamEvaluation function, the routine executescripts calls in every
// non-main script.
std::string evaluation(const std::string& body) {
  return "function SpamEvaluation:integer;\nbegin\n  " + body + "\nend;\n";
}

// A SpamEvaluation that returns the constant n, so a test can predict the sum exactly.
std::string evaluationOf(int n) {
  return evaluation("result:=" + std::to_string(n) + ";");
}

// True when a single captured log line holds both substrings; the default empty b matches any
// line, so a one-argument call only looks for a.
bool hasLineContaining(LogCapture& log, const std::string& a, const std::string& b = {}) {
  for (const std::string& l : log.lines())
    if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
  return false;
}

class ScriptFolder : public ::testing::Test {
 protected:
  // Every test works under a scripts/ subfolder of its own temporary directory, which the engine
  // constructor creates.
  std::string folder() const { return dir.path() + "scripts/"; }
  void put(const std::string& name, const std::string& text) { writeFile(folder() + name, text); }
  std::unique_ptr<TOLScriptEngine> engine(std::shared_ptr<mailhost::OutlookItem> mail = {}) {
    return std::make_unique<TOLScriptEngine>(folder(), std::move(mail));
  }

  TempDir dir;
  // The clock is frozen so that LogLine's time stamps and the name of the day's log file are known
  // to the assertions.
  FakeClock fakeClock{EncodeDateTime(2026, 3, 7, 9, 5, 3, 0)};
  ScopedClock scopedClock{fakeClock};
};

TEST_F(ScriptFolder, CreateMakesFoldersAndAppendsDelimiter) {
  // The folder is given without a trailing '/' and two levels of its parents do not exist yet, to
  // show both the appended delimiter and the creation of missing parents.
  TOLScriptEngine e(dir.path() + "a/b/scripts", nullptr);
  EXPECT_EQ(e.Folder(), dir.path() + "a/b/scripts/");
  EXPECT_TRUE(DirectoryExists(e.Folder() + "private/"));
  EXPECT_TRUE(DirectoryExists(e.Folder() + "logs/"));
  EXPECT_EQ(e.Scripts().size(), 0u);
  EXPECT_EQ(e.MainScript(), nullptr);
  // An engine that has loaded nothing has no main script, so RunMain gives 0.
  EXPECT_EQ(e.RunMain(), 0);
}

TEST_F(ScriptFolder, WithoutMainScriptsCompileButNeverRun) {
  put("a.ols", evaluation("LogLine('ran'); result:=5;"));
  put("b.ols", evaluationOf(7));
  auto e = engine();
  EXPECT_EQ(e->LoadScripts(), 0);
  EXPECT_EQ(e->MainScript(), nullptr);
  ASSERT_EQ(e->Scripts().size(), 2u);
  EXPECT_TRUE(e->Scripts()[0]->isCompiled());
  // Running twice shows that no main script means no run at all: the LogLine in a.ols never fires
  // and no day's log file appears.
  for (int round = 0; round < 2; ++round) EXPECT_EQ(e->RunMain(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder() + "logs/2026-03-07"));
}

TEST_F(ScriptFolder, ScriptFieldsAndLoadOrder) {
  put("Zeta.ols", evaluationOf(1));
  put("alpha.ols", evaluationOf(2));
  put("Beta.ols", evaluationOf(3));
  put("private/gamma.ols", evaluationOf(4));
  put("private/aaa.ols", evaluationOf(5));
  // A file in a subfolder other than private/ is never looked at, so its text, which is not
  // Pascal, yields no errors file; notes.txt is skipped for its extension.
  put("scratch/never.ols", "this is not pascal");
  put("notes.txt", "not a script");
  auto e = engine();
  EXPECT_EQ(e->LoadScripts(), 0);
  std::vector<std::string> names;
  for (const auto& s : e->Scripts()) {
    names.push_back(s->ScriptName);
    EXPECT_FALSE(s->IsMain);
    EXPECT_EQ(s->Engine, e.get());
  }
  // Root files come first, sorted without regard to case (alpha, Beta, Zeta), then private/ files
  // (aaa, gamma).
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Zeta", "aaa", "gamma"}));
  EXPECT_EQ(e->Scripts()[3]->FileName, folder() + "private/aaa.ols");
  // The wrapping adds a program line named after the script before the file's text and an empty
  // main block after it.
  EXPECT_EQ(e->Scripts()[0]->Source.front(), "program alpha;");
  EXPECT_EQ(e->Scripts()[0]->Source.back(), "begin end.");
  EXPECT_FALSE(std::filesystem::exists(folder() + "scratch/never.ols errors.txt"));
}

TEST_F(ScriptFolder, WinnerAmongSeveralMainScripts) {
  struct Case {
    const char* name;
    // Every file here defines main, so each one is taken as a main script rather than added to
    // Scripts().
    std::vector<std::pair<std::string, int>> mains;  // file, result of main
    int expected;
  } cases[] = {
      {"one main", {{"main.ols", 11}}, 11},
      {"main.old.ols counts, main.ols sorts later", {{"main.ols", 11}, {"main.old.ols", 22}}, 11},
      {"upper case file name is main", {{"MAIN.OLS", 33}}, 33},
      {"private main wins", {{"main.ols", 11}, {"private/main.ols", 44}, {"main.old.ols", 22}}, 44},
  };
  // Each case gets its own folder, so the main files of one case cannot leak into another.
  for (const Case& c : cases) {
    TempDir d;
    for (const auto& [file, n] : c.mains)
      writeFile(d.path() + file,
                "function main:integer; begin result:=" + std::to_string(n) + "; end;");
    TOLScriptEngine e(d.path(), nullptr);
    EXPECT_EQ(e.LoadScripts(), 0) << c.name;
    ASSERT_NE(e.MainScript(), nullptr) << c.name;
    EXPECT_TRUE(e.MainScript()->IsMain) << c.name;
    // A main script is held apart from the other scripts, so Scripts() stays empty even when
    // several main files were loaded.
    EXPECT_EQ(e.Scripts().size(), 0u) << c.name;
    // The expected values show that the main loaded last wins. main.old.ols sorts before main.ols
    // ('d' before 's'), and private/ is loaded after the root.
    EXPECT_EQ(e.RunMain(), c.expected) << c.name;
  }
}

TEST_F(ScriptFolder, ExecuteScriptsAddsUpSpamEvaluations) {
  struct Case {
    const char* name;
    std::vector<int> results;
    const char* main;
    int expected;
  } cases[] = {
      {"5, -3 and 0 give 2", {5, -3, 0}, kMainSum, 2},
      {"template: 110 is white", {60, 50, 0}, kMainTemplate, 1},
      {"template: 100 is neutral", {60, 40}, kMainTemplate, 0},
      {"template: -101 is spam", {-100, -1}, kMainTemplate, -1},
  };
  // helper.ols compiles but has no SpamEvaluation, so its 1000 never enters the sum; only the s0,
  // s1 … files count.
  for (const Case& c : cases) {
    TempDir d;
    writeFile(d.path() + "main.ols", c.main);
    for (size_t i = 0; i < c.results.size(); ++i)
      writeFile(d.path() + "s" + std::to_string(i) + ".ols", evaluationOf(c.results[i]));
    writeFile(d.path() + "helper.ols", "function Other:integer; begin result:=1000; end;");
    TOLScriptEngine e(d.path(), nullptr);
    ASSERT_EQ(e.LoadScripts(), 0) << c.name;
    EXPECT_EQ(e.RunMain(), c.expected) << c.name;
    // A second run over the same scripts gives the same result, so the sum does not carry over
    // from one run to the next.
    EXPECT_EQ(e.RunMain(), c.expected) << c.name << " (second message)";
  }
}

TEST_F(ScriptFolder, MainSeesExecuteScriptsAndOthersSeeOLMsg) {
  // main may not call OLMsg, so this file fails to compile and leaves no main script.
  put("main.ols", "function main:integer; begin result:=OLMsg('o.subject'); end;");
  // A non-main script may not call executescripts, so a.ols fails as well; together with main.ols
  // that is the 2 that LoadScripts returns.
  put("a.ols", "function SpamEvaluation:integer; begin result:=executescripts; end;");
  put("b.ols",
      evaluation("if Grep('a+', 'xAAy') then result:=GrepC('(a)(b)?', 'a') else result:=0;"));
  auto e = engine();
  EXPECT_EQ(e->LoadScripts(), 2);
  EXPECT_EQ(e->MainScript(), nullptr);
  ASSERT_EQ(e->Scripts().size(), 1u);
  EXPECT_EQ(e->Scripts()[0]->ScriptName, "b");
  // Grep matches 'AA' regardless of case, and GrepC counts the whole match plus group 1 (the
  // unmatched trailing group is not counted), giving 2.
  EXPECT_EQ(e->executescripts(), 2);
  EXPECT_NE(readFile(folder() + "main.ols errors.txt").find("OLMsg"), std::string::npos);
  EXPECT_NE(readFile(folder() + "a.ols errors.txt").find("executescripts"), std::string::npos);
}

TEST_F(ScriptFolder, ErrorsFileHasItsFrameAndGoesAwayWhenFixed) {
  put("spam1.ols",
      "function SpamEvaluation:integer;\r\nbegin\r\n  result:=undefinedthing;\r\nend;\r\n");
  put("good.ols", evaluationOf(1));
  auto e = engine();
  const int32_t count = e->LoadScripts();
  ASSERT_EQ(e->Scripts().size(), 1u);
  EXPECT_EQ(e->Scripts()[0]->ScriptName, "good");
  const std::vector<std::string> lines = SplitLines(readFile(folder() + "spam1.ols errors.txt"));
  ASSERT_GE(count, 1);
  // An errors file holds one line per compiler message, then a 7-line frame, then the 6 lines of
  // the wrapped source.
  ASSERT_EQ(lines.size(), static_cast<size_t>(count) + 7 + 6);
  EXPECT_EQ(lines[0].rfind("[Error] (4:", 0), 0u) << lines[0];
  const std::string rule(53, '=');
  const size_t m = static_cast<size_t>(count);
  const std::vector<std::string> frame(lines.begin() + m, lines.begin() + m + 7);
  EXPECT_EQ(frame, (std::vector<std::string>{"", "", rule, "Program", rule, "", ""}));
  const std::vector<std::string> source(lines.begin() + m + 7, lines.end());
  EXPECT_EQ(source,
            (std::vector<std::string>{"program spam1;", "function SpamEvaluation:integer;", "begin",
                                      "  result:=undefinedthing;", "end;", "begin end."}));
  EXPECT_NE(readFile(folder() + "spam1.ols errors.txt").find("\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder() + "good.ols errors.txt"));

  // Fixing the file and loading again removes its stale errors file and adds it to the loaded
  // scripts.
  put("spam1.ols", evaluationOf(3));
  EXPECT_EQ(e->LoadScripts(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder() + "spam1.ols errors.txt"));
  EXPECT_EQ(e->Scripts().size(), 2u);
}

TEST_F(ScriptFolder, BlankInFileNameFailsWithErrorsFile) {
  put("my script.ols", evaluationOf(1));
  auto e = engine();
  EXPECT_EQ(e->LoadScripts(), 1);
  EXPECT_EQ(e->Scripts().size(), 0u);
  const std::string text = readFile(folder() + "my script.ols errors.txt");
  // The file name becomes the program name, so "program my script;" breaks at column 12, the 's'
  // just after "program my ".
  EXPECT_EQ(text.rfind("[Error] (1:12): ", 0), 0u) << text;
  EXPECT_NE(text.find("program my script;\r\n"), std::string::npos);
}

TEST_F(ScriptFolder, FailedMainLeavesNoMainScript) {
  // The closing "end" lacks its ';', and the "begin end." that the wrapping appends then breaks
  // the program, so main does not compile.
  put("main.ols", "function main:integer; begin result:=1 end");
  put("private/x.ols", evaluationOf(200));
  auto e = engine();
  EXPECT_GE(e->LoadScripts(), 1);
  EXPECT_EQ(e->MainScript(), nullptr);
  EXPECT_EQ(e->Scripts().size(), 1u);
  // x.ols is loaded and returns 200, yet without a main script RunMain still gives 0.
  EXPECT_EQ(e->RunMain(), 0);
  // namespace.txt is not written when the main script fails to compile.
  EXPECT_FALSE(std::filesystem::exists(folder() + "namespace.txt"));
}

// Gives the lines under a title, skipping the title and the blank line after it and stopping at
// the next empty line; a missing title, or one on the last line, gives an empty list.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& title) {
  auto it = std::find(lines.begin(), lines.end(), title);
  if (it == lines.end() || it + 1 == lines.end()) return {};
  std::vector<std::string> out;
  for (auto l = it + 2; l != lines.end() && !l->empty(); ++l) out.push_back(*l);
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& line) {
  return std::find(list.begin(), list.end(), line) != list.end();
}

TEST_F(ScriptFolder, NamespaceListing) {
  // The added type and procedure show that the listing includes the main script's own declarations
  // and how parameter modes are written.
  put("main.ols", std::string(kMainTemplate) +
                      "type TLevel = (lLow, lHigh);\n"
                      "procedure Fill(var Buf: string; out N: Integer; const Sep: Char; "
                      "Plain: Integer); begin N := 0; end;\n");
  auto e = engine();
  ASSERT_EQ(e->LoadScripts(), 0);
  const std::string text = readFile(folder() + "namespace.txt");
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Internal Namespace/Procedures");
  EXPECT_EQ(lines[1], "");
  // The file uses CRLF and ends with three empty line ends.
  EXPECT_EQ(text.substr(text.size() - 6), "\r\n\r\n\r\n");

  const auto procs = section(lines, "Internal Namespace/Procedures");
  EXPECT_TRUE(contains(procs, "Function Grep (pattern:String;subject:String):Boolean;"))
      << JoinStrings(procs, "\n");
  EXPECT_TRUE(contains(procs, "Procedure LogLine (line:String);"));
  EXPECT_TRUE(contains(procs, "Function main :Integer;"));
  EXPECT_TRUE(contains(procs, "Function executescripts :Integer;"));
  // As rendered, "Var" keeps its keyword, "out" is glued to the parameter name and "const" is
  // dropped.
  EXPECT_TRUE(
      contains(procs, "Procedure Fill (Var Buf:String;outN:Integer;Sep:Char;Plain:Integer);"));
  // OLMsg is not in main's library, so it must not be listed.
  for (const std::string& l : procs) EXPECT_EQ(l.find("OLMsg"), std::string::npos) << l;
  std::vector<std::string> sorted = procs;
  AnsiSortText(sorted);
  EXPECT_EQ(procs, sorted);

  const auto types = section(lines, "Internal Namespace/Types");
  EXPECT_TRUE(contains(types, "TLevel"));
  EXPECT_TRUE(contains(types, "Integer"));
  // TStringList is a class, so it shows up under Classes rather than Types.
  EXPECT_FALSE(contains(types, "TStringList"));

  const auto classes = section(lines, "Internal Namespace/Classes");
  auto strings = std::find(classes.begin(), classes.end(), "TStrings");
  ASSERT_NE(strings, classes.end());
  std::vector<std::string> members;
  // A class's members follow its name, each indented by one space; the first unindented line ends
  // them.
  for (auto l = strings + 1; l != classes.end() && (*l)[0] == ' '; ++l) members.push_back(*l);
  EXPECT_TRUE(contains(members, " property Count :Integer read;")) << JoinStrings(members, "\n");
  EXPECT_TRUE(contains(members, " property Values [Name:String]:String read write;"));
  sorted = members;
  AnsiSortText(sorted);
  EXPECT_EQ(members, sorted);
}

TEST_F(ScriptFolder, GrepAndGrepC) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool grep;
    int grepc;
  } cases[] = {
      {"viagra", "Buy VIAGRA now", true, 1},
      {"^buy", "Buy now", true, 1},
      {"^now", "Buy now", false, 0},
      {"(a)(b)?(c)", "ac", true, 4},
      {"(a)(x)?", "a", true, 2},
      {"x", "", false, 0},
      {"", "", true, 1},
      {"(1)(2)(3)(4)(5)(6)(7)(8)(9)(10)(11)(12)(13)", "12345678910111213", true, 14},
      {"(1)(2)(3)(4)(5)(6)(7)(8)(9)(10)(11)(12)(13)(14)", "1234567891011121314", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TOLScriptEngine::Grep(c.pattern, c.subject), c.grep) << c.pattern;
    EXPECT_EQ(TOLScriptEngine::GrepC(c.pattern, c.subject), c.grepc) << c.pattern;
  }
  // Outside a script, a malformed pattern surfaces as a C++ exception.
  EXPECT_THROW(TOLScriptEngine::Grep("(unclosed", "x"), std::exception);
}

TEST_F(ScriptFolder, BadPatternStopsTheScriptLikeARuntimeError) {
  LogCapture log;
  put("main.ols", kMainSum);
  // Inside a script, the same bad pattern is a run-time error of the SpamEvaluation: it is logged
  // with the file and routine, and the scripts are unloaded.
  put("bad.ols", evaluation("if Grep('(', 'x') then result:=1 else result:=2;"));
  auto e = engine();
  ASSERT_EQ(e->LoadScripts(), 0);
  EXPECT_EQ(e->RunMain(), 0);
  EXPECT_TRUE(hasLineContaining(log, folder() + "bad.ols", "SpamEvaluation"));
  EXPECT_EQ(e->MainScript(), nullptr);
}

TEST_F(ScriptFolder, LogLineAppendsToTheDaysFile) {
  put("a.ols", evaluation("LogLine('first'); LogLine(' second'); result:=0;"));
  auto e = engine();
  ASSERT_EQ(e->LoadScripts(), 0);
  e->executescripts();
  // Moving the clock 61 seconds moves the stamp by one minute and one second; the stamp is
  // HH:MM:SS with no separator before the text.
  fakeClock.advanceMs(61 * 1000);
  e->LogLine("third");
  EXPECT_EQ(readFile(folder() + "logs/2026-03-07"),
            "09:05:03first\r\n09:05:03 second\r\n09:06:04third\r\n");
  // After a full day the lines go to a new file named for that day, and the earlier file is left
  // as it was.
  fakeClock.advanceMs(24 * 3600 * 1000);
  e->LogLine("next day");
  EXPECT_EQ(readFile(folder() + "logs/2026-03-08"), "09:06:04next day\r\n");
}

TEST_F(ScriptFolder, LogLineIgnoresFileErrors) {
  auto e = engine();
  std::filesystem::remove_all(folder() + "logs");
  // A plain file in place of logs/ makes every open fail; the test only requires that LogLine
  // returns without throwing.
  writeFile(folder() + "logs", "a file where the folder should be");
  e->LogLine("lost");
  SUCCEED();
}

// Mended: a loading failure is never reported as "all compiled".
TEST_F(ScriptFolder, LoadingFailureGivesNonZeroCountAndLog) {
  LogCapture log;
  put("main.ols", kMainSum);
  auto e = engine();
  std::filesystem::remove_all(folder() + "private");
  // A plain file named private makes the listing of private/ fail, which must unload everything
  // and report at least 1.
  writeFile(folder() + "private", "not a folder");
  EXPECT_GE(e->LoadScripts(), 1);
  EXPECT_EQ(e->MainScript(), nullptr);
  EXPECT_EQ(e->Scripts().size(), 0u);
  EXPECT_TRUE(hasLineContaining(log, "TOLScriptEngine.LoadScripts failed", "private"));

  // A script folder that could not be made.
  TOLScriptEngine missing(folder() + "main.ols/sub", nullptr);
  EXPECT_GE(missing.LoadScripts(), 1);
}

// Mended: a run-time failure is logged with the script and the error, always.
TEST_F(ScriptFolder, RuntimeFailureOfMainIsLoggedAndUnloads) {
  LogCapture log;
  DebugFlags = 0;
  // a is set at run time, so the division by zero happens while main runs, not while it compiles.
  put("main.ols", "function main:integer; var a: integer; begin a:=0; result:=10 div a; end;");
  put("x.ols", evaluationOf(1));
  auto e = engine();
  ASSERT_EQ(e->LoadScripts(), 0);
  EXPECT_EQ(e->RunMain(), 0);
  EXPECT_EQ(e->MainScript(), nullptr);
  EXPECT_EQ(e->Scripts().size(), 0u);
  EXPECT_TRUE(hasLineContaining(log, folder() + "main.ols", "EDivByZero"));
  // After the unload there is no main script left, so the next run gives 0.
  EXPECT_EQ(e->RunMain(), 0);
}

TEST_F(ScriptFolder, FailingSpamEvaluationStopsTheSumAndUnloadsAfterTheRun) {
  LogCapture log;
  put("main.ols", "function main:integer; begin result:=executescripts + 7; end;");
  put("a.ols", evaluation("LogLine('a'); result:=1;"));
  put("b.ols", evaluation("raise Exception.Create('broken rule');"));
  put("c.ols", evaluation("LogLine('c'); result:=1;"));
  auto e = engine();
  ASSERT_EQ(e->LoadScripts(), 0);
  // a.ols adds 1, b.ols raises, and c.ols never runs; the sum comes back as 0, so main still
  // finishes with 0 + 7.
  EXPECT_EQ(e->RunMain(), 7);
  // Only a's line is in the script log, which shows that the evaluations stopped at b.
  EXPECT_EQ(readFile(folder() + "logs/2026-03-07"), "09:05:03a\r\n");
  EXPECT_TRUE(hasLineContaining(log, folder() + "b.ols", "broken rule"));
  EXPECT_EQ(e->MainScript(), nullptr);
  // The unload comes after main has returned, so this run still gave its result.
  EXPECT_EQ(e->Scripts().size(), 0u);
  EXPECT_EQ(e->RunMain(), 0);
}

// Mended: a script that never ends is stopped by the step budget or the stop flag.
TEST_F(ScriptFolder, EndlessScriptsAreStopped) {
  struct Case {
    const char* name;
    const char* main;
    const char* other;
  } cases[] = {
      {"endless main", "function main:integer; begin while true do ; end;", nullptr},
      {"endless evaluation", kMainSum,
       "function SpamEvaluation:integer; begin repeat until false; end;"},
      {"endless recursion", "function main:integer; begin result:=main+1; end;", nullptr},
  };
  for (const Case& c : cases) {
    LogCapture log;
    TempDir d;
    writeFile(d.path() + "main.ols", c.main);
    if (c.other) writeFile(d.path() + "loop.ols", c.other);
    TOLScriptEngine e(d.path(), nullptr);
    // A step budget of 200000 and a call depth of 100 stop the loops quickly; the recursion case
    // hits the depth bound instead.
    e.SetLimits(pascal::Limits{200000, 100});
    ASSERT_EQ(e.LoadScripts(), 0) << c.name;
    EXPECT_EQ(e.RunMain(), 0) << c.name;
    EXPECT_NE(e.MainScript(), nullptr) << c.name << ": a stop by a bound unloads nothing";
    EXPECT_TRUE(hasLineContaining(log, "TOLScriptEngine script " + d.path(),
                                  ", no verdict for this message"))
        << c.name;
  }
}

TEST_F(ScriptFolder, StopFlagCancelsARun) {
  LogCapture log;
  put("main.ols", kMainSum);
  put("loop.ols", "function SpamEvaluation:integer; begin while true do ; end;");
  std::atomic<bool> stop{false};
  auto e = engine();
  // With an unbounded step budget, only the cancel flag can end the endless loop.
  e->SetLimits(pascal::Limits{INT64_MAX, 100});
  e->SetCancelFlag(&stop);
  ASSERT_EQ(e->LoadScripts(), 0);
  // The flag may rise before or while the endless script runs: either way the run stops.
  std::thread stopper([&] { stop = true; });
  EXPECT_EQ(e->RunMain(), 0);
  stopper.join();
  EXPECT_TRUE(hasLineContaining(log, "TOLScriptEngine script", "ECancelled"));
  // A cancelled run keeps the scripts loaded.
  EXPECT_NE(e->MainScript(), nullptr);
}

// Mended: a run is bounded by wall time and by the memory its values hold, whatever the step
// budget allows; no try/except catches the stop, the scripts' log and the log name it.
TEST_F(ScriptFolder, TimeAndMemoryBoundsStopARun) {
  VEL_SKIP_BULK_TEST_UNDER_TSAN();
  // The work runs inside try/except; if the stop could be caught, except would set the result to
  // 1.
  const std::string guarded = "try\n  work;\nexcept\n  result:=1;\nend;";
  // 100 strings of 20,000,000 bytes add up to 2,000,000,000 bytes, far past the 268,435,456-byte
  // bound.
  const std::string bigStrings =
      "var a: array of string;\nprocedure work;\nvar i: integer;\nbegin\n"
      "  SetLength(a, 100);\n  for i:=0 to 99 do a[i]:=StringOfChar('x', 20000000);\nend;\n";
  // Each of the 40 turns more than doubles s, so the memory bound is passed long before the loop
  // ends.
  const std::string doubling =
      "var s: string;\nprocedure work;\nvar i: integer;\nbegin\n"
      "  s:='x';\n  for i:=1 to 40 do s:=s + s + 'y';\nend;\n";
  // 1,000,000 items of 1000 bytes each hold 1,000,000,000 bytes in total, passing the bound in
  // small steps.
  const std::string manyItems =
      "procedure work;\nvar l: TStringList; i: integer;\nbegin\n"
      "  l:=TStringList.Create;\n  for i:=1 to 1000000 do l.Add(StringOfChar('x', 1000));\nend;\n";
  const std::string endless = "procedure work;\nbegin\n  while true do ;\nend;\n";
  // Each new 50,000,000-byte string replaces the one before, so memory stays under the bound and
  // only wall time can stop the loop.
  const std::string cheapWork =
      "procedure work;\nvar s: string;\nbegin\n"
      "  while true do s:=StringOfChar('x', 50000000);\nend;\n";
  struct Case {
    const char* name;
    std::string script;  // declares "work"
    bool inEvaluation;   // run from a SpamEvaluation instead of main
    const char* stop;
    // The stepping clock moves by this many milliseconds at each read, so the time bound is
    // reached after a known number of reads.
    int64_t clockStepMs;  // how far the clock moves at each read
  } cases[] = {
      {"endless loop in main", endless, false, "ETimeLimit", 100},
      {"endless loop in an evaluation", endless, true, "ETimeLimit", 100},
      {"large strings discarded at once", cheapWork, false, "ETimeLimit", 1000},
      {"array of large strings", bigStrings, false, "EMemoryLimit", 1},
      {"doubling a string", doubling, false, "EMemoryLimit", 1},
      {"string list of many small items", manyItems, true, "EMemoryLimit", 1},
  };
  for (const Case& c : cases) {
    LogCapture log;
    TempDir d;
    const std::string body = guarded;
    if (c.inEvaluation) {
      // When the work runs in an evaluation, a main that turns 0 into -1 shows that RunMain's 0
      // comes from the stop, not from the sum.
      writeFile(d.path() + "main.ols",
                "function main:integer;\nbegin\n  result:=executescripts;\n  if result=0 then "
                "result:=-1;\nend;\n");
      writeFile(d.path() + "heavy.ols",
                c.script + "function SpamEvaluation:integer;\nbegin\n  result:=0;\n" + body +
                    "\nend;\n");
    } else {
      writeFile(d.path() + "main.ols",
                c.script + "function main:integer;\nbegin\n  result:=0;\n" + body + "\nend;\n");
    }
    SteppingClock ticks(c.clockStepMs);
    ScopedClock scoped(ticks);
    TOLScriptEngine e(d.path(), nullptr);
    // The step budget is unbounded, so every stop here comes from time or memory.
    e.SetLimits(pascal::Limits{INT64_MAX, 100, INT64_MAX, TOLScriptEngine::kRunMemoryLimit});
    ASSERT_EQ(e.LoadScripts(), 0) << c.name;
    EXPECT_EQ(e.RunMain(), 0) << c.name;
    EXPECT_NE(e.MainScript(), nullptr) << c.name;
    // In the evaluation cases heavy.ols is the one other loaded script; otherwise main is the only
    // file.
    EXPECT_EQ(e.Scripts().size(), c.inEvaluation ? 1u : 0u) << c.name;
    EXPECT_TRUE(hasLineContaining(log, "TOLScriptEngine script " + d.path(), c.stop)) << c.name;
    EXPECT_NE(readFile(d.path() + "logs/2026-03-07").find(c.stop), std::string::npos) << c.name;
    // The values that filled the memory bound are not held for the next run.
    EXPECT_LT(e.MemoryInUse(), size_t(1) << 20) << c.name;
    if (std::string(c.stop) == "ETimeLimit") {
      // Stopped at the first read past the bound, not by the step budget or memory.
      EXPECT_EQ(ticks.reads(), TOLScriptEngine::kRunTimeLimitMs / c.clockStepMs + 2) << c.name;
    }
  }
}

// Mended: an EOutOfMemory the script does not catch is a stop like the memory bound's: no
// verdict, the log and the script log name it, and the scripts stay loaded.
TEST_F(ScriptFolder, OutOfMemoryIsAStopInBothLogs) {
  LogCapture log;
  put("main.ols", kMainSum);
  put("big.ols",
      "function SpamEvaluation:integer;\nvar a: array of integer;\nbegin\n"
      "  SetLength(a, 2000000000);\n  result:=1;\nend;\n");
  put("small.ols", evaluationOf(2));
  auto e = engine();
  ASSERT_EQ(e->LoadScripts(), 0);
  EXPECT_EQ(e->RunMain(), 0);
  EXPECT_TRUE(
      hasLineContaining(log, folder() + "big.ols stopped in SpamEvaluation", "EOutOfMemory"));
  const std::string scriptLog = readFile(folder() + "logs/2026-03-07");
  EXPECT_NE(scriptLog.find("Script big stopped in SpamEvaluation"), std::string::npos) << scriptLog;
  EXPECT_NE(scriptLog.find("EOutOfMemory"), std::string::npos) << scriptLog;
  EXPECT_NE(e->MainScript(), nullptr);
  // big and small both stay loaded after the out-of-memory stop.
  EXPECT_EQ(e->Scripts().size(), 2u);
}

// A run that stays within its bounds is not stopped, and the bounds start anew for each run.
TEST_F(ScriptFolder, BoundsAllowOrdinaryRuns) {
  VEL_SKIP_BULK_TEST_UNDER_TSAN();
  put("main.ols",
      "var keep: string;\nfunction main:integer;\nvar i: integer; s: string;\nbegin\n"
      "  for i:=1 to 30 do s:=StringOfChar('x', 10000000);\n  keep:=keep + Copy(s, 1, 10);\n"
      "  result:=Length(keep);\nend;\n");
  SteppingClock ticks(1);
  ScopedClock scoped(ticks);
  auto e = engine();
  e->SetLimits(pascal::Limits{INT64_MAX, 100, INT64_MAX, TOLScriptEngine::kRunMemoryLimit});
  ASSERT_EQ(e->LoadScripts(), 0);
  // The results 10, 20 and 30 show that global variables persist between runs while the time and
  // memory bounds start anew.
  for (int run = 1; run <= 3; ++run) EXPECT_EQ(e->RunMain(), 10 * run);
}

TEST_F(ScriptFolder, BadInputGivesErrorsFilesNeverACrash) {
  LogCapture log;
  std::string binary;
  // Fills the file with arbitrary bytes that cannot be read as Pascal.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  put("binary.ols", binary);
  // One byte over kMaxScriptFileSize, so the file is refused for its size rather than compiled.
  put("huge.ols", std::string(TOLScriptEngine::kMaxScriptFileSize + 1, ' '));
  std::string deep = "function SpamEvaluation:integer; begin result:=";
  // 100000 nested parentheses, and below that 50000 unclosed blocks, push the depth of the parser.
  deep += std::string(100000, '(') + "1" + std::string(100000, ')') + "; end;";
  put("deep.ols", deep);
  std::string deepBlocks = "function SpamEvaluation:integer; begin ";
  for (int i = 0; i < 50000; ++i) deepBlocks += "begin ";
  put("deepblocks.ols", deepBlocks);
  // A link to a path that does not exist, and a named pipe, are two files that cannot be read as
  // ordinary scripts.
  std::filesystem::create_symlink(folder() + "nowhere", folder() + "dangling.ols");
  ASSERT_EQ(::mkfifo((folder() + "pipe.ols").c_str(), 0600), 0);
  put("ok.ols", evaluationOf(1));
  auto e = engine();
  // Each of the six bad files gives at least one message, so the total is at least 6 while ok.ols
  // still loads.
  EXPECT_GE(e->LoadScripts(), 6);
  ASSERT_EQ(e->Scripts().size(), 1u);
  EXPECT_EQ(e->Scripts()[0]->ScriptName, "ok");
  for (const char* name : {"binary", "huge", "deep", "deepblocks", "dangling", "pipe"})
    EXPECT_TRUE(std::filesystem::exists(folder() + name + ".ols errors.txt")) << name;
  EXPECT_NE(readFile(folder() + "huge.ols errors.txt").find("larger than"), std::string::npos);
  EXPECT_TRUE(hasLineContaining(log, "pipe.ols", "cannot be read"));
}

// OLMsg over a message delivered into the mail host.
class OLMsgTest : public ScriptFolder {
 protected:
  void SetUp() override {
    // The message has two Received headers (the first one folded over two lines), two To entries,
    // one Cc entry, and an X-Spam-Flag value padded with blanks.
    item = fixture.deliver(
        "Received: from relay.example.net (relay.example.net [192.0.2.7])\r\n"
        "\tby mx.example.org; Tue, 3 Mar 2026 10:00:00 +0000\r\n"
        "Received: from inner.example.net ([198.51.100.2]) by relay.example.net\r\n"
        "From: Jane Doe <jane@example.net>\r\n"
        "To: Bob <bob@example.org>, carol@example.org\r\n"
        "Cc: dave@example.org\r\n"
        "Subject: Cheap offer\r\n"
        "X-Spam-Flag:   YES  \r\n"
        "Message-ID: <m1@example.net>\r\n"
        "Content-Type: text/plain\r\n"
        "\r\n"
        "Plain body text\r\n");
    ASSERT_NE(item, nullptr);
    e = engine(item);
  }
  // Reads a name through OLMsg and requires a string result.
  std::string text(const std::string& name) {
    pascal::Value v = e->OLMsg(name);
    EXPECT_EQ(v.vt, pascal::VarType::String) << name;
    return v.s;
  }

  mailhost::HostFixture fixture;
  std::shared_ptr<mailhost::OutlookItem> item;
  std::unique_ptr<TOLScriptEngine> e;
};

TEST_F(OLMsgTest, HeaderNames) {
  // Indexes start at 0, so [1] gives the second Received header, whole on one line.
  EXPECT_EQ(text("m.received[1]"),
            "Received: from inner.example.net ([198.51.100.2]) by relay.example.net");
  // Without an index, every entry is given, each ending with CRLF.
  const std::string all = text("m.received");
  EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
  EXPECT_EQ(all.rfind("Received: from relay.example.net (relay.example.net [192.0.2.7])", 0), 0u)
      << all;
  EXPECT_NE(all.find("\r\nReceived: from inner"), std::string::npos) << all;
  // A trailing 'c' on the name asks for the number of entries, as an integer; the prefix and the
  // name ignore case.
  EXPECT_EQ(e->OLMsg("m.receivedc").i, 2);
  EXPECT_EQ(e->OLMsg("m.receivedc").vt, pascal::VarType::Integer);
  EXPECT_EQ(e->OLMsg("M.TOC").i, 2);
  EXPECT_EQ(e->OLMsg("m.ccc").i, 1);
  // The entries as the header parser gives them.
  TInternetHeaderObject header(GetTransportHeaders(*item));
  const std::string to0 = header.GetIndexedItem(0, 0);
  const std::string to1 = header.GetIndexedItem(1, 0);
  EXPECT_NE(to0.find("bob@example.org"), std::string::npos) << to0;
  EXPECT_NE(to1.find("carol@example.org"), std::string::npos) << to1;
  EXPECT_EQ(text("m.to[1]"), to1);
  EXPECT_EQ(text("m.to[0]"), to0);
  // An index that is not a number reads as entry 0.
  EXPECT_EQ(text("m.to[x]"), to0);
  EXPECT_EQ(text("m.to"), to0 + "\r\n" + to1 + "\r\n");
  EXPECT_EQ(text("m.cc[0]"), header.GetIndexedItem(0, 1));
  EXPECT_EQ(text("m.cc[5]"), "");
  // An index out of range, even one too large for any integer, gives an empty string.
  EXPECT_EQ(text("m.cc[99999999999999999999]"), "");
  EXPECT_NE(text("m.header").find("Subject: Cheap offer\r\n"), std::string::npos);
  // "i." names give a header's value without the blanks around it.
  EXPECT_EQ(text("i.x-spam-flag"), "YES");
  EXPECT_EQ(text("I.Subject"), "Cheap offer");
  EXPECT_EQ(text("i.x-missing"), "");
  // An unknown prefix, no prefix, or an empty name all give an empty string.
  EXPECT_EQ(text("q.subject"), "");
  EXPECT_EQ(text("subject"), "");
  EXPECT_EQ(text(""), "");
}

TEST_F(OLMsgTest, OutlookNames) {
  EXPECT_EQ(text("o.subject"), "Cheap offer");
  EXPECT_EQ(text("O.Subject"), text("o.subject"));
  // Indexes are ignored for "o." names.
  EXPECT_EQ(text("o.subject[3]"), "Cheap offer");
  EXPECT_EQ(text("o.messageclass"), "IPM.Note");
  EXPECT_NE(text("o.body").find("Plain body text"), std::string::npos);
  EXPECT_EQ(text("o.entryid"), item->EntryID());
  // Only names from the engine's own list are read; any other name gives an empty string.
  EXPECT_EQ(text("o.senderemailaddress"), "");  // not one of the script names
  EXPECT_EQ(text("o.nosuchthing"), "");
  struct Case {
    const char* name;
    pascal::VarType type;
  } cases[] = {
      {"o.importance", pascal::VarType::Integer}, {"o.size", pascal::VarType::Integer},
      {"o.unread", pascal::VarType::Boolean},     {"o.sent", pascal::VarType::Boolean},
      {"o.receivedtime", pascal::VarType::Date},  {"o.senton", pascal::VarType::Date},
      {"o.htmlbody", pascal::VarType::String},    {"o.to", pascal::VarType::String},
  };
  for (const Case& c : cases) EXPECT_EQ(e->OLMsg(c.name).vt, c.type) << c.name;
  // The delivered message reads back with an importance of 1 and as unread.
  EXPECT_EQ(e->OLMsg("o.importance").i, 1);
  EXPECT_TRUE(e->OLMsg("o.unread").i != 0);
}

TEST_F(OLMsgTest, AllFiftyTwoNamesReadWithoutError) {
  const char* names[] = {"billinginformation",
                         "categories",
                         "companies",
                         "conversationindex",
                         "conversationtopic",
                         "entryid",
                         "messageclass",
                         "mileage",
                         "outlookversion",
                         "subject",
                         "bcc",
                         "cc",
                         "flagrequest",
                         "receivedbyentryid",
                         "receivedbyname",
                         "receivedonbehalfofentryid",
                         "receivedonbehalfofname",
                         "remindersoundfile",
                         "replyrecipientnames",
                         "sendername",
                         "sentonbehalfofname",
                         "to",
                         "votingoptions",
                         "votingresponse",
                         "body",
                         "htmlbody",
                         "importance",
                         "outlookinternalversion",
                         "sensitivity",
                         "size",
                         "flagstatus",
                         "remotestatus",
                         "noaging",
                         "unread",
                         "alternaterecipientallowed",
                         "autoforwarded",
                         "deleteaftersubmit",
                         "readreceiptrequested",
                         "recipientreassignmentprohibited",
                         "reminderoverridedefault",
                         "reminderplaysound",
                         "reminderset",
                         "sent",
                         "submitted",
                         "creationtime",
                         "lastmodificationtime",
                         "deferreddeliverytime",
                         "expirytime",
                         "flagdueby",
                         "receivedtime",
                         "remindertime",
                         "senton"};
  // Guards the list itself, so a name dropped from it cannot go unnoticed.
  ASSERT_EQ(std::size(names), 52u);
  for (const char* n : names) {
    pascal::Value v;
    EXPECT_NO_THROW(v = e->OLMsg(std::string("o.") + n)) << n;
  }
}

TEST_F(OLMsgTest, WithoutMailAndAfterMailChanged) {
  auto other = fixture.deliver("From: x@example.net\r\nSubject: Second one\r\n\r\nbody\r\n");
  EXPECT_EQ(text("i.subject"), "Cheap offer");
  e->SetMail(other);
  EXPECT_EQ(text("i.subject"), "Second one");
  EXPECT_EQ(text("o.subject"), "Second one");
  // Once the test's own reference and the engine's are both released, the weak pointer expires, so
  // the engine keeps no other hold on the old item.
  std::weak_ptr<mailhost::OutlookItem> first = item;
  item.reset();
  e->SetMail(nullptr);
  EXPECT_TRUE(first.expired());
  // Without a message, "o." and "m." names give empty strings.
  EXPECT_EQ(text("o.subject"), "");
  EXPECT_EQ(text("m.header"), "");
}

// Scripts judge the first MiB of a body, as the other detectors do.
TEST_F(OLMsgTest, BodiesAreReadUpToTheJudgedPart) {
  VEL_SKIP_BULK_TEST_UNDER_TSAN();
  const std::string head = "From: x@example.net\r\nSubject: big\r\nContent-Type: text/";
  // A 3 MiB body is cut to kJudgedBodyBytes, and an HTML body is cut the same way.
  e->SetMail(fixture.deliver(head + "plain\r\n\r\n" + std::string(3 << 20, 'x') + "\r\n"));
  EXPECT_EQ(text("o.body").size(), kJudgedBodyBytes);
  e->SetMail(fixture.deliver(head + "html\r\n\r\n<p>" + std::string(3 << 20, 'y') + "</p>\r\n"));
  EXPECT_EQ(text("o.htmlbody").size(), kJudgedBodyBytes);
}

// Mended: a match that hits the regular-expression limits is no match; the run goes on.
TEST_F(ScriptFolder, GrepOverItsLimitsIsNoMatch) {
  LogCapture log;
  put("main.ols",
      "function main:integer;\nbegin\n"
      "  result:=GrepC('^(a|a?)+$', StringOfChar('a', 40) + '!') + 7;\n"
      "  if Grep('(\\w+\\s?)*$', StringOfChar('a', 5000) + '!') then result:=0;\nend;\n");
  auto e = engine();
  ASSERT_EQ(e->LoadScripts(), 0);
  EXPECT_EQ(e->RunMain(), 7);
  EXPECT_NE(e->MainScript(), nullptr);
  EXPECT_TRUE(hasLineContaining(log, "TOLScriptEngine.Grep", "taken as no match"));
}

TEST_F(OLMsgTest, ScriptsJudgeTheMessage) {
  put("main.ols", kMainTemplate);
  put("subject.ols",
      evaluation("if Grep('cheap', OLMsg('o.subject')) then result:=-80 else result:=0;"));
  put("private/flag.ols",
      evaluation("if OLMsg('i.x-spam-flag') = 'YES' then result:=-30 else result:=0;"));
  // The first Received header matches "from" plus a host name, so GrepC gives 1 + 2 groups = 3,
  // and this script gives -3.
  put("relays.ols", evaluation("result:=-GrepC('(from) ([a-z.]+)', OLMsg('m.received[0]'));"));
  ASSERT_EQ(e->LoadScripts(), 0);
  // -80 - 30 - 3 = -113, which is below -100, so the template gives -1.
  EXPECT_EQ(e->RunMain(), -1);  // -80 - 30 - 3
  e->SetMail(fixture.deliver("From: x@example.net\r\nSubject: hello\r\n\r\nbody\r\n"));
  // The second message has no 'cheap', no flag and no Received header, so the sum is 0 and the
  // template gives 0.
  EXPECT_EQ(e->RunMain(), 0);
}

}  // namespace
}  // namespace vel
