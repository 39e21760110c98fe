// The host's side of the script pack: registration, compile, lookup, calls, errors, limits.
#include "pascal/script.h"

#include "pascal/hostcall.h"
#include "pascal/stdlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace pascal {
namespace {

// The main script template of the script editor, wrapped the way the engine wraps files.
const char* kMainScript = R"((*
  Velmorant OL Script Spam Filter Engine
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

std::string wrap(const std::string& name, const std::string& body) {
  return "program " + name + ";\n" + body + "\nbegin end.";
}

// Host state handed to the registered routine as its context pointer: the test sets sum before
// each call, and calls counts how many times the script asked for it.
struct Engine {
  int calls = 0;
  std::int64_t sum = 0;
};

TEST(HostApi, RoutineGetsItsContextAndArguments) {
  Engine engine;
  auto lib = std::make_shared<Library>();
  // The last argument becomes HostCall::context() inside the lambda, which casts it back to
  // Engine; the library does not own it, so engine must outlive every call.
  lib->addRoutine(
      "function executescripts:integer;",
      [](HostCall& c) {
        auto* e = static_cast<Engine*>(c.context());
        ++e->calls;
        c.returnInt(e->sum);
      },
      &engine);
  Script script;
  ASSERT_TRUE(script.compile(wrap("main", kMainScript), {lib}))
      << script.messages().front().toString();
  // The script declares "main" in lower case, so finding it as "MAIN" shows that routine lookup
  // ignores case.
  const Routine* main = script.findRoutine("MAIN");
  ASSERT_NE(main, nullptr);
  // The script compares strictly, so sum 110 gives +1, the boundary 100 gives 0, -101 gives -1 and
  // 0 gives 0.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{110, 1}, {100, 0}, {-101, -1}, {0, 0}};
  for (auto [sum, verdict] : cases) {
    engine.sum = sum;
    EXPECT_EQ(script.callInt(*main), verdict) << "sum " << sum;
  }
  // Each callInt runs main once and main calls executescripts once, so four cases make four host
  // calls.
  EXPECT_EQ(engine.calls, 4);
  // A routine the script never declares is not found, and findRoutine returns nullptr instead of
  // throwing.
  EXPECT_EQ(script.findRoutine("SpamEvaluation"), nullptr);
}

TEST(HostApi, ProgramLineWithBlankFailsWithPosition) {
  Script script;
  EXPECT_FALSE(
      script.compile(wrap("my script", "function SpamEvaluation:integer; begin result:=0; end;")));
  ASSERT_EQ(script.messages().size(), 1u);
  EXPECT_EQ(script.messages()[0].line, 1);
  EXPECT_EQ(script.messages()[0].column, 12);
  EXPECT_EQ(script.messages()[0].toString(),
            "[Error] (1:12): ';' expected but identifier 'script' found");
  // A failed compile leaves the Script with nothing compiled, so it cannot be called.
  EXPECT_FALSE(script.isCompiled());
}

// callInt maps each result type to an integer. True gives 1, the Double 2.6 gives 3 rather than 2,
// the Variant '42' is converted to 42, but a string result gives 0 and so does a procedure with no
// result.
TEST(HostApi, ResultConvertsToInteger) {
  struct Case {
    const char* body;
    std::int64_t expected;
  } cases[] = {
      {"function F: Integer; begin Result := -7; end;", -7},
      {"function F: Boolean; begin Result := True; end;", 1},
      {"function F: Double; begin Result := 2.6; end;", 3},
      {"function F: Variant; begin Result := '42'; end;", 42},
      {"function F: string; begin Result := '42'; end;", 0},
      {"procedure F; begin end;", 0},
  };
  for (const auto& c : cases) {
    Script script;
    ASSERT_TRUE(script.compile(wrap("t", c.body))) << c.body;
    EXPECT_EQ(script.callInt(*script.findRoutine("f")), c.expected) << c.body;
  }
}

// Globals persist between calls of one compile. Each call raises n by 1 and s by one 'x', giving
// 1*10+1, 2*10+2, then 3*10+3.
TEST(HostApi, GlobalsLiveUntilTheScriptIsFreed) {
  Script script;
  ASSERT_TRUE(script.compile(wrap(
      "t",
      "var n: Integer; s: string;\n"
      "function Next: Integer; begin Inc(n); s := s + 'x'; Result := n * 10 + Length(s); end;")));
  const Routine& next = *script.findRoutine("next");
  EXPECT_EQ(script.callInt(next), 11);
  EXPECT_EQ(script.callInt(next), 22);
  EXPECT_EQ(script.callInt(next), 33);
  // A new compile starts from fresh globals.
  ASSERT_TRUE(script.compile(
      wrap("t", "var n: Integer; function Next: Integer; begin Inc(n); Result := n; end;")));
  EXPECT_EQ(script.callInt(*script.findRoutine("next")), 1);
}

// Two kinds of host failure. A plain std::runtime_error reaches the host as a RuntimeError of
// class "Exception" with its message. A ScriptException keeps the class it names.
TEST(HostApi, FailingHostRoutineBecomesRuntimeErrorWithPosition) {
  auto lib = std::make_shared<Library>();
  lib->addRoutine("function Grep(pattern, subject: string): boolean;",
                  [](HostCall&) { throw std::runtime_error("pattern does not compile"); });
  lib->addRoutine("procedure Fail;",
                  [](HostCall&) { throw ScriptException("EConvertError", "bad value"); });
  Script script;
  ASSERT_TRUE(script.compile(
      wrap("t",
           "function A: Integer;\nbegin\n  if Grep('(', 'x') then Result := 1;\nend;\n"
           "function B: Integer; begin try Fail; except on E: EConvertError do Result := 5; end; "
           "end;"),
      {lib}))
      << script.messages().front().toString();
  try {
    script.call(*script.findRoutine("a"));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.line(), 4);
    EXPECT_EQ(e.column(), 6);
    EXPECT_EQ(e.className(), "Exception");
    EXPECT_EQ(e.text(), "pattern does not compile");
  }
  // The script stays usable and host exceptions keep their class for handlers.
  EXPECT_EQ(script.callInt(*script.findRoutine("b")), 5);
}

// A host class: a counter object with a method, a read-only and an indexed property.
class Counter : public Object {
 public:
  using Object::Object;
  // Host-side state of a TCounter; the script reads and changes it only through the registered
  // methods and properties.
  std::int64_t value = 0;
};

// Builds on the standard libraries so TObject is known as a parent, and declares StartValue and
// TMode in Pascal text before registering the class that uses them.
std::shared_ptr<Library> counterLibrary() {
  auto lib = std::make_shared<Library>(stdlib::all());
  lib->declare("const StartValue = 100; type TMode = (mUp, mDown);");
  ClassInfo& cls = lib->addClass("TCounter", "TObject");
  lib->addMethod(cls, "constructor Create(Start: Integer);", [](HostCall& c) {
    // Creates the object with the ClassInfo of the class named in the call, so the script sees it
    // as that class.
    auto obj = std::make_shared<Counter>(c.classInfo());
    obj->value = c.intArg(0);
    c.returnObject(obj);
  });
  lib->addMethod(cls, "procedure Step(Mode: TMode; var Steps: Integer);", [](HostCall& c) {
    // An enum argument arrives as its ordinal, so mUp, the first value, is 0 and steps up while
    // any other value steps down. The var parameter is changed in place through varArg, which the
    // script sees in its own variable.
    c.selfAs<Counter>().value += c.intArg(0) == 0 ? 1 : -1;
    ++c.varArg(1).i;
  });
  // A null setter makes Value read-only; assigning it is a compile error.
  lib->addProperty(
      cls, "property Value: Integer;", [](HostCall& c) { c.returnInt(c.selfAs<Counter>().value); },
      nullptr);
  lib->addProperty(
      cls, "property Digit[Index: Integer]: Integer; default;",
      [](HostCall& c) {
        // Reads the decimal digit at a 0-based position from the left; std::string::at throws
        // std::out_of_range for a position past the last digit.
        c.returnInt(
            std::to_string(c.selfAs<Counter>().value).at(static_cast<std::size_t>(c.intArg(0))) -
            '0');
      },
      [](HostCall& c) {
        // The setter gets the index first and the new value last. It replaces that digit and
        // parses the text back, so c[0] := 7 turns 101 into 701.
        std::string s = std::to_string(c.selfAs<Counter>().value);
        s.at(static_cast<std::size_t>(c.intArg(0))) = static_cast<char>('0' + c.intArg(1));
        c.selfAs<Counter>().value = std::stoll(s);
      });
  return lib;
}

TEST(HostApi, HostClassWithMethodsAndProperties) {
  Script script;
  ASSERT_TRUE(script.compile(wrap("t",
                                  "function Run: Integer; var c: TCounter; n: Integer; begin\n"
                                  " c := TCounter.Create(StartValue); n := 0; c.Step(mUp, n); "
                                  "c.Step(mUp, n); c.Step(mDown, n);\n"
                                  " c[0] := 7; Result := c.Value * 10 + n + c[2]; c.Free; end;"),
                             {counterLibrary()}))
      << script.messages().front().toString();
  // Traced: Create(100); two mUp steps and one mDown leave the value at 101 and n at 3; c[0] := 7
  // makes it 701; then 701*10 + 3 + digit 2 (which is 1) gives 7014.
  EXPECT_EQ(script.callInt(*script.findRoutine("run")), 7013 + 1);
}

TEST(HostApi, ReadOnlyPropertyCannotBeAssigned) {
  Script script;
  EXPECT_FALSE(script.compile(
      wrap("t", "procedure P; var c: TCounter; begin c := TCounter.Create(1); c.Value := 2; end;"),
      {counterLibrary()}));
  // The compile fails with this exact message for the assignment to Value.
  EXPECT_EQ(script.messages().front().text, "Cannot assign to a read-only property");
}

// Errors in a declaration show up when it is registered, as std::invalid_argument, not later when
// a script is compiled.
TEST(HostApi, BadDeclarationIsRejectedAtRegistration) {
  Library lib;
  EXPECT_THROW(lib.addRoutine("function Broken(x: NoSuchType): Integer;", [](HostCall&) {}),
               std::invalid_argument);
  EXPECT_THROW(lib.addClass("TChild", "TNoParent"), std::invalid_argument);
}

// Both libraries declare Source. The one later in the list passed to compile wins, so Source[1] is
// 'b'.
TEST(HostApi, LaterLibraryShadowsEarlierName) {
  auto a = std::make_shared<Library>();
  a->addRoutine("function Source: string;", [](HostCall& c) { c.returnString("a"); });
  auto b = std::make_shared<Library>();
  b->addRoutine("function Source: string;", [](HostCall& c) { c.returnString("b"); });
  Script script;
  ASSERT_TRUE(script.compile(wrap("t", "function F: Integer; begin Result := Ord(Source[1]); end;"),
                             {a, b}));
  EXPECT_EQ(script.callInt(*script.findRoutine("F")), 'b');
}

struct LimitCase {
  const char* name;
  const char* body;
  const char* className;
};

// None of these scripts ever ends. Each must be stopped with a RuntimeError of the expected class
// and a real line. The repeat and for cases show that neither a script's except handler nor its
// finally block keeps the limit error from reaching the host.
TEST(HostApi, LimitsStopRunawayScripts) {
  const LimitCase cases[] = {
      {"endless while", "function F: Integer; begin while True do ; end;", "EStepLimit"},
      {"endless repeat inside try",
       "function F: Integer; begin try repeat until False; except Result := 1; end; end;",
       "EStepLimit"},
      {"endless for with finally",
       "function F: Integer; var i: Integer; begin try for i := 0 to MaxInt do Dec(i); finally "
       "Result := 2; end; end;",
       "EStepLimit"},
      {"endless recursion", "function F: Integer; begin Result := F + 1; end;", "EStackOverflow"},
  };
  for (const auto& c : cases) {
    Script script;
    script.setLimits(Limits{100000, 200});
    ASSERT_TRUE(script.compile(wrap("t", c.body))) << c.name;
    try {
      script.call(*script.findRoutine("f"));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.className(), c.className) << c.name;
      EXPECT_GT(e.line(), 0) << c.name;
    }
  }
}

// The loop's 900 iterations fit in a budget of 1000, and three calls in a row all succeed, so the
// budget is renewed for each call rather than spent over the Script's life.
TEST(HostApi, BudgetIsPerCallAndEnoughWorkFits) {
  Script script;
  script.setLimits(Limits{1000, 50});
  ASSERT_TRUE(script.compile(wrap("t",
                                  "function F: Integer; var i: Integer; begin Result := 0; for i "
                                  ":= 1 to 900 do Inc(Result); end;")));
  for (int round = 0; round < 3; ++round) EXPECT_EQ(script.callInt(*script.findRoutine("f")), 900);
}

// The step bound is INT64_MAX, so only the cancel flag can end this loop. After 1000 iterations
// Tick sets the flag through its context pointer, and the run must stop with ECancelled.
TEST(HostApi, CancelFlagStopsRun) {
  std::atomic<bool> cancel{false};
  auto lib = std::make_shared<Library>();
  lib->addRoutine(
      "procedure Tick;",
      [](HostCall& c) { static_cast<std::atomic<bool>*>(c.context())->store(true); }, &cancel);
  Script script;
  script.setLimits(Limits{INT64_MAX, 100});
  script.setCancelFlag(&cancel);
  ASSERT_TRUE(script.compile(wrap("t",
                                  "function F: Integer; var i: Integer; begin i := 0; while True "
                                  "do begin Inc(i); if i = 1000 then Tick; end; end;"),
                             {lib}));
  try {
    script.call(*script.findRoutine("f"));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.className(), "ECancelled");
  }
}

// Each thread compiles and runs its own Script, but all four share the one set of libraries from
// stdlib::all(). G calls F(100 + t), which must return 100 + t; good counts the threads that got
// it right.
TEST(HostApi, ScriptsOnSeveralThreadsShareLibraries) {
  auto libs = stdlib::all();
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      Script script;
      bool ok = script.compile(
          wrap("t",
               "function F(n: Integer): Integer; var sl: TStringList; i: Integer; begin sl := "
               "TStringList.Create;"
               " for i := 1 to n do sl.Add(IntToStr(i)); Result := sl.Count; sl.Free; end;"
               " function G: Integer; begin Result := F(" +
                   std::to_string(100 + t) + "); end;"),
          libs);
      if (ok && script.callInt(*script.findRoutine("g")) == 100 + t) ++good;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 4);
}

// Linear, case-sensitive search for the first entry with this exact name; nullptr if none matches.
const RoutineEntry* findEntry(const std::vector<RoutineEntry>& list, const std::string& name) {
  for (const auto& r : list)
    if (r.name == name) return &r;
  return nullptr;
}

// namespaceEntries lists routines from host libraries, the standard libraries and the script
// itself, with names and parameter names as declared. Types are compared lower-cased where their
// spelling may differ. Classes are kept out of types and listed separately with their parent,
// methods and properties; Count is read-only and Values has one index parameter and is read-write.
TEST(HostApi, NamespaceListsRoutinesTypesAndClasses) {
  auto lib = std::make_shared<Library>();
  lib->addRoutine("function Grep(pattern, subject: string): boolean;", [](HostCall&) {});
  lib->addRoutine("procedure LogLine(line : string);", [](HostCall&) {});
  lib->addRoutine("function OLMsg(propertyname : string):variant;", [](HostCall&) {});
  auto libs = stdlib::all();
  libs.push_back(lib);
  Script script;
  ASSERT_TRUE(script.compile(
      wrap("main",
           "type TLevel = (lLow, lHigh);\n"
           "procedure Fill(var Buf: string; out N: Integer; const Sep: Char); begin N := 0; end;\n"
           "function main:integer; begin result := 0; end;"),
      libs));
  NamespaceEntries ns = script.namespaceEntries();

  const RoutineEntry* grep = findEntry(ns.routines, "Grep");
  ASSERT_NE(grep, nullptr);
  EXPECT_EQ(grep->kind, RoutineKind::Function);
  ASSERT_EQ(grep->params.size(), 2u);
  EXPECT_EQ(grep->params[1].name, "subject");
  EXPECT_EQ(lowerCase(grep->params[1].type), "string");
  EXPECT_EQ(lowerCase(grep->result), "boolean");

  const RoutineEntry* fill = findEntry(ns.routines, "Fill");
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->kind, RoutineKind::Procedure);
  ASSERT_EQ(fill->params.size(), 3u);
  EXPECT_EQ(fill->params[0].mode, ParamMode::Var);
  EXPECT_EQ(fill->params[1].mode, ParamMode::Out);
  EXPECT_EQ(fill->params[2].mode, ParamMode::Const);
  EXPECT_EQ(fill->params[2].type, "Char");
  ASSERT_NE(findEntry(ns.routines, "EncodeDate"), nullptr);
  ASSERT_NE(findEntry(ns.routines, "IntToStr"), nullptr);
  ASSERT_NE(findEntry(ns.routines, "main"), nullptr);
  const RoutineEntry* inc = findEntry(ns.routines, "Inc");
  ASSERT_NE(inc, nullptr);
  EXPECT_EQ(inc->params[0].mode, ParamMode::Var);

  for (const char* t : {"Integer", "TDateTime", "TLevel", "TDuplicates", "TReplaceFlags"})
    EXPECT_NE(std::find(ns.types.begin(), ns.types.end(), t), ns.types.end()) << t;
  EXPECT_EQ(std::find(ns.types.begin(), ns.types.end(), "TStringList"), ns.types.end());

  auto cls = std::find_if(ns.classes.begin(), ns.classes.end(),
                          [](const ClassEntry& c) { return c.name == "TStringList"; });
  ASSERT_NE(cls, ns.classes.end());
  EXPECT_EQ(cls->parent, "TStrings");
  ASSERT_NE(findEntry(cls->methods, "Sort"), nullptr);
  auto strings = std::find_if(ns.classes.begin(), ns.classes.end(),
                              [](const ClassEntry& c) { return c.name == "TStrings"; });
  ASSERT_NE(strings, ns.classes.end());
  auto count = std::find_if(strings->properties.begin(), strings->properties.end(),
                            [](const PropertyEntry& p) { return p.name == "Count"; });
  ASSERT_NE(count, strings->properties.end());
  EXPECT_TRUE(count->canRead);
  EXPECT_FALSE(count->canWrite);
  auto values = std::find_if(strings->properties.begin(), strings->properties.end(),
                             [](const PropertyEntry& p) { return p.name == "Values"; });
  ASSERT_NE(values, strings->properties.end());
  ASSERT_EQ(values->params.size(), 1u);
  EXPECT_EQ(values->params[0].name, "Name");
  EXPECT_TRUE(values->canRead && values->canWrite);
  auto tobject = std::find_if(ns.classes.begin(), ns.classes.end(),
                              [](const ClassEntry& c) { return c.name == "TObject"; });
  EXPECT_NE(tobject, ns.classes.end());
}

}  // namespace
}  // namespace pascal
