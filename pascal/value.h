// Run-time values of the script pack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace pascal {

class HeapCell;
struct Value;

// Adds up the heap bytes that values hold, each shared cell once (the memory bound of a run).
// Cells are visited from a work list, so long chains of objects need no deep recursion.
class MemoryWalk {
 public:
  void value(const Value& v);
  void string(const std::string& s);
  void bytes(std::size_t n) { m_total += n; }
  // Visits every cell reached so far and gives the sum.
  std::size_t total();

 private:
  std::unordered_set<const HeapCell*> m_seen;
  std::vector<const HeapCell*> m_pending;
  std::size_t m_total = 0;
};

// Base of everything a value holds on the heap (arrays, records, objects).
class HeapCell {
 public:
  virtual ~HeapCell() = default;
  // Adds what the cell holds (its own size included) to the walk.
  virtual void measure(MemoryWalk& walk) const { walk.bytes(sizeof(*this)); }
};

// The kind of a Variant's content.
enum class VarType : std::uint8_t { Empty, Null, Integer, Real, String, Boolean, Date };

// One value. The static type of the slot says which fields are in use:
//   ordinals (integers, Boolean, Char, enumerations) -> i; reals and TDateTime -> d;
//   String -> s; sets -> s (32 bytes of bits, empty means the empty set);
//   Variant -> vt plus i, d or s; arrays and records -> p (an Aggregate);
//   classes -> p (an Object, empty for nil); var parameters -> r.
struct Value {
  union {
    std::int64_t i;
    double d;
    Value* r;
  };
  VarType vt = VarType::Empty;
  std::string s;
  std::shared_ptr<HeapCell> p;

  Value() : i(0) {}

  static Value ofInt(std::int64_t v);
  static Value ofReal(double v);
  static Value ofString(std::string v);
  static Value ofBool(bool v);

  // Variant constructors.
  static Value varInt(std::int64_t v);
  static Value varReal(double v);
  static Value varString(std::string v);
  static Value varBool(bool v);
  static Value varDate(double v);
  static Value varNull();
};

// Items of an array or fields of a record.
struct Aggregate : HeapCell {
  std::vector<Value> items;
  void measure(MemoryWalk& walk) const override;
};

// Sets hold ordinals 0..255 as 32 bytes of bits in Value::s.
namespace sets {
bool contains(const std::string& bits, std::int64_t n);
void add(std::string& bits, std::int64_t n);
void remove(std::string& bits, std::int64_t n);
std::string unite(const std::string& a, const std::string& b);
std::string intersect(const std::string& a, const std::string& b);
std::string subtract(const std::string& a, const std::string& b);
bool equal(const std::string& a, const std::string& b);
bool subset(const std::string& a, const std::string& b);  // a <= b
}  // namespace sets

}  // namespace pascal
