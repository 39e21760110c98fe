// The core library: built-in types, intrinsics, string, conversion, math and Variant
// routines, TObject and the exception classes.
#include "pascal/library.h"

#include "pascal/convert.h"
#include "pascal/format.h"
#include "pascal/hostcall.h"
#include "pascal/nodes.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pascal {

namespace {

constexpr std::size_t kMaxResult = std::size_t(1) << 28;

[[noreturn]] void convertError(const std::string& text) {
  detail::raise("EConvertError", text);
}

std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string trimLeft(const std::string& s) {
  std::size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return s.substr(b);
}

std::string trimRight(const std::string& s) {
  std::size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(0, e);
}

int compareStrings(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Copy(S, Index, Count) with Delphi's clamping.
std::string copyOf(const std::string& s, std::int64_t index, std::int64_t count) {
  // Index below 1 is moved up to 1, so copyOf("hello", 0, 3) gives "hel".
  if (index < 1) index = 1;
  // A count of zero or less, or a start past the last character, gives an empty string.
  if (count <= 0 || index > static_cast<std::int64_t>(s.size())) return std::string();
  auto from = static_cast<std::size_t>(index - 1);
  // The count is cut to what remains after from. For example, copyOf("hello", 4, 10) has from = 3
  // and n = min(10, 2) = 2, giving "lo".
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), s.size() - from);
  return s.substr(from, n);
}

// Returns a 1-based position, or 0 when nothing is found. An empty SubStr, or an Offset outside
// 1..Length(S), also gives 0. For example, posOf("lo", "hello", 1) finds index 3 and returns 4.
std::int64_t posOf(const std::string& sub, const std::string& s, std::int64_t offset) {
  if (sub.empty() || offset < 1 || offset > static_cast<std::int64_t>(s.size())) return 0;
  std::size_t p = s.find(sub, static_cast<std::size_t>(offset - 1));
  return p == std::string::npos ? 0 : static_cast<std::int64_t>(p) + 1;
}

// Searches in upper-cased copies when ignoreCase is set, but copies text out of the original s, so
// unmatched text keeps its case. This works only because upper never changes length, so positions
// in hay match positions in s.
std::string replaceAll(const std::string& s, const std::string& from, const std::string& to,
                       bool all, bool ignoreCase) {
  // An empty pattern returns s unchanged. Without this, find would match at the same place
  // forever.
  if (from.empty()) return s;
  std::string hay = ignoreCase ? upper(s) : s;
  std::string needle = ignoreCase ? upper(from) : from;
  std::string out;
  std::size_t at = 0;
  for (;;) {
    std::size_t p = hay.find(needle, at);
    if (p == std::string::npos) break;
    out.append(s, at, p - at);
    out += to;
    // Moving past the whole match means the inserted text is never searched again. For example,
    // replacing "a" with "aa" in "aa" gives "aaaa".
    at = p + from.size();
    // The size is checked after every match because each replacement can grow the output by
    // to.size() bytes.
    if (out.size() > kMaxResult) detail::raise("EOutOfMemory", "Out of memory");
    // Without rfReplaceAll only the first match is replaced, and the rest of s is copied as it is
    // below.
    if (!all) break;
  }
  out.append(s, at, std::string::npos);
  return out;
}

std::string intToStr(std::int64_t v) {
  return std::to_string(v);
}

// Parses into 64 bits. A parse failure raises EConvertError with the input quoted in the message.
std::int64_t strToInt(const std::string& s) {
  std::int64_t v;
  if (!convert::parseInt(s, v)) convertError("'" + s + "' is not a valid integer value");
  return v;
}

double strToFloat(const std::string& s) {
  double v;
  if (!convert::parseFloat(s, v)) convertError("'" + s + "' is not a valid floating point value");
  return v;
}

// Makes every math routine return a finite value: NaN raises EInvalidOp and either infinity raises
// EOverflow.
double checkedMath(double v) {
  if (std::isnan(v)) detail::raise("EInvalidOp", "Invalid floating point operation");
  if (std::isinf(v)) detail::raise("EOverflow", "Floating point overflow");
  return v;
}

// Treats v.p as an Aggregate and returns pointers into its items. The pointers are valid only
// while v lives. A null p gives an empty list.
std::vector<const Value*> arrayArgs(const Value& v) {
  std::vector<const Value*> out;
  if (v.p)
    for (const auto& item : static_cast<Aggregate*>(v.p.get())->items) out.push_back(&item);
  return out;
}

// Fills one Library with types, aliases, constants, intrinsics, host routines and classes.
// TReplaceFlags is declared before StringReplace, which uses it, and each class is added after its
// parent.
void fillCore(Library& L) {
  for (const Type* t : types::all()) L.addType(t->name, t);
  // The aliases point at the same Type objects, so LongInt and Integer are the same type, not two
  // types that convert into each other.
  L.addType("LongInt", types::integer());
  L.addType("LongWord", types::cardinal());
  L.addType("Real", types::real());
  L.addType("AnsiString", types::string());
  L.addType("AnsiChar", types::charType());

  // Registers a named constant symbol with a fixed type and value.
  auto constant = [&](const char* name, const Type* t, Value v) {
    Symbol s;
    s.kind = Symbol::Kind::Const;
    s.name = name;
    s.type = t;
    s.value = std::move(v);
    L.addSymbol(std::move(s));
  };
  // Booleans are held as integers, 1 for True and 0 for False.
  constant("True", types::boolean(), Value::ofInt(1));
  constant("False", types::boolean(), Value::ofInt(0));
  constant("MaxInt", types::integer(), Value::ofInt(2147483647));
  constant("MaxLongInt", types::integer(), Value::ofInt(2147483647));

  // These names are registered through addIntrinsic as enum tags, not as routines with a Pascal
  // declaration and host callback.
  const std::pair<const char*, Intrinsic> intrinsics[] = {
      {"Inc", Intrinsic::Inc},           {"Dec", Intrinsic::Dec},
      {"Length", Intrinsic::Length},     {"SetLength", Intrinsic::SetLength},
      {"Low", Intrinsic::Low},           {"High", Intrinsic::High},
      {"Ord", Intrinsic::Ord},           {"Chr", Intrinsic::Chr},
      {"Succ", Intrinsic::Succ},         {"Pred", Intrinsic::Pred},
      {"Odd", Intrinsic::Odd},           {"Abs", Intrinsic::Abs},
      {"Sqr", Intrinsic::Sqr},           {"Exit", Intrinsic::Exit},
      {"Break", Intrinsic::Break},       {"Continue", Intrinsic::Continue},
      {"Assigned", Intrinsic::Assigned}, {"Include", Intrinsic::Include},
      {"Exclude", Intrinsic::Exclude},   {"FreeAndNil", Intrinsic::FreeAndNil},
      {"Max", Intrinsic::Max},           {"Min", Intrinsic::Min},
      {"Random", Intrinsic::Random},     {"Round", Intrinsic::Round},
      {"Trunc", Intrinsic::Trunc},
  };
  for (const auto& [name, which] : intrinsics) L.addIntrinsic(name, which);

  // Declaration order makes rfReplaceAll element 0 and rfIgnoreCase element 1. StringReplace tests
  // those two indexes.
  L.declare(
      "type TReplaceFlag = (rfReplaceAll, rfIgnoreCase); TReplaceFlags = set of TReplaceFlag;");

  // ---- strings ----
  L.addRoutine("function Copy(const S: string; Index, Count: Integer): string;",
               [](HostCall& c) { c.returnString(copyOf(c.strArg(0), c.intArg(1), c.intArg(2))); });
  // Pos is PosEx with Offset fixed at 1.
  L.addRoutine("function Pos(const SubStr, S: string): Integer;",
               [](HostCall& c) { c.returnInt(posOf(c.strArg(0), c.strArg(1), 1)); });
  L.addRoutine("function PosEx(const SubStr, S: string; Offset: Integer): Integer;",
               [](HostCall& c) { c.returnInt(posOf(c.strArg(0), c.strArg(1), c.intArg(2))); });
  // An index outside 1..Length(S), or a count of zero or less, leaves S untouched. Clamping the
  // count to the length keeps the cast small, and erase itself stops at the end. For example,
  // Delete on 'hello' with 2, 10 gives 'h'.
  L.addRoutine("procedure Delete(var S: string; Index, Count: Integer);", [](HostCall& c) {
    std::string& s = c.varArg(0).s;
    std::int64_t index = c.intArg(1), count = c.intArg(2);
    if (index < 1 || index > static_cast<std::int64_t>(s.size()) || count <= 0) return;
    s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(std::min<std::int64_t>(
                                                     count, static_cast<std::int64_t>(s.size()))));
  });
  L.addRoutine("procedure Insert(const Source: string; var S: string; Index: Integer);",
               [](HostCall& c) {
                 // Source is copied before S is taken by reference, so it stays intact while S
                 // changes.
                 std::string src = c.strArg(0);
                 std::string& s = c.varArg(1).s;
                 std::int64_t index = c.intArg(2);
                 // Index is clamped to 1..Length(S)+1, so out-of-range positions prepend or
                 // append. For example, inserting 'X' into 'abc' at 10 gives 'abcX'.
                 if (index < 1) index = 1;
                 if (index > static_cast<std::int64_t>(s.size()))
                   index = static_cast<std::int64_t>(s.size()) + 1;
                 // The combined length is checked before inserting, so a result over kMaxResult
                 // raises EOutOfMemory and S is left unchanged.
                 if (s.size() + src.size() > kMaxResult)
                   detail::raise("EOutOfMemory", "Out of memory");
                 s.insert(static_cast<std::size_t>(index - 1), src);
               });
  // The Ansi variants share these functions, so they fold only ASCII letters as well.
  auto upperFn = [](HostCall& c) { c.returnString(upper(c.strArg(0))); };
  auto lowerFn = [](HostCall& c) { c.returnString(lowerCase(c.strArg(0))); };
  L.addRoutine("function UpperCase(const S: string): string;", upperFn);
  L.addRoutine("function LowerCase(const S: string): string;", lowerFn);
  L.addRoutine("function AnsiUpperCase(const S: string): string;", upperFn);
  L.addRoutine("function AnsiLowerCase(const S: string): string;", lowerFn);
  // Works on the character's ordinal and changes only a to z.
  L.addRoutine("function UpCase(Ch: Char): Char;", [](HostCall& c) {
    std::int64_t ch = c.intArg(0);
    c.returnInt(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  });
  L.addRoutine("function Trim(const S: string): string;",
               [](HostCall& c) { c.returnString(trimLeft(trimRight(c.strArg(0)))); });
  L.addRoutine("function TrimLeft(const S: string): string;",
               [](HostCall& c) { c.returnString(trimLeft(c.strArg(0))); });
  L.addRoutine("function TrimRight(const S: string): string;",
               [](HostCall& c) { c.returnString(trimRight(c.strArg(0))); });
  L.addRoutine("function StringOfChar(Ch: Char; Count: Integer): string;", [](HostCall& c) {
    std::int64_t n = c.intArg(1);
    // The cap is checked before any allocation. A count of zero or less returns an empty string.
    if (n > static_cast<std::int64_t>(kMaxResult)) detail::raise("EOutOfMemory", "Out of memory");
    if (n > 0) c.reserve(static_cast<std::size_t>(n));
    c.returnString(n > 0 ? std::string(static_cast<std::size_t>(n), static_cast<char>(c.intArg(0)))
                         : std::string());
  });
  L.addRoutine(
      "function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): "
      "string;",
      [](HostCall& c) {
        // The set value arrives as a string. Elements 0 and 1 are tested with sets::contains.
        const std::string& flags = c.strArg(3);
        c.returnString(replaceAll(c.strArg(0), c.strArg(1), c.strArg(2), sets::contains(flags, 0),
                                  sets::contains(flags, 1)));
      });
  auto cmpStr = [](HostCall& c) { c.returnInt(compareStrings(c.strArg(0), c.strArg(1))); };
  // Case-insensitive comparisons upper-case both sides with the ASCII-only upper and then compare
  // byte-wise.
  auto cmpText = [](HostCall& c) {
    c.returnInt(compareStrings(upper(c.strArg(0)), upper(c.strArg(1))));
  };
  auto sameText = [](HostCall& c) { c.returnBool(upper(c.strArg(0)) == upper(c.strArg(1))); };
  L.addRoutine("function CompareStr(const S1, S2: string): Integer;", cmpStr);
  L.addRoutine("function AnsiCompareStr(const S1, S2: string): Integer;", cmpStr);
  L.addRoutine("function CompareText(const S1, S2: string): Integer;", cmpText);
  L.addRoutine("function AnsiCompareText(const S1, S2: string): Integer;", cmpText);
  L.addRoutine("function SameText(const S1, S2: string): Boolean;", sameText);
  L.addRoutine("function AnsiSameText(const S1, S2: string): Boolean;", sameText);
  // Doubles every quote and wraps the result in quotes, so it's becomes 'it''s'.
  L.addRoutine("function QuotedStr(const S: string): string;", [](HostCall& c) {
    c.returnString("'" + replaceAll(c.strArg(0), "'", "''", true, false) + "'");
  });
  L.addRoutine("function LeftStr(const AText: string; ACount: Integer): string;",
               [](HostCall& c) { c.returnString(copyOf(c.strArg(0), 1, c.intArg(1))); });
  L.addRoutine("function RightStr(const AText: string; ACount: Integer): string;", [](HostCall& c) {
    const std::string& s = c.strArg(0);
    // The count is clamped to 0..Length. A negative count gives an empty string, and a count too
    // large gives the whole text. For example, ('hello', 3) takes substr(2), which is "llo".
    std::int64_t n = std::clamp<std::int64_t>(c.intArg(1), 0, static_cast<std::int64_t>(s.size()));
    c.returnString(s.substr(s.size() - static_cast<std::size_t>(n)));
  });
  L.addRoutine("function ReverseString(const AText: string): string;", [](HostCall& c) {
    std::string s = c.strArg(0);
    std::reverse(s.begin(), s.end());
    c.returnString(std::move(s));
  });
  L.addRoutine("function ContainsStr(const AText, ASubText: string): Boolean;", [](HostCall& c) {
    c.returnBool(c.strArg(0).find(c.strArg(1)) != std::string::npos);
  });
  L.addRoutine("function ContainsText(const AText, ASubText: string): Boolean;", [](HostCall& c) {
    c.returnBool(upper(c.strArg(0)).find(upper(c.strArg(1))) != std::string::npos);
  });
  // compare(0, n, sub) reads at most the text's own length, so a text shorter than the prefix
  // never matches. An empty prefix always matches.
  L.addRoutine("function StartsStr(const ASubText, AText: string): Boolean;", [](HostCall& c) {
    c.returnBool(c.strArg(1).compare(0, c.strArg(0).size(), c.strArg(0)) == 0);
  });
  L.addRoutine("function StartsText(const ASubText, AText: string): Boolean;", [](HostCall& c) {
    // Using the length of the original prefix is correct because upper keeps lengths.
    c.returnBool(upper(c.strArg(1)).compare(0, c.strArg(0).size(), upper(c.strArg(0))) == 0);
  });
  L.addRoutine("function EndsStr(const ASubText, AText: string): Boolean;", [](HostCall& c) {
    const std::string &sub = c.strArg(0), &s = c.strArg(1);
    // Checking the size first keeps the subtraction from wrapping around when the suffix is longer
    // than the text.
    c.returnBool(s.size() >= sub.size() && s.compare(s.size() - sub.size(), sub.size(), sub) == 0);
  });
  L.addRoutine("function EndsText(const ASubText, AText: string): Boolean;", [](HostCall& c) {
    std::string sub = upper(c.strArg(0)), s = upper(c.strArg(1));
    c.returnBool(s.size() >= sub.size() && s.compare(s.size() - sub.size(), sub.size(), sub) == 0);
  });

  // ---- conversions ----
  L.addRoutine("function IntToStr(Value: Int64): string;",
               [](HostCall& c) { c.returnString(intToStr(c.intArg(0))); });
  // The value is printed as an unsigned 64-bit number, so -1 gives sixteen F digits. It is padded
  // with zeros up to Digits, which is capped at 64. Longer output is never cut, so IntToHex(255,
  // 4) gives "00FF" and IntToHex(255, 1) gives "FF".
  L.addRoutine("function IntToHex(Value: Int64; Digits: Integer): string;", [](HostCall& c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(c.intArg(0)));
    std::string s = buf;
    std::int64_t digits = std::min<std::int64_t>(c.intArg(1), 64);
    while (static_cast<std::int64_t>(s.size()) < digits) s = "0" + s;
    c.returnString(std::move(s));
  });
  L.addRoutine("function StrToInt(const S: string): Integer;", [](HostCall& c) {
    std::int64_t v = strToInt(c.strArg(0));
    // Values that parse but fall outside the 32-bit range get the same message as text that does
    // not parse.
    if (v < INT32_MIN || v > INT32_MAX)
      convertError("'" + c.strArg(0) + "' is not a valid integer value");
    c.returnInt(v);
  });
  L.addRoutine("function StrToInt64(const S: string): Int64;",
               [](HostCall& c) { c.returnInt(strToInt(c.strArg(0))); });
  // Both a failed parse and a value outside the 32-bit range return Default.
  L.addRoutine("function StrToIntDef(const S: string; Default: Integer): Integer;",
               [](HostCall& c) {
                 std::int64_t v;
                 c.returnInt(convert::parseInt(c.strArg(0), v) && v >= INT32_MIN && v <= INT32_MAX
                                 ? v
                                 : c.intArg(1));
               });
  // Only a failed parse returns Default. No range check is applied.
  L.addRoutine("function StrToInt64Def(const S: string; Default: Int64): Int64;", [](HostCall& c) {
    std::int64_t v;
    c.returnInt(convert::parseInt(c.strArg(0), v) ? v : c.intArg(1));
  });
  L.addRoutine("function TryStrToInt(const S: string; out Value: Integer): Boolean;",
               [](HostCall& c) {
                 std::int64_t v;
                 bool ok = convert::parseInt(c.strArg(0), v) && v >= INT32_MIN && v <= INT32_MAX;
                 // The out parameter is written only on success. On failure it keeps its previous
                 // value.
                 if (ok) c.varArg(1).i = v;
                 c.returnBool(ok);
               });
  L.addRoutine("function FloatToStr(Value: Extended): string;",
               [](HostCall& c) { c.returnString(convert::floatToStr(c.realArg(0))); });
  L.addRoutine("function StrToFloat(const S: string): Extended;",
               [](HostCall& c) { c.returnReal(strToFloat(c.strArg(0))); });
  L.addRoutine("function StrToFloatDef(const S: string; Default: Extended): Extended;",
               [](HostCall& c) {
                 double v;
                 c.returnReal(convert::parseFloat(c.strArg(0), v) ? v : c.realArg(1));
               });
  L.addRoutine("function FormatFloat(const Format: string; Value: Extended): string;",
               [](HostCall& c) { c.returnString(format::formatFloat(c.strArg(0), c.realArg(1))); });
  L.addRoutine(
      "function Format(const Format: string; const Args: array of const): string;",
      [](HostCall& c) { c.returnString(format::format(c.strArg(0), arrayArgs(c.arg(1)))); });
  // With UseBoolStrs false, the result is the numeric form "-1" or "0".
  L.addRoutine("function BoolToStr(B: Boolean; UseBoolStrs: Boolean): string;", [](HostCall& c) {
    c.returnString(c.boolArg(1) ? (c.boolArg(0) ? "True" : "False") : (c.boolArg(0) ? "-1" : "0"));
  });

  // ---- math ----
  auto math1 = [&](const char* decl, double (*f)(double)) {
    L.addRoutine(decl, [f](HostCall& c) { c.returnReal(checkedMath(f(c.realArg(0)))); });
  };
  // A negative argument gives NaN, which raises EInvalidOp.
  math1("function Sqrt(X: Extended): Extended;", [](double x) { return std::sqrt(x); });
  math1("function Exp(X: Extended): Extended;", [](double x) { return std::exp(x); });
  // Mapping x <= 0 to NaN makes Ln(0) raise EInvalidOp. Otherwise log(0) would give -infinity and
  // raise EOverflow.
  math1("function Ln(X: Extended): Extended;", [](double x) { return x <= 0 ? NAN : std::log(x); });
  math1("function Log10(X: Extended): Extended;",
        [](double x) { return x <= 0 ? NAN : std::log10(x); });
  math1("function Sin(X: Extended): Extended;", [](double x) { return std::sin(x); });
  math1("function Cos(X: Extended): Extended;", [](double x) { return std::cos(x); });
  math1("function ArcTan(X: Extended): Extended;", [](double x) { return std::atan(x); });
  // Keeps the sign, so Frac(-2.5) is -0.5.
  math1("function Frac(X: Extended): Extended;", [](double x) { return x - std::trunc(x); });
  math1("function Int(X: Extended): Extended;", [](double x) { return std::trunc(x); });
  // pow(0, -1) is infinite and raises EOverflow. A negative base with a non-integer exponent gives
  // NaN and raises EInvalidOp.
  L.addRoutine("function Power(const Base, Exponent: Extended): Extended;", [](HostCall& c) {
    c.returnReal(checkedMath(std::pow(c.realArg(0), c.realArg(1))));
  });
  L.addRoutine("function Ceil(const X: Extended): Integer;", [](HostCall& c) {
    double v = std::ceil(c.realArg(0));
    // The negated range test also rejects NaN, since every comparison with NaN is false. Results
    // must fit in 32 bits; for example, Ceil(1.2) returns 2.
    if (!(v >= INT32_MIN && v <= INT32_MAX))
      detail::raise("EInvalidOp", "Invalid floating point operation");
    c.returnInt(static_cast<std::int64_t>(v));
  });
  L.addRoutine("function Floor(const X: Extended): Integer;", [](HostCall& c) {
    double v = std::floor(c.realArg(0));
    if (!(v >= INT32_MIN && v <= INT32_MAX))
      detail::raise("EInvalidOp", "Invalid floating point operation");
    c.returnInt(static_cast<std::int64_t>(v));
  });
  L.addRoutine("function Pi: Extended;", [](HostCall& c) { c.returnReal(3.14159265358979323846); });
  // Does nothing.
  L.addRoutine("procedure Randomize;", [](HostCall&) {});

  // ---- Variants ----
  L.addRoutine("function Null: Variant;", [](HostCall& c) { c.returnVariant(Value::varNull()); });
  L.addRoutine("function Unassigned: Variant;", [](HostCall& c) { c.returnVariant(Value()); });
  L.addRoutine("function VarIsNull(const V: Variant): Boolean;",
               [](HostCall& c) { c.returnBool(c.arg(0).vt == VarType::Null); });
  L.addRoutine("function VarIsEmpty(const V: Variant): Boolean;",
               [](HostCall& c) { c.returnBool(c.arg(0).vt == VarType::Empty); });
  // Null gives an empty string directly instead of being passed to convert::varToStr.
  L.addRoutine("function VarToStr(const V: Variant): string;", [](HostCall& c) {
    c.returnString(c.arg(0).vt == VarType::Null ? std::string() : convert::varToStr(c.arg(0)));
  });

  // ---- TObject and exceptions ----
  ClassInfo& tobject = L.addClass("TObject", "");
  // The new object takes the class from c.classInfo(), not the tobject record.
  L.addMethod(tobject, "constructor Create;",
              [](HostCall& c) { c.returnObject(std::make_shared<Object>(c.classInfo())); });
  // Reads the name from the instance's own class, not from TObject.
  L.addMethod(tobject, "function ClassName: string;",
              [](HostCall& c) { c.returnString(c.self()->classInfo()->name); });
  ClassInfo& exc = L.addClass("Exception", "TObject");
  L.addMethod(exc, "constructor Create(const Msg: string);", [](HostCall& c) {
    // Stores Msg in an ExceptionObject, which the Message property below reads and writes.
    c.returnObject(std::make_shared<ExceptionObject>(c.classInfo(), c.strArg(0)));
  });
  L.addMethod(exc, "constructor CreateFmt(const Msg: string; const Args: array of const);",
              [](HostCall& c) {
                // CreateFmt formats the message with the same Format engine before building the
                // object.
                c.returnObject(std::make_shared<ExceptionObject>(
                    c.classInfo(), format::format(c.strArg(0), arrayArgs(c.arg(1)))));
              });
  // The getter and setter both reach the message field through selfAs<ExceptionObject>.
  L.addProperty(
      exc, "property Message: string;",
      [](HostCall& c) { c.returnString(c.selfAs<ExceptionObject>().message); },
      [](HostCall& c) { c.selfAs<ExceptionObject>().message = c.strArg(0); });
  // These classes derive directly from Exception. The classes below derive from two of them.
  for (const char* name :
       {"EAbort", "EConvertError", "EIntError", "EMathError", "EVariantError", "EAccessViolation",
        "EInvalidCast", "EOutOfMemory", "EStreamError", "EListError", "EStringListError"})
    L.addClass(name, "Exception");
  // These are grandchildren of Exception, so exceptionClass accepts them through inheritsFrom. The
  // names raised by checkedMath and Ceil resolve here.
  L.addClass("EDivByZero", "EIntError");
  L.addClass("ERangeError", "EIntError");
  L.addClass("EIntOverflow", "EIntError");
  L.addClass("EZeroDivide", "EMathError");
  L.addClass("EInvalidOp", "EMathError");
  L.addClass("EOverflow", "EMathError");
  L.addClass("EVariantTypeCastError", "EVariantError");
  L.addClass("EFOpenError", "EStreamError");
  L.addClass("EFCreateError", "EStreamError");
}

}  // namespace

// Builds the core library once, on the first call. C++ initialises a function-local static once,
// even when threads race. Every caller then shares the same const Library.
std::shared_ptr<const Library> coreLibrary() {
  static const std::shared_ptr<const Library> core = [] {
    auto lib = std::make_shared<Library>();
    // m_isCore is set before fillCore runs, so the flag is already in place while the library is
    // filled.
    lib->m_isCore = true;
    fillCore(*lib);
    return lib;
  }();
  return core;
}

const ClassInfo* exceptionClass(const std::string& name) {
  const SymbolTable& t = coreLibrary()->symbols();
  // Symbol keys are lower case, which is why the name is passed through lowerCase below. fillCore
  // always registers Exception, so this lookup is not checked.
  auto base = t.find("exception");
  const ClassInfo* exc = base->second.type->cls;
  auto f = t.find(lowerCase(name));
  // A name is accepted only if it names a class type that inherits from Exception. For example,
  // "EDivByZero" gives its own class, while "TObject" or an unknown name falls back to Exception.
  if (f != t.end() && f->second.kind == Symbol::Kind::Type && f->second.type->kind == Kind::Class &&
      f->second.type->cls->inheritsFrom(exc))
    return f->second.type->cls;
  return exc;
}

// An object carried by the raise is returned as it is. Otherwise one is built from the class name
// and message, as for the raises in this file such as EOutOfMemory.
std::shared_ptr<Object> exceptionObject(const detail::Raise& e) {
  if (e.object) return e.object;
  return std::make_shared<ExceptionObject>(exceptionClass(e.className), e.message);
}

}  // namespace pascal
