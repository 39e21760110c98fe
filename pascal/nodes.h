// The executable tree: typed expression and statement nodes made by the compiler.
// Every name is resolved to a slot at compile time; nothing is looked up by name at run time.
#pragma once

#include "pascal/exec.h"
#include "pascal/hostcall.h"
#include "pascal/operators.h"
#include "pascal/types.h"

#include <memory>
#include <string>
#include <vector>

namespace pascal {

// Longest string a script may build; a longer one raises EOutOfMemory.
constexpr std::size_t kMaxStringLength = std::size_t(1) << 28;

class Node {
 public:
  virtual ~Node() = default;
  Pos pos;
};

class Expr : public Node {
 public:
  const Type* type = nullptr;
  bool isConst = false;   // value known at compile time
  bool isCall = false;    // may stand as a statement
  bool readOnly = false;  // a typed constant (or part of one)

  // Each node supplies the accessor of its type's kind; the others bridge.
  virtual std::int64_t evalInt(Exec& ex);
  virtual double evalReal(Exec& ex);
  virtual std::string evalStr(Exec& ex);
  virtual Value eval(Exec& ex);
  // Address of the value for variables, elements and fields; nullptr otherwise.
  virtual Value* ref(Exec&) { return nullptr; }
  virtual bool isLValue() const { return false; }
  // Like ref, and keeps the array holding the element alive in hold (var parameters).
  virtual Value* refHold(Exec& ex, std::shared_ptr<HeapCell>&) { return ref(ex); }
  // A variable slot or a constant: reading it runs no code and its address stays valid.
  virtual bool isSimple() const { return false; }

  bool evalBool(Exec& ex) { return evalInt(ex) != 0; }
  // Stores the value into dst with the semantics of the expression's type.
  void evalInto(Exec& ex, Value& dst) {
    if (type->isOrdinal())
      dst.i = evalInt(ex);
    else if (type->kind == Kind::Real)
      dst.d = evalReal(ex);
    else
      evalIntoSlow(ex, dst);
  }
  void evalIntoSlow(Exec& ex, Value& dst);
};

using ExprPtr = std::unique_ptr<Expr>;

enum class Flow { Normal, Break, Continue, Exit };

class Stmt : public Node {
 public:
  virtual Flow exec(Exec& ex) = 0;
};

using StmtPtr = std::unique_ptr<Stmt>;

// ---- leaves ----

// The value as an expression gives it: arrays and records copied, everything else as it is.
Value copyOf(const Type* t, const Value& v);

// A value read without running code, a constant or a variable: Derived::at(ex) is its Value.
template <class Derived>
class SlotExpr : public Expr {
 public:
  std::int64_t evalInt(Exec& ex) final { return self().at(ex).i; }
  double evalReal(Exec& ex) final { return self().at(ex).d; }
  std::string evalStr(Exec& ex) final { return self().at(ex).s; }
  bool isSimple() const final { return true; }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

class ConstExpr : public SlotExpr<ConstExpr> {
 public:
  ConstExpr(const Type* t, Value v, Pos p);
  Value eval(Exec&) override { return value; }
  Value& at(Exec&) { return value; }
  Value value;
};

// A variable: its slot is its address.
template <class Derived>
class VarExpr : public SlotExpr<Derived> {
 public:
  Value* ref(Exec& ex) final { return &static_cast<Derived*>(this)->at(ex); }
  bool isLValue() const final { return true; }
};

class GlobalVar : public VarExpr<GlobalVar> {
 public:
  GlobalVar(const Type* t, int slot, Pos p);
  Value& at(Exec& ex) { return ex.globals[slot]; }
  int slot;
};

class LocalVar : public VarExpr<LocalVar> {
 public:
  LocalVar(const Type* t, int slot, Pos p);
  Value& at(Exec& ex) { return ex.frame->values[slot]; }
  int slot;
};

// A variable of an enclosing routine, or a var parameter (byRef) of any routine.
class FrameVar : public VarExpr<FrameVar> {
 public:
  FrameVar(const Type* t, int hops, int slot, bool byRef, Pos p);
  Value& at(Exec& ex) {
    Frame* f = ex.frame;
    for (int h = 0; h < hops; ++h) f = f->outer;
    Value* v = &f->values[slot];
    return byRef ? *v->r : *v;
  }
  int hops;
  int slot;
  bool byRef;
};

// ---- conversions ----

// An operator or conversion of one operand; its type is t, or the operand's when t is nullptr.
// Constant when the operand is.
class UnaryExpr : public Expr {
 public:
  explicit UnaryExpr(ExprPtr e, const Type* t = nullptr);
  ExprPtr e;
};

class IntToReal : public UnaryExpr {
 public:
  explicit IntToReal(ExprPtr e);
  double evalReal(Exec& ex) override { return static_cast<double>(e->evalInt(ex)); }
};

class CharToStr : public UnaryExpr {
 public:
  explicit CharToStr(ExprPtr e);
  std::string evalStr(Exec& ex) override {
    return std::string(1, static_cast<char>(e->evalInt(ex)));
  }
};

class ToVariant : public UnaryExpr {
 public:
  explicit ToVariant(ExprPtr e);
  Value eval(Exec& ex) override;
};

class FromVariant : public UnaryExpr {
 public:
  FromVariant(ExprPtr e, const Type* target);
  std::int64_t evalInt(Exec& ex) override;
  double evalReal(Exec& ex) override;
  std::string evalStr(Exec& ex) override;
};

// Ordinal type cast (Byte(x), Char(65), TEnum(1)); wraps integers to the target width.
class OrdCast : public UnaryExpr {
 public:
  OrdCast(ExprPtr e, const Type* target);
  std::int64_t evalInt(Exec& ex) override {
    std::int64_t v = e->evalInt(ex);
    return type->kind == Kind::Integer ? wrapInt(type, v)
           : type->kind == Kind::Char  ? (v & 255)
                                       : v;
  }
};

// ---- operators ----

// An operator with two operands; what it computes is fixed by the class the maker chose.
class BinaryExpr : public Expr {
 public:
  BinaryExpr(Op op, ExprPtr a, ExprPtr b, const Type* t);
  Op op;
  ExprPtr a, b;
};

// Makers of the operator nodes of one operand kind: each picks the node class made for op, with
// the operator's arithmetic fixed at compile time (op must be one the kind takes).
ExprPtr makeIntBin(Op op, ExprPtr a, ExprPtr b, const Type* t);  // Integer operands, t the result
ExprPtr makeRealBin(Op op, ExprPtr a, ExprPtr b);                // Extended operands
ExprPtr makeIntCmp(Op op, ExprPtr a, ExprPtr b);                 // ordinal operands
ExprPtr makeRealCmp(Op op, ExprPtr a, ExprPtr b);
ExprPtr makeStrCmp(Op op, ExprPtr a, ExprPtr b);
ExprPtr makeBoolLogic(Op op, ExprPtr a, ExprPtr b);              // short-circuit and/or, and xor
ExprPtr makeSetBin(Op op, ExprPtr a, ExprPtr b, const Type* t);  // t the set type
ExprPtr makeRefCmp(Op op, ExprPtr a, ExprPtr b);                 // objects, nil and dynamic arrays

class StrConcat : public BinaryExpr {
 public:
  StrConcat(ExprPtr a, ExprPtr b);
  std::string evalStr(Exec& ex) override;
};

class VarBin : public BinaryExpr {
 public:
  VarBin(Op op, ExprPtr a, ExprPtr b);
  Value eval(Exec& ex) override;
  std::int64_t evalInt(Exec& ex) override;  // comparisons give Boolean
};

// Element a in set b.
class InSet : public BinaryExpr {
 public:
  InSet(ExprPtr e, ExprPtr set);
  std::int64_t evalInt(Exec& ex) override;
};

class IntUnary : public UnaryExpr {
 public:
  IntUnary(bool isNot, ExprPtr e);
  std::int64_t evalInt(Exec& ex) override;
  bool isNot;
};

class BoolNot : public UnaryExpr {
 public:
  explicit BoolNot(ExprPtr e);
  std::int64_t evalInt(Exec& ex) override { return e->evalInt(ex) ? 0 : 1; }
};

class RealNeg : public UnaryExpr {
 public:
  explicit RealNeg(ExprPtr e);
  double evalReal(Exec& ex) override { return -e->evalReal(ex); }
};

class VarUnary : public UnaryExpr {
 public:
  VarUnary(bool isNot, ExprPtr e);
  Value eval(Exec& ex) override;
  bool isNot;
};

// [a, b..c] as a set value; also the source of open-array arguments.
class SetCtor : public Expr {
 public:
  struct Item {
    ExprPtr low, high;  // high empty for single elements
  };
  explicit SetCtor(Pos p);
  Value eval(Exec& ex) override;
  std::vector<Item> items;
};

// [a, b, c] passed to an open array (elements already converted) or to array of const.
class ArrayCtor : public Expr {
 public:
  ArrayCtor(const Type* t, std::vector<ExprPtr> items, Pos p);
  Value eval(Exec& ex) override;
  std::vector<ExprPtr> items;
};

// A static array value turned into an open array parameter.
class StaticToOpen : public UnaryExpr {
 public:
  StaticToOpen(ExprPtr e, const Type* t);
  Value eval(Exec& ex) override;
};

// ---- element access ----

// An element of an array or a field of a record: Derived::element(ex, holder) finds it, holder
// keeping a base that is not a variable alive.
template <class Derived>
class ElementExpr : public Expr {
 public:
  ElementExpr(ExprPtr b, const Type* t, Pos p) : base(std::move(b)) {
    type = t;
    pos = p;
  }
  Value eval(Exec& ex) override {
    Value h;
    return copyOf(type, *self().element(ex, h));
  }
  std::int64_t evalInt(Exec& ex) override {
    Value h;
    return self().element(ex, h)->i;
  }
  double evalReal(Exec& ex) final {
    Value h;
    return self().element(ex, h)->d;
  }
  std::string evalStr(Exec& ex) final {
    Value h;
    return self().element(ex, h)->s;
  }
  bool isLValue() const final { return base->isLValue(); }
  ExprPtr base;

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

class IndexExpr : public ElementExpr<IndexExpr> {
 public:
  IndexExpr(ExprPtr base, ExprPtr index, Pos p);  // static or dynamic array
  Value* ref(Exec& ex) override;
  std::int64_t evalInt(Exec& ex) override;  // reads a variable's element without a holder
  Value* refHold(Exec& ex, std::shared_ptr<HeapCell>& hold) override;
  Value* element(Exec& ex, Value& holder);
  ExprPtr index;
};

class StrIndex : public Expr {
 public:
  StrIndex(ExprPtr base, ExprPtr index, Pos p);
  std::int64_t evalInt(Exec& ex) override;
  ExprPtr base, index;
};

class FieldExpr : public ElementExpr<FieldExpr> {
 public:
  FieldExpr(ExprPtr base, int field, const Type* t, Pos p);
  Value* ref(Exec& ex) override;
  Value* refHold(Exec& ex, std::shared_ptr<HeapCell>& hold) override;
  Value* element(Exec& ex, Value& holder);
  int field;
};

// ---- calls ----

class CallScript : public Expr {
 public:
  CallScript(const Routine* r, std::vector<ExprPtr> args, int callerLevel, Pos p);
  Value eval(Exec& ex) override;
  std::int64_t evalInt(Exec& ex) override;
  double evalReal(Exec& ex) override;
  std::string evalStr(Exec& ex) override;
  const Routine* routine;
  std::vector<ExprPtr> args;
  int callerLevel;

 private:
  // Runs the routine; take(result slot) reads the result before the frame goes.
  template <class Take>
  auto invoke(Exec& ex, Take take);
};

// Runs a script routine whose frame (arguments filled) starts at base.
void runRoutine(Exec& ex, const Routine& r, Value* base, Frame* outer, const Pos& pos);

// A host routine, method, constructor or property getter.
class CallHost : public Expr {
 public:
  CallHost(const Routine* r, const HostFunction* fn, void* context,
           const std::vector<Param>& params, std::vector<ExprPtr> args, ExprPtr self,
           const ClassInfo* cls, const Type* t, Pos p);
  Value eval(Exec& ex) override;
  std::int64_t evalInt(Exec& ex) override { return eval(ex).i; }
  double evalReal(Exec& ex) override { return eval(ex).d; }
  std::string evalStr(Exec& ex) override { return std::move(eval(ex).s); }
  const HostFunction* fn;
  void* context;
  const std::vector<Param>* params;
  std::vector<ExprPtr> args;               // for property setters the value comes last
  ExprPtr self;                            // methods and properties
  const ClassInfo* cls;                    // constructors
  const PropertyInfo* property = nullptr;  // set for property reads
};

// Object of a method call: evaluates it and stops on nil or freed objects.
Object* checkedObject(const Value& v, const Pos& pos);

// ---- intrinsic expressions ----

enum class Intr {
  Length,
  Ord,
  Chr,
  Succ,
  Pred,
  Odd,
  AbsInt,
  AbsReal,
  SqrInt,
  SqrReal,
  Low,
  High,
  Assigned,
  MaxInt,
  MinInt,
  MaxReal,
  MinReal,
  RandomInt,
  RandomReal,
  Round,
  Trunc
};

class IntrinsicExpr : public Expr {
 public:
  IntrinsicExpr(Intr which, std::vector<ExprPtr> args, const Type* t, Pos p);
  std::int64_t evalInt(Exec& ex) override;
  double evalReal(Exec& ex) override;
  Intr which;
  std::vector<ExprPtr> args;
};

// ---- statements ----

class ExprStmt : public Stmt {
 public:
  explicit ExprStmt(ExprPtr e) : e(std::move(e)) {}
  Flow exec(Exec& ex) override;
  ExprPtr e;
};

class AssignStmt : public Stmt {
 public:
  AssignStmt(ExprPtr target, ExprPtr value, Pos p);
  Flow exec(Exec& ex) override;
  ExprPtr target, value;
};

// Ordinal assignment to a local variable of the running routine.
class AssignLocalOrd : public Stmt {
 public:
  AssignLocalOrd(int slot, ExprPtr value, Pos p) : slot(slot), value(std::move(value)) { pos = p; }
  Flow exec(Exec& ex) override {
    std::int64_t v = value->evalInt(ex);
    ex.frame->values[slot].i = v;
    return Flow::Normal;
  }
  int slot;
  ExprPtr value;
};

class StrIndexAssign : public Stmt {
 public:
  StrIndexAssign(ExprPtr str, ExprPtr index, ExprPtr value, Pos p);
  Flow exec(Exec& ex) override;
  ExprPtr str, index, value;
};

class CompoundStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override {
    for (auto& s : body) {
      Flow f = s->exec(ex);
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }
  std::vector<StmtPtr> body;
};

class IfStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override {
    if (cond->evalInt(ex)) return then ? then->exec(ex) : Flow::Normal;
    return otherwise ? otherwise->exec(ex) : Flow::Normal;
  }
  ExprPtr cond;
  StmtPtr then, otherwise;
};

class WhileStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr cond;
  StmtPtr body;
};

class RepeatStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr cond;
  CompoundStmt body;
};

class ForStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr var, from, to;
  bool down = false;
  StmtPtr body;
};

class CaseStmt : public Stmt {
 public:
  struct Branch {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    StmtPtr body;
  };
  Flow exec(Exec& ex) override;
  ExprPtr selector;
  std::vector<Branch> branches;
  StmtPtr otherwise;  // may be empty
};

class FlowStmt : public Stmt {
 public:
  explicit FlowStmt(Flow f) : flow(f) {}
  Flow exec(Exec&) override { return flow; }
  Flow flow;
};

// Exit(value): sets the result, then leaves.
class ExitValueStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr result;  // target
  ExprPtr value;
};

class TryExceptStmt : public Stmt {
 public:
  struct Handler {
    const ClassInfo* cls = nullptr;
    ExprPtr var;  // receives the exception object; may be empty
    StmtPtr body;
  };
  Flow exec(Exec& ex) override;
  CompoundStmt body;
  std::vector<Handler> handlers;
  std::unique_ptr<CompoundStmt> otherwise;  // "else" part, or the whole handler without "on"
};

class TryFinallyStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  CompoundStmt body;
  CompoundStmt final;
};

class RaiseStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr object;  // empty: re-raise
};

class IncStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr target, amount;  // amount already negated for Dec
};

class SetLengthStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr target;
  std::vector<ExprPtr> sizes;
};

class IncludeStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr target, element;
  bool exclude = false;
};

class FreeStmt : public Stmt {
 public:
  Flow exec(Exec& ex) override;
  ExprPtr object;
  bool andNil = false;  // FreeAndNil
};

// Exception class lookup for run-time errors raised by name.
const ClassInfo* exceptionClass(const std::string& name);
std::shared_ptr<Object> exceptionObject(const detail::Raise& e);

}  // namespace pascal

namespace pascal {

// A statement standing where a call expression stands (obj.Free).
class StmtExpr : public Expr {
 public:
  explicit StmtExpr(StmtPtr s, Pos p) : s(std::move(s)) {
    type = types::voidType();
    pos = p;
    isCall = true;
  }
  Value eval(Exec& ex) override {
    s->exec(ex);
    return Value();
  }
  StmtPtr s;
};

// The same value seen as another type of the same kind (TDateTime(x), TStrings(obj)).
class Retype : public UnaryExpr {
 public:
  Retype(ExprPtr x, const Type* t) : UnaryExpr(std::move(x), t) {}
  std::int64_t evalInt(Exec& ex) override { return e->evalInt(ex); }
  double evalReal(Exec& ex) override { return e->evalReal(ex); }
  std::string evalStr(Exec& ex) override { return e->evalStr(ex); }
  Value eval(Exec& ex) override { return e->eval(ex); }
};

// s := s + tail, appending in place.
class AppendStmt : public Stmt {
 public:
  AppendStmt(ExprPtr t, ExprPtr x, Pos p) : target(std::move(t)), tail(std::move(x)) { pos = p; }
  Flow exec(Exec& ex) override;
  ExprPtr target, tail;
};

}  // namespace pascal
