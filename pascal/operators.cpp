// The arithmetic of the operator table chosen at run time, and the executable nodes of the
// operators (declared with the other nodes in nodes.h).
#include "pascal/operators.h"

#include <array>
#include <utility>

#include "pascal/convert.h"
#include "pascal/nodes.h"

namespace pascal::ops {

// Sends the run-time op to its template instance, so Variant operands share the compiled nodes'
// arithmetic. Operators with no integer meaning (Divide, the comparisons, In) give 0.
std::int64_t integer(Op op, std::int64_t x, std::int64_t y, int bits, const Pos& pos) {
  switch (op) {
    case Op::Add:
      return integer<Op::Add>(x, y, bits, pos);
    case Op::Sub:
      return integer<Op::Sub>(x, y, bits, pos);
    case Op::Mul:
      return integer<Op::Mul>(x, y, bits, pos);
    case Op::IntDiv:
      return integer<Op::IntDiv>(x, y, bits, pos);
    case Op::Mod:
      return integer<Op::Mod>(x, y, bits, pos);
    case Op::And:
      return integer<Op::And>(x, y, bits, pos);
    case Op::Or:
      return integer<Op::Or>(x, y, bits, pos);
    case Op::Xor:
      return integer<Op::Xor>(x, y, bits, pos);
    case Op::Shl:
      return integer<Op::Shl>(x, y, bits, pos);
    case Op::Shr:
      return integer<Op::Shr>(x, y, bits, pos);
    default:
      return 0;
  }
}

}  // namespace pascal::ops

namespace pascal {

// ---- operators ----

BinaryExpr::BinaryExpr(Op o, ExprPtr x, ExprPtr y, const Type* t)
    : op(o), a(std::move(x)), b(std::move(y)) {
  type = t;
  // Errors from the node are reported at its left operand's position.
  pos = a->pos;
  // RefCmp sets this back to false after the base constructor runs.
  isConst = a->isConst && b->isConst;
}

namespace {

// How an integer node fits its result into the result type.
enum class Width { Int32, Int64, ByType };

// Each operator and width gets its own class, so the operator choice and the width test are fixed
// at compile time. Int32 casts to a signed 32-bit value: Add of 2147483647 and 1 gives 2147483648
// in 64 bits and -2147483648 after the cast.
template <Op O, Width W>
class IntBin final : public BinaryExpr {
 public:
  using BinaryExpr::BinaryExpr;
  std::int64_t evalInt(Exec& ex) override {
    // The left operand is evaluated first, then the right.
    std::int64_t x = a->evalInt(ex);
    std::int64_t y = b->evalInt(ex);
    if constexpr (W == Width::Int32)
      return static_cast<std::int32_t>(ops::integer<O>(x, y, 32, pos));
    else if constexpr (W == Width::Int64)
      return ops::integer<O>(x, y, 64, pos);
    else {
      // The ByType width is used for every type that is neither signed 32-bit nor 64-bit. Passing
      // the type's own width makes Shr on an unsigned 32-bit type shift within 32 bits.
      std::int64_t r = ops::integer<O>(x, y, type->bits, pos);
      // Only 32-bit results go through wrapInt; other widths are returned as computed.
      return type->bits == 32 ? wrapInt(type, r) : r;
    }
  }
};

template <Op O>
using IntBin32 = IntBin<O, Width::Int32>;
template <Op O>
using IntBin64 = IntBin<O, Width::Int64>;
template <Op O>
using IntBinByType = IntBin<O, Width::ByType>;

// Made only for the kNumbers rows (+ - * /). Both operands are read as doubles, left first, and
// ops::real checks division by zero.
template <Op O>
class RealBin final : public BinaryExpr {
 public:
  using BinaryExpr::BinaryExpr;
  double evalReal(Exec& ex) override {
    double x = a->evalReal(ex);
    double y = b->evalReal(ex);
    return ops::real<O>(x, y, pos);
  }
};

// The operands of a comparison, left first: ordinals and reals by value, strings in place
// where they can be.
struct IntOperands {
  IntOperands(Expr& a, Expr& b, Exec& ex) : x(a.evalInt(ex)), y(b.evalInt(ex)) {}
  // Members are initialized in declaration order, so x before y keeps a evaluated before b.
  std::int64_t x, y;
};

struct RealOperands {
  RealOperands(Expr& a, Expr& b, Exec& ex) : x(a.evalReal(ex)), y(b.evalReal(ex)) {}
  double x, y;
};

struct StrOperands {
  StrOperands(Expr& a, Expr& b, Exec& ex)
      : ra(b.isSimple() ? a.ref(ex)
                        : nullptr),  // a in place only when evaluating b can not change it
        ta(ra ? std::string() : a.evalStr(ex)),
        rb(b.ref(ex)),
        tb(rb ? std::string() : b.evalStr(ex)),
        x(ra ? ra->s : ta),
        y(rb ? rb->s : tb) {}
  // This declaration order is the evaluation order: ra and ta (from a) come before rb and tb (from
  // b). x and y must come last because they bind to storage declared above them.
  Value* ra;
  std::string ta;
  Value* rb;
  std::string tb;
  // x and y refer either to the referenced Value's string or to the local copy, so a comparison
  // with both sides in place copies no string.
  const std::string& x;
  const std::string& y;
};

// One class serves integers, reals and strings. Operands evaluates both sides, and ops::compare<O>
// reduces the relation to == and <.
template <Op O, class Operands>
class Compare final : public BinaryExpr {
 public:
  using BinaryExpr::BinaryExpr;
  std::int64_t evalInt(Exec& ex) override {
    Operands v(*a, *b, ex);
    return ops::compare<O>(v.x, v.y);
  }
};

template <Op O>
using IntCmp = Compare<O, IntOperands>;
template <Op O>
using RealCmp = Compare<O, RealOperands>;
template <Op O>
using StrCmp = Compare<O, StrOperands>;

template <Op O>
class BoolLogic final : public BinaryExpr {
 public:
  using BinaryExpr::BinaryExpr;
  std::int64_t evalInt(Exec& ex) override {
    // And and Or short-circuit through C++ && and ||, so b is not evaluated when a decides the
    // result. Xor evaluates both and compares their truth, so 2 xor 1 gives 0.
    if constexpr (O == Op::And)
      return a->evalInt(ex) && b->evalInt(ex);
    else if constexpr (O == Op::Or)
      return a->evalInt(ex) || b->evalInt(ex);
    else
      return (a->evalInt(ex) != 0) != (b->evalInt(ex) != 0);
  }
};

// Sets are carried as strings handled by the sets:: functions. The node's type is boolean for
// comparisons and the given set type otherwise.
template <Op O>
class SetBin final : public BinaryExpr {
 public:
  SetBin(Op o, ExprPtr x, ExprPtr y, const Type* t)
      : BinaryExpr(o, std::move(x), std::move(y), isComparison(O) ? types::boolean() : t) {}
  Value eval(Exec& ex) override {
    // A comparison node answers eval with its 0/1 result from evalInt.
    if constexpr (isComparison(O)) return Value::ofInt(evalInt(ex));
    std::string x = a->eval(ex).s;
    std::string y = b->eval(ex).s;
    Value r;
    // The kSets rows allow only Add, Sub and Mul here, so the final branch is difference.
    if constexpr (O == Op::Add)
      r.s = sets::unite(x, y);
    else if constexpr (O == Op::Mul)
      r.s = sets::intersect(x, y);
    else
      r.s = sets::subtract(x, y);
    return r;
  }
  std::int64_t evalInt(Exec& ex) override {
    // Arithmetic set nodes give 0 here; only comparisons use evalInt.
    if constexpr (!isComparison(O)) return 0;
    std::string x = a->eval(ex).s;
    std::string y = b->eval(ex).s;
    // GreaterEq is subset with the operands swapped: a >= b when b is a subset of a.
    if constexpr (O == Op::Eq)
      return sets::equal(x, y);
    else if constexpr (O == Op::NotEq)
      return !sets::equal(x, y);
    else if constexpr (O == Op::LessEq)
      return sets::subset(x, y);
    else
      return sets::subset(y, x);
  }
};

template <Op O>
class RefCmp final : public BinaryExpr {
 public:
  RefCmp(Op o, ExprPtr x, ExprPtr y, const Type* t) : BinaryExpr(o, std::move(x), std::move(y), t) {
    // Such a node is never treated as constant, even when both operands are constant.
    isConst = false;
  }
  std::int64_t evalInt(Exec& ex) override {
    Value x = a->eval(ex);
    Value y = b->eval(ex);
    // Gives 1 when pointer equality matches whether O is Eq, so <> gives 1 for different objects.
    return (x.p == y.p) == (O == Op::Eq);
  }
};

// The maker of Node<O>, or nullptr where the operator does not take the operand kinds.
using Maker = ExprPtr (*)(ExprPtr, ExprPtr, const Type*);

template <template <Op> class Node, std::uint8_t Kinds, Op O>
constexpr Maker makerOf() {
  // The captureless lambda converts to a function pointer, so the table can be built at compile
  // time. Operators whose row lacks Kinds get nullptr.
  if constexpr (takes(O, Kinds))
    return [](ExprPtr a, ExprPtr b, const Type* t) -> ExprPtr {
      return std::make_unique<Node<O>>(O, std::move(a), std::move(b), t);
    };
  else
    return nullptr;
}

// Node<op> made for the operator, one maker per row of the operator table.
template <template <Op> class Node, std::uint8_t Kinds>
ExprPtr makeNode(Op op, ExprPtr a, ExprPtr b, const Type* t) {
  // Built once per Node and Kinds pair and indexed by Op, which works because the kOperators rows
  // follow the order of Op. Callers must pass an op whose row has Kinds set.
  static constexpr auto makers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Maker, sizeof...(I)>{makerOf<Node, Kinds, static_cast<Op>(I)>()...};
  }
  (std::make_index_sequence<kOperatorCount>{});
  return makers[static_cast<std::size_t>(op)](std::move(a), std::move(b), t);
}

}  // namespace

ExprPtr makeIntBin(Op op, ExprPtr a, ExprPtr b, const Type* t) {
  // Signed 32-bit and all 64-bit types get fixed widths; everything else is fitted by type at run
  // time.
  if (t->bits == 32 && t->isSigned)
    return makeNode<IntBin32, kIntegers>(op, std::move(a), std::move(b), t);
  if (t->bits == 64) return makeNode<IntBin64, kIntegers>(op, std::move(a), std::move(b), t);
  return makeNode<IntBinByType, kIntegers>(op, std::move(a), std::move(b), t);
}

ExprPtr makeRealBin(Op op, ExprPtr a, ExprPtr b) {
  // Real arithmetic always gives an Extended result.
  return makeNode<RealBin, kNumbers>(op, std::move(a), std::move(b), types::extended());
}

ExprPtr makeIntCmp(Op op, ExprPtr a, ExprPtr b) {
  return makeNode<IntCmp, kCompares>(op, std::move(a), std::move(b), types::boolean());
}

ExprPtr makeRealCmp(Op op, ExprPtr a, ExprPtr b) {
  return makeNode<RealCmp, kCompares>(op, std::move(a), std::move(b), types::boolean());
}

ExprPtr makeStrCmp(Op op, ExprPtr a, ExprPtr b) {
  return makeNode<StrCmp, kCompares>(op, std::move(a), std::move(b), types::boolean());
}

ExprPtr makeBoolLogic(Op op, ExprPtr a, ExprPtr b) {
  return makeNode<BoolLogic, kBooleans>(op, std::move(a), std::move(b), types::boolean());
}

ExprPtr makeSetBin(Op op, ExprPtr a, ExprPtr b, const Type* t) {
  return makeNode<SetBin, kSets>(op, std::move(a), std::move(b), t);
}

ExprPtr makeRefCmp(Op op, ExprPtr a, ExprPtr b) {
  return makeNode<RefCmp, kReferences>(op, std::move(a), std::move(b), types::boolean());
}

StrConcat::StrConcat(ExprPtr x, ExprPtr y)
    : BinaryExpr(Op::Add, std::move(x), std::move(y), types::string()) {}

std::string StrConcat::evalStr(Exec& ex) {
  std::string r = a->evalStr(ex);
  // When b refers to a stored Value, it is appended in place without a copy. Either way, the
  // combined length is charged before appending.
  if (Value* rb = b->ref(ex)) {
    ex.charge(r.size() + rb->s.size(), pos);
    r += rb->s;
  } else {
    std::string y = b->evalStr(ex);
    ex.charge(r.size() + y.size(), pos);
    r += y;
  }
  // The check runs after the result is built, so an over-long string is raised as EOutOfMemory.
  if (r.size() > kMaxStringLength) detail::raise("EOutOfMemory", "Out of memory", pos);
  return r;
}

VarBin::VarBin(Op o, ExprPtr x, ExprPtr y)
    : BinaryExpr(o, std::move(x), std::move(y),
                 isComparison(o) ? types::boolean() : types::variant()) {}

Value VarBin::eval(Exec& ex) {
  if (isComparison(op)) return Value::ofInt(evalInt(ex));
  Value x = a->eval(ex);
  Value y = b->eval(ex);
  // The Variant operation runs inside detail::raisedAt with this node's position.
  return detail::raisedAt(pos, [&] { return convert::varBinary(op, x, y); });
}

std::int64_t VarBin::evalInt(Exec& ex) {
  // For arithmetic ops, the integer field of the Variant result is returned.
  if (!isComparison(op)) return eval(ex).i;
  Value x = a->eval(ex);
  Value y = b->eval(ex);
  // The varCompare result is compared with 0 under op, so Less holds when it is below 0.
  return detail::raisedAt(pos, [&] { return ops::compare(op, convert::varCompare(x, y), 0); });
}

InSet::InSet(ExprPtr x, ExprPtr s)
    : BinaryExpr(Op::In, std::move(x), std::move(s), types::boolean()) {}

std::int64_t InSet::evalInt(Exec& ex) {
  std::int64_t v = a->evalInt(ex);
  // The element is evaluated first. The set is read in place when b refers to a stored Value and
  // evaluated to a temporary otherwise.
  if (Value* r = b->ref(ex)) return sets::contains(r->s, v);
  return sets::contains(b->eval(ex).s, v);
}

IntUnary::IntUnary(bool n, ExprPtr x) : UnaryExpr(std::move(x)), isNot(n) {}

std::int64_t IntUnary::evalInt(Exec& ex) {
  std::int64_t v = e->evalInt(ex);
  // Not flips every bit. Negation is 0 minus v with wraparound, so negating the 64-bit minimum
  // cannot overflow, and wrapInt then fits the result to the type.
  return wrapInt(type, isNot ? ~v : ops::subWrap(0, v));
}

BoolNot::BoolNot(ExprPtr x) : UnaryExpr(std::move(x), types::boolean()) {}

RealNeg::RealNeg(ExprPtr x) : UnaryExpr(std::move(x)) {}

VarUnary::VarUnary(bool n, ExprPtr x) : UnaryExpr(std::move(x), types::variant()), isNot(n) {}

Value VarUnary::eval(Exec& ex) {
  Value v = e->eval(ex);
  return detail::raisedAt(pos, [&] { return isNot ? convert::varNot(v) : convert::varNegate(v); });
}

}  // namespace pascal
