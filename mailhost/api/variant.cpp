#include "mailhost/api/variant.h"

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

std::string formatDate(DateTime d) {
  // Days since 1899-12-30 to a civil date (proleptic Gregorian).
  double whole = std::floor(d.value);
  long long days = static_cast<long long>(whole) - 25569;  // days since 1970-01-01
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long dd = doy - (153 * mp + 2) / 5 + 1;
  long long mm = mp < 10 ? mp + 3 : mp - 9;
  if (mm <= 2) ++y;
  long long secs = std::llround((d.value - whole) * 86400.0);
  if (secs >= 86400) secs = 86399;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, mm, dd,
                secs / 3600, secs / 60 % 60, secs % 60);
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
