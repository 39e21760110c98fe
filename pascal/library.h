// A set of declarations given to the compiler: host routines, constants, types and classes.
#pragma once

#include "pascal/types.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pascal {

enum class Intrinsic {
  None,
  Inc,
  Dec,
  Length,
  SetLength,
  Low,
  High,
  Ord,
  Chr,
  Succ,
  Pred,
  Odd,
  Abs,
  Sqr,
  Exit,
  Break,
  Continue,
  Assigned,
  Include,
  Exclude,
  FreeAndNil,
  Max,
  Min,
  Random,
  Round,
  Trunc,
};

struct Symbol {
  enum class Kind { Var, Const, Type, Routine, Intrinsic };
  Kind kind = Kind::Var;
  std::string name;            // as declared
  const Type* type = nullptr;  // Var, Const, Type
  Value value;                 // Const
  int slot = 0;                // Var
  int level = 0;               // Var: 0 for globals
  bool byRef = false;          // Var: var and out parameters
  bool readOnly = false;       // Var: typed constants, for-loop counters in use
  const Routine* routine = nullptr;
  Intrinsic intrinsic = Intrinsic::None;
};

// Keys are lower-cased names.
using SymbolTable = std::unordered_map<std::string, Symbol>;

// Declarations are given as Pascal text and checked when added; a declaration that does not
// compile throws std::invalid_argument (a fault of the host, not of a script).
// A library is filled once and then only read, so compiled scripts on several threads may
// share it; it must outlive every script compiled with it (scripts hold a shared_ptr).
class Library {
 public:
  // The libraries whose names the declarations of this one may use.
  explicit Library(std::vector<std::shared_ptr<const Library>> uses = {});
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // "function Grep(pattern, subject: string): boolean;" - the context comes back in HostCall.
  const Routine& addRoutine(std::string_view declaration, HostFunction fn, void* context = nullptr);
  // const and type sections: "const fmCreate = $FF00; type TSeekOrigin = (soBeginning, ...);"
  void declare(std::string_view declarations);

  // A class; parent names a class of this library or of one it uses (empty: none).
  ClassInfo& addClass(const std::string& name, const std::string& parent);
  // "function IndexOf(const S: string): Integer;", "constructor Create;"
  const Routine& addMethod(ClassInfo& cls, std::string_view declaration, HostFunction fn,
                           void* context = nullptr);
  // "property Strings[Index: Integer]: string; default;" - read/write follow from the
  // accessors given (an empty getter or setter makes it write-only or read-only).
  void addProperty(ClassInfo& cls, std::string_view declaration, HostFunction getter,
                   HostFunction setter, void* context = nullptr);

  const SymbolTable& symbols() const { return m_symbols; }
  const std::vector<std::shared_ptr<const Library>>& uses() const { return m_uses; }
  // Declaration order, for introspection.
  const std::vector<const Routine*>& routines() const { return m_routineOrder; }
  const std::vector<const Type*>& types() const { return m_typeOrder; }
  const std::vector<const ClassInfo*>& classes() const { return m_classOrder; }

  // Used by the compiler to keep types it makes while reading declarations.
  Type* newType();
  void noteType(const Type* t) { m_typeOrder.push_back(t); }
  // Registers an intrinsic, a built-in type or any symbol (used to build the core library).
  void addIntrinsic(const std::string& name, Intrinsic which);
  void addType(const std::string& name, const Type* t);
  void addSymbol(Symbol s);

 private:
  friend std::shared_ptr<const Library> coreLibrary();

  std::vector<const SymbolTable*> scopeChain() const;

  std::vector<std::shared_ptr<const Library>> m_uses;
  SymbolTable m_symbols;
  std::vector<std::unique_ptr<Type>> m_types;
  std::vector<std::unique_ptr<Routine>> m_routines;
  std::vector<std::unique_ptr<ClassInfo>> m_classes;
  std::vector<const Routine*> m_routineOrder;
  std::vector<const Type*> m_typeOrder;
  std::vector<const ClassInfo*> m_classOrder;
  bool m_isCore = false;
};

// The library every script sees: built-in types, intrinsics, the string, conversion, ordinal,
// math and Variant routines, TObject and the exception classes.
std::shared_ptr<const Library> coreLibrary();

}  // namespace pascal
