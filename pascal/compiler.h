// Recursive-descent compiler: parses, resolves every name to a slot, checks types and builds
// the executable tree in one pass; the first error stops it with a positioned message.
#pragma once

#include "pascal/exec.h"
#include "pascal/lexer.h"
#include "pascal/library.h"
#include "pascal/nodes.h"

#include <map>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

namespace pascal {

// What a compiled script holds.
struct Program {
  std::vector<std::unique_ptr<Type>> types;
  std::vector<std::unique_ptr<Routine>> routines;
  std::vector<const Routine*> topRoutines;  // declared at program level, in order
  std::vector<const Type*> declaredTypes;   // named types of the program, in order
  int globalCount = 0;
  std::int64_t globalCells = 0;
  std::vector<std::pair<int, const Type*>> globalTypes;
  std::vector<std::pair<int, Value>> globalInits;  // initialized variables, typed constants
  std::shared_ptr<Stmt> main;
};

// Largest nesting of expressions, operators, types and statements the compiler follows.
constexpr int kMaxNesting = 256;
// Most slots a routine frame may have.
constexpr int kMaxFrameSlots = 4000;
// Most elements of a static array, and most value cells of a type, of all globals and of
// the locals of one routine (records and static arrays count every cell).
constexpr std::int64_t kMaxStaticArray = 1 << 20;
constexpr std::int64_t kMaxCells = 1 << 20;

class Compiler {
 public:
  // Compiles a whole program seeing the given outer symbol tables (core first).
  Compiler(std::vector<const SymbolTable*> outer, Program& program);
  // Reads declarations into a library.
  explicit Compiler(Library& library, std::vector<const SymbolTable*> outer);
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  bool compileProgram(std::string_view source);
  const std::vector<CompileMessage>& messages() const { return m_messages; }

  // Declaration mode; each throws std::invalid_argument when the text does not compile.
  std::unique_ptr<Routine> readHeading(std::string_view text, const ClassInfo* cls);
  PropertyInfo readProperty(std::string_view text);
  void readDeclarations(std::string_view text);

 private:
  struct Fail {};
  struct Scope {
    SymbolTable* table;
    std::unique_ptr<SymbolTable> owned;
    int level;
    Routine* routine;  // nullptr at program level
  };

  // tokens
  const Token& cur() const { return m_tokens[m_at]; }
  const Token& peek(std::size_t n = 1) const;
  void next();
  bool accept(Tok kind);
  void expect(Tok kind);
  bool isIdent(const char* lower) const { return cur().kind == Tok::Ident && cur().lower == lower; }
  std::string expectIdent();
  [[noreturn]] void error(Pos pos, const std::string& text);
  [[noreturn]] void unexpected(const char* expected);
  void load(std::string_view text);

  // scopes and symbols
  Symbol* lookup(const std::string& lower);
  void declare(const std::string& name, Symbol sym, Pos pos);
  int level() const { return m_scopes.back().level; }
  int allocSlot(const Type* t);
  Type* newType();
  ExprPtr varRef(const Symbol& s, Pos pos);

  // declarations
  void parseDeclarations();
  void parseConstSection();
  void parseTypeSection();
  void parseVarSection();
  void parseRoutine(RoutineKind kind);
  std::vector<Param> parseParams();
  const Type* parseType();
  const Type* parseParamType();
  const Type* parseSubrange();
  const Type* parseIndexType();
  const Type* setTypeOf(const Type* elem);
  Value parseTypedConst(const Type* t);
  ExprPtr constExpr(const Type* want);

  // statements
  StmtPtr parseStatement();
  void parseStatementList(CompoundStmt& into);
  StmtPtr parseCompound();
  StmtPtr parseIdentStatement();
  StmtPtr parseIntrinsicStatement(Intrinsic which, Pos pos);
  StmtPtr parseAssignment(ExprPtr lhs, Pos pos);
  StmtPtr parseIf();
  StmtPtr parseWhile();
  StmtPtr parseRepeat();
  StmtPtr parseFor();
  StmtPtr parseCase();
  StmtPtr parseTry();
  StmtPtr parseRaise();
  StmtPtr loopBody();

  // expressions
  ExprPtr parseExpr();
  ExprPtr parseBinary(int level);
  ExprPtr parseUnary();
  ExprPtr parseFactor();
  ExprPtr parseIdentifier();
  ExprPtr parsePostfix(ExprPtr e);
  ExprPtr parseSetCtor();
  ExprPtr parseCall(const Routine& r, ExprPtr self, const ClassInfo* cls, const Type* resultType,
                    Pos pos);
  std::vector<ExprPtr> parseArgs(const std::vector<Param>& params, Pos pos, Tok open, Tok close);
  ExprPtr parseIntrinsicExpr(Intrinsic which, Pos pos);
  ExprPtr parseMember(ExprPtr obj, const ClassInfo* cls, const std::string& name, Pos pos,
                      bool classRef);
  ExprPtr typeCast(const Type* t, ExprPtr e, Pos pos);
  ExprPtr makeBinary(Op op, ExprPtr a, ExprPtr b, Pos pos);
  ExprPtr makeUnary(Tok op, ExprPtr e, Pos pos);
  ExprPtr coerce(ExprPtr e, const Type* t);
  ExprPtr toBool(ExprPtr e);
  ExprPtr toInt(ExprPtr e);
  ExprPtr toOrdinal(ExprPtr e);
  ExprPtr resolveSet(ExprPtr e, const Type* want);
  ExprPtr fold(ExprPtr e);
  bool sameType(const Type* a, const Type* b) const;
  void requireLValue(const Expr& e, Pos pos);
  [[noreturn]] void incompatible(const Type* a, const Type* b, Pos pos);

  std::vector<const SymbolTable*> m_outer;
  std::vector<Scope> m_scopes;
  Program* m_program = nullptr;
  Library* m_library = nullptr;
  std::vector<Token> m_tokens;
  std::size_t m_at = 0;
  std::vector<CompileMessage> m_messages;
  int m_nesting = 0;
  int m_loops = 0;
  std::vector<Routine*> m_routineChain;  // routines whose bodies are being compiled
  Type m_openCtor;                       // type of [..] before its use decides set or array
  std::map<const Type*, const Type*> m_setTypes;
  ValueStack m_foldStack;
  std::mt19937_64 m_foldRng;
  std::vector<Value> m_noGlobals;
};

}  // namespace pascal
