// Types, routines and classes as the compiler and the executor see them.
#pragma once

#include "pascal/errors.h"
#include "pascal/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pascal {

class HostCall;
class Stmt;
struct ClassInfo;

enum class Kind {
  Integer,
  Boolean,
  Char,
  Enum,  // ordinals (subranges keep the kind of their base)
  Real,
  String,
  Variant,
  Set,
  Array,     // static array, value semantics
  DynArray,  // dynamic array (also open array parameters), shared
  Record,    // value semantics
  Class,     // object reference
  Nil,       // type of nil
  ArrayOfConst,
  Void,
};

struct Field {
  std::string name;
  const struct Type* type = nullptr;
};

struct Type {
  Kind kind = Kind::Void;
  std::string name;      // declared name; empty for anonymous types
  std::int64_t low = 0;  // ordinal bounds, static array index bounds
  std::int64_t high = 0;
  int bits = 64;                       // integers: width to wrap to on store
  bool isSigned = true;                // integers
  bool isSingle = false;               // Single: rounded to float on store
  const Type* elem = nullptr;          // arrays: element; sets: element ordinal type
  const Type* base = nullptr;          // subranges and enum subranges: the host type
  std::vector<Field> fields;           // records
  std::vector<std::string> enumNames;  // enumerations
  const ClassInfo* cls = nullptr;      // classes

  std::int64_t cells = 1;  // values one variable of the type holds (records, static arrays)

  bool isOrdinal() const { return kind <= Kind::Enum; }
  bool isNumeric() const { return kind == Kind::Integer || kind == Kind::Real; }
  // Needs clearing when a frame ends (holds heap data).
  bool isManaged() const { return kind >= Kind::String && kind != Kind::Nil && kind != Kind::Void; }
  // Root ordinal type (Integer for subranges of integers, the enumeration for its subranges).
  const Type* root() const { return base ? base->root() : this; }
  std::string displayName() const;
};

// Built-in types, shared by every compilation.
namespace types {
const Type* integer();
const Type* cardinal();
const Type* int64();
const Type* byte();
const Type* word();
const Type* smallInt();
const Type* shortInt();
const Type* boolean();
const Type* charType();
const Type* real();  // Double
const Type* single();
const Type* extended();
const Type* dateTime();  // TDateTime
const Type* string();
const Type* variant();
const Type* nil();
const Type* voidType();
const Type* arrayOfConst();
// Every named built-in type, in declaration order.
const std::vector<const Type*>& all();
}  // namespace types

// Fills a fresh slot of type t (aggregates get their items).
void initValue(const Type* t, Value& v);
// Assignment with the type's semantics (deep copy of records and static arrays).
void assignValue(const Type* t, Value& dst, const Value& src);
// Wraps an integer to the width of type t.
std::int64_t wrapInt(const Type* t, std::int64_t v);

enum class ParamMode { Value, Const, Var, Out };

struct Param {
  std::string name;
  ParamMode mode = ParamMode::Value;
  const Type* type = nullptr;  // nullptr: untyped (not used by our routines)
  bool byRef() const { return mode == ParamMode::Var || mode == ParamMode::Out; }
};

// A host routine or method: reads its arguments from and writes its result to the call.
using HostFunction = std::function<void(HostCall&)>;

enum class RoutineKind { Procedure, Function, Constructor };

// A routine of a script or of a library; methods of classes share the shape.
struct Routine {
  RoutineKind kind = RoutineKind::Procedure;
  std::string name;
  std::vector<Param> params;
  const Type* result = nullptr;  // functions and constructors
  Pos pos;

  // Script routines.
  int level = 0;      // nesting level of its body (top-level routines: 1)
  int frameSize = 0;  // slots: parameters, then Result, then locals
  int resultSlot = -1;
  std::vector<std::pair<int, const Type*>> locals;  // slots past the parameters
  std::shared_ptr<Stmt> body;
  bool isForward = false;
  bool plainFrame = false;  // no slot ever holds a string, Variant, set or reference
  std::int64_t cells = 0;   // value cells of its locals (bounded by the compiler)

  // Host routines and methods.
  HostFunction host;
  void* context = nullptr;

  bool isFunction() const { return kind != RoutineKind::Procedure; }
};

struct PropertyInfo {
  std::string name;
  std::vector<Param> params;  // index parameters
  const Type* type = nullptr;
  HostFunction getter;  // empty: write-only
  HostFunction setter;  // empty: read-only; the value comes as the last argument
  void* context = nullptr;
  bool isDefault = false;
};

struct ClassInfo {
  std::string name;
  const ClassInfo* parent = nullptr;
  const Type* type = nullptr;
  std::vector<std::unique_ptr<Routine>> methods;
  std::vector<PropertyInfo> properties;

  const Routine* findMethod(const std::string& lowerName) const;
  const PropertyInfo* findProperty(const std::string& lowerName) const;
  const PropertyInfo* defaultProperty() const;
  bool inheritsFrom(const ClassInfo* other) const;
};

std::string lowerCase(std::string s);

}  // namespace pascal
