/*
 * Compiles a Pascal dialect by recursive descent. load turns source text into m_tokens, the parse
 * methods move through it with cur, peek, next, accept and expect, and they build expression and
 * statement trees while declaring symbols in a stack of scopes (m_scopes) that sits above the
 * read-only tables in m_outer. Type checks go through coerce, makeUnary and makeBinary, and fold
 * evaluates constant subtrees at compile time. A fault is pushed onto m_messages and thrown as
 * Fail; compileProgram turns it into false, and the declaration-mode readers turn it into
 * std::invalid_argument. m_nesting bounds recursion depth throughout, and m_routineChain and
 * m_loops track the routine bodies and loops that are open.
 */
#include "pascal/compiler.h"

#include <stdexcept>

namespace pascal {

namespace {

// Counts one level of recursion for as long as it lives. The destructor also runs when error
// throws Fail, so m_nesting is back to its old value after a failed parse too.
struct NestGuard {
  int& n;
  explicit NestGuard(int& counter) : n(counter) { ++n; }
  ~NestGuard() { --n; }
};

// Each operator of a chain deepens the tree by one; the levels are given back at the end.
struct ChainGuard {
  int& n;
  // How many levels this chain took. The destructor gives back exactly these, so a chain that Fail
  // leaves half-built still restores m_nesting.
  int added = 0;
  explicit ChainGuard(int& counter) : n(counter) {}
  void add() {
    ++n;
    ++added;
  }
  ~ChainGuard() { n -= added; }
};

// Arrays and records take several cells. Routines list such locals in locals, and a typed constant
// of this kind is stored as a read-only global instead of a plain constant.
bool isAggregate(const Type* t) {
  return t->kind == Kind::Array || t->kind == Kind::Record;
}

// Names the token that was found, for "expected but found" messages. Identifiers show their quoted
// text, integer and real literals both read "number", and every other kind uses the lexer's own
// description.
std::string tokenText(const Token& t) {
  switch (t.kind) {
    case Tok::Ident:
      return "identifier '" + t.text + "'";
    case Tok::Int:
      return "number";
    case Tok::Real:
      return "number";
    case Tok::Str:
      return "string constant";
    default:
      return Lexer::describe(t.kind);
  }
}

}  // namespace

// Program mode: routines, globals and types go into `program`. m_openCtor is the placeholder type
// of a set constructor whose element type is not known yet. m_noGlobals gets one entry so that
// fold has a globals array to hand its Exec.
Compiler::Compiler(std::vector<const SymbolTable*> outer, Program& program)
    : m_outer(std::move(outer)), m_program(&program) {
  m_openCtor.kind = Kind::Set;
  m_openCtor.name = "set constructor";
  m_noGlobals.resize(1);
}

// Library mode: types come from the library, and the scope pushed below has no routine and level
// 0. allocSlot and typed aggregate constants need m_program, and readDeclarations only reaches
// const and type sections.
Compiler::Compiler(Library& library, std::vector<const SymbolTable*> outer)
    : m_outer(std::move(outer)), m_library(&library) {
  m_openCtor.kind = Kind::Set;
  m_openCtor.name = "set constructor";
  m_noGlobals.resize(1);
  // Declarations go straight into the library's own table.
  m_scopes.push_back(Scope{const_cast<SymbolTable*>(&library.symbols()), nullptr, 0, nullptr});
}

// ---- tokens ----

const Token& Compiler::peek(std::size_t n) const {
  // A read past the end gives the last token, so any lookahead distance is in range as long as
  // m_tokens is not empty. load keeps it non-empty even when lexing fails.
  std::size_t at = m_at + n;
  return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
}

void Compiler::next() {
  // Never moves past the last token, so repeated calls at the end keep seeing that final token and
  // never index out of range.
  if (m_at + 1 < m_tokens.size()) ++m_at;
}

bool Compiler::accept(Tok kind) {
  if (cur().kind != kind) return false;
  next();
  return true;
}

// On a mismatch the message reads, for example, "';' expected but identifier 'x' found", using the
// lexer's description of the wanted kind.
void Compiler::expect(Tok kind) {
  if (!accept(kind)) unexpected(Lexer::describe(kind));
}

// The text is copied before next() runs, because cur() refers to a different token after the move.
std::string Compiler::expectIdent() {
  if (cur().kind != Tok::Ident) unexpected("Identifier");
  std::string name = cur().text;
  next();
  return name;
}

// Never returns. It records the message, then throws Fail, which is caught only at the entry
// points. Callers lean on this: code after an error call, or a function that ends in one, needs no
// return value.
void Compiler::error(Pos pos, const std::string& text) {
  m_messages.push_back(CompileMessage{pos.line, pos.column, text});
  throw Fail{};
}

void Compiler::unexpected(const char* expected) {
  error(cur().pos, std::string(expected) + " expected but " + tokenText(cur()) + " found");
}

// Resets the cursor and the token list for a new text. If the lexer fails, its own message is
// recorded and m_tokens is set to a single default Token, so cur() still works while Fail unwinds.
void Compiler::load(std::string_view text) {
  Lexer lexer(text);
  m_tokens.clear();
  m_at = 0;
  if (!lexer.tokenize(m_tokens)) {
    m_messages.push_back(lexer.error());
    m_tokens.clear();
    m_tokens.push_back(Token{});
    throw Fail{};
  }
}

// ---- scopes ----

Symbol* Compiler::lookup(const std::string& lower) {
  // Expects a name that is already lower-cased. Scopes are searched from innermost to outermost,
  // then the outer tables from last to first, so an inner declaration hides an outer one. A hit in
  // an outer table comes back through const_cast from a const table.
  for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
    auto f = it->table->find(lower);
    if (f != it->table->end()) return &f->second;
  }
  for (auto it = m_outer.rbegin(); it != m_outer.rend(); ++it) {
    auto f = (*it)->find(lower);
    if (f != (*it)->end()) return const_cast<Symbol*>(&f->second);
  }
  return nullptr;
}

// The key is lower-cased, so "Foo" and "FOO" count as redeclared. Only the innermost scope is
// checked, so hiding a name from an enclosing scope or an outer table is allowed. The Symbol keeps
// the spelling that was declared.
void Compiler::declare(const std::string& name, Symbol sym, Pos pos) {
  std::string lower = lowerCase(name);
  SymbolTable& t = *m_scopes.back().table;
  if (t.count(lower)) error(pos, "Identifier redeclared: '" + name + "'");
  sym.name = name;
  t.emplace(lower, std::move(sym));
}

// Grows the cell count of the current routine, or of the program when there is none, and fails
// above kMaxCells before any slot is handed out. A global gets the next global index and its type
// is recorded. A local gets the next frame slot, capped at kMaxFrameSlots, and an aggregate local
// is also listed in locals.
int Compiler::allocSlot(const Type* t) {
  Routine* r = m_scopes.back().routine;
  std::int64_t& cells = r ? r->cells : m_program->globalCells;
  cells += t->cells;
  if (cells > kMaxCells) error(cur().pos, "Data type too large");
  if (!r) {
    int slot = m_program->globalCount++;
    m_program->globalTypes.emplace_back(slot, t);
    return slot;
  }
  if (r->frameSize >= kMaxFrameSlots) error(cur().pos, "Too many local variables");
  int slot = r->frameSize++;
  if (isAggregate(t)) r->locals.emplace_back(slot, t);
  return slot;
}

// Each Type is held by a unique_ptr in the library or the program, so pushing more types leaves
// earlier Type pointers valid.
Type* Compiler::newType() {
  if (m_library) return m_library->newType();
  m_program->types.push_back(std::make_unique<Type>());
  return m_program->types.back().get();
}

// Picks the access node by level. Level 0 is a global. The current level without var gives a
// direct LocalVar. Anything else goes through FrameVar with the level distance: a variable of a
// level-1 routine read inside its nested level-2 routine gets distance 1. A var parameter of the
// current routine also takes FrameVar, with distance 0 and byRef set.
ExprPtr Compiler::varRef(const Symbol& s, Pos pos) {
  ExprPtr e;
  if (s.level == 0)
    e = std::make_unique<GlobalVar>(s.type, s.slot, pos);
  else if (s.level == level() && !s.byRef)
    e = std::make_unique<LocalVar>(s.type, s.slot, pos);
  else
    e = std::make_unique<FrameVar>(s.type, level() - s.level, s.slot, s.byRef, pos);
  e->readOnly = s.readOnly;
  return e;
}

// ---- program ----

bool Compiler::compileProgram(std::string_view source) {
  try {
    load(source);
    // The global scope has level 0 and no routine, so allocSlot places variables declared here
    // among the program globals.
    m_scopes.push_back(Scope{nullptr, std::make_unique<SymbolTable>(), 0, nullptr});
    m_scopes.back().table = m_scopes.back().owned.get();
    expect(Tok::Program);
    expectIdent();
    expect(Tok::Semicolon);
    parseDeclarations();
    // By this point every forward declaration should have met its body. A routine still without a
    // body fails here, at its own heading.
    for (const auto& r : m_program->routines)
      if (!r->body) error(r->pos, "Unsatisfied forward or external declaration: '" + r->name + "'");
    Pos beginPos = cur().pos;
    if (cur().kind != Tok::Begin) unexpected("'begin'");
    auto body = parseCompound();
    expect(Tok::Dot);
    body->pos = beginPos;
    m_program->main = std::move(body);
    // The scopes hold owned symbol tables and are cleared on both paths, so a later compile starts
    // from an empty stack.
    m_scopes.clear();
    return true;
  } catch (Fail&) {
    m_scopes.clear();
    return false;
  }
}

// Sections may come in any order and any number of times. The loop ends at the first token that
// starts none of them, which for a program must be 'begin'.
void Compiler::parseDeclarations() {
  for (;;) {
    switch (cur().kind) {
      case Tok::Const:
        parseConstSection();
        break;
      case Tok::Type:
        parseTypeSection();
        break;
      case Tok::Var:
        parseVarSection();
        break;
      case Tok::Function:
        parseRoutine(RoutineKind::Function);
        break;
      case Tok::Procedure:
        parseRoutine(RoutineKind::Procedure);
        break;
      default:
        return;
    }
  }
}

// With a wanted type, the expression is coerced to it, which also resolves an open set constructor
// against it. Without one, a set constructor takes its element type from its first item. After
// folding, the result must be a ConstExpr, which is why callers can cast the result directly.
ExprPtr Compiler::constExpr(const Type* want) {
  Pos pos = cur().pos;
  ExprPtr e = parseExpr();
  if (want)
    e = coerce(std::move(e), want);
  else if (e->type == &m_openCtor)
    e = resolveSet(std::move(e), nullptr);
  e = fold(std::move(e));
  if (!dynamic_cast<ConstExpr*>(e.get())) error(pos, "Constant expression expected");
  return e;
}

// Two forms. "N: T = v" is a typed constant. "N = expr" takes its type from the expression, so "N
// = 3" is integer and "N = 'ab'" is string.
void Compiler::parseConstSection() {
  expect(Tok::Const);
  while (cur().kind == Tok::Ident) {
    Pos pos = cur().pos;
    std::string name = expectIdent();
    if (accept(Tok::Colon)) {
      const Type* t = parseType();
      expect(Tok::Eq);
      Value v = parseTypedConst(t);
      // A typed array or record constant becomes a read-only global variable. Its value goes to
      // globalInits, and the assignability checks reject writes because readOnly is set. It needs
      // m_program, so library mode refuses it before any storage is counted.
      if (isAggregate(t)) {
        if (!m_program) error(pos, "Typed constants are not allowed here");
        Symbol s;
        s.kind = Symbol::Kind::Var;
        s.type = t;
        s.level = 0;
        s.readOnly = true;
        m_program->globalCells += t->cells;
        if (m_program->globalCells > kMaxCells) error(pos, "Data type too large");
        s.slot = m_program->globalCount++;
        m_program->globalTypes.emplace_back(s.slot, t);
        m_program->globalInits.emplace_back(s.slot, std::move(v));
        declare(name, std::move(s), pos);
      } else {
        Symbol s;
        s.kind = Symbol::Kind::Const;
        s.type = t;
        s.value = std::move(v);
        declare(name, std::move(s), pos);
      }
    } else {
      expect(Tok::Eq);
      ExprPtr e = constExpr(nullptr);
      Symbol s;
      s.kind = Symbol::Kind::Const;
      s.type = e->type;
      s.value = static_cast<ConstExpr*>(e.get())->value;
      declare(name, std::move(s), pos);
    }
    expect(Tok::Semicolon);
  }
}

// Arrays need one value per element in "( , )" form; the count comes from the aggregate that
// initValue builds. For example, array[1..3] of integer takes (1, 2, 3), and two or four items
// fail on the comma or the parenthesis. Records take "name: value" pairs separated by semicolons,
// in any order, and a trailing semicolon is allowed. Fields that are not named keep initValue's
// value. Scalars go through constExpr with the wanted type.
Value Compiler::parseTypedConst(const Type* t) {
  if (t->kind == Kind::Array) {
    expect(Tok::LParen);
    Value v;
    initValue(t, v);
    auto* agg = static_cast<Aggregate*>(v.p.get());
    for (std::size_t k = 0; k < agg->items.size(); ++k) {
      if (k) expect(Tok::Comma);
      Value item = parseTypedConst(t->elem);
      assignValue(t->elem, agg->items[k], item);
    }
    expect(Tok::RParen);
    return v;
  }
  if (t->kind == Kind::Record) {
    expect(Tok::LParen);
    Value v;
    initValue(t, v);
    auto* agg = static_cast<Aggregate*>(v.p.get());
    while (cur().kind == Tok::Ident) {
      Pos pos = cur().pos;
      std::string f = lowerCase(expectIdent());
      expect(Tok::Colon);
      std::size_t k = 0;
      while (k < t->fields.size() && lowerCase(t->fields[k].name) != f) ++k;
      if (k == t->fields.size()) error(pos, "Undeclared identifier: '" + f + "'");
      Value item = parseTypedConst(t->fields[k].type);
      assignValue(t->fields[k].type, agg->items[k], item);
      if (!accept(Tok::Semicolon)) break;
    }
    expect(Tok::RParen);
    return v;
  }
  ExprPtr e = constExpr(t);
  return static_cast<ConstExpr*>(e.get())->value;
}

void Compiler::parseTypeSection() {
  expect(Tok::Type);
  while (cur().kind == Tok::Ident) {
    Pos pos = cur().pos;
    std::string name = expectIdent();
    expect(Tok::Eq);
    const Type* t = parseType();
    // Only a type without a name takes the declared one, so "B = A" leaves A's type named A.
    // const_cast is needed because parseType hands out const pointers.
    if (t->name.empty()) const_cast<Type*>(t)->name = name;
    Symbol s;
    s.kind = Symbol::Kind::Type;
    s.type = t;
    declare(name, std::move(s), pos);
    // Top-level types of a program are listed in declaredTypes, and every type declared in library
    // mode is passed to noteType.
    if (m_program && level() == 0) m_program->declaredTypes.push_back(t);
    if (m_library) m_library->noteType(t);
    expect(Tok::Semicolon);
  }
}

// Several names may share one type, as in "a, b: integer". An initializer is taken only at level 0
// and only for a single name; anything else is rejected with the message about local variables.
void Compiler::parseVarSection() {
  expect(Tok::Var);
  while (cur().kind == Tok::Ident) {
    std::vector<std::pair<std::string, Pos>> names;
    do {
      Pos pos = cur().pos;
      names.emplace_back(expectIdent(), pos);
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    const Type* t = parseType();
    Value init;
    bool hasInit = false;
    if (accept(Tok::Eq)) {
      if (level() != 0 || names.size() != 1) error(cur().pos, "Cannot initialize local variables");
      init = parseTypedConst(t);
      hasInit = true;
    }
    for (auto& [name, pos] : names) {
      Symbol s;
      s.kind = Symbol::Kind::Var;
      s.type = t;
      s.level = level();
      s.slot = allocSlot(t);
      // hasInit is only set at level 0, so the slot recorded here is always a global slot.
      if (hasInit) m_program->globalInits.emplace_back(s.slot, init);
      declare(name, std::move(s), pos);
    }
    expect(Tok::Semicolon);
  }
}

// Groups are separated by semicolons, and "()" gives an empty list. var and const are keywords,
// but out is an ordinary identifier: it counts as a mode only when another identifier follows it,
// so "(out: integer)" declares a parameter named out. The limit of 32 is checked after each group.
std::vector<Param> Compiler::parseParams() {
  std::vector<Param> params;
  if (!accept(Tok::LParen)) return params;
  if (accept(Tok::RParen)) return params;
  do {
    ParamMode mode = ParamMode::Value;
    if (accept(Tok::Var))
      mode = ParamMode::Var;
    else if (accept(Tok::Const))
      mode = ParamMode::Const;
    else if (isIdent("out") && peek().kind == Tok::Ident) {
      next();
      mode = ParamMode::Out;
    }
    std::vector<std::string> names;
    do {
      names.push_back(expectIdent());
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    const Type* t = parseParamType();
    for (auto& n : names) params.push_back(Param{n, mode, t});
    if (params.size() > 32) error(cur().pos, "Too many parameters");
  } while (accept(Tok::Semicolon));
  expect(Tok::RParen);
  return params;
}

// "array of const" gives the shared arrayOfConst type. "array of T" gives a new dynamic array
// type, the open-array form. Every other type goes through parseType.
const Type* Compiler::parseParamType() {
  if (cur().kind == Tok::Array && peek().kind == Tok::Of) {
    next();
    next();
    if (accept(Tok::Const)) return types::arrayOfConst();
    Type* t = newType();
    t->kind = Kind::DynArray;
    t->elem = parseType();
    return t;
  }
  return parseType();
}

// The depth is checked before NestGuard counts this level. A heading followed by "forward;" is
// declared without a body, and a later full heading of the same name in the same scope supplies
// the body.
void Compiler::parseRoutine(RoutineKind kind) {
  Pos pos = cur().pos;
  next();
  if (m_nesting > kMaxNesting) error(pos, "Routines nested too deeply");
  NestGuard nest(m_nesting);
  std::string name = expectIdent();
  std::vector<Param> params = parseParams();
  const Type* result = nullptr;
  if (kind == RoutineKind::Function) {
    if (accept(Tok::Colon)) result = parseType();
  }
  expect(Tok::Semicolon);
  bool forward = false;
  if (isIdent("forward")) {
    next();
    expect(Tok::Semicolon);
    forward = true;
  }

  Routine* r = nullptr;
  auto existing = m_scopes.back().table->find(lowerCase(name));
  // The body completes the forward routine only if the existing symbol is a forward routine and
  // this heading is not forward itself. Any other repeat of the name takes the else branch and
  // fails in declare as redeclared.
  if (existing != m_scopes.back().table->end() && existing->second.kind == Symbol::Kind::Routine &&
      existing->second.routine->isForward && !forward) {
    r = const_cast<Routine*>(existing->second.routine);
    // A completing heading may leave out parameters and result altogether. If it gives either, the
    // count, the modes and the parameter types must match, and the result type must be the same
    // pointer.
    if (!params.empty() || result) {
      bool same = params.size() == r->params.size() && result == r->result;
      for (std::size_t k = 0; same && k < params.size(); ++k)
        same = params[k].mode == r->params[k].mode && sameType(params[k].type, r->params[k].type);
      if (!same) error(pos, "Declaration of '" + name + "' differs from previous declaration");
    }
    r->isForward = false;
  } else {
    if (kind == RoutineKind::Function && !result) unexpected("':'");
    m_program->routines.push_back(std::make_unique<Routine>());
    r = m_program->routines.back().get();
    r->kind = kind;
    r->name = name;
    r->params = std::move(params);
    r->result = result;
    r->pos = pos;
    // A routine's own scope is one level deeper than the place where it is declared, so a
    // top-level procedure has level 1.
    r->level = level() + 1;
    r->isForward = forward;
    Symbol s;
    s.kind = Symbol::Kind::Routine;
    s.routine = r;
    declare(name, std::move(s), pos);
    if (level() == 0) m_program->topRoutines.push_back(r);
  }
  if (forward) return;

  // Frame layout: parameters take slots from 0 in order, then the result slot, then local
  // variables through allocSlot. For f(a, b) returning integer, a is 0, b is 1, result is 2 and
  // the first local var is 3. The reset matters for a forward routine, which is reused here.
  m_scopes.push_back(Scope{nullptr, std::make_unique<SymbolTable>(), r->level, r});
  m_scopes.back().table = m_scopes.back().owned.get();
  r->frameSize = 0;
  r->locals.clear();
  for (const auto& p : r->params) {
    Symbol s;
    s.kind = Symbol::Kind::Var;
    s.type = p.type;
    s.level = r->level;
    s.byRef = p.byRef();
    s.slot = r->frameSize++;
    // Parameters are declared at the heading's position, so a duplicate parameter name is reported
    // there.
    declare(p.name, std::move(s), pos);
  }
  if (r->result) {
    r->resultSlot = r->frameSize++;
    if (isAggregate(r->result)) r->locals.emplace_back(r->resultSlot, r->result);
    Symbol s;
    s.kind = Symbol::Kind::Var;
    s.type = r->result;
    s.level = r->level;
    s.slot = r->resultSlot;
    // "result" is placed straight into the table instead of going through declare, so this
    // implicit variable does not trigger the redeclaration check.
    m_scopes.back().table->emplace("result", std::move(s));
  }
  // m_routineChain lets assignments to the function's name and Exit(value) inside this body find
  // the routine. m_loops is saved and zeroed so that Break in this body cannot count loops of an
  // enclosing body.
  m_routineChain.push_back(r);
  parseDeclarations();
  if (cur().kind != Tok::Begin) unexpected("'begin'");
  int loops = m_loops;
  m_loops = 0;
  StmtPtr body = parseCompound();
  m_loops = loops;
  // A body of one statement runs that statement directly.
  if (auto* c = dynamic_cast<CompoundStmt*>(body.get()); c && c->body.size() == 1)
    body = std::move(c->body.front());
  expect(Tok::Semicolon);
  m_routineChain.pop_back();
  int vars = 0;
  // The frame is plain only when every slot belongs to a variable of this table that is neither
  // passed by reference nor of a managed type.
  r->plainFrame = true;
  for (const auto& [key, sym] : *m_scopes.back().table) {
    if (sym.kind != Symbol::Kind::Var) continue;
    ++vars;
    if (sym.byRef || sym.type->isManaged()) r->plainFrame = false;
  }
  if (vars != r->frameSize)
    r->plainFrame = false;  // slots of exception handler variables are not in this table
  m_scopes.pop_back();
  r->body = std::shared_ptr<Stmt>(std::move(body));
}

// ---- types ----

const Type* Compiler::setTypeOf(const Type* elem) {
  // One set type is cached per root element type, so every set of, say, Char shares a single Type
  // and pointer equality works. A null element, as for a bare "[]" with no target type, has its
  // own cached entry.
  const Type* root = elem ? elem->root() : nullptr;
  auto f = m_setTypes.find(root);
  if (f != m_setTypes.end()) return f->second;
  Type* t = newType();
  t->kind = Kind::Set;
  t->elem = root;
  m_setTypes[root] = t;
  return t;
}

// Both bounds must be constant and share a root type, and the low one must be ordinal. The
// subrange keeps the low bound's kind, takes the root as base and copies its enum names. For
// example, 'a'..'z' gives a Char subrange from 97 to 122. Equal bounds are allowed.
const Type* Compiler::parseSubrange() {
  Pos pos = cur().pos;
  ExprPtr lo = constExpr(nullptr);
  expect(Tok::DotDot);
  ExprPtr hi = constExpr(nullptr);
  const Type* lt = lo->type;
  if (!lt->isOrdinal() || !sameType(lt->root(), hi->type->root()))
    error(pos, "Ordinal type required");
  std::int64_t l = static_cast<ConstExpr*>(lo.get())->value.i;
  std::int64_t h = static_cast<ConstExpr*>(hi.get())->value.i;
  if (l > h) error(pos, "Low bound exceeds high bound");
  Type* t = newType();
  t->kind = lt->kind;
  t->base = lt->root();
  t->low = l;
  t->high = h;
  t->bits = 64;
  t->enumNames = lt->root()->enumNames;
  return t;
}

// A type name used as an index must be ordinal and span fewer than kMaxStaticArray values, so a
// wide integer type fails here. Anything that is not a type name is read as a subrange.
const Type* Compiler::parseIndexType() {
  if (cur().kind == Tok::Ident) {
    Symbol* s = lookup(cur().lower);
    if (s && s->kind == Symbol::Kind::Type) {
      if (!s->type->isOrdinal() || s->type->high - s->type->low >= kMaxStaticArray)
        error(cur().pos, "Ordinal type required");
      next();
      return s->type;
    }
  }
  return parseSubrange();
}

// The depth is checked before NestGuard counts this level, so deeply nested record or array
// declarations fail with a message instead of recursing without limit.
const Type* Compiler::parseType() {
  Pos pos = cur().pos;
  if (m_nesting > kMaxNesting) error(pos, "Type nested too deeply");
  NestGuard nest(m_nesting);
  switch (cur().kind) {
    case Tok::String:
      next();
      // A length such as string[20] is parsed as an integer constant and then dropped. Every
      // string type is the single types::string().
      if (accept(Tok::LBracket)) {
        constExpr(types::integer());
        expect(Tok::RBracket);
      }
      return types::string();
    case Tok::Ident: {
      Symbol* s = lookup(cur().lower);
      // A type name followed by '..' is not taken as a type. It is a constant starting a subrange,
      // as in "red..blue" with enum constants.
      if (s && s->kind == Symbol::Kind::Type && peek().kind != Tok::DotDot) {
        next();
        return s->type;
      }
      if (!s) error(pos, "Undeclared identifier: '" + cur().text + "'");
      return parseSubrange();
    }
    case Tok::LParen: {
      next();
      // Each name becomes a constant of the new type, numbered in order: (red, green, blue) gives
      // 0, 1 and 2, with low 0 and high 2. The names go into the current scope, so they clash with
      // other declarations there.
      Type* t = newType();
      t->kind = Kind::Enum;
      std::int64_t n = 0;
      do {
        Pos p = cur().pos;
        std::string name = expectIdent();
        t->enumNames.push_back(name);
        Symbol s;
        s.kind = Symbol::Kind::Const;
        s.type = t;
        s.value = Value::ofInt(n++);
        declare(name, std::move(s), p);
      } while (accept(Tok::Comma));
      expect(Tok::RParen);
      t->low = 0;
      t->high = n - 1;
      return t;
    }
    case Tok::Packed:
      next();
      return parseType();
    case Tok::Array: {
      next();
      if (accept(Tok::Of)) {
        Type* t = newType();
        t->kind = Kind::DynArray;
        t->elem = parseType();
        return t;
      }
      expect(Tok::LBracket);
      std::vector<const Type*> indexes;
      do {
        indexes.push_back(parseIndexType());
      } while (accept(Tok::Comma));
      expect(Tok::RBracket);
      expect(Tok::Of);
      const Type* elem = parseType();
      // Several indexes are built from the innermost out, so array[1..2, 1..3] of T becomes
      // array[1..2] of array[1..3] of T. Cells multiply along the way: for a one-cell T the inner
      // array has 3 cells and the outer one 6. Both the span limit and the cell limit are checked
      // before cells is set.
      for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        Type* t = newType();
        t->kind = Kind::Array;
        t->low = (*it)->low;
        t->high = (*it)->high;
        t->base = *it;
        t->elem = elem;
        if (t->high - t->low >= kMaxStaticArray || (t->high - t->low + 1) * elem->cells > kMaxCells)
          error(pos, "Data type too large");
        t->cells = (t->high - t->low + 1) * elem->cells;
        elem = t;
      }
      return elem;
    }
    case Tok::Set: {
      next();
      expect(Tok::Of);
      Pos ep = cur().pos;
      const Type* e = parseType();
      // The element must be ordinal and lie within 0..255. A Char subrange passes; a type that
      // reaches negative values does not.
      if (!e->isOrdinal() || e->low < 0 || e->high > 255)
        error(ep, "Sets may have at most 256 elements");
      Type* t = newType();
      t->kind = Kind::Set;
      t->elem = e;
      return t;
    }
    case Tok::Record: {
      next();
      Type* t = newType();
      t->kind = Kind::Record;
      while (cur().kind == Tok::Ident) {
        std::vector<std::pair<std::string, Pos>> names;
        do {
          Pos p = cur().pos;
          names.emplace_back(expectIdent(), p);
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        const Type* ft = parseType();
        for (auto& [n, p] : names) {
          // Field names are compared without regard to case within this record only. The field
          // count limit of 1000 and the cell limit are checked after each group of names.
          for (auto& f : t->fields)
            if (lowerCase(f.name) == lowerCase(n)) error(p, "Identifier redeclared: '" + n + "'");
          t->fields.push_back(Field{n, ft});
          t->cells += ft->cells;
        }
        if (t->fields.size() > 1000 || t->cells > kMaxCells) error(pos, "Data type too large");
        if (!accept(Tok::Semicolon)) break;
      }
      expect(Tok::EndKw);
      return t;
    }
    // Tokens that can only begin a constant start a subrange, such as -5..5 or 'a'..'z'.
    case Tok::Int:
    case Tok::Minus:
    case Tok::Str:
    case Tok::Plus:
      return parseSubrange();
    default:
      unexpected("Type");
  }
}

// ---- statements ----

StmtPtr Compiler::parseCompound() {
  Pos pos = cur().pos;
  expect(Tok::Begin);
  auto c = std::make_unique<CompoundStmt>();
  c->pos = pos;
  parseStatementList(*c);
  expect(Tok::EndKw);
  return c;
}

// Statements are separated by semicolons. An empty statement comes back as null and is not stored,
// so "begin ; ; end" gives an empty body.
void Compiler::parseStatementList(CompoundStmt& into) {
  for (;;) {
    StmtPtr s = parseStatement();
    if (s) into.body.push_back(std::move(s));
    if (!accept(Tok::Semicolon)) return;
  }
}

// The depth is checked before NestGuard counts this level, which bounds nesting of statements as
// well as of types and expressions.
StmtPtr Compiler::parseStatement() {
  if (m_nesting > kMaxNesting) error(cur().pos, "Statements nested too deeply");
  NestGuard nest(m_nesting);
  switch (cur().kind) {
    case Tok::Begin:
      return parseCompound();
    case Tok::If:
      return parseIf();
    case Tok::While:
      return parseWhile();
    case Tok::Repeat:
      return parseRepeat();
    case Tok::For:
      return parseFor();
    case Tok::Case:
      return parseCase();
    case Tok::Try:
      return parseTry();
    case Tok::Raise:
      return parseRaise();
    case Tok::Ident:
      return parseIdentStatement();
    // These tokens can follow a statement, so meeting one here means an empty statement, which
    // parseStatement returns as null.
    case Tok::Semicolon:
    case Tok::EndKw:
    case Tok::Else:
    case Tok::Until:
    case Tok::Except:
    case Tok::Finally:
      return nullptr;
    case Tok::LParen: {
      Pos pos = cur().pos;
      // A statement that starts with '(' is accepted only as the left side of an assignment, after
      // postfix selectors such as a field.
      ExprPtr e = parseFactor();
      if (cur().kind == Tok::Assign) return parseAssignment(std::move(e), pos);
      error(pos, "Statement expected but expression found");
    }
    default:
      unexpected("Statement");
  }
}

StmtPtr Compiler::parseIdentStatement() {
  Pos pos = cur().pos;
  Symbol* s = lookup(cur().lower);
  // Intrinsics that only make sense as statements, such as Inc, Exit or Break, are handled here
  // after their name is consumed. Every other intrinsic goes on to be parsed as an expression.
  if (s && s->kind == Symbol::Kind::Intrinsic) {
    switch (s->intrinsic) {
      case Intrinsic::Inc:
      case Intrinsic::Dec:
      case Intrinsic::SetLength:
      case Intrinsic::Include:
      case Intrinsic::Exclude:
      case Intrinsic::FreeAndNil:
      case Intrinsic::Exit:
      case Intrinsic::Break:
      case Intrinsic::Continue: {
        Intrinsic which = s->intrinsic;
        next();
        return parseIntrinsicStatement(which, pos);
      }
      default:
        break;
    }
  }
  // Assignment to the name of a function whose body is being compiled sets its result.
  if (s && s->kind == Symbol::Kind::Routine && peek().kind == Tok::Assign) {
    // The chain is searched from the innermost body out, and only routines with a result qualify.
    // A temporary symbol aimed at the result slot lets varRef choose LocalVar or FrameVar:
    // assigning to an outer function's name from a nested procedure gives FrameVar.
    for (auto it = m_routineChain.rbegin(); it != m_routineChain.rend(); ++it) {
      if (*it == s->routine && (*it)->result) {
        next();
        Symbol r;
        r.kind = Symbol::Kind::Var;
        r.type = (*it)->result;
        r.level = (*it)->level;
        r.slot = (*it)->resultSlot;
        return parseAssignment(varRef(r, pos), pos);
      }
    }
  }
  ExprPtr e = parseFactor();
  if (cur().kind == Tok::Assign) return parseAssignment(std::move(e), pos);
  // A bare expression used as a statement must be a call. Property reads clear isCall, so
  // "obj.Prop;" alone is rejected.
  if (!e->isCall) error(pos, "Statement expected but expression found");
  auto st = std::make_unique<ExprStmt>(std::move(e));
  st->pos = pos;
  return st;
}

void Compiler::requireLValue(const Expr& e, Pos pos) {
  if (!e.isLValue() || e.readOnly) error(pos, "Left side cannot be assigned to");
}

// Errors about the left side point at the start of the statement (pos), while the new nodes carry
// the position of ':=' (at). A character index into a string becomes StrIndexAssign, and its base
// string must be assignable.
StmtPtr Compiler::parseAssignment(ExprPtr lhs, Pos pos) {
  Pos at = cur().pos;
  expect(Tok::Assign);
  if (auto* si = dynamic_cast<StrIndex*>(lhs.get())) {
    requireLValue(*si->base, pos);
    ExprPtr v = coerce(parseExpr(), types::charType());
    return std::make_unique<StrIndexAssign>(std::move(si->base), std::move(si->index), std::move(v),
                                            at);
  }
  // An indexed or plain property on the left calls its setter. The index arguments are kept and
  // the coerced value is appended as the last argument.
  if (auto* pg = dynamic_cast<CallHost*>(lhs.get()); pg && pg->property) {
    const PropertyInfo* prop = pg->property;
    if (!prop->setter) error(pos, "Cannot assign to a read-only property");
    ExprPtr v = coerce(parseExpr(), prop->type);
    std::vector<ExprPtr> args = std::move(pg->args);
    args.push_back(std::move(v));
    auto call =
        std::make_unique<CallHost>(nullptr, &prop->setter, prop->context, prop->params,
                                   std::move(args), std::move(pg->self), nullptr, nullptr, at);
    auto st = std::make_unique<ExprStmt>(std::move(call));
    st->pos = at;
    return st;
  }
  requireLValue(*lhs, pos);
  ExprPtr v = parseExpr();
  // A set constructor on the right takes its element type from the target's set type before the
  // ordinary coercion.
  if (v->type == &m_openCtor) v = resolveSet(std::move(v), lhs->type);
  v = coerce(std::move(v), lhs->type);
  // s := s + a + b appends a + b in place.
  if (lhs->type->kind == Kind::String && dynamic_cast<StrConcat*>(v.get())) {
    // Walks the left spine of the concatenation down to its leftmost operand. For s := s + a + b
    // the value is ((s + a) + b): the spine is the two concat nodes and the leaf is s. If the leaf
    // is the same local or global slot as the target, the tail is rebuilt as a + b in the original
    // order.
    std::vector<StrConcat*> spine;
    Expr* leaf = v.get();
    while (auto* cat = dynamic_cast<StrConcat*>(leaf)) {
      spine.push_back(cat);
      leaf = cat->a.get();
    }
    auto* l1 = dynamic_cast<LocalVar*>(lhs.get());
    auto* r1 = dynamic_cast<LocalVar*>(leaf);
    auto* l2 = dynamic_cast<GlobalVar*>(lhs.get());
    auto* r2 = dynamic_cast<GlobalVar*>(leaf);
    if ((l1 && r1 && l1->slot == r1->slot) || (l2 && r2 && l2->slot == r2->slot)) {
      ExprPtr tail = std::move(spine.back()->b);
      for (auto it = spine.rbegin() + 1; it != spine.rend(); ++it)
        tail = std::make_unique<StrConcat>(std::move(tail), std::move((*it)->b));
      return std::make_unique<AppendStmt>(std::move(lhs), std::move(tail), at);
    }
  }
  // Ordinal assignments to a local of the current frame get their own node that takes only the
  // slot.
  if (auto* local = dynamic_cast<LocalVar*>(lhs.get()); local && lhs->type->isOrdinal())
    return std::make_unique<AssignLocalOrd>(local->slot, std::move(v), at);
  return std::make_unique<AssignStmt>(std::move(lhs), std::move(v), at);
}

StmtPtr Compiler::parseIf() {
  auto st = std::make_unique<IfStmt>();
  st->pos = cur().pos;
  next();
  st->cond = toBool(parseExpr());
  expect(Tok::Then);
  st->then = parseStatement();
  // An else goes to the closest if, because the inner parseIf accepts it before the outer one can.
  if (accept(Tok::Else)) st->otherwise = parseStatement();
  return st;
}

StmtPtr Compiler::loopBody() {
  // m_loops counts the loops that are open in the current body, and Break and Continue check it.
  ++m_loops;
  StmtPtr body = parseStatement();
  --m_loops;
  return body;
}

StmtPtr Compiler::parseWhile() {
  auto st = std::make_unique<WhileStmt>();
  st->pos = cur().pos;
  next();
  st->cond = toBool(parseExpr());
  expect(Tok::Do);
  st->body = loopBody();
  return st;
}

StmtPtr Compiler::parseRepeat() {
  auto st = std::make_unique<RepeatStmt>();
  st->pos = cur().pos;
  next();
  ++m_loops;
  // The body is a statement list between repeat and until, with no begin/end needed.
  parseStatementList(st->body);
  --m_loops;
  expect(Tok::Until);
  st->cond = toBool(parseExpr());
  return st;
}

StmtPtr Compiler::parseFor() {
  auto st = std::make_unique<ForStmt>();
  st->pos = cur().pos;
  next();
  Pos vp = cur().pos;
  std::string name = cur().text;
  Symbol* s = cur().kind == Tok::Ident ? lookup(cur().lower) : nullptr;
  // error and unexpected both throw, so s is non-null below.
  if (!s)
    cur().kind == Tok::Ident ? error(vp, "Undeclared identifier: '" + name + "'")
                             : unexpected("Identifier");
  // The control variable must be a declared variable of ordinal type. Its bounds are coerced to
  // its type, so integer bounds on a Char variable fail.
  if (s->kind != Symbol::Kind::Var || !s->type->isOrdinal())
    error(vp, "For loop control variable must have ordinal type");
  if (s->readOnly) error(vp, "Left side cannot be assigned to");
  next();
  st->var = varRef(*s, vp);
  expect(Tok::Assign);
  st->from = coerce(parseExpr(), s->type);
  if (accept(Tok::Downto))
    st->down = true;
  else
    expect(Tok::To);
  st->to = coerce(parseExpr(), s->type);
  expect(Tok::Do);
  st->body = loopBody();
  return st;
}

StmtPtr Compiler::parseCase() {
  auto st = std::make_unique<CaseStmt>();
  st->pos = cur().pos;
  next();
  // The selector is made ordinal, with variants converted to int64, and every label is a constant
  // coerced to the selector's type.
  st->selector = toOrdinal(parseExpr());
  const Type* t = st->selector->type;
  expect(Tok::Of);
  while (cur().kind != Tok::Else && cur().kind != Tok::EndKw && !isIdent("otherwise")) {
    CaseStmt::Branch br;
    do {
      ExprPtr lo = constExpr(t);
      // A single label is stored as a range of one value. For example, "1, 3..5:" gives the ranges
      // (1,1) and (3,5).
      std::int64_t l = static_cast<ConstExpr*>(lo.get())->value.i, h = l;
      if (accept(Tok::DotDot)) {
        ExprPtr hi = constExpr(t);
        h = static_cast<ConstExpr*>(hi.get())->value.i;
      }
      br.ranges.emplace_back(l, h);
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    br.body = parseStatement();
    st->branches.push_back(std::move(br));
    if (!accept(Tok::Semicolon)) break;
  }
  // otherwise is an identifier, not a keyword; the comma operator consumes it only when it is
  // there. Either form takes a statement list up to end.
  if (accept(Tok::Else) || (isIdent("otherwise") && (next(), true))) {
    auto c = std::make_unique<CompoundStmt>();
    parseStatementList(*c);
    st->otherwise = std::move(c);
  }
  expect(Tok::EndKw);
  return st;
}

StmtPtr Compiler::parseTry() {
  Pos pos = cur().pos;
  next();
  auto body = std::make_unique<CompoundStmt>();
  // Statements are read into a temporary compound first, because only the token after them tells
  // whether this is try-finally or try-except.
  parseStatementList(*body);
  if (accept(Tok::Finally)) {
    auto st = std::make_unique<TryFinallyStmt>();
    st->pos = pos;
    st->body.body = std::move(body->body);
    parseStatementList(st->final);
    expect(Tok::EndKw);
    return st;
  }
  if (!accept(Tok::Except)) unexpected("'except'");
  auto st = std::make_unique<TryExceptStmt>();
  st->pos = pos;
  st->body.body = std::move(body->body);
  // Without on-handlers, the statements after except become the otherwise branch, which handles
  // any exception.
  if (isIdent("on")) {
    while (isIdent("on")) {
      next();
      TryExceptStmt::Handler h;
      Pos vp = cur().pos;
      std::string varName;
      // "on E: EClass do" binds the exception to E. The colon is consumed by next(), since
      // expectIdent has already taken the name.
      if (cur().kind == Tok::Ident && peek().kind == Tok::Colon) {
        varName = expectIdent();
        next();
      }
      Pos cp = cur().pos;
      std::string cname = expectIdent();
      Symbol* cs = lookup(lowerCase(cname));
      const ClassInfo* exc = exceptionClass("Exception");
      // The handler's class must be a type name of a class that inherits from Exception as found
      // in the current scopes.
      if (!cs || cs->kind != Symbol::Kind::Type || cs->type->kind != Kind::Class ||
          !cs->type->cls->inheritsFrom(exc))
        error(cp, "Exception class expected: '" + cname + "'");
      h.cls = cs->type->cls;
      expect(Tok::Do);
      if (!varName.empty()) {
        Scope& outer = m_scopes.back();
        // The bound name gets its own scope at the enclosing level and routine, so allocSlot gives
        // it a frame slot, or a global at top level. It is valid only inside the handler body, and
        // it is the kind of slot the frame-variable count in parseRoutine leaves out.
        m_scopes.push_back(
            Scope{nullptr, std::make_unique<SymbolTable>(), outer.level, outer.routine});
        m_scopes.back().table = m_scopes.back().owned.get();
        Symbol s;
        s.kind = Symbol::Kind::Var;
        s.type = cs->type;
        s.level = level();
        s.slot = allocSlot(cs->type);
        h.var = varRef(s, vp);
        declare(varName, std::move(s), vp);
        h.body = parseStatement();
        m_scopes.pop_back();
      } else {
        h.body = parseStatement();
      }
      st->handlers.push_back(std::move(h));
      if (!accept(Tok::Semicolon)) break;
    }
    if (accept(Tok::Else)) {
      st->otherwise = std::make_unique<CompoundStmt>();
      parseStatementList(*st->otherwise);
    }
  } else {
    st->otherwise = std::make_unique<CompoundStmt>();
    parseStatementList(*st->otherwise);
  }
  expect(Tok::EndKw);
  return st;
}

StmtPtr Compiler::parseRaise() {
  auto st = std::make_unique<RaiseStmt>();
  st->pos = cur().pos;
  next();
  // A raise directly followed by a token that can end a statement has no object. Otherwise the
  // expression must be an object of a class derived from Exception.
  if (cur().kind != Tok::Semicolon && cur().kind != Tok::EndKw && cur().kind != Tok::Else &&
      cur().kind != Tok::Until && cur().kind != Tok::Except && cur().kind != Tok::Finally) {
    Pos p = cur().pos;
    ExprPtr e = parseExpr();
    if (e->type->kind != Kind::Class || !e->type->cls->inheritsFrom(exceptionClass("Exception")))
      error(p, "Exception object expected");
    st->object = std::move(e);
  }
  return st;
}

StmtPtr Compiler::parseIntrinsicStatement(Intrinsic which, Pos pos) {
  switch (which) {
    case Intrinsic::Break:
    case Intrinsic::Continue:
      // m_loops is zeroed at each routine body, so a Break inside a nested routine does not see
      // loops in the body around it.
      if (m_loops == 0) error(pos, "BREAK or CONTINUE outside of loop");
      return std::make_unique<FlowStmt>(which == Intrinsic::Break ? Flow::Break : Flow::Continue);
    case Intrinsic::Exit: {
      // Exit(value) is only allowed in the innermost open function body. It stores the coerced
      // value into that function's result slot.
      if (accept(Tok::LParen)) {
        if (m_routineChain.empty() || !m_routineChain.back()->result)
          error(pos, "Exit with a value outside a function");
        Routine* r = m_routineChain.back();
        auto st = std::make_unique<ExitValueStmt>();
        st->pos = pos;
        Symbol s;
        s.kind = Symbol::Kind::Var;
        s.type = r->result;
        s.level = r->level;
        s.slot = r->resultSlot;
        st->result = varRef(s, pos);
        st->value = coerce(parseExpr(), r->result);
        expect(Tok::RParen);
        return st;
      }
      auto st = std::make_unique<FlowStmt>(Flow::Exit);
      st->pos = pos;
      return st;
    }
    default:
      break;
  }
  // All the remaining statement intrinsics take a parenthesized list whose first argument is the
  // target expression.
  expect(Tok::LParen);
  Pos ap = cur().pos;
  ExprPtr target = parseExpr();
  switch (which) {
    case Intrinsic::Inc:
    case Intrinsic::Dec: {
      requireLValue(*target, ap);
      if (!target->type->isOrdinal()) error(ap, "Ordinal type required");
      ExprPtr amount;
      // The amount defaults to int64 1. Dec negates it and folds, so Dec(x, 2) becomes an IncStmt
      // with the constant -2, while Dec(x, n) keeps a negation node.
      if (accept(Tok::Comma))
        amount = toInt(parseExpr());
      else
        amount = std::make_unique<ConstExpr>(types::int64(), Value::ofInt(1), ap);
      if (which == Intrinsic::Dec)
        amount = fold(std::make_unique<IntUnary>(false, std::move(amount)));
      expect(Tok::RParen);
      auto st = std::make_unique<IncStmt>();
      st->pos = pos;
      st->target = std::move(target);
      st->amount = std::move(amount);
      return st;
    }
    case Intrinsic::SetLength: {
      requireLValue(*target, ap);
      auto st = std::make_unique<SetLengthStmt>();
      st->pos = pos;
      const Type* t = target->type;
      if (t->kind != Kind::String && t->kind != Kind::DynArray) error(ap, "Incompatible types");
      // Each extra size needs one more level of dynamic array: SetLength(a, 3, 4) needs an array
      // of array, and t walks down one element type per size after the first.
      while (accept(Tok::Comma)) {
        if (st->sizes.size() && (t->kind != Kind::DynArray || t->elem->kind != Kind::DynArray))
          error(cur().pos, "Too many actual parameters");
        if (!st->sizes.empty()) t = t->elem;
        st->sizes.push_back(toInt(parseExpr()));
      }
      if (st->sizes.empty()) error(cur().pos, "Not enough actual parameters");
      expect(Tok::RParen);
      st->target = std::move(target);
      return st;
    }
    case Intrinsic::Include:
    case Intrinsic::Exclude: {
      requireLValue(*target, ap);
      if (target->type->kind != Kind::Set) error(ap, "Set type required");
      expect(Tok::Comma);
      auto st = std::make_unique<IncludeStmt>();
      st->pos = pos;
      // The element is coerced to the set's own element type, which may be a subrange or an enum.
      st->element = coerce(parseExpr(), target->type->elem);
      st->exclude = which == Intrinsic::Exclude;
      st->target = std::move(target);
      expect(Tok::RParen);
      return st;
    }
    case Intrinsic::FreeAndNil: {
      requireLValue(*target, ap);
      if (target->type->kind != Kind::Class) error(ap, "Class type required");
      expect(Tok::RParen);
      auto st = std::make_unique<FreeStmt>();
      st->pos = pos;
      st->object = std::move(target);
      st->andNil = true;
      return st;
    }
    default:
      error(pos, "Statement expected but expression found");
  }
}

// ---- expressions ----

ExprPtr Compiler::parseExpr() {
  // Expressions start at precedence level 0, the loosest one, and descend through parseBinary.
  if (m_nesting > kMaxNesting) error(cur().pos, "Expression too complex");
  NestGuard nest(m_nesting);
  return parseBinary(0);
}

// A chain of operands joined by the operators of one precedence level, each operand a chain of
// the next tighter level.
ExprPtr Compiler::parseBinary(int level) {
  if (level == kPrecedenceLevels) return parseUnary();
  const auto precedence = static_cast<Precedence>(level);
  // Chains are left-associative: a - b - c builds (a - b) - c. Each operator adds one nesting
  // level, so a long flat chain such as 1+1+...+1 hits kMaxNesting just as deep parentheses do.
  ChainGuard chain(m_nesting);
  ExprPtr left = parseBinary(level + 1);
  while (const OperatorInfo* o = binaryOperator(cur().kind, precedence)) {
    Pos pos = cur().pos;
    chain.add();
    if (m_nesting > kMaxNesting) error(pos, "Expression too complex");
    next();
    ExprPtr right = parseBinary(level + 1);
    left = makeBinary(o->op, std::move(left), std::move(right), pos);
  }
  return left;
}

ExprPtr Compiler::parseUnary() {
  Tok k = cur().kind;
  // Prefix operators recurse, so "- - x" and "not not b" work. They bind tighter than every binary
  // level, so -x * y is (-x) * y.
  if (k == Tok::Minus || k == Tok::Plus || k == Tok::Not) {
    Pos pos = cur().pos;
    next();
    if (m_nesting > kMaxNesting) error(pos, "Expression too complex");
    NestGuard nest(m_nesting);
    ExprPtr e = parseUnary();
    return makeUnary(k, std::move(e), pos);
  }
  return parseFactor();
}

ExprPtr Compiler::parseFactor() {
  const Token& t = cur();
  Pos pos = t.pos;
  switch (t.kind) {
    case Tok::Int: {
      std::int64_t v = t.intValue;
      next();
      // A literal inside the 32-bit signed range is integer, and anything beyond is int64:
      // 3000000000 gets int64.
      const Type* ty = (v >= INT32_MIN && v <= INT32_MAX) ? types::integer() : types::int64();
      return std::make_unique<ConstExpr>(ty, Value::ofInt(v), pos);
    }
    case Tok::Real: {
      double v = t.realValue;
      next();
      return std::make_unique<ConstExpr>(types::extended(), Value::ofReal(v), pos);
    }
    case Tok::Str: {
      std::string s = t.text;
      next();
      ExprPtr e;
      // A string literal of exactly one character is a Char constant holding its byte value. 'a'
      // is Char, while 'ab' and '' are strings.
      if (s.size() == 1)
        e = std::make_unique<ConstExpr>(types::charType(),
                                        Value::ofInt(static_cast<unsigned char>(s[0])), pos);
      else
        e = std::make_unique<ConstExpr>(types::string(), Value::ofString(std::move(s)), pos);
      return parsePostfix(std::move(e));
    }
    case Tok::Nil:
      next();
      return std::make_unique<ConstExpr>(types::nil(), Value(), pos);
    case Tok::LParen: {
      next();
      ExprPtr e = parseExpr();
      expect(Tok::RParen);
      return parsePostfix(std::move(e));
    }
    case Tok::LBracket:
      return parseSetCtor();
    case Tok::String: {
      // The string keyword used as a function, as in string(x), is a cast that typeCast checks.
      next();
      if (cur().kind != Tok::LParen) unexpected("'('");
      next();
      ExprPtr e = parseExpr();
      expect(Tok::RParen);
      return parsePostfix(typeCast(types::string(), std::move(e), pos));
    }
    case Tok::Ident:
      return parseIdentifier();
    case Tok::Not:
    case Tok::Minus:
    case Tok::Plus:
      return parseUnary();
    default:
      unexpected("Expression");
  }
}

ExprPtr Compiler::parseSetCtor() {
  // The constructor keeps the m_openCtor placeholder type until its context, whether an assignment
  // target, a set operand or an argument, resolves it. isConst stays set only while every bound is
  // constant.
  auto c = std::make_unique<SetCtor>(cur().pos);
  c->type = &m_openCtor;
  expect(Tok::LBracket);
  if (!accept(Tok::RBracket)) {
    do {
      SetCtor::Item item;
      item.low = parseExpr();
      if (accept(Tok::DotDot)) item.high = parseExpr();
      c->isConst = c->isConst && item.low->isConst && (!item.high || item.high->isConst);
      c->items.push_back(std::move(item));
      if (c->items.size() > 4096) error(cur().pos, "Too many elements");
    } while (accept(Tok::Comma));
    expect(Tok::RBracket);
  }
  return c;
}

ExprPtr Compiler::parseIdentifier() {
  Pos pos = cur().pos;
  std::string name = cur().text;
  Symbol* s = lookup(cur().lower);
  // The symbol's kind decides how the name is read. A constant becomes its stored value, a
  // variable an access node, a type name a cast or a class member access, and a routine a call.
  if (!s) error(pos, "Undeclared identifier: '" + name + "'");
  next();
  switch (s->kind) {
    case Symbol::Kind::Const:
      return parsePostfix(std::make_unique<ConstExpr>(s->type, s->value, pos));
    case Symbol::Kind::Var:
      return parsePostfix(varRef(*s, pos));
    case Symbol::Kind::Type: {
      const Type* t = s->type;
      if (accept(Tok::LParen)) {
        ExprPtr e = parseExpr();
        expect(Tok::RParen);
        return parsePostfix(typeCast(t, std::move(e), pos));
      }
      // A class name followed by '.' gives a member reached through the class itself. parseMember
      // accepts only constructors in this form.
      if (t->kind == Kind::Class && cur().kind == Tok::Dot) {
        next();
        Pos mp = cur().pos;
        std::string member = expectIdent();
        return parsePostfix(parseMember(nullptr, t->cls, member, mp, true));
      }
      error(pos, "'(' expected but " + tokenText(cur()) + " found");
    }
    // A routine name is always a call. A function is a value only through its call, and its
    // parameter list may be left out when it has no parameters.
    case Symbol::Kind::Routine:
      return parsePostfix(parseCall(*s->routine, nullptr, nullptr, s->routine->result, pos));
    case Symbol::Kind::Intrinsic:
      return parsePostfix(parseIntrinsicExpr(s->intrinsic, pos));
  }
  error(pos, "Undeclared identifier: '" + name + "'");
}

// Applies selectors one after another, so a[i].f[j] works. Every element, character or field node
// copies readOnly from its base, so parts of a constant cannot be assigned either.
ExprPtr Compiler::parsePostfix(ExprPtr e) {
  for (;;) {
    Pos pos = cur().pos;
    if (cur().kind == Tok::LBracket) {
      const Type* t = e->type;
      if (t->kind == Kind::String) {
        next();
        ExprPtr idx = toInt(parseExpr());
        expect(Tok::RBracket);
        bool ro = e->readOnly;
        e = std::make_unique<StrIndex>(std::move(e), std::move(idx), pos);
        e->readOnly = ro;
        continue;
      }
      if (t->kind == Kind::Array || t->kind == Kind::DynArray) {
        next();
        // "a[i, j]" is the same as "a[i][j]", and each index is checked against the level it
        // reaches. A static array's index is coerced to its index type; a dynamic array's index is
        // made an integer.
        do {
          if (e->type->kind != Kind::Array && e->type->kind != Kind::DynArray)
            error(cur().pos, "Array type required");
          ExprPtr idx = parseExpr();
          if (e->type->kind == Kind::Array && e->type->base)
            idx = coerce(std::move(idx), e->type->base);
          else
            idx = toInt(std::move(idx));
          bool ro = e->readOnly;
          e = std::make_unique<IndexExpr>(std::move(e), std::move(idx), pos);
          e->readOnly = ro;
        } while (accept(Tok::Comma));
        expect(Tok::RBracket);
        continue;
      }
      // Brackets on an object call the class's default property getter with the bracketed
      // arguments. isCall is cleared so that the result is not accepted as a statement on its own.
      if (t->kind == Kind::Class) {
        const PropertyInfo* prop = t->cls->defaultProperty();
        if (!prop) error(pos, "Class does not have a default property");
        std::vector<ExprPtr> args = parseArgs(prop->params, pos, Tok::LBracket, Tok::RBracket);
        if (!prop->getter) error(pos, "Cannot read a write-only property");
        auto c =
            std::make_unique<CallHost>(nullptr, &prop->getter, prop->context, prop->params,
                                       std::move(args), std::move(e), nullptr, prop->type, pos);
        c->property = prop;
        c->isCall = false;
        e = std::move(c);
        continue;
      }
      return e;
    }
    if (cur().kind == Tok::Dot) {
      const Type* t = e->type;
      next();
      Pos mp = cur().pos;
      std::string member = expectIdent();
      if (t->kind == Kind::Record) {
        std::string lower = lowerCase(member);
        std::size_t k = 0;
        while (k < t->fields.size() && lowerCase(t->fields[k].name) != lower) ++k;
        if (k == t->fields.size()) error(mp, "Undeclared identifier: '" + member + "'");
        bool ro = e->readOnly;
        e = std::make_unique<FieldExpr>(std::move(e), static_cast<int>(k), t->fields[k].type, mp);
        e->readOnly = ro;
        continue;
      }
      if (t->kind == Kind::Class) {
        e = parseMember(std::move(e), t->cls, member, mp, false);
        continue;
      }
      error(pos, "Record, object or class type required");
    }
    return e;
  }
}

ExprPtr Compiler::parseMember(ExprPtr obj, const ClassInfo* cls, const std::string& name, Pos pos,
                              bool classRef) {
  std::string lower = lowerCase(name);
  // Calling "free" on an object becomes a FreeStmt wrapped as an expression, so "obj.Free;" passes
  // the call check for statements.
  if (!classRef && lower == "free") {
    auto st = std::make_unique<FreeStmt>();
    st->pos = pos;
    st->object = std::move(obj);
    return std::make_unique<StmtExpr>(std::move(st), pos);
  }
  if (!classRef) {
    if (const PropertyInfo* prop = cls->findProperty(lower)) {
      std::vector<ExprPtr> args;
      if (!prop->params.empty()) args = parseArgs(prop->params, pos, Tok::LBracket, Tok::RBracket);
      // A write-only property is accepted only when ':=' follows. It then gets an empty getter
      // placeholder, and parseAssignment swaps in the setter.
      if (!prop->getter && cur().kind != Tok::Assign)
        error(pos, "Cannot read a write-only property");
      static const HostFunction none;
      auto c = std::make_unique<CallHost>(nullptr, prop->getter ? &prop->getter : &none,
                                          prop->context, prop->params, std::move(args),
                                          std::move(obj), nullptr, prop->type, pos);
      c->property = prop;
      c->isCall = false;
      return c;
    }
  }
  const Routine* m = cls->findMethod(lower);
  if (!m) error(pos, "Undeclared identifier: '" + name + "'");
  // Only constructors are reached through the class, and they get the class type as result. Only
  // other methods are reached through an object.
  if (classRef) {
    if (m->kind != RoutineKind::Constructor)
      error(pos, "This form of method call only allowed for class methods");
    return parseCall(*m, nullptr, cls, cls->type, pos);
  }
  if (m->kind == RoutineKind::Constructor)
    error(pos, "Constructors are called on a class: " + cls->name + "." + m->name);
  return parseCall(*m, std::move(obj), nullptr, m->result, pos);
}

// A list left out entirely is read as zero arguments, which passes only when there are no
// parameters. Extra arguments fail as soon as one too many begins.
std::vector<ExprPtr> Compiler::parseArgs(const std::vector<Param>& params, Pos pos, Tok open,
                                         Tok close) {
  std::vector<ExprPtr> args;
  if (accept(open)) {
    if (!accept(close)) {
      do {
        Pos ap = cur().pos;
        if (args.size() >= params.size()) error(ap, "Too many actual parameters");
        const Param& p = params[args.size()];
        ExprPtr a = parseExpr();
        // Reference parameters need an assignable, writable variable of exactly the same type, and
        // a character of a string does not count. Other parameters coerce their argument.
        if (p.byRef()) {
          if (!a->isLValue() || a->readOnly || dynamic_cast<StrIndex*>(a.get()))
            error(ap, "Variable required");
          if (!sameType(a->type, p.type))
            error(ap, "Types of actual and formal var parameters must be identical");
        } else {
          a = coerce(std::move(a), p.type);
        }
        args.push_back(std::move(a));
      } while (accept(Tok::Comma));
      expect(close);
    }
  }
  if (args.size() < params.size()) error(pos, "Not enough actual parameters");
  return args;
}

ExprPtr Compiler::parseCall(const Routine& r, ExprPtr self, const ClassInfo* cls,
                            const Type* resultType, Pos pos) {
  std::vector<ExprPtr> args = parseArgs(r.params, pos, Tok::LParen, Tok::RParen);
  // Routines backed by host code become CallHost. Script routines become CallScript, which takes
  // the caller's level so the callee's frame link can be found.
  if (r.host)
    return std::make_unique<CallHost>(&r, &r.host, r.context, r.params, std::move(args),
                                      std::move(self), cls, resultType, pos);
  return std::make_unique<CallScript>(&r, std::move(args), level(), pos);
}

ExprPtr Compiler::parseIntrinsicExpr(Intrinsic which, Pos pos) {
  switch (which) {
    case Intrinsic::Inc:
    case Intrinsic::Dec:
    case Intrinsic::SetLength:
    case Intrinsic::Include:
    case Intrinsic::Exclude:
    case Intrinsic::FreeAndNil:
    case Intrinsic::Exit:
    case Intrinsic::Break:
    case Intrinsic::Continue:
      // error throws, so these cases do not fall through into Random.
      error(pos, "Expression expected but procedure found");
    case Intrinsic::Random: {
      std::vector<ExprPtr> args;
      // Random(n) gives an integer and bare Random gives a real in extended.
      if (accept(Tok::LParen)) {
        args.push_back(toInt(parseExpr()));
        expect(Tok::RParen);
        return std::make_unique<IntrinsicExpr>(Intr::RandomInt, std::move(args), types::integer(),
                                               pos);
      }
      return std::make_unique<IntrinsicExpr>(Intr::RandomReal, std::move(args), types::extended(),
                                             pos);
    }
    default:
      break;
  }
  expect(Tok::LParen);
  Pos ap = cur().pos;
  // Low and High also take a type name.
  if ((which == Intrinsic::Low || which == Intrinsic::High) && cur().kind == Tok::Ident) {
    Symbol* s = lookup(cur().lower);
    if (s && s->kind == Symbol::Kind::Type && peek().kind == Tok::RParen) {
      next();
      next();
      const Type* t = s->type;
      if (!t->isOrdinal() && t->kind != Kind::Array) error(ap, "Ordinal type required");
      std::int64_t v = which == Intrinsic::Low ? t->low : t->high;
      const Type* rt = t->kind == Kind::Array ? (t->base ? t->base : types::integer()) : t;
      return std::make_unique<ConstExpr>(rt, Value::ofInt(v), pos);
    }
  }
  ExprPtr a = parseExpr();
  std::vector<ExprPtr> args;
  // finish puts the first argument in front of any extra ones, so Max(a, b) stores (a, b), then it
  // folds the node in case all arguments are constant.
  auto finish = [&](Intr w, const Type* t) {
    expect(Tok::RParen);
    args.insert(args.begin(), std::move(a));
    return fold(std::make_unique<IntrinsicExpr>(w, std::move(args), t, pos));
  };
  switch (which) {
    case Intrinsic::Length: {
      const Type* t = a->type;
      // The length of a Char is always 1 and that of a static array is its element count, so
      // array[2..5] gives the constant 4. Variants are converted to strings first; only strings
      // and dynamic arrays are measured at run time.
      if (t->kind == Kind::Char) {
        expect(Tok::RParen);
        return std::make_unique<ConstExpr>(types::integer(), Value::ofInt(1), pos);
      }
      if (t->kind == Kind::Array) {
        expect(Tok::RParen);
        return std::make_unique<ConstExpr>(types::integer(), Value::ofInt(t->high - t->low + 1),
                                           pos);
      }
      if (t->kind == Kind::Variant)
        a = coerce(std::move(a), types::string());
      else if (t->kind != Kind::String && t->kind != Kind::DynArray)
        error(ap, "Incompatible types");
      return finish(Intr::Length, types::integer());
    }
    case Intrinsic::Low:
    case Intrinsic::High: {
      const Type* t = a->type;
      if (t->isOrdinal() || t->kind == Kind::Array) {
        expect(Tok::RParen);
        std::int64_t v = which == Intrinsic::Low ? t->low : t->high;
        const Type* rt = t->kind == Kind::Array ? (t->base ? t->base : types::integer()) : t;
        return std::make_unique<ConstExpr>(rt, Value::ofInt(v), pos);
      }
      // For strings, Low is the constant 1 and High is computed as the string's length.
      if (t->kind == Kind::String) {
        if (which == Intrinsic::Low) {
          expect(Tok::RParen);
          return std::make_unique<ConstExpr>(types::integer(), Value::ofInt(1), pos);
        }
        return finish(Intr::Length, types::integer());
      }
      if (t->kind != Kind::DynArray) error(ap, "Incompatible types");
      return finish(which == Intrinsic::Low ? Intr::Low : Intr::High, types::integer());
    }
    case Intrinsic::Ord: {
      a = toOrdinal(std::move(a));
      expect(Tok::RParen);
      // An integer argument is already its own ordinal. Other ordinals are cast to integer, and
      // constants fold, so Ord('A') becomes 65.
      if (a->type->kind == Kind::Integer) return a;
      return fold(std::make_unique<OrdCast>(std::move(a), types::integer()));
    }
    case Intrinsic::Chr: {
      a = toInt(std::move(a));
      expect(Tok::RParen);
      return fold(std::make_unique<OrdCast>(std::move(a), types::charType()));
    }
    case Intrinsic::Succ:
    case Intrinsic::Pred: {
      a = toOrdinal(std::move(a));
      const Type* t = a->type;
      return finish(which == Intrinsic::Succ ? Intr::Succ : Intr::Pred, t);
    }
    case Intrinsic::Odd:
      a = toInt(std::move(a));
      return finish(Intr::Odd, types::boolean());
    case Intrinsic::Abs:
    case Intrinsic::Sqr: {
      // Integer Abs and Sqr give int64 for 64-bit or unsigned operands and integer otherwise. Any
      // other operand is done in extended.
      if (a->type->kind == Kind::Integer)
        return finish(
            which == Intrinsic::Abs ? Intr::AbsInt : Intr::SqrInt,
            a->type->bits == 64 || !a->type->isSigned ? types::int64() : types::integer());
      a = coerce(std::move(a), types::extended());
      return finish(which == Intrinsic::Abs ? Intr::AbsReal : Intr::SqrReal, types::extended());
    }
    case Intrinsic::Max:
    case Intrinsic::Min: {
      expect(Tok::Comma);
      ExprPtr b = parseExpr();
      // Two integers stay integer, widened to int64 if either is 64-bit. Any other mix is done in
      // extended, and a non-numeric operand fails in coerce.
      if (a->type->kind == Kind::Integer && b->type->kind == Kind::Integer) {
        bool wide = a->type->bits == 64 || b->type->bits == 64;
        args.push_back(std::move(b));
        return finish(which == Intrinsic::Max ? Intr::MaxInt : Intr::MinInt,
                      wide ? types::int64() : types::integer());
      }
      a = coerce(std::move(a), types::extended());
      args.push_back(coerce(std::move(b), types::extended()));
      return finish(which == Intrinsic::Max ? Intr::MaxReal : Intr::MinReal, types::extended());
    }
    case Intrinsic::Round:
    case Intrinsic::Trunc:
      a = coerce(std::move(a), types::extended());
      return finish(which == Intrinsic::Round ? Intr::Round : Intr::Trunc, types::int64());
    case Intrinsic::Assigned:
      if (a->type->kind != Kind::Class && a->type->kind != Kind::DynArray &&
          a->type->kind != Kind::Nil)
        error(ap, "Incompatible types");
      return finish(Intr::Assigned, types::boolean());
    default:
      error(pos, "Expression expected");
  }
}

ExprPtr Compiler::typeCast(const Type* t, ExprPtr e, Pos pos) {
  const Type* s = e->type;
  // A set constructor first takes its element type from the target of the cast.
  if (s == &m_openCtor) {
    e = resolveSet(std::move(e), t);
    s = e->type;
  }
  switch (t->kind) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Char:
    case Kind::Enum:
      // Any ordinal can be cast to any ordinal kind, so Char(65) and Integer('A') both fold to
      // constants.
      if (s->isOrdinal()) return fold(std::make_unique<OrdCast>(std::move(e), t));
      if (s->kind == Kind::Variant) return std::make_unique<FromVariant>(std::move(e), t);
      break;
    case Kind::Real:
      if (s->kind == Kind::Real) return std::make_unique<Retype>(std::move(e), t);
      if (s->kind == Kind::Integer || s->kind == Kind::Variant) return coerce(std::move(e), t);
      break;
    case Kind::String:
    case Kind::Variant:
      return coerce(std::move(e), t);
    case Kind::Class:
      // A class or nil can be cast to any class type; the node only changes the static type.
      if (s->kind == Kind::Class || s->kind == Kind::Nil)
        return std::make_unique<Retype>(std::move(e), t);
      break;
    default:
      if (sameType(s, t)) return e;
      break;
  }
  error(pos, "Invalid typecast");
}

// Two subrange integers are the same only as the same pointer, because any non-null base fails the
// width-and-sign test. Arrays and records likewise match only by identity. Enums and sets compare
// root types.
bool Compiler::sameType(const Type* a, const Type* b) const {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case Kind::Integer:
      return a->bits == b->bits && a->isSigned == b->isSigned && !a->base && !b->base;
    case Kind::Real:
      return a->isSingle == b->isSingle;
    case Kind::String:
    case Kind::Variant:
    case Kind::Boolean:
    case Kind::Char:
      return true;
    case Kind::Enum:
      return a->root() == b->root();
    case Kind::DynArray:
      return sameType(a->elem, b->elem);
    case Kind::Set:
      return a->elem && b->elem && a->elem->root() == b->elem->root();
    case Kind::Class:
      return a->cls == b->cls;
    default:
      return false;
  }
}

void Compiler::incompatible(const Type* a, const Type* b, Pos pos) {
  // A Void operand means a procedure call was used where a value is needed.
  if (b->kind == Kind::Void) error(pos, "Expression has no value");
  error(pos, "Incompatible types: '" + a->displayName() + "' and '" + b->displayName() + "'");
}

ExprPtr Compiler::resolveSet(ExprPtr e, const Type* want) {
  auto* c = dynamic_cast<SetCtor*>(e.get());
  if (!c || e->type != &m_openCtor) return e;
  // The element type comes from the wanted set or, failing that, from the root of the first item.
  // For [1, 3..5] with no target it is integer.
  const Type* elem = want && want->kind == Kind::Set ? want->elem : nullptr;
  for (auto& item : c->items) {
    if (!elem) {
      if (!item.low->type->isOrdinal()) error(item.low->pos, "Ordinal type required");
      elem = item.low->type->root();
    }
    item.low = coerce(std::move(item.low), elem->root());
    if (item.high) item.high = coerce(std::move(item.high), elem->root());
    // Constant low bounds are folded and must lie in 0..255, so [300] fails. High bounds are not
    // folded here.
    if (item.low->isConst) {
      ExprPtr f = fold(std::move(item.low));
      std::int64_t v = static_cast<ConstExpr*>(f.get())->value.i;
      if (v < 0 || v > 255) error(f->pos, "Constant expression violates subrange bounds");
      item.low = std::move(f);
    }
  }
  // A constructor with no items and no target keeps a null element type. coerce and makeBinary
  // accept such a set next to any other set.
  e->type = setTypeOf(elem);
  return fold(std::move(e));
}

ExprPtr Compiler::fold(ExprPtr e) {
  // Already-constant nodes and unresolved set constructors are returned untouched; only constant
  // trees that are still unevaluated are run.
  if (!e->isConst || dynamic_cast<ConstExpr*>(e.get()) || e->type == &m_openCtor) return e;
  Limits limits;
  std::atomic<bool>* noCancel = nullptr;
  // The fold runs the node's own eval against the single empty global slot, the compiler's own
  // stack and generator, default limits and no cancel flag. A raise during that run becomes a
  // compile error at the node.
  Exec ex(m_noGlobals.data(), m_foldStack, limits, noCancel, nullptr, m_foldRng);
  try {
    Value v = e->eval(ex);
    return std::make_unique<ConstExpr>(e->type, std::move(v), e->pos);
  } catch (detail::Raise& r) {
    error(e->pos, r.message);
  }
}

ExprPtr Compiler::toBool(ExprPtr e) {
  return coerce(std::move(e), types::boolean());
}

ExprPtr Compiler::toInt(ExprPtr e) {
  // Any integer width is kept as it is; only other kinds are coerced, to int64.
  if (e->type->kind == Kind::Integer) return e;
  return coerce(std::move(e), types::int64());
}

ExprPtr Compiler::toOrdinal(ExprPtr e) {
  if (e->type->isOrdinal()) return e;
  // Variants are converted to int64; any other non-ordinal is an error.
  if (e->type->kind == Kind::Variant) return coerce(std::move(e), types::int64());
  error(e->pos, "Ordinal type required");
}

ExprPtr Compiler::coerce(ExprPtr e, const Type* t) {
  const Type* s = e->type;
  // Pointer identity is the fast path. Subranges and sets built separately still reach the checks
  // below.
  if (s == t) return e;
  if (s == &m_openCtor) {
    if (t->kind == Kind::Set) return resolveSet(std::move(e), t);
    // A bracket list given where a dynamic array or array of const is wanted becomes an ArrayCtor.
    // Ranges are rejected, and items are coerced to the element type, or to variant for array of
    // const.
    if (t->kind == Kind::DynArray || t->kind == Kind::ArrayOfConst) {
      auto* c = static_cast<SetCtor*>(e.get());
      std::vector<ExprPtr> items;
      for (auto& item : c->items) {
        if (item.high) error(item.high->pos, "Incompatible types");
        items.push_back(
            coerce(std::move(item.low), t->kind == Kind::DynArray ? t->elem : types::variant()));
      }
      const Type* at = t;
      return std::make_unique<ArrayCtor>(at, std::move(items), e->pos);
    }
    incompatible(t, s, e->pos);
  }
  switch (t->kind) {
    case Kind::Integer:
      if (s->kind == Kind::Integer) {
        // An integer passes unchanged when the target is 64-bit, when the source is strictly
        // narrower, sign-compatible and not a subrange, or when both have the same width and sign.
        // Otherwise a constant is range-checked and retyped in place, so 300 into a 0..255 type
        // fails, and anything else gets a run-time OrdCast.
        if (t->bits == 64 || (s->bits < t->bits && (t->isSigned || !s->isSigned) && !s->base) ||
            (s->bits == t->bits && s->isSigned == t->isSigned))
          return e;
        if (auto* c = dynamic_cast<ConstExpr*>(e.get())) {
          if (c->value.i < t->low || c->value.i > t->high)
            error(e->pos, "Constant expression violates subrange bounds");
          c->type = t;
          return e;
        }
        return std::make_unique<OrdCast>(std::move(e), t);
      }
      if (s->kind == Kind::Variant) return std::make_unique<FromVariant>(std::move(e), t);
      break;
    case Kind::Boolean:
      if (s->kind == Kind::Boolean) return e;
      if (s->kind == Kind::Variant) return std::make_unique<FromVariant>(std::move(e), t);
      break;
    case Kind::Char:
      if (s->kind == Kind::Char) return e;
      if (s->kind == Kind::String) {
        // A one-character string constant turns into a Char constant, so a string literal can go
        // where a character is wanted.
        if (auto* c = dynamic_cast<ConstExpr*>(e.get()); c && c->value.s.size() == 1)
          return std::make_unique<ConstExpr>(
              t, Value::ofInt(static_cast<unsigned char>(c->value.s[0])), e->pos);
      }
      if (s->kind == Kind::Variant) return std::make_unique<FromVariant>(std::move(e), t);
      break;
    case Kind::Enum:
      if (s->kind == Kind::Enum && s->root() == t->root()) return e;
      if (s->kind == Kind::Variant) return std::make_unique<FromVariant>(std::move(e), t);
      break;
    case Kind::Real:
      if (s->kind == Kind::Real) return e;
      if (s->kind == Kind::Integer) return fold(std::make_unique<IntToReal>(std::move(e)));
      if (s->kind == Kind::Variant) return std::make_unique<FromVariant>(std::move(e), t);
      break;
    case Kind::String:
      if (s->kind == Kind::String) return e;
      if (s->kind == Kind::Char) return fold(std::make_unique<CharToStr>(std::move(e)));
      if (s->kind == Kind::Variant) return std::make_unique<FromVariant>(std::move(e), t);
      break;
    case Kind::Variant:
      if (s->isOrdinal() || s->kind == Kind::Real || s->kind == Kind::String ||
          s->kind == Kind::Variant)
        return fold(std::make_unique<ToVariant>(std::move(e)));
      break;
    case Kind::Set:
      // Sets match when their element roots agree, or when either side's element type is unknown.
      if (s->kind == Kind::Set && (!s->elem || !t->elem || s->elem->root() == t->elem->root()))
        return e;
      break;
    case Kind::DynArray:
      if (s->kind == Kind::Nil) return std::make_unique<ConstExpr>(t, Value(), e->pos);
      if (s->kind == Kind::DynArray && sameType(s->elem, t->elem)) return e;
      // A static array given for a dynamic array of the same element type is wrapped in
      // StaticToOpen.
      if (s->kind == Kind::Array && sameType(s->elem, t->elem))
        return std::make_unique<StaticToOpen>(std::move(e), t);
      break;
    case Kind::Class:
      if (s->kind == Kind::Nil) return std::make_unique<ConstExpr>(t, Value(), e->pos);
      // A class converts to any class it inherits from; nil converts to any class.
      if (s->kind == Kind::Class && s->cls->inheritsFrom(t->cls)) return e;
      break;
    case Kind::Array:
    case Kind::Record:
      if (sameType(s, t)) return e;
      break;
    default:
      break;
  }
  incompatible(t, s, e->pos);
}

ExprPtr Compiler::makeUnary(Tok op, ExprPtr e, Pos pos) {
  const Type* t = e->type;
  // Unary plus checks the operand and returns it unchanged; no node is built.
  if (op == Tok::Plus) {
    if (!t->isNumeric() && t->kind != Kind::Variant)
      error(pos, "Operator not applicable to this operand type");
    return e;
  }
  if (op == Tok::Minus) {
    if (t->kind == Kind::Integer) {
      // Negating a 64-bit or unsigned integer gives int64, since the negated value of an unsigned
      // 32-bit operand may not fit integer.
      const Type* rt = t->bits == 64 || !t->isSigned ? types::int64() : types::integer();
      auto n = std::make_unique<IntUnary>(false, std::move(e));
      n->type = rt;
      return fold(std::move(n));
    }
    if (t->kind == Kind::Real) return fold(std::make_unique<RealNeg>(std::move(e)));
    if (t->kind == Kind::Variant) return std::make_unique<VarUnary>(false, std::move(e));
    error(pos, "Operator not applicable to this operand type");
  }
  // not on a Boolean is logical. On an integer it uses IntUnary with the flag that negation leaves
  // clear.
  if (t->kind == Kind::Boolean) return fold(std::make_unique<BoolNot>(std::move(e)));
  if (t->kind == Kind::Integer) return fold(std::make_unique<IntUnary>(true, std::move(e)));
  if (t->kind == Kind::Variant) return std::make_unique<VarUnary>(true, std::move(e));
  error(pos, "Operator not applicable to this operand type");
}

// The cases are tried in a fixed order, and each either returns or fails. That order decides, for
// example, that a variant next to a set is rejected before the set rules are tried.
ExprPtr Compiler::makeBinary(Op op, ExprPtr a, ExprPtr b, Pos pos) {
  auto mk = [&](ExprPtr n) {
    n->pos = pos;
    return fold(std::move(n));
  };
  // The right side of 'in' must be a set. The left must be ordinal with the same root as the set's
  // element type, except that any integer is accepted for an integer set.
  if (op == Op::In) {
    b = resolveSet(std::move(b), nullptr);
    if (b->type->kind != Kind::Set) error(pos, "Set type required");
    a = toOrdinal(std::move(a));
    if (b->type->elem && a->type->root() != b->type->elem->root() &&
        !(a->type->kind == Kind::Integer && b->type->elem->kind == Kind::Integer))
      incompatible(a->type, b->type->elem, pos);
    return mk(std::make_unique<InSet>(std::move(a), std::move(b)));
  }
  // A set constructor on either side takes its element type from the other side when that side is
  // a set.
  if (a->type == &m_openCtor || b->type == &m_openCtor) {
    if (a->type == &m_openCtor)
      a = resolveSet(std::move(a), b->type->kind == Kind::Set ? b->type : nullptr);
    if (b->type == &m_openCtor)
      b = resolveSet(std::move(b), a->type->kind == Kind::Set ? a->type : nullptr);
  }
  const Type* ta = a->type;
  const Type* tb = b->type;
  Kind ka = ta->kind, kb = tb->kind;
  bool cmp = isComparison(op);
  auto bad = [&]() { error(pos, "Operator not applicable to this operand type"); };
  if (ka == Kind::Void || kb == Kind::Void) error(pos, "Expression has no value");

  // If either side is a variant and the other is ordinal, numeric or string, both become variants
  // and the operation is done at run time.
  if (ka == Kind::Variant || kb == Kind::Variant) {
    if ((ka == Kind::Variant || ta->isOrdinal() || ta->isNumeric() || ka == Kind::String) &&
        (kb == Kind::Variant || tb->isOrdinal() || tb->isNumeric() || kb == Kind::String)) {
      a = coerce(std::move(a), types::variant());
      b = coerce(std::move(b), types::variant());
      return mk(std::make_unique<VarBin>(op, std::move(a), std::move(b)));
    }
    bad();
  }
  if (ka == Kind::Set || kb == Kind::Set) {
    if (ka != Kind::Set || kb != Kind::Set) bad();
    if (ta->elem && tb->elem && ta->elem->root() != tb->elem->root()) incompatible(ta, tb, pos);
    // The result type comes from the side whose element type is known, so [] + s takes s's type.
    const Type* st = ta->elem ? ta : tb;
    if (takes(op, kSets)) return mk(makeSetBin(op, std::move(a), std::move(b), st));
    bad();
  }
  if (ka == Kind::Class || kb == Kind::Class || ka == Kind::Nil || kb == Kind::Nil ||
      ka == Kind::DynArray || kb == Kind::DynArray) {
    if (takes(op, kReferences)) return mk(makeRefCmp(op, std::move(a), std::move(b)));
    bad();
  }
  bool strA = ka == Kind::String || ka == Kind::Char;
  bool strB = kb == Kind::String || kb == Kind::Char;
  // Two characters join as strings only for an operator in kStrings. Otherwise they fall through
  // to the ordinal rules, so comparing two Char values goes through makeIntCmp.
  if (strA && strB && (ka == Kind::String || kb == Kind::String || takes(op, kStrings))) {
    a = coerce(std::move(a), types::string());
    b = coerce(std::move(b), types::string());
    if (takes(op, kStrings)) return mk(std::make_unique<StrConcat>(std::move(a), std::move(b)));
    if (cmp) return mk(makeStrCmp(op, std::move(a), std::move(b)));
    bad();
  }
  if (cmp) {
    // A comparison with a real on either side is done in extended, and both sides must be numeric.
    if (ka == Kind::Real || kb == Kind::Real) {
      if (!ta->isNumeric() || !tb->isNumeric()) incompatible(ta, tb, pos);
      a = coerce(std::move(a), types::extended());
      b = coerce(std::move(b), types::extended());
      return mk(makeRealCmp(op, std::move(a), std::move(b)));
    }
    if (ta->isOrdinal() && tb->isOrdinal()) {
      if (ka != kb || (ka == Kind::Enum && ta->root() != tb->root())) incompatible(ta, tb, pos);
      return mk(makeIntCmp(op, std::move(a), std::move(b)));
    }
    if (ka == Kind::Record || ka == Kind::Array) bad();
    incompatible(ta, tb, pos);
  }
  if (ka == Kind::Boolean && kb == Kind::Boolean) {
    if (takes(op, kBooleans)) return mk(makeBoolLogic(op, std::move(a), std::move(b)));
    bad();
  }
  if (ka == Kind::Integer && kb == Kind::Integer) {
    if (!takes(op, kIntegers)) {
      a = coerce(std::move(a), types::extended());
      b = coerce(std::move(b), types::extended());
      return mk(makeRealBin(op, std::move(a), std::move(b)));
    }
    // An integer result is int64 when either side is 64-bit or unsigned 32-bit, so adding an
    // integer and an unsigned 32-bit value gives int64. An operator not in kIntegers is done in
    // extended instead.
    bool wide = ta->bits == 64 || tb->bits == 64 || (ta->bits == 32 && !ta->isSigned) ||
                (tb->bits == 32 && !tb->isSigned);
    return mk(makeIntBin(op, std::move(a), std::move(b), wide ? types::int64() : types::integer()));
  }
  if (ta->isNumeric() && tb->isNumeric()) {
    if (!takes(op, kNumbers)) bad();
    a = coerce(std::move(a), types::extended());
    b = coerce(std::move(b), types::extended());
    return mk(makeRealBin(op, std::move(a), std::move(b)));
  }
  bad();
  return nullptr;
}

// ---- declaration mode ----

std::unique_ptr<Routine> Compiler::readHeading(std::string_view text, const ClassInfo* cls) {
  // Reads one routine heading, such as "function f(x: integer): integer;", into a Routine that is
  // not declared in any scope. The trailing semicolon is optional, and the heading must reach the
  // End token, so trailing text is rejected.
  try {
    load(text);
    auto r = std::make_unique<Routine>();
    if (accept(Tok::Function))
      r->kind = RoutineKind::Function;
    else if (accept(Tok::Procedure))
      r->kind = RoutineKind::Procedure;
    else if (cls && isIdent("constructor")) {
      next();
      r->kind = RoutineKind::Constructor;
    } else
      unexpected("'function' or 'procedure'");
    r->name = expectIdent();
    r->params = parseParams();
    if (r->kind == RoutineKind::Function) {
      expect(Tok::Colon);
      r->result = parseType();
    }
    if (r->kind == RoutineKind::Constructor) r->result = cls->type;
    accept(Tok::Semicolon);
    if (cur().kind != Tok::End) unexpected("end of declaration");
    return r;
  } catch (Fail&) {
    // A failure is thrown as std::invalid_argument naming the text and the last recorded message,
    // for a caller that registers host declarations.
    throw std::invalid_argument("pascal: bad declaration \"" + std::string(text) +
                                "\": " + m_messages.back().toString());
  }
}

// Reads "property Name[index params]: Type; default;". Index parameters take value or const mode
// only, and the optional default marker makes it the class's default property for bracket access.
PropertyInfo Compiler::readProperty(std::string_view text) {
  try {
    load(text);
    PropertyInfo p;
    if (!isIdent("property")) unexpected("'property'");
    next();
    p.name = expectIdent();
    if (accept(Tok::LBracket)) {
      do {
        bool isConst = accept(Tok::Const);
        std::vector<std::string> names;
        do {
          names.push_back(expectIdent());
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        const Type* t = parseType();
        for (auto& n : names)
          p.params.push_back(Param{n, isConst ? ParamMode::Const : ParamMode::Value, t});
      } while (accept(Tok::Semicolon));
      expect(Tok::RBracket);
    }
    expect(Tok::Colon);
    p.type = parseType();
    accept(Tok::Semicolon);
    if (isIdent("default")) {
      next();
      p.isDefault = true;
      accept(Tok::Semicolon);
    }
    if (cur().kind != Tok::End) unexpected("end of declaration");
    return p;
  } catch (Fail&) {
    throw std::invalid_argument("pascal: bad declaration \"" + std::string(text) +
                                "\": " + m_messages.back().toString());
  }
}

// Only const and type sections are read. In library mode they go straight into the library's table
// through the scope the constructor pushed. Input must end after the last section.
void Compiler::readDeclarations(std::string_view text) {
  try {
    load(text);
    for (;;) {
      if (cur().kind == Tok::Const)
        parseConstSection();
      else if (cur().kind == Tok::Type)
        parseTypeSection();
      else
        break;
    }
    if (cur().kind != Tok::End) unexpected("end of declarations");
  } catch (Fail&) {
    throw std::invalid_argument("pascal: bad declaration: " + m_messages.back().toString());
  }
}

}  // namespace pascal
