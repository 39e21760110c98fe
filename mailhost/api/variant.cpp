#include "mailhost/api/variant.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mailhost/api/dispatch.h"
#include "mailhost/api/hosterror.h"

namespace mailhost {
namespace {

[[noreturn]] void mismatch(const char* to) {
  throw HostError(DISP_E_TYPEMISMATCH, std::string("type mismatch converting to ") + to);
}

namespace chr = std::chrono;

// Serial day 0, and the first and last days of the years <chrono> reads (-32767..32767).
constexpr chr::sys_days kDayZero{chr::year{1899} / 12 / 30};
constexpr double kFirstDay = (chr::sys_days{chr::year::min() / 1 / 1} - kDayZero).count();
constexpr double kLastDay = (chr::sys_days{chr::year::max() / 12 / 31} - kDayZero).count();

std::string formatDate(DateTime d) {
  // Held within the calendar's years (NaN is the empty date, 0). The day is counted down, so the
  // time of day is never negative; it is read in whole seconds and held at 23:59:59.
  const double value =
      std::isnan(d.value) ? 0 : std::clamp(d.value, kFirstDay, kLastDay + 86399 / 86400.0);
  const double whole = std::floor(value);
  const chr::year_month_day ymd{kDayZero + chr::days{static_cast<int>(whole)}};
  // Worked: 1.5 gives day 1, 1899-12-31, and 43200 s, 12:00:00; -0.25 floors to day -1 with 0.75
  // left, 1899-12-29 18:00:00; a fraction that rounds to 86400 s is held at 23:59:59.
  const long long secs = std::min(std::llround((value - whole) * 86400.0), 86399LL);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), secs / 3600, secs / 60 % 60, secs % 60);
  return buf;
}

}  // namespace

bool Variant::isNothing() const {
  if (isEmpty()) return true;
  if (auto p = std::get_if<std::shared_ptr<Unknown>>(&m_value)) return !*p;
  return false;
}

std::string Variant::toString() const {
  switch (type()) {
    case Type::Empty:
      return {};
    case Type::Bool:
      return std::get<bool>(m_value) ? "True" : "False";
    case Type::Int:
      return std::to_string(std::get<std::int32_t>(m_value));
    case Type::Double: {
      double v = std::get<double>(m_value);
      // Whole values below 1e15 in magnitude print as integers, 3.0 as "3"; others use 15
      // significant digits, 2.5 as "2.5" and 1e15 as "1e+15".
      if (v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v);
      return buf;
    }
    case Type::Date:
      return formatDate(std::get<DateTime>(m_value));
    case Type::String:
      return std::get<std::string>(m_value);
    case Type::Object:
      break;
  }
  mismatch("string");
}

double Variant::toDouble() const {
  switch (type()) {
    case Type::Empty:
      return 0;
    case Type::Bool:
      // True converts to -1, so toInt of true is -1 and toDate of true is serial day -1,
      // 1899-12-29.
      return std::get<bool>(m_value) ? -1 : 0;
    case Type::Int:
      return std::get<std::int32_t>(m_value);
    case Type::Double:
      return std::get<double>(m_value);
    case Type::Date:
      return std::get<DateTime>(m_value).value;
    case Type::String: {
      const std::string& s = std::get<std::string>(m_value);
      char* end = nullptr;
      double v = std::strtod(s.c_str(), &end);
      // The whole string must parse: "12abc", "" and "12 " are mismatches, while strtod accepts
      // leading blanks such as " 12".
      if (s.empty() || end != s.c_str() + s.size()) mismatch("number");
      return v;
    }
    case Type::Object:
      break;
  }
  mismatch("number");
}

std::int32_t Variant::toInt() const {
  if (type() == Type::Int) return std::get<std::int32_t>(m_value);
  double v = toDouble();
  // Written as a negated range test so NaN fails too; in range, llround rounds halves away from
  // zero, 2.5 to 3 and -2.5 to -3.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) mismatch("integer");
  return static_cast<std::int32_t>(std::llround(v));
}

bool Variant::toBool() const {
  if (type() == Type::Bool) return std::get<bool>(m_value);
  if (type() == Type::String) {
    const std::string& s = std::get<std::string>(m_value);
    if (s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' &&
        (s[3] | 0x20) == 'e')
      return true;
    if (s.size() == 5 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'a' && (s[2] | 0x20) == 'l' &&
        (s[3] | 0x20) == 's' && (s[4] | 0x20) == 'e')
      return false;
  }
  return toDouble() != 0;
}

DateTime Variant::toDate() const {
  if (type() == Type::Date) return std::get<DateTime>(m_value);
  if (type() == Type::String) mismatch("date");
  return DateTime{toDouble()};
}

std::shared_ptr<Dispatch> Variant::toDispatch() const {
  auto o = toObject();
  // Empty and null references give null; a non-null object that is not a Dispatch throws
  // E_NOINTERFACE.
  if (!o) return nullptr;
  auto d = std::dynamic_pointer_cast<Dispatch>(o);
  if (!d) throw HostError(E_NOINTERFACE, "object has no dispatch interface");
  return d;
}

std::shared_ptr<Unknown> Variant::toObject() const {
  if (isEmpty()) return nullptr;
  if (auto p = std::get_if<std::shared_ptr<Unknown>>(&m_value)) return *p;
  mismatch("object");
}

}  // namespace mailhost
