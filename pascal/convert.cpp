/*
 * Converts between text, numbers and variant values. parseInt and parseFloat read strict numeric
 * text, and floatToStr writes a double with up to 15 significant digits. The varTo* functions turn
 * a Value into Int64, Double, String or Boolean and raise EVariantTypeCastError when they cannot.
 * varBinary, varNegate, varNot and varCompare build variant arithmetic, logic and ordering on
 * those conversions. Null passes through the operators, and integer results go through
 * ops::integer at 64 bits.
 */
#include "pascal/convert.h"

#include "pascal/datetime.h"
#include "pascal/errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pascal::convert {

// Skips leading spaces and tabs but not trailing ones, then takes an optional sign and decimal
// digits, or hex after "$" or "0x". It returns false and leaves out untouched on any other
// character or when no digits follow.
bool parseInt(const std::string& text, std::int64_t& out) {
  std::size_t k = 0;
  while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
  bool neg = false;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
    neg = text[k] == '-';
    ++k;
  }
  if (k >= text.size()) return false;
  std::uint64_t v = 0;
  if (text[k] == '$' ||
      ((text[k] == '0') && k + 1 < text.size() && (text[k + 1] == 'x' || text[k + 1] == 'X'))) {
    k += text[k] == '$' ? 1 : 2;
    if (k >= text.size()) return false;
    for (; k < text.size(); ++k) {
      char c = text[k];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        d = (c | 0x20) - 'a' + 10;
      else
        return false;
      // Stops before a 17th significant hex digit, so at most 64 bits are accumulated.
      if (v >> 60) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    out = neg ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
  }
  for (; k < text.size(); ++k) {
    char c = text[k];
    if (c < '0' || c > '9') return false;
    // Rejects the next digit when v * 10 + 9 could exceed the unsigned range; the signed range is
    // checked after the loop.
    if (v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  // A negative value may reach INT64_MAX + 1, so "-9223372036854775808" parses while the same
  // digits without the sign fail.
  if (neg ? v > static_cast<std::uint64_t>(INT64_MAX) + 1
          : v > static_cast<std::uint64_t>(INT64_MAX))
    return false;
  // Negating in unsigned arithmetic keeps the minimum value from overflowing a signed negation.
  out = neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return true;
}

// Trims spaces and tabs on both ends, and accepts the text only when strtod consumes all of it
// without ERANGE; "1e400" and "12abc" fail.
bool parseFloat(const std::string& text, double& out) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  std::string t = text.substr(b, e - b);
  // Only digits, sign, point and exponent: no "inf", "nan" or hex floats.
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
      return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE) return false;
  out = v;
  return true;
}

// Formats with "%.14E" and then rewrites the result. For 1234.5 the digits are "12345" with
// exponent 3, giving "1234.5". For 0.0001 the exponent is -4, giving "0.0001". For 1e20 it gives
// "1E20".
std::string floatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (v == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14E", v);  // 15 significant digits
  // Split mantissa digits and exponent.
  std::string s = buf;
  bool neg = s[0] == '-';
  if (neg) s.erase(0, 1);
  std::size_t ePos = s.find('E');
  // atoi reads the signed exponent after 'E', such as "+03" or "-04".
  int exp = std::atoi(s.c_str() + ePos + 1);
  std::string digits;
  for (std::size_t k = 0; k < ePos; ++k)
    if (s[k] != '.') digits += s[k];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string r;
  // Exponents of 15 and above, or below -5, switch to scientific form with one digit before the
  // point.
  if (exp >= 15 || exp < -5) {
    r = digits.substr(0, 1);
    if (digits.size() > 1) r += "." + digits.substr(1);
    r += "E" + std::to_string(exp);
  } else if (exp < 0) {
    r = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
  } else {
    std::size_t intLen = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      r = digits + std::string(intLen - digits.size(), '0');
    } else {
      r = digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
  }
  return neg ? "-" + r : r;
}

const char* varTypeName(VarType t) {
  switch (t) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Integer:
      return "Int64";
    case VarType::Real:
      return "Double";
    case VarType::String:
      return "String";
    case VarType::Boolean:
      return "Boolean";
    case VarType::Date:
      return "Date";
  }
  return "Unknown";
}

namespace {

[[noreturn]] void castError(const Value& v, const char* target) {
  detail::raise("EVariantTypeCastError", std::string("Could not convert variant of type (") +
                                             varTypeName(v.vt) + ") into type (" + target + ")");
}

bool isNumeric(const Value& v) {
  return v.vt == VarType::Integer || v.vt == VarType::Real || v.vt == VarType::Boolean ||
         v.vt == VarType::Date || v.vt == VarType::Empty;
}

}  // namespace

// Boolean True becomes -1. Real and Date values are rounded with nearbyint, which in the default
// rounding mode sends 2.5 to 2. Values beyond about ±9.2e18 raise rather than overflow the cast.
std::int64_t varToInt(const Value& v) {
  switch (v.vt) {
    case VarType::Empty:
      return 0;
    case VarType::Integer:
      return v.i;
    case VarType::Boolean:
      return v.i ? -1 : 0;
    case VarType::Real:
    case VarType::Date: {
      double r = std::nearbyint(v.d);
      if (!(r >= -9.2e18 && r <= 9.2e18)) castError(v, "Int64");
      return static_cast<std::int64_t>(r);
    }
    case VarType::String: {
      std::int64_t n;
      // Integer text is tried first so large integers keep full precision; other numeric text goes
      // through a double and is rounded.
      if (parseInt(v.s, n)) return n;
      double d;
      if (parseFloat(v.s, d) && d >= -9.2e18 && d <= 9.2e18)
        return static_cast<std::int64_t>(std::nearbyint(d));
      castError(v, "Int64");
    }
    case VarType::Null:
      break;
  }
  castError(v, "Int64");
}

// Follows varToInt: Empty gives 0, True gives -1, and text must satisfy parseFloat. Null raises.
double varToReal(const Value& v) {
  switch (v.vt) {
    case VarType::Empty:
      return 0;
    case VarType::Integer:
      return static_cast<double>(v.i);
    case VarType::Boolean:
      return v.i ? -1 : 0;
    case VarType::Real:
    case VarType::Date:
      return v.d;
    case VarType::String: {
      double d;
      if (parseFloat(v.s, d)) return d;
      castError(v, "Double");
    }
    case VarType::Null:
      break;
  }
  castError(v, "Double");
}

// Unlike the numeric conversions, Null raises here and Empty yields an empty string.
std::string varToStr(const Value& v) {
  switch (v.vt) {
    case VarType::Empty:
      return "";
    case VarType::Null:
      castError(v, "String");
    case VarType::Integer:
      return std::to_string(v.i);
    case VarType::Real:
      return floatToStr(v.d);
    case VarType::Boolean:
      return v.i ? "True" : "False";
    case VarType::Date:
      return datetime::dateTimeToStr(v.d);
    case VarType::String:
      return v.s;
  }
  return "";
}

bool varToBool(const Value& v) {
  switch (v.vt) {
    case VarType::Empty:
      return false;
    case VarType::Integer:
    case VarType::Boolean:
      return v.i != 0;
    case VarType::Real:
    case VarType::Date:
      return v.d != 0;
    case VarType::String: {
      std::string l;
      // Lowercases ASCII only, so "TRUE" and "False" match; other text counts as true when it
      // parses as a nonzero number.
      for (char c : v.s) l += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (l == "true") return true;
      if (l == "false") return false;
      double d;
      if (parseFloat(v.s, d)) return d != 0;
      castError(v, "Boolean");
    }
    case VarType::Null:
      break;
  }
  castError(v, "Boolean");
}

// Null in either operand gives Null. Add on two strings concatenates. Otherwise Add, Sub and Mul
// stay integer unless an operand is Real or Date, or a string operand is not integer text. "3" + 4
// gives 7, while "2.5" * 2 gives the real 5.
Value varBinary(Op op, const Value& a, const Value& b) {
  if (a.vt == VarType::Null || b.vt == VarType::Null) return Value::varNull();
  switch (op) {
    case Op::Add:
      if (a.vt == VarType::String && b.vt == VarType::String) return Value::varString(a.s + b.s);
      [[fallthrough]];
    case Op::Sub:
    case Op::Mul: {
      bool real = a.vt == VarType::Real || b.vt == VarType::Real || a.vt == VarType::Date ||
                  b.vt == VarType::Date || (a.vt == VarType::String && !isNumeric(b) && false);
      if (!real && (a.vt == VarType::String || b.vt == VarType::String)) {
        // A string operand is read as a number; a non-integer text makes it a real operation.
        std::int64_t n;
        const Value& sv = a.vt == VarType::String ? a : b;
        if (!parseInt(sv.s, n)) real = true;
        if (a.vt == VarType::String && b.vt == VarType::String) {
          std::int64_t m;
          if (!parseInt(a.s, n) || !parseInt(b.s, m)) real = true;
        }
      }
      if (real) {
        double x = varToReal(a), y = varToReal(b);
        double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        return Value::varReal(r);
      }
      break;
    }
    case Op::Divide: {
      // Divide always works in doubles, so 7 / 2 gives 3.5, and a zero divisor raises EZeroDivide.
      double y = varToReal(b);
      if (y == 0) detail::raise("EZeroDivide", "Floating point division by zero");
      return Value::varReal(varToReal(a) / y);
    }
    case Op::And:
    case Op::Or:
    case Op::Xor:
      // With a Boolean on either side these are logical (True and 6 gives True); otherwise they
      // fall through to bitwise integer operations.
      if (a.vt == VarType::Boolean || b.vt == VarType::Boolean) {
        bool x = varToBool(a), y = varToBool(b);
        return Value::varBool(op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y));
      }
      break;
    default:
      break;
  }
  // Integer arithmetic, div, mod, bit operators and shifts of 64-bit values.
  std::int64_t x = varToInt(a), y = varToInt(b);
  // Pos{} supplies no source position, since a variant operation has no place in the script text.
  return Value::varInt(ops::integer(op, x, y, 64, Pos{}));
}

// Null is returned unchanged and Empty gives 0. Boolean True, held as -1, negates to 1. String
// operands negate as integers when they hold integer text and as reals otherwise.
Value varNegate(const Value& v) {
  switch (v.vt) {
    case VarType::Null:
      return v;
    case VarType::Empty:
      return Value::varInt(0);
    case VarType::Integer:
      return Value::varInt(ops::subWrap(0, v.i));
    case VarType::Boolean:
      return Value::varInt(v.i ? 1 : 0);
    case VarType::Real:
      return Value::varReal(-v.d);
    case VarType::Date:
      return Value::varDate(-v.d);
    case VarType::String: {
      std::int64_t n;
      if (parseInt(v.s, n)) return Value::varInt(ops::subWrap(0, n));
      return Value::varReal(-varToReal(v));
    }
  }
  return v;
}

// Booleans and text read as booleans get a logical not. Every other type is complemented bitwise
// as an Int64, so 5 gives -6 and Empty gives -1.
Value varNot(const Value& v) {
  switch (v.vt) {
    case VarType::Null:
      return v;
    case VarType::Boolean:
      return Value::varBool(!v.i);
    case VarType::String:
      return Value::varBool(!varToBool(v));
    default:
      return Value::varInt(~varToInt(v));
  }
}

// Null sorts below everything else, and two Nulls are equal. Two strings compare bytewise. A
// string against a number compares numerically when the text parses, so "10" vs 9 gives 1, and
// otherwise as text, so "abc" vs 9 compares "abc" with "9".
int varCompare(const Value& a, const Value& b) {
  if (a.vt == VarType::Null || b.vt == VarType::Null)
    return (a.vt == VarType::Null ? 0 : 1) - (b.vt == VarType::Null ? 0 : 1);
  if (a.vt == VarType::String && b.vt == VarType::String) return a.s < b.s ? -1 : a.s > b.s ? 1 : 0;
  if (a.vt == VarType::String || b.vt == VarType::String) {
    // A string against a number compares as numbers when the text is one, else as text.
    double x, y;
    bool nx = a.vt == VarType::String ? parseFloat(a.s, x) : (x = varToReal(a), true);
    bool ny = b.vt == VarType::String ? parseFloat(b.s, y) : (y = varToReal(b), true);
    if (nx && ny) return x < y ? -1 : x > y ? 1 : 0;
    std::string sa = varToStr(a), sb = varToStr(b);
    return sa < sb ? -1 : sa > sb ? 1 : 0;
  }
  if (a.vt == VarType::Real || b.vt == VarType::Real || a.vt == VarType::Date ||
      b.vt == VarType::Date) {
    double x = varToReal(a), y = varToReal(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Integers, Booleans and Empty compare as Int64, which puts True (-1) below False (0).
  std::int64_t x = varToInt(a), y = varToInt(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace pascal::convert
