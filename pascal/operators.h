// The binary operators in one table: the token that writes each, how tightly it binds and the
// operand kinds it takes. The compiler parses and checks by the table; the executable nodes and
// the Variant operations take each operator's arithmetic from the templates below, so a node
// made for one operator has it fixed at compile time.
#pragma once

#include "pascal/errors.h"
#include "pascal/lexer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace pascal {

enum class Op : std::uint8_t {
  Add,
  Sub,
  Mul,
  Divide,
  IntDiv,
  Mod,
  And,
  Or,
  Xor,
  Shl,
  Shr,
  Eq,
  NotEq,
  Less,
  LessEq,
  Greater,
  GreaterEq,
  In
};

// How tightly an operator binds, loosest first.
enum class Precedence : std::uint8_t { Relational, Adding, Multiplying };
constexpr int kPrecedenceLevels = 3;

// The operand kinds an operator takes. Variants take every operator but "in", which is an
// element and a set of its own kind.
enum Takes : std::uint8_t {
  kIntegers = 1 << 0,    // Integer op Integer gives an Integer
  kNumbers = 1 << 1,     // numbers with a real among them (or "/") give an Extended
  kBooleans = 1 << 2,    // logical and, or, xor
  kStrings = 1 << 3,     // strings and characters joined into a string
  kSets = 1 << 4,        // union, difference, intersection; equality and inclusion
  kReferences = 1 << 5,  // objects, nil and dynamic arrays compared for identity
  kCompares = 1 << 6,    // a comparison of ordinals, numbers, strings or variants
};

struct OperatorInfo {
  Op op;
  Tok token;
  Precedence precedence;
  std::uint8_t takes;
};

// One row per operator, in the order of Op.
inline constexpr OperatorInfo kOperators[] = {
    {Op::Add, Tok::Plus, Precedence::Adding, kIntegers | kNumbers | kStrings | kSets},
    {Op::Sub, Tok::Minus, Precedence::Adding, kIntegers | kNumbers | kSets},
    {Op::Mul, Tok::Star, Precedence::Multiplying, kIntegers | kNumbers | kSets},
    {Op::Divide, Tok::Slash, Precedence::Multiplying, kNumbers},
    {Op::IntDiv, Tok::Div, Precedence::Multiplying, kIntegers},
    {Op::Mod, Tok::Mod, Precedence::Multiplying, kIntegers},
    {Op::And, Tok::And, Precedence::Multiplying, kIntegers | kBooleans},
    {Op::Or, Tok::Or, Precedence::Adding, kIntegers | kBooleans},
    {Op::Xor, Tok::Xor, Precedence::Adding, kIntegers | kBooleans},
    {Op::Shl, Tok::Shl, Precedence::Multiplying, kIntegers},
    {Op::Shr, Tok::Shr, Precedence::Multiplying, kIntegers},
    {Op::Eq, Tok::Eq, Precedence::Relational, kCompares | kSets | kReferences},
    {Op::NotEq, Tok::NotEq, Precedence::Relational, kCompares | kSets | kReferences},
    {Op::Less, Tok::Less, Precedence::Relational, kCompares},
    {Op::LessEq, Tok::LessEq, Precedence::Relational, kCompares | kSets},
    {Op::Greater, Tok::Greater, Precedence::Relational, kCompares},
    {Op::GreaterEq, Tok::GreaterEq, Precedence::Relational, kCompares | kSets},
    {Op::In, Tok::In, Precedence::Relational, 0},
};
constexpr std::size_t kOperatorCount = std::size(kOperators);

constexpr const OperatorInfo& operatorInfo(Op op) {
  return kOperators[static_cast<std::size_t>(op)];
}

constexpr bool takes(Op op, std::uint8_t kinds) {
  return (operatorInfo(op).takes & kinds) != 0;
}

constexpr bool isComparison(Op op) {
  return takes(op, kCompares);
}

// The operator the token writes at the given precedence; nullptr for any other token.
constexpr const OperatorInfo* binaryOperator(Tok token, Precedence precedence) {
  for (const OperatorInfo& o : kOperators)
    if (o.token == token && o.precedence == precedence) return &o;
  return nullptr;
}

namespace detail {

constexpr bool rowsInOrder() {
  for (std::size_t k = 0; k < kOperatorCount; ++k)
    if (static_cast<std::size_t>(kOperators[k].op) != k) return false;
  return true;
}
static_assert(rowsInOrder(), "kOperators lists the operators in the order of Op");

}  // namespace detail

namespace ops {

// Integer arithmetic wraps around in two's complement.
inline std::int64_t addWrap(std::int64_t x, std::int64_t y) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y));
}

inline std::int64_t subWrap(std::int64_t x, std::int64_t y) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y));
}

inline std::int64_t mulWrap(std::int64_t x, std::int64_t y) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y));
}

// x O y of an integer operator; bits is the width of the result type (Shr shifts 32-bit
// values within 32 bits). Division by zero raises EDivByZero at pos.
template <Op O>
std::int64_t integer(std::int64_t x, std::int64_t y, int bits, const Pos& pos) {
  if constexpr (O == Op::Add)
    return addWrap(x, y);
  else if constexpr (O == Op::Sub)
    return subWrap(x, y);
  else if constexpr (O == Op::Mul)
    return mulWrap(x, y);
  else if constexpr (O == Op::IntDiv || O == Op::Mod) {
    if (y == 0) detail::raise("EDivByZero", "Division by zero", pos);
    if (y == -1) return O == Op::IntDiv ? subWrap(0, x) : 0;
    return O == Op::IntDiv ? x / y : x % y;
  } else if constexpr (O == Op::And)
    return x & y;
  else if constexpr (O == Op::Or)
    return x | y;
  else if constexpr (O == Op::Xor)
    return x ^ y;
  else if constexpr (O == Op::Shl)
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << (y & 63));
  else {
    static_assert(O == Op::Shr, "not an integer operator");
    return bits == 32 ? static_cast<std::int64_t>(static_cast<std::uint32_t>(x) >> (y & 31))
                      : static_cast<std::int64_t>(static_cast<std::uint64_t>(x) >> (y & 63));
  }
}

// The same with the operator chosen at run time (Variant operands).
std::int64_t integer(Op op, std::int64_t x, std::int64_t y, int bits, const Pos& pos);

// x O y of + - * /; a division by zero raises EZeroDivide (EInvalidOp for 0 / 0) at pos.
template <Op O>
double real(double x, double y, const Pos& pos) {
  if constexpr (O == Op::Add)
    return x + y;
  else if constexpr (O == Op::Sub)
    return x - y;
  else if constexpr (O == Op::Mul)
    return x * y;
  else {
    static_assert(O == Op::Divide, "not a real operator");
    if (y == 0) {
      if (x == 0 || std::isnan(x))
        detail::raise("EInvalidOp", "Invalid floating point operation", pos);
      detail::raise("EZeroDivide", "Floating point division by zero", pos);
    }
    return x / y;
  }
}

// x O y of a comparison, written with == and < only.
template <Op O, class T>
bool compare(const T& x, const T& y) {
  if constexpr (O == Op::Eq)
    return x == y;
  else if constexpr (O == Op::NotEq)
    return !(x == y);
  else if constexpr (O == Op::Less)
    return x < y;
  else if constexpr (O == Op::LessEq)
    return !(y < x);
  else if constexpr (O == Op::Greater)
    return y < x;
  else {
    static_assert(O == Op::GreaterEq, "not a comparison");
    return !(x < y);
  }
}

// The same with the operator chosen at run time.
template <class T>
bool compare(Op op, const T& x, const T& y) {
  switch (op) {
    case Op::Eq:
      return compare<Op::Eq>(x, y);
    case Op::NotEq:
      return compare<Op::NotEq>(x, y);
    case Op::Less:
      return compare<Op::Less>(x, y);
    case Op::LessEq:
      return compare<Op::LessEq>(x, y);
    case Op::Greater:
      return compare<Op::Greater>(x, y);
    case Op::GreaterEq:
      return compare<Op::GreaterEq>(x, y);
    default:
      return false;
  }
}

}  // namespace ops
}  // namespace pascal
