/*
 * Builds a host library: a table of symbols keyed by lower-cased name, the types, routines and
 * classes it owns, and lists that record what was registered in order. Pascal declarations are
 * parsed by a Compiler that is given this library and the scope chain of the core library and
 * every used library. That lets a declaration use names registered earlier. A name already in the
 * table makes addSymbol throw std::invalid_argument.
 */
#include "pascal/library.h"

#include "pascal/compiler.h"

#include <algorithm>
#include <stdexcept>

namespace pascal {

Library::Library(std::vector<std::shared_ptr<const Library>> uses) : m_uses(std::move(uses)) {}

// The core library comes first, except for the core itself, which gets an empty chain. Used
// libraries follow depth-first, each after the libraries it uses and each only once. If A uses B
// and C, and both use D, the chain is core, D, B, C. Own symbols are not in the chain.
std::vector<const SymbolTable*> Library::scopeChain() const {
  std::vector<const SymbolTable*> chain;
  if (m_isCore) return chain;
  chain.push_back(&coreLibrary()->symbols());
  // Used libraries and what they use, each once, most basic first.
  std::vector<const Library*> order;
  auto visit = [&](auto&& self, const Library* lib) -> void {
    if (std::find(order.begin(), order.end(), lib) != order.end()) return;
    for (const auto& u : lib->m_uses) self(self, u.get());
    order.push_back(lib);
  };
  for (const auto& u : m_uses) visit(visit, u.get());
  for (const Library* lib : order) chain.push_back(&lib->symbols());
  return chain;
}

Type* Library::newType() {
  m_types.push_back(std::make_unique<Type>());
  return m_types.back().get();
}

// Only this library's own table is checked, so a name can repeat one from a used library.
void Library::addSymbol(Symbol s) {
  std::string key = lowerCase(s.name);
  if (m_symbols.count(key)) throw std::invalid_argument("pascal: identifier redeclared: " + s.name);
  m_symbols.emplace(key, std::move(s));
}

void Library::addIntrinsic(const std::string& name, Intrinsic which) {
  Symbol s;
  s.kind = Symbol::Kind::Intrinsic;
  s.name = name;
  s.intrinsic = which;
  addSymbol(std::move(s));
}

void Library::addType(const std::string& name, const Type* t) {
  Symbol s;
  s.kind = Symbol::Kind::Type;
  s.name = name;
  s.type = t;
  addSymbol(std::move(s));
  m_typeOrder.push_back(t);
}

// The heading is parsed with no class. m_routines owns the routine; the symbol and m_routineOrder
// hold the raw pointer, which stays valid because the unique_ptr is moved, not the Routine.
const Routine& Library::addRoutine(std::string_view declaration, HostFunction fn, void* context) {
  Compiler c(*this, scopeChain());
  std::unique_ptr<Routine> r = c.readHeading(declaration, nullptr);
  r->host = std::move(fn);
  r->context = context;
  Symbol s;
  s.kind = Symbol::Kind::Routine;
  s.name = r->name;
  s.routine = r.get();
  addSymbol(std::move(s));
  m_routineOrder.push_back(r.get());
  m_routines.push_back(std::move(r));
  return *m_routines.back();
}

void Library::declare(std::string_view declarations) {
  Compiler c(*this, scopeChain());
  c.readDeclarations(declarations);
}

ClassInfo& Library::addClass(const std::string& name, const std::string& parent) {
  auto ci = std::make_unique<ClassInfo>();
  ci->name = name;
  // Own symbols win. Otherwise the first match in chain order is taken, core first, then the most
  // basic used library. The match must name a class type.
  if (!parent.empty()) {
    const Symbol* found = nullptr;
    auto own = m_symbols.find(lowerCase(parent));
    if (own != m_symbols.end()) found = &own->second;
    for (const SymbolTable* t : scopeChain()) {
      auto f = t->find(lowerCase(parent));
      if (!found && f != t->end()) found = &f->second;
    }
    if (!found || found->kind != Symbol::Kind::Type || found->type->kind != Kind::Class)
      throw std::invalid_argument("pascal: unknown parent class " + parent);
    ci->parent = found->type->cls;
  }
  Type* t = newType();
  t->kind = Kind::Class;
  t->name = name;
  t->cls = ci.get();
  ci->type = t;
  Symbol s;
  s.kind = Symbol::Kind::Type;
  s.name = name;
  s.type = t;
  addSymbol(std::move(s));
  m_classOrder.push_back(ci.get());
  m_classes.push_back(std::move(ci));
  return *m_classes.back();
}

// Methods are stored on the class, not in the symbol table, so addSymbol's duplicate check does
// not apply to them.
const Routine& Library::addMethod(ClassInfo& cls, std::string_view declaration, HostFunction fn,
                                  void* context) {
  Compiler c(*this, scopeChain());
  std::unique_ptr<Routine> r = c.readHeading(declaration, &cls);
  r->host = std::move(fn);
  r->context = context;
  cls.methods.push_back(std::move(r));
  return *cls.methods.back();
}

// The accessors are stored as given; the tests register a null setter to make a property
// read-only.
void Library::addProperty(ClassInfo& cls, std::string_view declaration, HostFunction getter,
                          HostFunction setter, void* context) {
  Compiler c(*this, scopeChain());
  PropertyInfo p = c.readProperty(declaration);
  p.getter = std::move(getter);
  p.setter = std::move(setter);
  p.context = context;
  cls.properties.push_back(std::move(p));
}

}  // namespace pascal
