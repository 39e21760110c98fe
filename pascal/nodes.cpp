/*
 * Runs the executable tree: expression nodes produce values through typed accessors (evalInt,
 * evalReal, evalStr, eval), and statement nodes return a Flow that loops, blocks and routine calls
 * pass upward. Variables resolve to Value slots in globals or the current Frame, and element nodes
 * reach into shared Aggregate cells. Script calls push a frame on ex.stack, fill the argument
 * slots, link the outer frame for nested routines and run the body. Host calls pass pointers to
 * their arguments through HostCall, then charge the memory they may have added. Run-time errors
 * travel as detail::Raise, which try statements catch and may re-raise.
 */
#include "pascal/nodes.h"

#include "pascal/convert.h"

#include <cmath>

namespace pascal {

namespace {

[[noreturn]] void rangeError(const Pos& pos) {
  detail::raise("ERangeError", "Range check error", pos);
}

// Pops the pushed values when the scope ends, so the stack is restored even when an argument or
// the call throws.
struct StackGuard {
  Exec& ex;
  ValueStack::Mark mark;
  Value* base;
  std::size_t n;
  ~StackGuard() { ex.stack.pop(mark, base, n); }
};

// Limit on one dimension of an array, and in SetLength on the product of all dimensions.
constexpr std::int64_t kMaxArrayLength = std::int64_t(1) << 24;

}  // namespace

// ---- Expr ----

std::int64_t Expr::evalInt(Exec& ex) {
  // A node with an address is read in place; any other node must override the accessor of its
  // kind, or evalInt and eval call each other without end.
  if (Value* r = ref(ex)) return r->i;
  return eval(ex).i;
}

double Expr::evalReal(Exec& ex) {
  if (Value* r = ref(ex)) return r->d;
  return eval(ex).d;
}

std::string Expr::evalStr(Exec& ex) {
  if (Value* r = ref(ex)) return r->s;
  return std::move(eval(ex).s);
}

// Static arrays and records get their own aggregate through assignValue; dynamic arrays, objects
// and other kinds share the pointer they already hold.
Value copyOf(const Type* t, const Value& v) {
  if (t->kind == Kind::Array || t->kind == Kind::Record) {
    Value c;
    assignValue(t, c, v);
    return c;
  }
  return v;
}

Value Expr::eval(Exec& ex) {
  if (Value* r = ref(ex)) return copyOf(type, *r);
  switch (type->kind) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Char:
    case Kind::Enum:
      return Value::ofInt(evalInt(ex));
    case Kind::Real:
      return Value::ofReal(evalReal(ex));
    case Kind::String:
      return Value::ofString(evalStr(ex));
    default:
      return Value();
  }
}

// Ordinal and real types are handled inline by evalInto; this covers the rest. Arrays and records
// go through assignValue so dst gets its own copy.
void Expr::evalIntoSlow(Exec& ex, Value& dst) {
  switch (type->kind) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Char:
    case Kind::Enum:
      dst.i = evalInt(ex);
      break;
    case Kind::Real:
      dst.d = evalReal(ex);
      break;
    case Kind::String:
      dst.s = evalStr(ex);
      break;
    case Kind::Array:
    case Kind::Record: {
      Value v = eval(ex);
      assignValue(type, dst, v);
      break;
    }
    default:
      dst = eval(ex);
      break;
  }
}

ConstExpr::ConstExpr(const Type* t, Value v, Pos p) : value(std::move(v)) {
  type = t;
  pos = p;
  isConst = true;
}

GlobalVar::GlobalVar(const Type* t, int s, Pos p) : slot(s) {
  type = t;
  pos = p;
}

LocalVar::LocalVar(const Type* t, int s, Pos p) : slot(s) {
  type = t;
  pos = p;
}

FrameVar::FrameVar(const Type* t, int h, int s, bool r, Pos p) : hops(h), slot(s), byRef(r) {
  type = t;
  pos = p;
}

// ---- conversions ----

UnaryExpr::UnaryExpr(ExprPtr x, const Type* t) : e(std::move(x)) {
  type = t ? t : e->type;
  pos = e->pos;
  isConst = e->isConst;
}

IntToReal::IntToReal(ExprPtr x) : UnaryExpr(std::move(x), types::extended()) {}

CharToStr::CharToStr(ExprPtr x) : UnaryExpr(std::move(x), types::string()) {}

ToVariant::ToVariant(ExprPtr x) : UnaryExpr(std::move(x), types::variant()) {}

Value ToVariant::eval(Exec& ex) {
  const Type* t = e->type;
  switch (t->kind) {
    case Kind::Integer:
    case Kind::Enum:
      return Value::varInt(e->evalInt(ex));
    case Kind::Boolean:
      return Value::varBool(e->evalInt(ex) != 0);
    case Kind::Char:
      // A Char becomes a one-character string variant; only reals of the TDateTime type become
      // date variants.
      return Value::varString(std::string(1, static_cast<char>(e->evalInt(ex))));
    case Kind::Real:
      return t == types::dateTime() ? Value::varDate(e->evalReal(ex))
                                    : Value::varReal(e->evalReal(ex));
    case Kind::String:
      return Value::varString(e->evalStr(ex));
    case Kind::Variant:
      return e->eval(ex);
    default:
      return Value();
  }
}

FromVariant::FromVariant(ExprPtr x, const Type* target) : UnaryExpr(std::move(x), target) {
  // Never folded at compile time, since the conversion depends on the variant's run-time content
  // and may fail.
  isConst = false;
}

std::int64_t FromVariant::evalInt(Exec& ex) {
  Value v = e->eval(ex);
  // The conversion runs inside detail::raisedAt with this node's position.
  return detail::raisedAt(pos, [&]() -> std::int64_t {
    switch (type->kind) {
      case Kind::Boolean:
        return convert::varToBool(v) ? 1 : 0;
      case Kind::Char: {
        std::string s = convert::varToStr(v);
        // A Char takes the first byte of the string form; an empty string gives #0.
        return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
      }
      case Kind::Integer:
        // Integer targets are wrapped to their width by wrapInt.
        return wrapInt(type, convert::varToInt(v));
      default:
        return convert::varToInt(v);
    }
  });
}

double FromVariant::evalReal(Exec& ex) {
  Value v = e->eval(ex);
  return detail::raisedAt(pos, [&] { return convert::varToReal(v); });
}

std::string FromVariant::evalStr(Exec& ex) {
  Value v = e->eval(ex);
  return detail::raisedAt(pos, [&] { return convert::varToStr(v); });
}

OrdCast::OrdCast(ExprPtr x, const Type* target) : UnaryExpr(std::move(x), target) {}

SetCtor::SetCtor(Pos p) {
  pos = p;
  isConst = true;
}

// Each item adds every element from low to high inclusive, clipped to 0..255: [-5..3] adds 0 to 3,
// and a range with low above high adds nothing.
Value SetCtor::eval(Exec& ex) {
  Value r;
  for (auto& item : items) {
    std::int64_t lo = item.low->evalInt(ex);
    std::int64_t hi = item.high ? item.high->evalInt(ex) : lo;
    if (lo < 0) lo = 0;
    if (hi > 255) hi = 255;
    for (std::int64_t v = lo; v <= hi; ++v) sets::add(r.s, v);
  }
  return r;
}

ArrayCtor::ArrayCtor(const Type* t, std::vector<ExprPtr> xs, Pos p) : items(std::move(xs)) {
  type = t;
  pos = p;
}

Value ArrayCtor::eval(Exec& ex) {
  // Each evaluation builds a fresh aggregate, so no two calls share the elements.
  auto agg = std::make_shared<Aggregate>();
  agg->items.resize(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) items[k]->evalInto(ex, agg->items[k]);
  Value r;
  r.p = std::move(agg);
  return r;
}

StaticToOpen::StaticToOpen(ExprPtr x, const Type* t) : UnaryExpr(std::move(x), t) {
  isConst = false;
}

Value StaticToOpen::eval(Exec& ex) {
  // e->eval already returns a separate aggregate for a static array (see copyOf), so the value is
  // passed on as it is.
  Value v = e->eval(ex);  // already a copy
  return v;
}

// ---- element access ----

IndexExpr::IndexExpr(ExprPtr b, ExprPtr i, Pos p)
    : ElementExpr(std::move(b), nullptr, p), index(std::move(i)) {
  type = base->type->elem;
}

namespace {

// Static arrays are indexed from their declared low bound, dynamic ones from 0. For array[5..7],
// index 6 is item 1, and index 8 gives 8-5 = 3, which is not below the size 3, so it raises
// ERangeError; a nil dynamic array always raises.
Value* locateIndex(Exec& ex, const Type* arrayType, Value* b, Expr& index, const Pos& pos) {
  std::int64_t i = index.evalInt(ex);
  auto* agg = static_cast<Aggregate*>(b->p.get());
  std::int64_t lo = arrayType->kind == Kind::Array ? arrayType->low : 0;
  if (!agg || i < lo || i - lo >= static_cast<std::int64_t>(agg->items.size())) rangeError(pos);
  return &agg->items[static_cast<std::size_t>(i - lo)];
}

}  // namespace

Value* IndexExpr::ref(Exec& ex) {
  if (!base->isLValue()) return nullptr;
  return locateIndex(ex, base->type, base->ref(ex), *index, pos);
}

Value* IndexExpr::refHold(Exec& ex, std::shared_ptr<HeapCell>& hold) {
  if (!base->isLValue()) return nullptr;
  Value* b = base->refHold(ex, hold);
  Value* e = locateIndex(ex, base->type, b, *index, pos);
  // hold keeps the aggregate alive, so a var parameter pointing into it stays valid even if the
  // array variable is reassigned or resized during the call.
  hold = b->p;
  return e;
}

Value* IndexExpr::element(Exec& ex, Value& holder) {
  if (base->isLValue()) return locateIndex(ex, base->type, base->ref(ex), *index, pos);
  // A base that is not a variable is evaluated into holder, which owns the aggregate while the
  // element is read.
  holder = base->eval(ex);
  return locateIndex(ex, base->type, &holder, *index, pos);
}

std::int64_t IndexExpr::evalInt(Exec& ex) {
  // For a variable base the element is read in place, without building a holder.
  if (base->isLValue()) return locateIndex(ex, base->type, base->ref(ex), *index, pos)->i;
  return ElementExpr::evalInt(ex);
}

StrIndex::StrIndex(ExprPtr b, ExprPtr i, Pos p) : base(std::move(b)), index(std::move(i)) {
  type = types::charType();
  pos = p;
}

std::int64_t StrIndex::evalInt(Exec& ex) {
  std::int64_t i = index->evalInt(ex);
  // Indexes are 1-based; a variable is indexed in place, while any other base is first evaluated
  // into a temporary string.
  if (Value* r = base->ref(ex)) {
    if (i < 1 || i > static_cast<std::int64_t>(r->s.size())) rangeError(pos);
    return static_cast<unsigned char>(r->s[static_cast<std::size_t>(i - 1)]);
  }
  std::string s = base->evalStr(ex);
  if (i < 1 || i > static_cast<std::int64_t>(s.size())) rangeError(pos);
  return static_cast<unsigned char>(s[static_cast<std::size_t>(i - 1)]);
}

FieldExpr::FieldExpr(ExprPtr b, int f, const Type* t, Pos p)
    : ElementExpr(std::move(b), t, p), field(f) {}

Value* FieldExpr::element(Exec& ex, Value& holder) {
  Value* b = base->isLValue() ? base->ref(ex) : nullptr;
  if (!b) {
    holder = base->eval(ex);
    b = &holder;
  }
  auto* agg = static_cast<Aggregate*>(b->p.get());
  // field is the position of the record field among the aggregate's items.
  return &agg->items[static_cast<std::size_t>(field)];
}

Value* FieldExpr::ref(Exec& ex) {
  if (!base->isLValue()) return nullptr;
  auto* agg = static_cast<Aggregate*>(base->ref(ex)->p.get());
  return &agg->items[static_cast<std::size_t>(field)];
}

Value* FieldExpr::refHold(Exec& ex, std::shared_ptr<HeapCell>& hold) {
  if (!base->isLValue()) return nullptr;
  auto* agg = static_cast<Aggregate*>(base->refHold(ex, hold)->p.get());
  return &agg->items[static_cast<std::size_t>(field)];
}

// ---- calls ----

CallScript::CallScript(const Routine* r, std::vector<ExprPtr> a, int level, Pos p)
    : routine(r), args(std::move(a)), callerLevel(level) {
  type = r->result ? r->result : types::voidType();
  pos = p;
  isCall = true;
}

void runRoutine(Exec& ex, const Routine& r, Value* base, Frame* outer, const Pos& pos) {
  // Locals are initialised before the frame becomes current; argument slots were filled by the
  // caller.
  for (const auto& [slot, t] : r.locals) initValue(t, base[slot]);
  Frame f{base, outer};
  // Restore is built before depth is incremented, so its decrement balances the increment even
  // when the depth check or the body throws.
  struct Restore {
    Exec& ex;
    Frame* saved;
    ~Restore() {
      ex.frame = saved;
      --ex.depth;
    }
  } restore{ex, ex.frame};
  ex.frame = &f;
  if (++ex.depth > ex.maxDepth)
    ex.stop(pos, "EStackOverflow", "Script stopped: call depth limit exceeded");
  // Each call counts as a step for ex.tick.
  ex.tick(pos);
  r.body->exec(ex);
}

template <class Take>
auto CallScript::invoke(Exec& ex, Take take) {
  const Routine& r = *routine;
  ValueStack::Mark mark;
  // The frame begins with one slot per argument, in parameter order, followed by the routine's
  // other slots.
  auto n = static_cast<std::size_t>(r.frameSize);
  Value* base = ex.stack.push(n, mark);
  struct Guard {
    Exec& ex;
    ValueStack::Mark mark;
    Value* base;
    std::size_t n;
    bool plain;
    ~Guard() {
      if (plain)
        ex.stack.popPlain(mark, base, n);
      else
        ex.stack.pop(mark, base, n);
    }
  } guard{ex, mark, base, n, r.plainFrame};
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (r.params[k].byRef())
      base[k].r = args[k]->refHold(ex, base[k].p);
    else
      args[k]->evalInto(ex, base[k]);
  }
  Frame* outer = nullptr;
  // Nested routines need the frame of their enclosing routine: from the caller's frame, walk
  // callerLevel - (r.level - 1) hops. A level-3 caller calling a level-2 routine walks 2 hops up
  // to the level-1 frame; a level-2 routine calling its own level-3 routine walks 0 hops and uses
  // its own frame.
  if (r.level > 1) {
    outer = ex.frame;
    for (int h = callerLevel - (r.level - 1); h > 0; --h) outer = outer->outer;
  }
  runRoutine(ex, r, base, outer, pos);
  // Procedures have no result slot; take then reads this empty value.
  thread_local Value none;
  return take(r.resultSlot >= 0 ? base[r.resultSlot] : none);
}

Value CallScript::eval(Exec& ex) {
  return invoke(ex, [](Value& v) { return std::move(v); });
}

std::int64_t CallScript::evalInt(Exec& ex) {
  return invoke(ex, [](Value& v) { return v.i; });
}

double CallScript::evalReal(Exec& ex) {
  return invoke(ex, [](Value& v) { return v.d; });
}

std::string CallScript::evalStr(Exec& ex) {
  // The frame is discarded after take, so the result string is moved out instead of copied.
  return invoke(ex, [](Value& v) { return std::move(v.s); });
}

CallHost::CallHost(const Routine*, const HostFunction* f, void* ctx, const std::vector<Param>& ps,
                   std::vector<ExprPtr> a, ExprPtr s, const ClassInfo* c, const Type* t, Pos p)
    : fn(f), context(ctx), params(&ps), args(std::move(a)), self(std::move(s)), cls(c) {
  type = t ? t : types::voidType();
  pos = p;
  isCall = true;
}

// What a host call may have added to the run's memory: its result, the var arguments, and
// for a method the string arguments it may have stored in its object.
std::size_t hostCallCharge(HostCall& call, bool isMethod, const std::vector<Param>& params) {
  // Example: a method with string arguments of 3 and 5 characters returning an empty string is
  // charged sizeof(Value) + 8 bytes.
  std::size_t bytes = sizeof(Value) + call.result().s.size();
  for (int k = 0; k < call.count(); ++k) {
    const bool byRef = static_cast<std::size_t>(k) < params.size() && params[k].byRef();
    if (byRef || isMethod) bytes += call.arg(k).s.size();
  }
  return bytes;
}

// Raises EAccessViolation for nil and for freed objects.
Object* checkedObject(const Value& v, const Pos& pos) {
  if (!v.p) detail::raise("EAccessViolation", "Access violation: object is nil", pos);
  auto* o = static_cast<Object*>(v.p.get());
  if (o->isFreed()) detail::raise("EAccessViolation", "Access violation: object was freed", pos);
  return o;
}

Value CallHost::eval(Exec& ex) {
  constexpr std::size_t kMaxArgs = 64;
  Value selfValue;
  Object* obj = nullptr;
  // The object is evaluated and checked before any argument is evaluated.
  if (self) {
    selfValue = self->eval(ex);
    obj = checkedObject(selfValue, pos);
  }
  std::size_t n = args.size();
  Value* ptrs[kMaxArgs];
  ValueStack::Mark mark;
  Value* base = ex.stack.push(n, mark);
  StackGuard guard{ex, mark, base, n};
  bool anyByRef = false;
  // Passing an argument's own address is allowed only when the routine has no var parameter at
  // all.
  for (const auto& prm : *params) anyByRef = anyByRef || prm.byRef();
  for (std::size_t k = 0; k < n && k < kMaxArgs; ++k) {
    bool byRef = k < params->size() && (*params)[k].byRef();
    if (byRef) {
      ptrs[k] = args[k]->refHold(ex, base[k].p);
    } else if (Value* direct = anyByRef || !args[k]->isSimple() ? nullptr : args[k]->ref(ex)) {
      ptrs[k] = direct;
    } else {
      args[k]->evalInto(ex, base[k]);
      ptrs[k] = &base[k];
    }
  }
  // ptrs has room for kMaxArgs arguments.
  HostCall call(ex, ptrs, static_cast<int>(n), context, obj, cls);
  try {
    (*fn)(call);
    // Memory is charged only after the host returns normally.
    ex.charge(hostCallCharge(call, obj != nullptr, *params), pos);
  } catch (detail::Raise& e) {
    // Script errors and stops raised inside the host without a position take the position of this
    // call.
    if (!e.pos.line) e.pos = pos;
    throw;
  } catch (detail::Abort& e) {
    if (!e.pos.line) e.pos = pos;
    throw;
  } catch (ScriptException& e) {
    // Exceptions thrown as C++ are turned into script exceptions at this call, keeping their class
    // name and message where one is given.
    detail::raise(e.className(), e.what(), pos);
  } catch (std::exception& e) {
    detail::raise("Exception", e.what(), pos);
  }
  return std::move(call.result());
}

// ---- intrinsics ----

IntrinsicExpr::IntrinsicExpr(Intr w, std::vector<ExprPtr> a, const Type* t, Pos p)
    : which(w), args(std::move(a)) {
  type = t;
  pos = p;
  // Random and the inspecting intrinsics depend on run-time values and are never folded, whatever
  // their arguments.
  isConst = which != Intr::RandomInt && which != Intr::RandomReal && which != Intr::Length &&
            which != Intr::Low && which != Intr::High && which != Intr::Assigned;
  for (auto& x : args) isConst = isConst && x->isConst;
}

std::int64_t IntrinsicExpr::evalInt(Exec& ex) {
  switch (which) {
    case Intr::Length: {
      // Reads the argument in place when it has an address; strings give their byte count, arrays
      // their item count, and nil arrays 0.
      Value* r = args[0]->ref(ex);
      Value v;
      if (!r) {
        v = args[0]->eval(ex);
        r = &v;
      }
      if (args[0]->type->kind == Kind::String) return static_cast<std::int64_t>(r->s.size());
      return r->p ? static_cast<std::int64_t>(static_cast<Aggregate*>(r->p.get())->items.size())
                  : 0;
    }
    case Intr::Low:
      return 0;
    case Intr::High: {
      Value v = args[0]->eval(ex);
      // Item count minus one, so an empty or nil array gives -1.
      return (v.p ? static_cast<std::int64_t>(static_cast<Aggregate*>(v.p.get())->items.size())
                  : 0) -
             1;
    }
    case Intr::Succ:
      return args[0]->evalInt(ex) + 1;
    case Intr::Pred:
      return args[0]->evalInt(ex) - 1;
    case Intr::Odd:
      return args[0]->evalInt(ex) & 1;
    case Intr::AbsInt: {
      std::int64_t v = args[0]->evalInt(ex);
      // Negation uses wrapping subtraction, so it cannot overflow.
      return v < 0 ? ops::subWrap(0, v) : v;
    }
    case Intr::SqrInt: {
      std::int64_t v = args[0]->evalInt(ex);
      return ops::mulWrap(v, v);
    }
    case Intr::Assigned:
      return args[0]->eval(ex).p != nullptr;
    case Intr::MaxInt: {
      std::int64_t x = args[0]->evalInt(ex), y = args[1]->evalInt(ex);
      return x > y ? x : y;
    }
    case Intr::MinInt: {
      std::int64_t x = args[0]->evalInt(ex), y = args[1]->evalInt(ex);
      return x < y ? x : y;
    }
    case Intr::RandomInt: {
      std::int64_t n = args[0]->evalInt(ex);
      // A bound of zero or less gives 0 instead of dividing by zero.
      if (n <= 0) return 0;
      return static_cast<std::int64_t>(ex.rng() % static_cast<std::uint64_t>(n));
    }
    case Intr::Round:
    case Intr::Trunc: {
      double d = args[0]->evalReal(ex);
      // std::nearbyint uses the current rounding mode, by default to nearest with ties to even, so
      // Round(2.5) gives 2 and Round(3.5) gives 4.
      double r = which == Intr::Round ? std::nearbyint(d) : std::trunc(d);
      // The test is written so NaN fails it too; values outside about ±9.2e18 would not fit an
      // int64 and raise EInvalidOp.
      if (!(r >= -9.2e18 && r <= 9.2e18))
        detail::raise("EInvalidOp", "Invalid floating point operation", pos);
      return static_cast<std::int64_t>(r);
    }
    default:
      return 0;
  }
}

double IntrinsicExpr::evalReal(Exec& ex) {
  switch (which) {
    case Intr::AbsReal:
      return std::fabs(args[0]->evalReal(ex));
    case Intr::SqrReal: {
      double v = args[0]->evalReal(ex);
      return v * v;
    }
    case Intr::MaxReal: {
      double x = args[0]->evalReal(ex), y = args[1]->evalReal(ex);
      return x > y ? x : y;
    }
    case Intr::MinReal: {
      double x = args[0]->evalReal(ex), y = args[1]->evalReal(ex);
      return x < y ? x : y;
    }
    case Intr::RandomReal:
      // Keeps the bits above the lowest 11 and multiplies by 2^-53, giving a value in [0, 1).
      return static_cast<double>(ex.rng() >> 11) * (1.0 / 9007199254740992.0);
    default:
      return 0;
  }
}

// ---- statements ----

Flow ExprStmt::exec(Exec& ex) {
  e->eval(ex);
  return Flow::Normal;
}

AssignStmt::AssignStmt(ExprPtr t, ExprPtr v, Pos p) : target(std::move(t)), value(std::move(v)) {
  pos = p;
}

Flow AssignStmt::exec(Exec& ex) {
  const Type* t = target->type;
  switch (t->kind) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Char:
    case Kind::Enum: {
      // In every branch the value is evaluated before the target's address is taken, so a call
      // inside the value cannot leave the address stale.
      std::int64_t v = value->evalInt(ex);
      target->ref(ex)->i = v;
      break;
    }
    case Kind::Real: {
      double v = value->evalReal(ex);
      // Single variables store the value rounded to float precision.
      if (t->isSingle) v = static_cast<double>(static_cast<float>(v));
      target->ref(ex)->d = v;
      break;
    }
    case Kind::String: {
      std::string v = value->evalStr(ex);
      target->ref(ex)->s = std::move(v);
      break;
    }
    case Kind::Array:
    case Kind::Record: {
      Value v = value->eval(ex);
      assignValue(t, *target->ref(ex), v);
      break;
    }
    case Kind::Variant: {
      Value v = value->eval(ex);
      Value* d = target->ref(ex);
      d->vt = v.vt;
      d->i = v.i;
      d->s = std::move(v.s);
      break;
    }
    case Kind::Set: {
      Value v = value->eval(ex);
      target->ref(ex)->s = std::move(v.s);
      break;
    }
    // Objects, dynamic arrays and other reference kinds share the pointer.
    default: {
      Value v = value->eval(ex);
      target->ref(ex)->p = std::move(v.p);
      break;
    }
  }
  return Flow::Normal;
}

StrIndexAssign::StrIndexAssign(ExprPtr s, ExprPtr i, ExprPtr v, Pos p)
    : str(std::move(s)), index(std::move(i)), value(std::move(v)) {
  pos = p;
}

Flow StrIndexAssign::exec(Exec& ex) {
  // Value and index are evaluated before the string's address is taken; the index is 1-based.
  std::int64_t c = value->evalInt(ex);
  std::int64_t i = index->evalInt(ex);
  std::string& s = str->ref(ex)->s;
  if (i < 1 || i > static_cast<std::int64_t>(s.size())) rangeError(pos);
  s[static_cast<std::size_t>(i - 1)] = static_cast<char>(c);
  return Flow::Normal;
}

Flow WhileStmt::exec(Exec& ex) {
  while (cond->evalInt(ex)) {
    ex.tick(pos);
    // With no body the loop still ticks on each pass, so an empty loop still counts steps.
    if (!body) continue;
    Flow f = body->exec(ex);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
  }
  return Flow::Normal;
}

Flow RepeatStmt::exec(Exec& ex) {
  do {
    ex.tick(pos);
    // The body runs before the first test; Continue only ends the current pass.
    Flow f = body.exec(ex);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
  } while (!cond->evalInt(ex));
  return Flow::Normal;
}

Flow ForStmt::exec(Exec& ex) {
  std::int64_t a = from->evalInt(ex);
  std::int64_t b = to->evalInt(ex);
  Value* v = var->ref(ex);
  // An empty range leaves the counter unchanged and skips the body.
  if (down ? a < b : a > b) return Flow::Normal;
  for (std::int64_t i = a;; down ? --i : ++i) {
    v->i = i;
    ex.tick(pos);
    if (body) {
      Flow f = body->exec(ex);
      if (f == Flow::Break) break;
      if (f == Flow::Exit) return f;
    }
    // Stopping when i equals b, after the body, means the counter never steps past b, so a loop
    // ending at the int64 limit cannot overflow. For 1 to 3, v takes 1, 2, 3 and the loop ends
    // after the body runs with 3.
    if (i == b) break;
  }
  return Flow::Normal;
}

Flow CaseStmt::exec(Exec& ex) {
  std::int64_t v = selector->evalInt(ex);
  for (auto& br : branches)
    for (auto& [lo, hi] : br.ranges)
      if (v >= lo && v <= hi) return br.body ? br.body->exec(ex) : Flow::Normal;
  return otherwise ? otherwise->exec(ex) : Flow::Normal;
}

Flow ExitValueStmt::exec(Exec& ex) {
  Value v = value->eval(ex);
  Value* d = result->ref(ex);
  assignValue(result->type, *d, v);
  return Flow::Exit;
}

Flow TryExceptStmt::exec(Exec& ex) {
  try {
    return body.exec(ex);
  } catch (detail::Raise& e) {
    // The class comes from the raised object when there is one, otherwise from the exception's
    // name.
    const ClassInfo* cls =
        e.object ? static_cast<Object*>(e.object.get())->classInfo() : exceptionClass(e.className);
    struct Handling {
      Exec& ex;
      ~Handling() { ex.handling.pop_back(); }
    };
    // Handlers are tried in order, and the first whose class the exception inherits from runs; the
    // exception is pushed on ex.handling so a bare raise inside can re-raise it, and Handling pops
    // it even if the handler throws.
    for (auto& h : handlers) {
      if (cls && cls->inheritsFrom(h.cls)) {
        if (h.var) h.var->ref(ex)->p = exceptionObject(e);
        ex.handling.push_back(e);
        Handling guard{ex};
        return h.body ? h.body->exec(ex) : Flow::Normal;
      }
    }
    if (otherwise) {
      ex.handling.push_back(e);
      Handling guard{ex};
      return otherwise->exec(ex);
    }
    // With no matching handler and no else part, the exception continues outward unchanged.
    throw;
  }
}

Flow TryFinallyStmt::exec(Exec& ex) {
  Flow f;
  try {
    f = body.exec(ex);
  } catch (detail::Raise&) {
    final.exec(ex);
    throw;
  }
  Flow g = final.exec(ex);
  // A Break, Continue or Exit from the final block overrides the body's flow.
  return g != Flow::Normal ? g : f;
}

Flow RaiseStmt::exec(Exec& ex) {
  if (!object) {
    // A bare raise re-raises the innermost exception being handled.
    if (ex.handling.empty())
      detail::raise("Exception", "Re-raising an exception only allowed in exception handler", pos);
    throw ex.handling.back();
  }
  Value v = object->eval(ex);
  Object* o = checkedObject(v, pos);
  auto* eo = dynamic_cast<ExceptionObject*>(o);
  // The message is taken from ExceptionObject instances only; the object itself travels with the
  // exception.
  throw detail::Raise{o->classInfo()->name, eo ? eo->message : std::string(), pos,
                      std::static_pointer_cast<Object>(v.p)};
}

Flow IncStmt::exec(Exec& ex) {
  std::int64_t by = amount->evalInt(ex);
  Value* v = target->ref(ex);
  std::int64_t r = ops::addWrap(v->i, by);
  const Type* t = target->type;
  // Integers wrap to their type width, Chars to 0..255 (Inc on #255 gives #0), and other ordinals
  // are stored unwrapped.
  v->i = t->kind == Kind::Integer ? wrapInt(t, r) : t->kind == Kind::Char ? (r & 255) : r;
  return Flow::Normal;
}

namespace {

// Keeps the old elements up to the new length and initialises the rest; for several sizes, each
// element of a dynamic-array element type is resized to the next size. A length of 0 leaves the
// value nil.
void resizeArray(const Type* t, Value& v, const std::vector<std::int64_t>& sizes, std::size_t at,
                 const Pos& pos) {
  std::int64_t n = sizes[at];
  if (n < 0 || n > kMaxArrayLength) rangeError(pos);
  auto fresh = std::make_shared<Aggregate>();
  fresh->items.resize(static_cast<std::size_t>(n));
  auto* old = static_cast<Aggregate*>(v.p.get());
  for (std::size_t k = 0; k < fresh->items.size(); ++k) {
    if (old && k < old->items.size())
      assignValue(t->elem, fresh->items[k], old->items[k]);
    else
      initValue(t->elem, fresh->items[k]);
    if (at + 1 < sizes.size() && t->elem->kind == Kind::DynArray)
      resizeArray(t->elem, fresh->items[k], sizes, at + 1, pos);
  }
  v.p = n ? std::move(fresh) : nullptr;
}

}  // namespace

Flow SetLengthStmt::exec(Exec& ex) {
  std::vector<std::int64_t> n;
  std::int64_t total = 1;
  for (auto& s : sizes) {
    n.push_back(s->evalInt(ex));
    if (n.back() < 0) rangeError(pos);
    // The running product is capped at kMaxArrayLength + 1 so it cannot overflow, and any zero
    // makes it 0. For sizes 4096, 4096, 2 the product reaches 2^24, then is capped at 2^24 + 1 and
    // raises EOutOfMemory.
    total = n.back() ? std::min<std::int64_t>(total * n.back(), kMaxArrayLength + 1) : 0;
  }
  if (target->type->kind != Kind::String && total > kMaxArrayLength)
    detail::raise("EOutOfMemory", "Out of memory", pos);
  Value* v = target->ref(ex);
  if (target->type->kind == Kind::String) {
    if (n[0] < 0 || static_cast<std::size_t>(n[0]) > kMaxStringLength) rangeError(pos);
    // Only growth is charged; a grown string is padded with spaces.
    if (static_cast<std::size_t>(n[0]) > v->s.size())
      ex.charge(static_cast<std::size_t>(n[0]) - v->s.size(), pos);
    v->s.resize(static_cast<std::size_t>(n[0]), ' ');
  } else {
    // Arrays are charged sizeof(Value) per element for the full product of the sizes.
    ex.charge(static_cast<std::size_t>(total) * sizeof(Value), pos);
    resizeArray(target->type, *v, n, 0, pos);
  }
  return Flow::Normal;
}

Flow IncludeStmt::exec(Exec& ex) {
  std::int64_t e = element->evalInt(ex);
  Value* v = target->ref(ex);
  if (exclude)
    sets::remove(v->s, e);
  else
    sets::add(v->s, e);
  return Flow::Normal;
}

Flow FreeStmt::exec(Exec& ex) {
  if (andNil) {
    Value* v = object->ref(ex);
    // The variable is cleared before free runs, and p keeps the object alive until free returns.
    std::shared_ptr<HeapCell> p = std::move(v->p);
    v->p.reset();
    if (p) static_cast<Object*>(p.get())->free();
    return Flow::Normal;
  }
  Value v = object->eval(ex);
  // Free on nil does nothing.
  if (v.p) static_cast<Object*>(v.p.get())->free();
  return Flow::Normal;
}

Flow AppendStmt::exec(Exec& ex) {
  Value* t = tail->ref(ex);
  if (t) {
    std::string& s = target->ref(ex)->s;
    ex.charge(t->s.size(), pos);
    // Appending a string to itself goes through a copy, so the source is not read while the target
    // grows.
    if (&t->s == &s) {
      std::string copy = s;
      s += copy;
    } else {
      s += t->s;
    }
  } else {
    std::string x = tail->evalStr(ex);
    ex.charge(x.size(), pos);
    target->ref(ex)->s += x;
  }
  // The length limit is checked after appending, so a string one append past kMaxStringLength
  // raises EOutOfMemory.
  if (target->ref(ex)->s.size() > kMaxStringLength)
    detail::raise("EOutOfMemory", "Out of memory", pos);
  return Flow::Normal;
}

}  // namespace pascal
