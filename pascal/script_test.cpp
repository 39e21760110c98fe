/*
 * Checks the interpreter end to end. Each table case compiles a source against the standard
 * libraries plus a Print routine, runs it under a fixed clock and compares everything printed with
 * an expected string. A failed compile is rendered from its first message as "error L:C text", and
 * a run-time failure appends "runtime L:C text" after whatever was printed before it. Separate
 * tests feed deep or huge sources and check that they end in messages, and replay a shared
 * calendar table through the date routines.
 */
#include "pascal/script.h"

#include "pascal/convert.h"
#include "pascal/hostcall.h"
#include "pascal/stdlib.h"

#include "core/base/datetime_testcases.h"

#include <gtest/gtest.h>

#include <cctype>

namespace pascal {
namespace {

// Library of the tests: Print appends its argument and a line break to the output.
struct Output {
  // Lives on the caller's stack and is reached only through the library's context pointer, so it
  // must outlive the script's run.
  std::string text;
};

// The Output pointer is stored as the routine's context and cast back inside the callback, so each
// library built here writes to exactly one Output. varToStr turns the Variant into text, which is
// why the expected strings show Booleans as True and reals like 3.5.
std::shared_ptr<Library> printLibrary(Output& out) {
  auto lib = std::make_shared<Library>();
  lib->addRoutine(
      "procedure Print(const V: Variant);",
      [](HostCall& c) {
        auto* o = static_cast<Output*>(c.context());
        o->text += convert::varToStr(c.arg(0)) + "\n";
      },
      &out);
  return lib;
}

// One table-driven case: a name for the test title, a full program and its expected result.
struct Golden {
  const char* name;
  const char* source;
  const char* expected;  // output, or "error L:C text" for compile messages, "runtime L:C text"
};

// Each call uses a new Script and Output, so no case sees another's globals or printed text. The
// Print library goes after stdlib::all(), so under the compile rule that later libraries shadow
// earlier names, it would win if a standard library ever declared Print too.
std::string runGolden(const std::string& source) {
  Output out;
  Script script;
  std::vector<std::shared_ptr<const Library>> libs = stdlib::all();
  libs.push_back(printLibrary(out));
  // A fixed clock: 2024-02-29 13:45:30.
  script.setClock([] { return 45351.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0; });
  if (!script.compile(source, libs)) {
    // front() relies on compile setting messages whenever it fails, and only that first message
    // takes part in the comparison.
    const auto& m = script.messages().front();
    return "error " + std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.text;
  }
  try {
    script.run();
  } catch (const RuntimeError& e) {
    return out.text + "runtime " + std::to_string(e.line()) + ":" + std::to_string(e.column()) +
           " " + e.text();
  }
  // A clean run returns only what was printed, so the empty program expects the empty string.
  return out.text;
}

// Fixture for the parameterized cases; each table below is instantiated into it.
class GoldenTest : public ::testing::TestWithParam<Golden> {};

// Lets gtest show just the case name when a parameter is printed, instead of the raw struct bytes.
void PrintTo(const Golden& g, std::ostream* os) {
  *os << g.name;
}

// Test names from the case names: letters and digits, numbered so they stay unique.
std::string goldenName(const ::testing::TestParamInfo<Golden>& info) {
  // The index keeps names unique and valid even when two cases share a name or contain
  // punctuation. The second Basics case, "print integer", becomes 1_print_integer.
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return std::to_string(info.index) + "_" + name;
}

// Each of the four sources repeats one construct 100000 times: nested parentheses, a chain of
// additions, if statements and array-of types. Each must fail to compile with a first message
// containing "too", rather than crashing the process.
TEST(Hostile, DeepOrLongInputGivesMessagesNotCrashes) {
  std::string nested = "program p; var i: Integer; begin i := " + std::string(100000, '(') + "1" +
                       std::string(100000, ')') + "; end.";
  // The chain has 100001 operands but no parentheses, and its message must still contain "too".
  std::string chain = "program p; var i: Integer; begin i := 1";
  for (int k = 0; k < 100000; ++k) chain += " + 1";
  chain += "; end.";
  std::string statements = "program p; begin ";
  for (int k = 0; k < 100000; ++k) statements += "if True then ";
  statements += "; end.";
  std::string types = "program p; type T = " + std::string(0, ' ');
  // Each 'array of ' wraps the element type once more, giving a type 100000 levels deep.
  for (int k = 0; k < 100000; ++k) types += "array of ";
  types += "Integer; begin end.";
  // Every source gets a fresh Script, so one source's messages cannot leak into the next check.
  for (const std::string* source : {&nested, &chain, &statements, &types}) {
    Script script;
    EXPECT_FALSE(script.compile(*source));
    // ASSERT stops the test here instead of indexing an empty message list.
    ASSERT_FALSE(script.messages().empty());
    EXPECT_NE(script.messages()[0].text.find("too"), std::string::npos)
        << script.messages()[0].text;
  }
  // Two MiB of spaces, 2097152 bytes, holds no tokens at all, so the rejection must come from the
  // size of the text itself, with exactly this message.
  Script big;
  EXPECT_FALSE(big.compile(std::string(2 * 1024 * 1024, ' ')));
  EXPECT_EQ(big.messages().at(0).text, "Source text too large");
}

// The whole output is compared at once, and the case name is streamed into the failure so a
// mismatch points to its table entry.
TEST_P(GoldenTest, ProducesExpectedOutput) {
  EXPECT_EQ(runGolden(GetParam().source), GetParam().expected) << GetParam().name;
}

// The script pack's date routines read each serial of the shared table under its own rules.
TEST(DateRoutines, SerialsReadAsDates) {
  // For each shared calendar case, the serial text is pasted in as the value assigned to a
  // TDateTime. The script prints it formatted with milliseconds, then a space, then DayOfWeek. The
  // expected line is the case's script field plus the newline Print adds, and SCOPED_TRACE names
  // the failing case.
  for (const auto& c : vel::test::kCalendarCases) {
    SCOPED_TRACE(c.name);
    const std::string source = std::string("program p; var d: TDateTime; begin d := ") + c.serial +
                               "; Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz ', d) + "
                               "IntToStr(DayOfWeek(d))); end.";
    EXPECT_EQ(runGolden(source), std::string(c.script) + "\n");
  }
}

// Smallest programs. The precedence case evaluates 3 * 4 = 12, 10 div 3 = 3 and 3 mod 2 = 1 before
// adding, giving 2 + 12 - 1 = 13, and #65 appends the character with code 65. The last case shows
// a compile error placed at the offending token: column 12, where 'script' begins.
const Golden kBasics[] = {
    {"empty program", "program p; begin end.", ""},
    {"print integer", "program p; begin Print(42); end.", "42\n"},
    {"arithmetic precedence", "program p; begin Print(2 + 3 * 4 - 10 div 3 mod 2); end.", "13\n"},
    {"real division", "program p; begin Print(7 / 2); end.", "3.5\n"},
    {"string concat", "program p; var s: string; begin s := 'ab' + 'c' + #65; Print(s); end.",
     "abcA\n"},
    {"program name with blank", "program my script;\nbegin end.",
     "error 1:12 ';' expected but identifier 'script' found"},
};

// Test names take the form Basics/GoldenTest.ProducesExpectedOutput/0_empty_program, built by
// goldenName.
INSTANTIATE_TEST_SUITE_P(Basics, GoldenTest, ::testing::ValuesIn(kBasics), goldenName);

// Statement and declaration cases, traced by hand. The downto loop skips 8 and stops at 3, summing
// 10 + 9 + 7 + 6 + 5 + 4 = 41. The case loop prints zero for 0, small for 1, 2 and 4, and other
// for 3 and 5. Fib(20) is 6765, and the nested Add(4) adds 4 + 3 + 2 + 1 + 0 = 10 into the outer
// acc. Inc and Dec take 5 to 6, then 16, then 14, while Inc on a Char moves 'a' to 'b'.
const Golden kLanguage[] = {
    {"comments and case-insensitive keywords",
     "PROGRAM p; { brace } (* paren *) // line\nVAR X: INTEGER; BEGIN x := 1; PRINT(X) END.",
     "1\n"},
    {"hex and real literals", "program p; begin Print($FF); Print(1.5e2); Print(2.5E-1); end.",
     "255\n150\n0.25\n"},
    {"string literal escapes",
     "program p; begin Print('it''s'#33); Print(Length(#13#10)); Print(#$41'b'); end.",
     "it's!\n2\nAb\n"},
    {"const and typed const",
     "program p; const N = 10; S = 'x' + 'y'; A: array[1..3] of Integer = (4, 5, 6);\n"
     "begin Print(N * 2); Print(S); Print(A[2]); end.",
     "20\nxy\n5\n"},
    {"if else chain",
     "program p; var i: Integer; begin for i := 1 to 3 do if i = 1 then Print('one') else if i = 2 "
     "then "
     "Print('two') else Print('many'); end.",
     "one\ntwo\nmany\n"},
    {"while and repeat",
     "program p; var i: Integer; begin i := 0; while i < 3 do i := i + 1; Print(i);"
     " repeat i := i - 1 until i = 0; Print(i); end.",
     "3\n0\n"},
    {"for downto with break and continue",
     "program p; var i, s: Integer; begin s := 0; for i := 10 downto 1 do begin if i = 8 then "
     "continue;"
     " if i = 3 then break; s := s + i; end; Print(s); end.",
     "41\n"},
    {"for loop does not run when empty",
     "program p; var i: Integer; begin for i := 5 to 1 do Print(i); Print('done'); end.", "done\n"},
    {"case with ranges and else",
     "program p; var i: Integer; begin for i := 0 to 5 do case i of 0: Print('zero'); 1..2, 4: "
     "Print('small');"
     " else Print('other'); end; end.",
     "zero\nsmall\nsmall\nother\nsmall\nother\n"},
    {"case on char",
     "program p; var c: Char; begin c := 'b'; case c of 'a': Print(1); 'b'..'z': Print(2); end; "
     "end.",
     "2\n"},
    {"functions, result and name assignment",
     "program p; function Sq(x: Integer): Integer; begin Result := x * x; end;\n"
     "function Cube(x: Integer): Integer; begin Cube := x * Sq(x); end; begin Print(Cube(3)); end.",
     "27\n"},
    {"recursion",
     "program p; function Fib(n: Integer): Integer; begin if n < 2 then Result := n else "
     "Result := Fib(n - 1) + Fib(n - 2); end; begin Print(Fib(20)); end.",
     "6765\n"},
    {"var and out parameters",
     "program p; procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; "
     "end;\n"
     "procedure Get(out x: string); begin x := 'got'; end;\n"
     "var x, y: Integer; s: string; begin x := 1; y := 2; Swap(x, y); Print(x); Print(y); Get(s); "
     "Print(s); end.",
     "2\n1\ngot\n"},
    {"const parameter and value copy",
     "program p; procedure Change(s: string; const t: string); begin s := s + '!'; Print(s + t); "
     "end;\n"
     "var a: string; begin a := 'a'; Change(a, 'b'); Print(a); end.",
     "a!b\na\n"},
    {"nested routines see outer locals",
     "program p; function Outer(n: Integer): Integer; var acc: Integer;\n"
     " procedure Add(k: Integer); begin acc := acc + k; if k > 0 then Add(k - 1); end;\n"
     "begin acc := 0; Add(n); Result := acc; end; begin Print(Outer(4)); end.",
     "10\n"},
    {"exit leaves routine",
     "program p; function F(x: Integer): string; begin Result := 'big'; if x < 10 then begin"
     " Result := 'small'; Exit; end; Result := 'huge'; end; begin Print(F(5)); Print(F(50)); end.",
     "small\nhuge\n"},
    {"exit with value",
     "program p; function F: Integer; begin Exit(7); Result := 1; end; begin Print(F); end.",
     "7\n"},
    {"call without parentheses",
     "program p; function Seven: Integer; begin Result := 7; end; procedure Hello;"
     " begin Print('hi'); end; begin Hello; Print(Seven + 1); end.",
     "hi\n8\n"},
    {"forward declaration",
     "program p; function IsOdd(n: Integer): Boolean; forward;\n"
     "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := "
     "IsOdd(n - 1); end;\n"
     "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := "
     "IsEven(n - 1); end;\n"
     "begin Print(IsOdd(7)); end.",
     "True\n"},
    {"short-circuit and/or",
     "program p; function Boom: Boolean; begin Print('boom'); Result := True; end;\n"
     "begin if False and Boom then Print('x'); if True or Boom then Print('y'); end.",
     "y\n"},
    {"integer bit operators",
     "program p; begin Print(6 and 3); Print(6 or 3); Print(6 xor 3); Print(1 shl 4);"
     " Print(256 shr 2); Print(not 0); end.",
     "2\n7\n5\n16\n64\n-1\n"},
    {"comparisons",
     "program p; begin Print(1 < 2); Print('abc' < 'abd'); Print(2.5 >= 2); Print('a' = 'a'); end.",
     "True\nTrue\nTrue\nTrue\n"},
    {"string indexing 1-based",
     "program p; var s: string; begin s := 'hello'; Print(s[1]); s[1] := 'j'; Print(s);"
     " Print(Ord(s[5])); end.",
     "h\njello\n111\n"},
    {"integer wraps to its width",
     "program p; var b: Byte; i: Integer; begin b := 255; Inc(b); Print(b);"
     " i := 2147483647; i := i + 1; Print(i); end.",
     "0\n-2147483648\n"},
    {"inc and dec",
     "program p; var i: Integer; c: Char; begin i := 5; Inc(i); Inc(i, 10); Dec(i, 2); Print(i);"
     " c := 'a'; Inc(c); Print(c); end.",
     "14\nb\n"},
    {"enumerations",
     "program p; type TColor = (Red, Green, Blue); var c: TColor; begin c := Green;"
     " Print(Ord(c)); c := Succ(c); Print(c = Blue); Print(Ord(High(TColor))); end.",
     "1\nTrue\n2\n"},
    {"sets",
     "program p; type TDays = set of 0..6; var d: TDays; c: Char; begin d := [1, 3..5]; Include(d, "
     "0);"
     " Exclude(d, 4); Print(3 in d); Print(4 in d); Print(0 in d); c := 'q';"
     " Print(c in ['a'..'z']); Print(d = [0, 1, 3, 5]); end.",
     "True\nFalse\nTrue\nTrue\nTrue\n"},
    {"static arrays",
     "program p; var a: array[1..5] of Integer; i, s: Integer; begin for i := Low(a) to High(a) do"
     " a[i] := i * i; s := 0; for i := 1 to 5 do s := s + a[i]; Print(s); Print(Length(a)); end.",
     "55\n5\n"},
    {"two-dimensional array",
     "program p; var m: array[0..2, 0..2] of Integer; i, j: Integer; begin"
     " for i := 0 to 2 do for j := 0 to 2 do m[i, j] := i * 3 + j; Print(m[2][1]); end.",
     "7\n"},
    {"dynamic arrays",
     "program p; var a: array of string; i: Integer; begin SetLength(a, 3); a[0] := 'x';"
     " a[2] := 'z'; SetLength(a, 4); a[3] := 'w'; for i := 0 to High(a) do Print(a[i] + '.');"
     " Print(Length(a)); end.",
     "x.\n.\nz.\nw.\n4\n"},
    {"open array parameter",
     "program p; function Sum(const xs: array of Integer): Integer; var i: Integer; begin"
     " Result := 0; for i := 0 to High(xs) do Result := Result + xs[i]; end;"
     " var a: array[1..3] of Integer; begin a[1] := 1; a[2] := 2; a[3] := 3; Print(Sum(a));"
     " Print(Sum([10, 20])); end.",
     "6\n30\n"},
    {"records have value semantics",
     "program p; type TPoint = record X, Y: Integer; Name: string; end; var a, b: TPoint; begin "
     "a.X := 1;"
     " a.Name := 'a'; b := a; b.X := 2; b.Name := 'b'; Print(a.X); Print(a.Name); Print(b.X); end.",
     "1\na\n2\n"},
    {"record in array",
     "program p; type R = record V: Integer; end; var a: array[0..1] of R; begin a[1].V := 9;"
     " Print(a[1].V + a[0].V); end.",
     "9\n"},
    {"function returning record",
     "program p; type R = record A, B: Integer; end; function Mk(x: Integer): R; begin"
     " Result.A := x; Result.B := x * 2; end; begin Print(Mk(4).B); end.",
     "8\n"},
    {"subrange type",
     "program p; type TDigit = 0..9; var d: TDigit; begin d := 7; Print(d + 1); end.", "8\n"},
    {"variables of real types",
     "program p; var d: Double; e: Extended; s: Single; begin d := 1 / 4; e := d * 2;"
     " s := 0.5; Print(d + e + s); end.",
     "1.25\n"},
    {"char and string mix",
     "program p; var c: Char; s: string; begin c := 'x'; s := c + 'y' + c; Print(s); end.",
     "xyx\n"},
    {"appending keeps the old value on the right",
     "program p; var s: string; begin s := 'x'; s := s + '-' + s + IntToStr(1);"
     " s := s + s; Print(s); end.",
     "x-x1x-x1\n"},
    {"locals start empty on every call",
     "program p; function F(k: Integer): Integer; var i: Integer; s: string; o: TObject; begin "
     "Result := i + Length(s);"
     " if Assigned(o) then Result := -1; i := k; s := 'abc'; try o := TObject.Create; raise "
     "Exception.Create('x');"
     " except on E: Exception do o := E; end; end; begin Print(F(1)); Print(F(2)); end.",
     "0\n0\n"},
    {"var parameter keeps a resized array element alive",
     "program p; var a: array of string; procedure Grow(var s: string); begin SetLength(a, 0); s "
     ":= 'still fine'; end;"
     " begin SetLength(a, 1); a[0] := 'x'; Grow(a[0]); Print(Length(a)); end.",
     "0\n"},
    {"global initializer", "program p; var g: Integer = 41; begin Inc(g); Print(g); end.", "42\n"},
};

// More language traces. A Byte at 255 wraps to 0 after Inc, and an Integer at 2147483647 plus 1
// becomes -2147483648, so stored results keep the declared width. The static array sums 1 + 4 + 9
// + 16 + 25 = 55. In the append case s becomes 'x' + '-' + 'x' + '1' = 'x-x1' and then 'x-x1x-x1',
// so the old value is read before it is overwritten. F(2) printing 0 shows that locals set by F(1)
// do not carry into the next call.
INSTANTIATE_TEST_SUITE_P(Language, GoldenTest, ::testing::ValuesIn(kLanguage), goldenName);

// Every binary and unary operator on every operand kind it takes, at run time and folded.
const Golden kOperators[] = {
    {"integer arithmetic and bit operators",
     "program p; var a, b: Integer; begin a := 7; b := -2; Print(a + b); Print(a - b); Print(a * "
     "b); Print(a div b);"
     " Print(a mod b); Print(a and b); Print(a or b); Print(a xor b); Print(a shl 2); Print(b shr "
     "28); Print(a / b);"
     " Print(-a); Print(not a); Print(+a); end.",
     "5\n9\n-14\n-3\n1\n6\n-1\n-7\n28\n15\n-3.5\n-7\n-8\n7\n"},
    {"integer width of results",
     "program p; var i: Integer; by: Byte; w: Word; c: Cardinal; x, y: Int64; begin i := "
     "2147483647; by := 200;"
     " w := 65535; c := 4000000000; Print(i + 1); Print(i * 2); Print(-i - 2); Print(by + by); "
     "Print(w * w);"
     " Print(c + c); Print(c shr 1); Print(i shl 1); Print(c shl 1); x := -9223372036854775807 - "
     "1; y := -1;"
     " Print(x div y); Print(x mod y); Print(x * y); Print(x - 1); Print(x shr 60); Print(y shl "
     "63); Print(-x);"
     " Print(x shl 65); Print(i shr 33); end.",
     "-2147483648\n-2\n2147483647\n400\n-131071\n8000000000\n2000000000\n-2\n8000000000\n-"
     "9223372036854775808\n0\n-9223372036854775808\n9223372036854775807\n8\n-9223372036854775808\n-"
     "9223372036854775808\n0\n1073741823\n"},
    {"folded integer operators",
     "program p; const A = 7 div -2; B = 7 mod -2; C = -7 shr 60; D = 1 shl 40; E = 2147483647 + 1;"
     " F = (3 + 4) * 5 - 6 div 4 mod 3 xor 1; begin Print(A); Print(B); Print(C); Print(D); "
     "Print(E); Print(F); end.",
     "-3\n1\n15\n0\n-2147483648\n35\n"},
    {"real arithmetic and mixed operands",
     "program p; var r, s: Double; i: Integer; begin r := 7.5; s := 2; i := 3; Print(r + s); "
     "Print(r - s); Print(r * s);"
     " Print(r / s); Print(r + i); Print(i - r); Print(i * r); Print(i / 2); Print(-r); Print(+r); "
     "Print(1.5 * 2 + 1 / 4);"
     " end.",
     "9.5\n5.5\n15\n3.75\n10.5\n-4.5\n22.5\n1.5\n-7.5\n7.5\n3.25\n"},
    {"ordinal comparisons",
     "program p; type TC = (cRed, cGreen); var a, b: Integer; x: Int64; c, d: Char; e: TC; t, f: "
     "Boolean;"
     " begin a := 3; b := 5; x := 5; c := 'a'; d := 'b'; e := cGreen; t := True; f := False;"
     " Print(a = b); Print(a <> b); Print(a < b); Print(a <= b); Print(a > b); Print(a >= b); "
     "Print(b <= x); Print(b >= x);"
     " Print(b = x); Print(c < d); Print(c >= d); Print(e > cRed); Print(e = cGreen); Print(t > "
     "f); Print(t <= f);"
     " Print(f <> f); end.",
     "False\nTrue\nTrue\nTrue\nFalse\nFalse\nTrue\nTrue\nTrue\nTrue\nFalse\nTrue\nTrue\nTrue\nFalse"
     "\nFalse\n"},
    {"real comparisons",
     "program p; var r, s: Double; i: Integer; begin r := 2.5; s := 2.5; i := 2; Print(r = s); "
     "Print(r <> s); Print(r < s);"
     " Print(r <= s); Print(r > s); Print(r >= s); Print(i < r); Print(r > i); Print(i = 2.0); "
     "Print(2.5 >= 3); end.",
     "True\nFalse\nFalse\nTrue\nFalse\nTrue\nTrue\nTrue\nTrue\nFalse\n"},
    {"string comparisons and concatenation",
     "program p; function Id(const s: string): string; begin Result := s; end;"
     " var s, t: string; c: Char; begin s := 'abc'; t := 'abd'; c := 'a'; Print(s = t); Print(s <> "
     "t); Print(s < t);"
     " Print(s <= t); Print(s > t); Print(s >= t); Print(s = Id(s)); Print(Id(t) > s); Print('' < "
     "s); Print(c = 'a');"
     " Print(c < s); Print(s + c + t); Print(c + c); Print(s + Id(t)); Print('b' > 'abc'); end.",
     "False\nTrue\nTrue\nTrue\nFalse\nFalse\nTrue\nTrue\nTrue\nTrue\nTrue\nabcaabd\naa\nabcabd\nTru"
     "e\n"},
    {"boolean operators",
     "program p; var t, f: Boolean; begin t := True; f := False; Print(t and f); Print(t or f); "
     "Print(t xor f);"
     " Print(t xor t); Print(not f); Print(f or not t and t); Print((1 < 2) and (2 < 3) = True); "
     "end.",
     "False\nTrue\nTrue\nFalse\nTrue\nFalse\nTrue\n"},
    {"set operators",
     "program p; type TS = set of 0..9; var a, b: TS; begin a := [1, 2, 3]; b := [3, 4]; Print(5 "
     "in a + b);"
     " Print(1 in a - b); Print(3 in a - b); Print(3 in a * b); Print(1 in a * b); Print(a = b); "
     "Print(a <> b);"
     " Print(a * b <= b); Print(a >= [1, 3]); Print(b <= a); Print([1, 2] = [2, 1]); Print(not (2 "
     "in b)); end.",
     "False\nTrue\nFalse\nTrue\nFalse\nFalse\nTrue\nTrue\nTrue\nFalse\nTrue\nTrue\n"},
    {"variant operators",
     "program p; var v, w: Variant; begin v := 7; w := 2; Print(v + w); Print(v - w); Print(v * "
     "w); Print(v / w);"
     " Print(v div w); Print(v mod w); Print(v and w); Print(v or w); Print(v xor w); Print(v shl "
     "w); Print(v shr w);"
     " Print(v = w); Print(v <> w); Print(v < w); Print(v <= w); Print(v > w); Print(v >= w); "
     "Print(-v); Print(not v);"
     " Print(v + 1.5); Print(v = '7'); w := True; Print(w and False); Print(not w); w := Null; "
     "Print(VarIsNull(v + w));"
     " end.",
     "9\n5\n14\n3.5\n3\n1\n2\n7\n5\n28\n1\nFalse\nTrue\nFalse\nFalse\nTrue\nTrue\n-7\n-8\n8."
     "5\nTrue\nFalse\nFalse\nTrue\n"},
    {"reference comparisons",
     "program p; var o, q: TObject; a: array of Integer; begin o := TObject.Create; q := nil; "
     "Print(o = q); Print(o <> q);"
     " Print(q = nil); Print(o = o); Print(a = nil); SetLength(a, 1); Print(a <> nil); o.Free; "
     "end.",
     "False\nTrue\nTrue\nTrue\nTrue\nTrue\n"},
    {"precedence and chains",
     "program p; var a: Integer; begin a := 2; Print(1 + a * 3 = 7); Print(a * 3 + 4 * 5 div 2 shl "
     "1); Print(-a * 3);"
     " Print(10 - a - 3); Print(64 div a div 4); Print(not a and 1); Print(a + 1 < 2 * a); Print(a "
     "or 1 and 0);"
     " Print((a + 1) * (a - 1)); end.",
     "True\n26\n-6\n5\n8\n1\nTrue\n2\n3\n"},
    {"real division by zero", "program p; var r: Double; begin r := 0;\n Print(1 / r); end.",
     "runtime 2:10 Floating point division by zero"},
    {"zero by zero", "program p; var r: Double; begin r := 0;\n Print(r / r); end.",
     "runtime 2:10 Invalid floating point operation"},
    {"modulo by zero", "program p; var i: Int64; begin i := 0;\n Print(5 mod i); end.",
     "runtime 2:10 Division by zero"},
    {"variant division by zero", "program p; var v: Variant; begin v := 0;\n Print(5 div v); end.",
     "runtime 2:10 Division by zero"},
    {"set with less-than", "program p; type TS = set of 0..9; var a: TS; begin Print(a < a); end.",
     "error 1:60 Operator not applicable to this operand type"},
    {"string minus string", "program p; begin Print('a' - 'b'); end.",
     "error 1:28 Operator not applicable to this operand type"},
    {"real div real", "program p; var r: Double; begin Print(r div r); end.",
     "error 1:41 Operator not applicable to this operand type"},
    {"integer with string", "program p; var i: Integer; begin Print(i = 'xy'); end.",
     "error 1:42 Incompatible types: 'Integer' and 'String'"},
    {"in without a set", "program p; var i: Integer; begin Print(i in i); end.",
     "error 1:42 Set type required"},
    {"boolean plus boolean", "program p; begin Print(True + False); end.",
     "error 1:29 Operator not applicable to this operand type"},
    {"object less than object", "program p; var o: TObject; begin Print(o < o); end.",
     "error 1:42 Operator not applicable to this operand type"},
    {"minus on a string", "program p; begin Print(-'a'); end.",
     "error 1:24 Operator not applicable to this operand type"},
    {"not on a real", "program p; begin Print(not 1.5); end.",
     "error 1:24 Operator not applicable to this operand type"},
};

// Operator traces. div truncates toward zero and mod takes the sign of the dividend, so 7 div -2 =
// -3 and 7 mod -2 = 1. An Integer shr works on 32 bits, so -2 shr 28 = 15, and 2147483647 shr 33
// gives 1073741823, as a shift by 1 would. Word times Word wraps to -131071, while Cardinal plus
// Cardinal keeps 8000000000. For the folded F, (3 + 4) * 5 = 35, 6 div 4 mod 3 = 1, and (35 - 1)
// xor 1 = 35.
INSTANTIATE_TEST_SUITE_P(Operators, GoldenTest, ::testing::ValuesIn(kOperators), goldenName);

// Compile messages and where they point. A missing semicolon is reported at the next token, 2:1 on
// begin, and an unsatisfied forward at the routine's name, 1:12. For "too many big globals", each
// T is 600000 Integers, and the message falls at 1:64, the semicolon ending b's declaration, not
// at the type.
const Golden kErrors[] = {
    {"undeclared identifier", "program p;\nbegin\n  x := 1;\nend.",
     "error 3:3 Undeclared identifier: 'x'"},
    {"incompatible assignment", "program p; var i: Integer;\nbegin i := 'abc'; end.",
     "error 2:12 Incompatible types: 'Integer' and 'String'"},
    {"missing semicolon", "program p; var i: Integer\nbegin end.",
     "error 2:1 ';' expected but 'begin' found"},
    {"too many parameters", "program p; procedure P(a: Integer); begin end; begin P(1, 2); end.",
     "error 1:59 Too many actual parameters"},
    {"not enough parameters", "program p; procedure P(a: Integer); begin end; begin P; end.",
     "error 1:54 Not enough actual parameters"},
    {"var parameter needs variable",
     "program p; procedure P(var a: Integer); begin end; begin P(1); end.",
     "error 1:60 Variable required"},
    {"break outside loop", "program p; begin break; end.",
     "error 1:18 BREAK or CONTINUE outside of loop"},
    {"redeclared", "program p; var a: Integer; a: string; begin end.",
     "error 1:28 Identifier redeclared: 'a'"},
    {"unterminated string", "program p; begin Print('abc); end.", "error 1:24 Unterminated string"},
    {"unterminated comment", "program p; { never closed\nbegin end.",
     "error 1:12 Unterminated comment"},
    {"illegal character", "program p; begin ? end.",
     "error 1:18 Illegal character in input file: $3F"},
    {"assign to constant", "program p; const C = 1; begin C := 2; end.",
     "error 1:31 Left side cannot be assigned to"},
    {"unsatisfied forward", "program p; procedure X; forward; begin end.",
     "error 1:12 Unsatisfied forward or external declaration: 'X'"},
    {"operator on wrong types", "program p; var b: Boolean; begin b := True + 1; end.",
     "error 1:44 Operator not applicable to this operand type"},
    {"expression as statement", "program p; var i: Integer; begin i; end.",
     "error 1:34 Statement expected but expression found"},
    {"division by zero constant", "program p; const X = 1 div 0; begin end.",
     "error 1:24 Division by zero"},
    {"huge static array", "program p; var a: array[0..999999, 0..999999] of Integer; begin end.",
     "error 1:19 Data type too large"},
    {"too many big globals",
     "program p; type T = array[0..599999] of Integer; var a: T; b: T; begin end.",
     "error 1:64 Data type too large"},
    {"missing end dot", "program p; begin end", "error 1:21 '.' expected but end of file found"},
};

// Positions throughout these tables are 1-based line and column. For example, "illegal character"
// reports 1:18, the question mark right after 'begin ', and names the character as $3F.
INSTANTIATE_TEST_SUITE_P(CompileErrors, GoldenTest, ::testing::ValuesIn(kErrors), goldenName);

// Run-time failures carry the position of the failing operation. In "  Print(a div b)", two
// spaces, Print( and 'a ' fill columns 1 to 10, so div sits at 2:11. The index errors point at the
// opening bracket, 2:9 and 2:3. Cases that catch the exception print only what their handler
// prints.
const Golden kRuntime[] = {
    {"division by zero",
     "program p; var a, b: Integer; begin a := 1; b := 0;\n  Print(a div b); end.",
     "runtime 2:11 Division by zero"},
    {"string index out of range", "program p; var s: string; begin s := 'ab';\n Print(s[3]); end.",
     "runtime 2:9 Range check error"},
    {"array index out of range",
     "program p; var a: array[1..2] of Integer; i: Integer; begin i := 3;\n a[i] := 1; end.",
     "runtime 2:3 Range check error"},
    {"conversion error", "program p; begin\n Print(StrToInt('12x')); end.",
     "runtime 2:8 '12x' is not a valid integer value"},
    {"huge dynamic array",
     "program p; var a: array of array of Integer; begin\n SetLength(a, 100000, 100000); end.",
     "runtime 2:2 Out of memory"},
    {"try except catches",
     "program p; var i: Integer; begin try i := 0; i := 5 div i; except Print('caught'); end; end.",
     "caught\n"},
    {"except on class with message",
     "program p; begin try StrToInt('q'); except on E: EConvertError do Print(E.ClassName + ': ' + "
     "E.Message); end; end.",
     "EConvertError: 'q' is not a valid integer value\n"},
    {"except handler chooses class",
     "program p; begin try raise Exception.Create('plain'); except on E: EConvertError do "
     "Print('conv');"
     " on E: Exception do Print('exc ' + E.Message); end; end.",
     "exc plain\n"},
    {"finally runs and error escapes",
     "program p; begin try Print('body'); raise Exception.Create('bad'); finally Print('cleanup'); "
     "end; end.",
     "body\ncleanup\nruntime 1:37 bad"},
    {"finally runs on exit",
     "program p; procedure P; begin try Exit; finally Print('fin'); end; end; begin P; end.",
     "fin\n"},
    {"reraise",
     "program p; begin try try raise Exception.Create('inner'); except Print('log'); raise; end;"
     " except on E: Exception do Print('outer ' + E.Message); end; end.",
     "log\nouter inner\n"},
    {"nil object", "program p; var o: TObject; begin o := nil;\n Print(o.ClassName); end.",
     "runtime 2:10 Access violation: object is nil"},
    {"free then use",
     "program p; var o: TObject; begin o := TObject.Create; o.Free;\n Print(o.ClassName); end.",
     "runtime 2:10 Access violation: object was freed"},
    {"free nil is fine",
     "program p; var o: TObject; begin o := nil; o.Free; FreeAndNil(o); Print(Assigned(o)); end.",
     "False\n"},
};

// More run-time expectations. The reraise case prints log from the inner handler and then outer
// inner, so a bare raise passes the same exception, with its message, to the outer handler. A
// freed object and nil give different messages, while Free and FreeAndNil on nil leave o
// unassigned without an error.
INSTANTIATE_TEST_SUITE_P(RuntimeErrors, GoldenTest, ::testing::ValuesIn(kRuntime), goldenName);

// Library routine traces. Copy clamps its count and treats start 0 like 1, so Copy(s, 10, 99)
// gives 'ld' and Copy(s, 0, 2) gives 'He'. PosEx('o', 'foo boo', 4) starts at the space and finds
// 6. Round takes halves to even, so 2.5 gives 2 and 3.5 gives 4. Format('%3.1f%%', [99.95]) rounds
// up to 100.0%. DayOfWeek returns 5 for the Thursday, counting Sunday as 1.
const Golden kRoutines[] = {
    {"copy pos delete insert",
     "program p; var s: string; begin s := 'Hello World'; Print(Copy(s, 7, 5)); Print(Copy(s, 10, "
     "99)); Print(Copy(s, 0, 2));"
     " Print(Pos('World', s)); Print(Pos('x', s)); Delete(s, 1, 6); Print(s); Insert('Big ', s, "
     "1); Print(s);"
     " Print(PosEx('o', 'foo boo', 4)); end.",
     "World\nld\nHe\n7\n0\nWorld\nBig World\n6\n"},
    {"case and trimming",
     "program p; begin Print(UpperCase('aBc1')); Print(LowerCase('AbC')); Print('[' + Trim('  x y  "
     "') + ']');"
     " Print('[' + TrimLeft('  x ') + ']'); Print('[' + TrimRight(' x  ') + ']'); "
     "Print(UpCase('q')); end.",
     "ABC1\nabc\n[x y]\n[x ]\n[ x]\nQ\n"},
    {"conversions",
     "program p; begin Print(IntToStr(-42) + '!'); Print(StrToInt(' 17') + 1); "
     "Print(StrToIntDef('zz', -1));"
     " Print(StrToInt('$1F')); Print(IntToHex(255, 4)); Print(FloatToStr(0.1)); "
     "Print(FloatToStr(1/3));"
     " Print(FloatToStr(1e20)); Print(FloatToStr(100)); Print(StrToFloat('2.5') * 2); end.",
     "-42!\n18\n-1\n31\n00FF\n0.1\n0.333333333333333\n1E20\n100\n5\n"},
    {"format",
     "program p; begin Print(Format('%d items, %s, %.2f', [3, 'ok', 2.345])); "
     "Print(Format('[%5d|%-4s|%x]', [42, 'ab', 255]));"
     " Print(Format('%3.1f%%', [99.95])); Print(Format('%n', [1234567.891])); Print(Format('%.3d', "
     "[7])); end.",
     "3 items, ok, 2.35\n[   42|ab  |FF]\n100.0%\n1,234,567.89\n007\n"},
    {"format with a bad argument", "program p; begin\n Print(Format('%d', ['x'])); end.",
     "runtime 2:8 Format '%d' invalid or incompatible with argument"},
    {"format float",
     "program p; begin Print(FormatFloat('0.00', 3.14159)); Print(FormatFloat('#,##0.##', 1234.5));"
     " Print(FormatFloat('000', 7)); end.",
     "3.14\n1,234.5\n007\n"},
    {"string replace and compare",
     "program p; begin Print(StringReplace('a-b-c', '-', '+', [rfReplaceAll])); "
     "Print(StringReplace('aXbx', 'x', '_', [rfReplaceAll, rfIgnoreCase]));"
     " Print(StringReplace('a-b-c', '-', '', [])); Print(CompareText('abc', 'ABD') < 0); "
     "Print(SameText('Ab', 'aB'));"
     " Print(CompareStr('a', 'B') > 0); Print(QuotedStr('it''s')); Print(StringOfChar('*', 3)); "
     "end.",
     "a+b+c\na_b_\nab-c\nTrue\nTrue\nTrue\n'it''s'\n***\n"},
    {"ordinal and math routines",
     "program p; begin Print(Chr(65)); Print(Ord('a')); Print(Round(2.5)); Print(Round(3.5)); "
     "Print(Trunc(-2.7));"
     " Print(Abs(-5)); Print(Abs(-2.5)); Print(Sqr(4)); Print(Sqrt(16)); Print(Odd(3)); "
     "Print(Max(3, 9)); Print(Min(2.5, 1));"
     " Print(Pred(10)); Print(Power(2, 10)); Print(Frac(2.25)); end.",
     "A\n97\n2\n4\n-2\n5\n2.5\n16\n4\nTrue\n9\n1\n9\n1024\n0.25\n"},
    {"sqrt of negative is a run-time error", "program p; begin\n Print(Sqrt(-1)); end.",
     "runtime 2:8 Invalid floating point operation"},
    {"variants convert like Delphi",
     "program p; var v: Variant; i: Integer; s: string; begin v := '12'; i := v; Print(i + 1); v "
     ":= 3; s := v; Print(s + 'x');"
     " v := 2.5; Print(v * 2); v := True; Print(v); v := Null; Print(VarIsNull(v)); v := "
     "Unassigned; Print(VarIsEmpty(v));"
     " v := 'abc'; Print(v + 'def'); v := 5; Print(v + '5'); end.",
     "13\n3x\n5\nTrue\nTrue\nTrue\nabcdef\n10\n"},
    {"variant conversion failure",
     "program p; var v: Variant; i: Integer; begin v := 'abc';\n i := v; end.",
     "runtime 2:7 Could not convert variant of type (String) into type (Int64)"},
    {"variant in conditions",
     "program p; var v: Variant; begin v := 1; if v = 1 then Print('one'); v := 'yes';"
     " if v <> 'no' then Print('not no'); end.",
     "one\nnot no\n"},
    {"date and time",
     "program p; var d: TDateTime; y, m, dd, h, n, s, ms: Word; begin d := EncodeDate(2024, 2, 29) "
     "+ EncodeTime(13, 45, 30, 0);"
     " DecodeDate(d, y, m, dd); DecodeTime(d, h, n, s, ms); Print(y * 10000 + m * 100 + dd); "
     "Print(h * 10000 + n * 100 + s);"
     " Print(DayOfWeek(d)); Print(FormatDateTime('yyyy-mm-dd hh:nn:ss', d)); Print(DateToStr(d)); "
     "Print(TimeToStr(d));"
     " Print(DateTimeToUnix(EncodeDate(1970, 1, 2))); Print(FormatDateTime('dd.mm.yy', "
     "UnixToDateTime(86400 * 365)));"
     " Print(FormatDateTime('ddd d mmm yyyy', Now)); Print(DateToStr(Date)); end.",
     "20240229\n134530\n5\n2024-02-29 13:45:30\n2024-02-29\n13:45:30\n86400\n01.01.71\nThu 29 Feb "
     "2024\n2024-02-29\n"},
    {"invalid date", "program p; begin\n Print(EncodeDate(2023, 2, 29)); end.",
     "runtime 2:8 Invalid argument to date encode"},
    {"1900 has no February 29th", "program p; begin\n Print(EncodeDate(1900, 2, 29)); end.",
     "runtime 2:8 Invalid argument to date encode"},
    {"leap years and month lengths",
     "program p; begin Print(IsLeapYear(1900)); Print(IsLeapYear(2000)); Print(IsLeapYear(2024));"
     " Print(DaysInAMonth(1900, 2)); Print(DaysInAMonth(2000, 2)); Print(DaysInAMonth(2024, 2));"
     " Print(DaysInAMonth(2024, 4)); Print(EncodeDate(2024, 2, 29) - EncodeDate(1900, 3, 1));"
     " Print(EncodeDate(1, 1, 1)); Print(EncodeDate(9999, 12, 31)); end.",
     "False\nTrue\nTrue\n28\n29\n29\n30\n45290\n0001-01-01\n9999-12-31\n"},
    // Every specifier of FormatDateTime on 2024-02-29 13:45:30.250 (a Thursday) and on a midnight.
    {"date format specifiers",
     "program p; var d: TDateTime; begin"
     " d := EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250);"
     " Print(FormatDateTime('d dd ddd dddd', d)); Print(FormatDateTime('ddddd', d));"
     " Print(FormatDateTime('dddddd', d)); Print(FormatDateTime('m mm mmm mmmm mmmmm', d));"
     " Print(FormatDateTime('y yy yyy yyyy', d)); Print(FormatDateTime('h hh n nn s ss z zzz', d));"
     " Print(FormatDateTime('h:nn am/pm|hh AM/PM|h a/p|h A/P', d));"
     " Print(FormatDateTime('hh:mm hh mm hh.mm h-m', d)); Print(FormatDateTime('yy/mm/dd', d));"
     " Print(FormatDateTime('c', d)); Print(FormatDateTime('t|tt', d));"
     " Print(FormatDateTime('\"at\" hh''h'' ''yyyy', d));"
     " Print(FormatDateTime('YYYY-MM-DD HH:NN', d));"
     " Print(FormatDateTime('c', Trunc(d))); Print(FormatDateTime('h am/pm|hh:nn a/p', Trunc(d)));"
     " Print(DateTimeToStr(d)); Print(DateTimeToStr(Trunc(d))); end.",
     "29 29 Thu Thursday\n2024-02-29\nThursday, February 29, 2024\n2 02 Feb February February\n"
     "24 24 2024 2024\n13 13 45 45 30 30 250 250\n1:45 pm|01 PM|1 p|1 P\n13:45 13 45 13.02 13-2\n"
     "24-02-29\n2024-02-29 13:45:30\n13:45|13:45:30\nat 13h yyyy\n2024-02-29 13:45\n2024-02-29\n"
     "12 am|12:00 a\n2024-02-29 13:45:30\n2024-02-29\n"},
    {"string list basics",
     "program p; var sl: TStringList; i: Integer; begin sl := TStringList.Create; try "
     "sl.Add('pear'); sl.Add('Apple');"
     " sl.Add('fig'); sl.Sort; for i := 0 to sl.Count - 1 do Print(sl[i]); "
     "Print(sl.IndexOf('FIG')); sl.Delete(0);"
     " sl.Strings[0] := 'kiwi'; Print(sl.CommaText); finally sl.Free; end; end.",
     "Apple\nfig\npear\n1\nkiwi,pear\n"},
    {"string list text and values",
     "program p; var sl: TStringList; begin sl := TStringList.Create; sl.Text := "
     "'a=1'#13#10'b=2'#10'c'; Print(sl.Count);"
     " Print(sl.Values['b']); sl.Values['a'] := '9'; Print(sl.Names[0] + sl.ValueFromIndex[0]); "
     "Print(Length(sl.Text));"
     " sl.CommaText := 'x, \"y z\",w'; Print(sl.Count); Print(sl[1]); sl.Free; end.",
     "3\n2\na9\n13\n3\ny z\n"},
    {"sorted string list ignores duplicates",
     "program p; var sl: TStringList; idx: Integer; begin sl := TStringList.Create; sl.Sorted := "
     "True; sl.Duplicates := dupIgnore;"
     " sl.Add('b'); sl.Add('a'); sl.Add('b'); Print(sl.CommaText); Print(sl.Find('b', idx)); "
     "Print(idx); sl.Free; end.",
     "a,b\nTrue\n1\n"},
    {"string list index error",
     "program p; var sl: TStringList; begin sl := TStringList.Create;\n Print(sl[0]); end.",
     "runtime 2:10 List index out of bounds (0)"},
    {"memory stream",
     "program p; var m: TMemoryStream; s: string; sl: TStringList; begin m := "
     "TMemoryStream.Create; m.Write('hello', 5);"
     " Print(m.Size); m.Position := 1; m.Read(s, 3); Print(s); m.Seek(0, soFromBeginning); sl := "
     "TStringList.Create;"
     " sl.LoadFromStream(m); Print(sl[0]); m.Free; sl.Free; end.",
     "5\nell\nhello\n"},
    {"file stream open failure",
     "program p; var f: TFileStream; begin\n f := TFileStream.Create('/nonexistent/x', "
     "fmOpenRead); end.",
     "runtime 2:19 Cannot open file \"/nonexistent/x\". No such file or directory"},
    {"component and persistent",
     "program p; var c: TComponent; begin c := TComponent.Create(nil); c.Name := 'n'; c.Tag := 3;"
     " Print(c.Name + IntToStr(c.Tag)); Print(c.ClassName); c.Free; end.",
     "n3\nTComponent\n"},
};

// Further routine traces. After Values['a'] := '9', the list text is 'a=9', 'b=2' and 'c', each
// ended by CR LF: 5 + 5 + 3 = 13 characters. The sorted list Apple, fig, pear shows that sorting
// and IndexOf ignore case, since 'FIG' is found at 1. The memory stream reads 3 bytes from
// position 1 of 'hello', giving 'ell'. UnixToDateTime(86400 * 365) lands on 1 January 1971. The
// file stream case expects /nonexistent/x to be missing on the machine running the tests.
INSTANTIATE_TEST_SUITE_P(Routines, GoldenTest, ::testing::ValuesIn(kRoutines), goldenName);

}  // namespace
}  // namespace pascal
