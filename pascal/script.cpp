/*
 * Holds one compiled program with its globals, value stack and libraries, and runs it under the
 * host's limits, clock, cancel flag and meters. compile builds a Program, then resetGlobals lays
 * out the globals. run and call both go through guarded, which builds one Exec per run over that
 * shared state and turns every escaping exception into a RuntimeError. namespaceEntries lists what
 * a script can name without running it.
 */
#include "pascal/script.h"

#include "pascal/compiler.h"
#include "pascal/convert.h"
#include "pascal/nodes.h"

#include <chrono>
#include <cmath>

namespace pascal {

// The generator is seeded once per script. The default meters read elapsed milliseconds from the
// steady clock, and read memory from this script's own memoryInUse through a captured this.
Script::Script() : m_rng(std::random_device{}()) {
  m_meters.clockMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  m_meters.memoryInUse = [this] { return memoryInUse(); };
}

// Global slots are counted by capacity, not size: 10 reserved slots add 10 * sizeof(Value) before
// what they reach, and then the value stack is added.
std::size_t Script::memoryInUse() const {
  MemoryWalk walk;
  walk.bytes(m_globals.capacity() * sizeof(Value));
  for (const Value& v : m_globals) walk.value(v);
  m_stack.measure(walk);
  return walk.total();
}

Script::~Script() = default;

bool Script::compile(std::string_view source,
                     std::vector<std::shared_ptr<const Library>> libraries) {
  // Earlier state is dropped first, so a failed compile leaves the script uncompiled with only the
  // new messages.
  m_program.reset();
  m_globals.clear();
  m_messages.clear();
  m_libraries.clear();
  m_libraries.push_back(coreLibrary());
  for (auto& l : libraries)
    if (l) m_libraries.push_back(std::move(l));
  std::vector<const SymbolTable*> outer;
  for (const auto& l : m_libraries) outer.push_back(&l->symbols());
  auto program = std::make_unique<Program>();
  Compiler compiler(outer, *program);
  // On failure the partly built Program is discarded and m_program stays empty.
  if (!compiler.compileProgram(source)) {
    m_messages = compiler.messages();
    return false;
  }
  m_program = std::move(program);
  resetGlobals();
  return true;
}

void Script::resetGlobals() {
  if (!m_program) return;
  // Swapping with an empty vector frees the old storage, which clear would keep.
  std::vector<Value>().swap(m_globals);
  m_globals.resize(static_cast<std::size_t>(m_program->globalCount) + 1);
  for (const auto& [slot, t] : m_program->globalTypes)
    initValue(t, m_globals[static_cast<std::size_t>(slot)]);
  for (const auto& [slot, v] : m_program->globalInits) {
    // Each initializer's type is found by linear search; the last matching entry wins, and a slot
    // without one gets a null type.
    const Type* t = nullptr;
    for (const auto& [s, ty] : m_program->globalTypes)
      if (s == slot) t = ty;
    assignValue(t, m_globals[static_cast<std::size_t>(slot)], v);
  }
}

template <class F>
void Script::guarded(F&& body) {
  // Exec holds a raw pointer into m_globals, so the vector must not reallocate while body runs.
  Exec ex(m_globals.data(), m_stack, m_limits, m_cancel, &m_clock, m_rng, &m_meters);
  ex.files = m_files;
  try {
    body(ex);
  } catch (detail::Raise& e) {
    throw RuntimeError(e.pos.line, e.pos.column, e.className, e.message);
  } catch (detail::Abort& e) {
    throw RuntimeError(e.pos.line, e.pos.column, e.className, e.message, true);
  } catch (const std::bad_alloc&) {
    throw RuntimeError(0, 0, "EOutOfMemory", "Out of memory");
  } catch (const RuntimeError&) {
    throw;
  } catch (const std::exception& e) {
    throw RuntimeError(0, 0, "Exception", e.what());
  }
}

void Script::run() {
  if (!m_program) throw RuntimeError(0, 0, "Exception", "Script is not compiled");
  guarded([&](Exec& ex) { m_program->main->exec(ex); });
}

const Routine* Script::findRoutine(std::string_view name) const {
  if (!m_program) return nullptr;
  // Names are lowered on both sides and the first top-level match wins.
  std::string lower = lowerCase(std::string(name));
  for (const Routine* r : m_program->topRoutines)
    if (lowerCase(r->name) == lower) return r;
  return nullptr;
}

Value Script::call(const Routine& routine) {
  if (!m_program) throw RuntimeError(0, 0, "Exception", "Script is not compiled");
  if (!routine.params.empty())
    throw RuntimeError(routine.pos.line, routine.pos.column, "Exception",
                       "Routine " + routine.name + " needs parameters");
  Value result;
  guarded([&](Exec& ex) {
    ValueStack::Mark mark;
    auto n = static_cast<std::size_t>(routine.frameSize);
    Value* base = m_stack.push(n, mark);
    // Pop's destructor releases the frame both on return and when runRoutine throws, so the stack
    // stays balanced for later calls.
    struct Pop {
      ValueStack& stack;
      ValueStack::Mark mark;
      Value* base;
      std::size_t n;
      ~Pop() { stack.pop(mark, base, n); }
    } pop{m_stack, mark, base, n};
    runRoutine(ex, routine, base, nullptr, routine.pos);
    // The result leaves its slot before Pop runs; procedures have a negative resultSlot and return
    // an empty Value.
    if (routine.resultSlot >= 0) result = std::move(base[routine.resultSlot]);
  });
  return result;
}

std::int64_t Script::callInt(const Routine& routine) {
  Value v = call(routine);
  const Type* t = routine.result;
  if (!t) return 0;
  if (t->isOrdinal()) return v.i;
  // nearbyint follows the rounding mode, which by default takes halves to even (2.5 gives 2). NaN,
  // infinities and magnitudes of 9.2e18 or more give 0, so the cast stays inside Int64.
  if (t->kind == Kind::Real)
    return std::isfinite(v.d) && std::fabs(v.d) < 9.2e18
               ? static_cast<std::int64_t>(std::nearbyint(v.d))
               : 0;
  if (t->kind == Kind::Variant) {
    try {
      return convert::varToInt(v);
    } catch (detail::Raise& e) {
      throw RuntimeError(routine.pos.line, routine.pos.column, e.className, e.message);
    }
  }
  return 0;
}

namespace {

std::string typeName(const Type* t) {
  return t ? t->displayName() : std::string();
}

std::vector<ParamEntry> paramEntries(const std::vector<Param>& params) {
  std::vector<ParamEntry> out;
  for (const auto& p : params) out.push_back(ParamEntry{p.mode, p.name, typeName(p.type)});
  return out;
}

RoutineEntry routineEntry(const Routine& r) {
  RoutineEntry e;
  e.kind = r.kind;
  e.name = r.name;
  e.params = paramEntries(r.params);
  if (r.kind == RoutineKind::Function) e.result = typeName(r.result);
  return e;
}

// The routines the compiler knows by itself, shown with the signature a reader expects.
std::vector<RoutineEntry> intrinsicEntries() {
  using P = ParamEntry;
  const auto V = ParamMode::Var;
  const auto plain = ParamMode::Value;
  auto fn = [](const char* name, std::vector<ParamEntry> params, const char* result) {
    return RoutineEntry{RoutineKind::Function, name, std::move(params), result};
  };
  auto proc = [](const char* name, std::vector<ParamEntry> params) {
    return RoutineEntry{RoutineKind::Procedure, name, std::move(params), ""};
  };
  return {
      proc("Inc", {P{V, "X", ""}, P{plain, "N", "Integer"}}),
      proc("Dec", {P{V, "X", ""}, P{plain, "N", "Integer"}}),
      fn("Length", {P{plain, "S", ""}}, "Integer"),
      proc("SetLength", {P{V, "S", ""}, P{plain, "NewLength", "Integer"}}),
      fn("Low", {P{plain, "X", ""}}, "Integer"),
      fn("High", {P{plain, "X", ""}}, "Integer"),
      fn("Ord", {P{plain, "X", ""}}, "Integer"),
      fn("Chr", {P{plain, "X", "Integer"}}, "Char"),
      fn("Succ", {P{plain, "X", ""}}, "Integer"),
      fn("Pred", {P{plain, "X", ""}}, "Integer"),
      fn("Odd", {P{plain, "X", "Integer"}}, "Boolean"),
      fn("Abs", {P{plain, "X", ""}}, "Extended"),
      fn("Sqr", {P{plain, "X", ""}}, "Extended"),
      proc("Exit", {}),
      proc("Break", {}),
      proc("Continue", {}),
      fn("Assigned", {P{plain, "P", ""}}, "Boolean"),
      proc("Include", {P{V, "S", ""}, P{plain, "E", ""}}),
      proc("Exclude", {P{V, "S", ""}, P{plain, "E", ""}}),
      proc("FreeAndNil", {P{V, "Obj", ""}}),
      fn("Max", {P{plain, "A", ""}, P{plain, "B", ""}}, "Extended"),
      fn("Min", {P{plain, "A", ""}, P{plain, "B", ""}}, "Extended"),
      fn("Random", {P{plain, "Range", "Integer"}}, "Integer"),
      fn("Round", {P{plain, "X", "Extended"}}, "Int64"),
      fn("Trunc", {P{plain, "X", "Extended"}}, "Int64"),
  };
}

}  // namespace

NamespaceEntries Script::namespaceEntries() const {
  NamespaceEntries out;
  // Routines are listed in this order: intrinsics, then each library as compiled with the core
  // library first, then the script's own. Library types without a name are skipped, and classes go
  // only into classes.
  out.routines = intrinsicEntries();
  for (const auto& lib : m_libraries) {
    for (const Routine* r : lib->routines()) out.routines.push_back(routineEntry(*r));
    for (const Type* t : lib->types())
      if (t->kind != Kind::Class && !t->name.empty()) out.types.push_back(t->name);
    for (const ClassInfo* c : lib->classes()) {
      ClassEntry ce;
      ce.name = c->name;
      ce.parent = c->parent ? c->parent->name : std::string();
      for (const auto& m : c->methods) ce.methods.push_back(routineEntry(*m));
      for (const auto& p : c->properties)
        ce.properties.push_back(PropertyEntry{p.name, paramEntries(p.params), typeName(p.type),
                                              static_cast<bool>(p.getter),
                                              static_cast<bool>(p.setter)});
      out.classes.push_back(std::move(ce));
    }
  }
  if (m_program) {
    for (const Routine* r : m_program->topRoutines) out.routines.push_back(routineEntry(*r));
    for (const Type* t : m_program->declaredTypes)
      if (t->kind != Kind::Class) out.types.push_back(t->name);
  }
  return out;
}

}  // namespace pascal
