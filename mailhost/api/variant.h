// The late-bound value that object-model properties, methods and events carry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace mailhost {

class Unknown;
class Dispatch;

// A date and time as days since 1899-12-30 (local time), the fraction being the time of day.
struct DateTime {
  double value = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Variant {
 public:
  enum class Type { Empty, Bool, Int, Double, Date, String, Object };

  Variant() = default;
  Variant(bool v) : m_value(v) {}
  Variant(int v) : m_value(std::int32_t(v)) {}
  Variant(std::int64_t v) : m_value(double(v)) {}
  Variant(double v) : m_value(v) {}
  Variant(DateTime v) : m_value(v) {}
  Variant(const char* v) : m_value(std::string(v)) {}
  Variant(std::string v) : m_value(std::move(v)) {}
  Variant(std::shared_ptr<Unknown> v) : m_value(std::move(v)) {}
  template <class T,
            class = std::enable_if_t<std::is_base_of_v<Unknown, T> && !std::is_same_v<T, Unknown>>>
  Variant(std::shared_ptr<T> v) : m_value(std::shared_ptr<Unknown>(std::move(v))) {}

  Type type() const { return static_cast<Type>(m_value.index()); }
  bool isEmpty() const { return type() == Type::Empty; }
  // Empty, or an object reference that is null.
  bool isNothing() const;

  // Conversions in the manner of COM late binding; a value that cannot be
  // converted throws HostError(DISP_E_TYPEMISMATCH). Empty converts to "", 0, false.
  std::string toString() const;
  std::int32_t toInt() const;
  double toDouble() const;
  bool toBool() const;
  DateTime toDate() const;
  // The object (null for Empty); any other type throws.
  std::shared_ptr<Unknown> toObject() const;
  // The object as a late-bound dispatch object (null for Empty); anything else throws.
  std::shared_ptr<Dispatch> toDispatch() const;

  friend bool operator==(const Variant& a, const Variant& b) { return a.m_value == b.m_value; }

 private:
  std::variant<std::monostate, bool, std::int32_t, double, DateTime, std::string,
               std::shared_ptr<Unknown>>
      m_value;
};

}  // namespace mailhost
