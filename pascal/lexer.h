// Splits a source text into tokens (identifiers and keywords without regard to case).
#pragma once

#include "pascal/errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pascal {

enum class Tok {
  End,
  Ident,
  Int,
  Real,
  Str,
  // symbols
  Plus,
  Minus,
  Star,
  Slash,
  Eq,
  NotEq,
  Less,
  LessEq,
  Greater,
  GreaterEq,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Semicolon,
  Colon,
  Assign,
  Dot,
  DotDot,
  Caret,
  At,
  // keywords
  And,
  Array,
  As,
  Begin,
  Case,
  Const,
  Div,
  Do,
  Downto,
  Else,
  EndKw,
  Except,
  Finally,
  For,
  Function,
  If,
  In,
  Is,
  Mod,
  Nil,
  Not,
  Of,
  Or,
  Packed,
  Procedure,
  Program,
  Raise,
  Record,
  Repeat,
  Set,
  Shl,
  Shr,
  String,
  Then,
  To,
  Try,
  Type,
  Until,
  Var,
  While,
  With,
  Xor,
};

struct Token {
  Tok kind = Tok::End;
  Pos pos;
  std::string text;   // identifiers: as written; strings: the value
  std::string lower;  // identifiers: lower-cased
  std::int64_t intValue = 0;
  double realValue = 0;
};

// Largest source text the lexer accepts.
constexpr std::size_t kMaxSourceSize = 1024 * 1024;

// Tokenizes the whole text; stops with a message at the first lexical error.
class Lexer {
 public:
  explicit Lexer(std::string_view source) : m_src(source) {}
  // Returns false and sets error() on a lexical error; the tokens end with Tok::End.
  bool tokenize(std::vector<Token>& out);
  const CompileMessage& error() const { return m_error; }

  static const char* describe(Tok kind);

 private:
  bool fail(Pos pos, const std::string& text);
  void skipBlank();
  bool readNumber(Token& t);
  bool readString(Token& t);
  char peek(std::size_t ahead = 0) const {
    return m_at + ahead < m_src.size() ? m_src[m_at + ahead] : '\0';
  }
  void advance();

  std::string_view m_src;
  std::size_t m_at = 0;
  int m_line = 1;
  int m_col = 1;
  bool m_failed = false;
  CompileMessage m_error;
};

}  // namespace pascal
