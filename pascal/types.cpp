/*
 * Implements the type model shared by the compiler and executor. Built-in types live in one lazily
 * created table and are handed out as const pointers. initValue lays out fresh slots, assignValue
 * copies according to the static type (deep for records and static arrays, shared for references)
 * and wrapInt narrows integers to their declared width. ClassInfo lookups walk the parent chain,
 * so inherited members are found from any subclass.
 */
#include "pascal/types.h"

#include <algorithm>

namespace pascal {

// This handles ASCII only: it adds 32 to A..Z and leaves every other byte, non-ASCII ones
// included, unchanged.
std::string lowerCase(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string Type::displayName() const {
  // A declared name always wins. Only anonymous types are described by structure, for example an
  // unnamed array[1..3] of Integer, or a bare subrange shown by its bounds, such as 0..9.
  if (!name.empty()) return name;
  switch (kind) {
    case Kind::Array:
      return "array[" + std::to_string(low) + ".." + std::to_string(high) + "] of " +
             elem->displayName();
    case Kind::DynArray:
      return "array of " + elem->displayName();
    case Kind::Set:
      return "set of " + elem->displayName();
    case Kind::Record:
      return "record";
    case Kind::Enum:
    case Kind::Integer:
    case Kind::Char:
    case Kind::Boolean:
      return std::to_string(low) + ".." + std::to_string(high);
    default:
      return "?";
  }
}

namespace types {
namespace {

// owned keeps every built-in Type alive, while named holds only the listed ones, in creation
// order, and types::all() exposes that list. nil, the void type and array of const are created
// unlisted.
struct Builtins {
  std::vector<std::unique_ptr<Type>> owned;
  std::vector<const Type*> named;
  Type* integer;
  Type* cardinal;
  Type* int64;
  Type* byte;
  Type* word;
  Type* smallInt;
  Type* shortInt;
  Type* boolean;
  Type* charType;
  Type* real;
  Type* single;
  Type* extended;
  Type* dateTime;
  Type* string;
  Type* variant;
  Type* nil;
  Type* voidType;
  Type* arrayOfConst;

  Type* make(Kind kind, const std::string& name, bool listed = true) {
    owned.push_back(std::make_unique<Type>());
    Type* t = owned.back().get();
    t->kind = kind;
    t->name = name;
    if (listed) named.push_back(t);
    return t;
  }

  Type* makeInt(const std::string& name, int bits, bool isSigned) {
    Type* t = make(Kind::Integer, name);
    t->bits = bits;
    t->isSigned = isSigned;
    // 64-bit types take the full int64 range directly because the shifts below would overflow at
    // that width. For an unsigned 32-bit type, (1 << 32) - 1 gives 4294967295, and a signed 8-bit
    // type gets -128..127.
    if (bits == 64) {
      t->low = INT64_MIN;
      t->high = INT64_MAX;
    } else if (isSigned) {
      t->low = -(std::int64_t(1) << (bits - 1));
      t->high = (std::int64_t(1) << (bits - 1)) - 1;
    } else {
      t->low = 0;
      t->high = (std::int64_t(1) << bits) - 1;
    }
    return t;
  }

  Builtins() {
    integer = makeInt("Integer", 32, true);
    cardinal = makeInt("Cardinal", 32, false);
    int64 = makeInt("Int64", 64, true);
    byte = makeInt("Byte", 8, false);
    word = makeInt("Word", 16, false);
    smallInt = makeInt("SmallInt", 16, true);
    shortInt = makeInt("ShortInt", 8, true);
    boolean = make(Kind::Boolean, "Boolean");
    boolean->high = 1;
    boolean->enumNames = {"False", "True"};
    charType = make(Kind::Char, "Char");
    charType->high = 255;
    real = make(Kind::Real, "Double");
    single = make(Kind::Real, "Single");
    single->isSingle = true;
    extended = make(Kind::Real, "Extended");
    dateTime = make(Kind::Real, "TDateTime");
    string = make(Kind::String, "String");
    variant = make(Kind::Variant, "Variant");
    nil = make(Kind::Nil, "nil", false);
    voidType = make(Kind::Void, "", false);
    arrayOfConst = make(Kind::ArrayOfConst, "array of const", false);
  }
};

const Builtins& builtins() {
  // The table is built on first use and lives for the whole program, so the returned pointers stay
  // valid.
  static const Builtins b;
  return b;
}

}  // namespace

const Type* integer() {
  return builtins().integer;
}
const Type* cardinal() {
  return builtins().cardinal;
}
const Type* int64() {
  return builtins().int64;
}
const Type* byte() {
  return builtins().byte;
}
const Type* word() {
  return builtins().word;
}
const Type* smallInt() {
  return builtins().smallInt;
}
const Type* shortInt() {
  return builtins().shortInt;
}
const Type* boolean() {
  return builtins().boolean;
}
const Type* charType() {
  return builtins().charType;
}
const Type* real() {
  return builtins().real;
}
const Type* single() {
  return builtins().single;
}
const Type* extended() {
  return builtins().extended;
}
const Type* dateTime() {
  return builtins().dateTime;
}
const Type* string() {
  return builtins().string;
}
const Type* variant() {
  return builtins().variant;
}
const Type* nil() {
  return builtins().nil;
}
const Type* voidType() {
  return builtins().voidType;
}
const Type* arrayOfConst() {
  return builtins().arrayOfConst;
}
const std::vector<const Type*>& all() {
  return builtins().named;
}

}  // namespace types

void initValue(const Type* t, Value& v) {
  // Every field is reset first, so a reused slot drops its old string and heap cell. An array gets
  // high - low + 1 items, for example 3 for array[1..3], and each item is initialised recursively.
  v.i = 0;
  v.vt = VarType::Empty;
  v.s.clear();
  v.p.reset();
  if (t->kind == Kind::Array) {
    auto agg = std::make_shared<Aggregate>();
    agg->items.resize(static_cast<std::size_t>(t->high - t->low + 1));
    for (auto& item : agg->items) initValue(t->elem, item);
    v.p = std::move(agg);
  } else if (t->kind == Kind::Record) {
    auto agg = std::make_shared<Aggregate>();
    agg->items.resize(t->fields.size());
    for (std::size_t k = 0; k < t->fields.size(); ++k) initValue(t->fields[k].type, agg->items[k]);
    v.p = std::move(agg);
  }
}

void assignValue(const Type* t, Value& dst, const Value& src) {
  // This early return is needed because the aggregate branch would otherwise replace the very cell
  // it reads from.
  if (&dst == &src) return;
  switch (t->kind) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Char:
    case Kind::Enum:
      dst.i = src.i;
      break;
    case Kind::Real:
      dst.d = src.d;
      break;
    case Kind::String:
    case Kind::Set:
      dst.s = src.s;
      break;
    case Kind::Variant:
      dst.vt = src.vt;
      dst.i = src.i;
      dst.s = src.s;
      break;
    case Kind::Array:
    case Kind::Record: {
      if (!src.p) {
        initValue(t, dst);
        break;
      }
      auto* from = static_cast<Aggregate*>(src.p.get());
      // A destination with no cell, or one that shares the source's cell, gets its own fresh cell,
      // so later writes through dst never show in src. Items are then copied one by one, up to the
      // shorter of the two item counts.
      if (!dst.p || dst.p == src.p) {
        Value fresh;
        initValue(t, fresh);
        dst.p = std::move(fresh.p);
      }
      auto* to = static_cast<Aggregate*>(dst.p.get());
      for (std::size_t k = 0; k < from->items.size() && k < to->items.size(); ++k)
        assignValue(t->kind == Kind::Array ? t->elem : t->fields[k].type, to->items[k],
                    from->items[k]);
      break;
    }
    // Classes, dynamic arrays and the remaining kinds share the heap cell, so both values refer to
    // the same object.
    default:
      dst.p = src.p;
      break;
  }
}

std::int64_t wrapInt(const Type* t, std::int64_t v) {
  // The value is narrowed by casting through a fixed-width type: Byte 300 becomes 44, and ShortInt
  // 200 becomes -56. Widths other than 8, 16 and 32, including the default 64, pass through
  // unchanged.
  switch (t->bits) {
    case 8:
      return t->isSigned ? std::int64_t(std::int8_t(v)) : std::int64_t(std::uint8_t(v));
    case 16:
      return t->isSigned ? std::int64_t(std::int16_t(v)) : std::int64_t(std::uint16_t(v));
    case 32:
      return t->isSigned ? std::int64_t(std::int32_t(v)) : std::int64_t(std::uint32_t(v));
    default:
      return v;
  }
}

// The search covers this class first and then each parent, so a method redeclared in a subclass
// hides the inherited one. Only the stored names are lowered, so lowerName must already be lower
// case.
const Routine* ClassInfo::findMethod(const std::string& lowerName) const {
  for (const ClassInfo* c = this; c; c = c->parent)
    for (const auto& m : c->methods)
      if (lowerCase(m->name) == lowerName) return m.get();
  return nullptr;
}

const PropertyInfo* ClassInfo::findProperty(const std::string& lowerName) const {
  for (const ClassInfo* c = this; c; c = c->parent)
    for (const auto& p : c->properties)
      if (lowerCase(p.name) == lowerName) return &p;
  return nullptr;
}

const PropertyInfo* ClassInfo::defaultProperty() const {
  for (const ClassInfo* c = this; c; c = c->parent)
    for (const auto& p : c->properties)
      if (p.isDefault) return &p;
  return nullptr;
}

// A class counts as inheriting from itself, because the walk starts at this.
bool ClassInfo::inheritsFrom(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c; c = c->parent)
    if (c == other) return true;
  return false;
}

}  // namespace pascal
