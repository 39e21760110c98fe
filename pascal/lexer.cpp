/*
 * Turns a source string into tokens in one forward pass, keeping a 1-based line and byte column
 * for each token. Blanks and three comment forms are skipped between tokens. Words are matched
 * against the keyword table by their lower-cased text, so keywords and identifiers ignore case.
 * Each reader reports through fail, which keeps only the first error, and tokenize stops there. On
 * success the list always ends with one Tok::End token at the end position.
 */
#include "pascal/lexer.h"
#include "pascal/types.h"

#include <cstdio>

#include <cerrno>
#include <cstdlib>
#include <unordered_map>

namespace pascal {

namespace {

// Keys are lower case, so tokenize must lower-case a word before looking it up. The function-local
// static is built once, on first use. describe searches the same map backwards to name keyword
// tokens.
const std::unordered_map<std::string, Tok>& keywords() {
  static const std::unordered_map<std::string, Tok> k = {
      {"and", Tok::And},
      {"array", Tok::Array},
      {"as", Tok::As},
      {"begin", Tok::Begin},
      {"case", Tok::Case},
      {"const", Tok::Const},
      {"div", Tok::Div},
      {"do", Tok::Do},
      {"downto", Tok::Downto},
      {"else", Tok::Else},
      {"end", Tok::EndKw},
      {"except", Tok::Except},
      {"finally", Tok::Finally},
      {"for", Tok::For},
      {"function", Tok::Function},
      {"if", Tok::If},
      {"in", Tok::In},
      {"is", Tok::Is},
      {"mod", Tok::Mod},
      {"nil", Tok::Nil},
      {"not", Tok::Not},
      {"of", Tok::Of},
      {"or", Tok::Or},
      {"packed", Tok::Packed},
      {"procedure", Tok::Procedure},
      {"program", Tok::Program},
      {"raise", Tok::Raise},
      {"record", Tok::Record},
      {"repeat", Tok::Repeat},
      {"set", Tok::Set},
      {"shl", Tok::Shl},
      {"shr", Tok::Shr},
      {"string", Tok::String},
      {"then", Tok::Then},
      {"to", Tok::To},
      {"try", Tok::Try},
      {"type", Tok::Type},
      {"until", Tok::Until},
      {"var", Tok::Var},
      {"while", Tok::While},
      {"with", Tok::With},
      {"xor", Tok::Xor},
  };
  return k;
}

// Only ASCII letters and '_' start or continue a word; any other byte outside the handled symbols
// ends in the illegal-character error.
bool isIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Gives the token kind's wording for parser messages such as "';' expected but identifier 'script'
// found". Symbols come from the switch and keywords from a reverse search of the map, quoted in a
// thread_local buffer. That keeps the returned pointer valid until describe names another keyword
// on the same thread. Any other kind falls back to "token".
const char* Lexer::describe(Tok kind) {
  switch (kind) {
    case Tok::End:
      return "end of file";
    case Tok::Ident:
      return "identifier";
    case Tok::Int:
      return "integer constant";
    case Tok::Real:
      return "real constant";
    case Tok::Str:
      return "string constant";
    case Tok::Plus:
      return "'+'";
    case Tok::Minus:
      return "'-'";
    case Tok::Star:
      return "'*'";
    case Tok::Slash:
      return "'/'";
    case Tok::Eq:
      return "'='";
    case Tok::NotEq:
      return "'<>'";
    case Tok::Less:
      return "'<'";
    case Tok::LessEq:
      return "'<='";
    case Tok::Greater:
      return "'>'";
    case Tok::GreaterEq:
      return "'>='";
    case Tok::LParen:
      return "'('";
    case Tok::RParen:
      return "')'";
    case Tok::LBracket:
      return "'['";
    case Tok::RBracket:
      return "']'";
    case Tok::Comma:
      return "','";
    case Tok::Semicolon:
      return "';'";
    case Tok::Colon:
      return "':'";
    case Tok::Assign:
      return "':='";
    case Tok::Dot:
      return "'.'";
    case Tok::DotDot:
      return "'..'";
    case Tok::Caret:
      return "'^'";
    case Tok::At:
      return "'@'";
    default:
      break;
  }
  for (const auto& [word, tok] : keywords())
    if (tok == kind) {
      static thread_local std::string quoted;
      quoted = "'" + word + "'";
      return quoted.c_str();
    }
  return "token";
}

// Keeps only the first error, so later failures cannot overwrite it. It always returns false so
// readers can write "return fail(...)".
bool Lexer::fail(Pos pos, const std::string& text) {
  if (!m_failed) {
    m_failed = true;
    m_error = CompileMessage{pos.line, pos.column, text};
  }
  return false;
}

// A no-op at the end of the text. A newline moves to column 1 of the next line; any other byte, a
// tab included, counts one column.
void Lexer::advance() {
  if (m_at >= m_src.size()) return;
  if (m_src[m_at] == '\n') {
    ++m_line;
    m_col = 1;
  } else {
    ++m_col;
  }
  ++m_at;
}

// Loops until the next byte is neither blank nor the start of a comment. A // comment stops before
// its newline, which the next round skips. Brace and (* *) comments do not nest; the first closer
// ends them. An unterminated comment is reported at its opener, and tokenize sees m_failed.
void Lexer::skipBlank() {
  for (;;) {
    char c = peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      advance();
    } else if (c == '/' && peek(1) == '/') {
      while (m_at < m_src.size() && peek() != '\n') advance();
    } else if (c == '{') {
      Pos start{m_line, m_col};
      while (m_at < m_src.size() && peek() != '}') advance();
      if (m_at >= m_src.size()) {
        fail(start, "Unterminated comment");
        return;
      }
      advance();
    } else if (c == '(' && peek(1) == '*') {
      Pos start{m_line, m_col};
      advance();
      advance();
      while (m_at < m_src.size() && !(peek() == '*' && peek(1) == ')')) advance();
      if (m_at >= m_src.size()) {
        fail(start, "Unterminated comment");
        return;
      }
      advance();
      advance();
    } else {
      return;
    }
  }
}

// Reads a $-prefixed hex integer, a decimal integer, or a real. A fraction needs a digit after the
// '.', so "1..5" lexes as 1, '..', 5. An exponent needs digits after the sign, so in "2e" the
// number is 2 and "e" is left for the next token.
bool Lexer::readNumber(Token& t) {
  std::size_t start = m_at;
  if (peek() == '$') {
    advance();
    if (!isHex(peek())) return fail(t.pos, "Invalid hexadecimal constant");
    std::uint64_t v = 0;
    while (isHex(peek())) {
      char c = peek();
      int d = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      // Checked before the shift: if the top four bits are already set, one more digit would not
      // fit in 64 bits, so at most 16 digits pass. The cast to signed makes a value with the top
      // bit set, such as $FFFFFFFFFFFFFFFF, come out negative (-1).
      if (v >> 60) return fail(t.pos, "Integer constant too large");
      v = v * 16 + static_cast<unsigned>(d);
      advance();
    }
    t.kind = Tok::Int;
    t.intValue = static_cast<std::int64_t>(v);
    return true;
  }
  while (isDigit(peek())) advance();
  bool isReal = false;
  if (peek() == '.' && isDigit(peek(1))) {
    isReal = true;
    advance();
    while (isDigit(peek())) advance();
  }
  if ((peek() == 'e' || peek() == 'E') &&
      (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
    isReal = true;
    advance();
    if (peek() == '+' || peek() == '-') advance();
    while (isDigit(peek())) advance();
  }
  std::string text(m_src.substr(start, m_at - start));
  if (isReal) {
    t.kind = Tok::Real;
    t.realValue = std::strtod(text.c_str(), nullptr);
    return true;
  }
  // errno is cleared first so ERANGE can only come from this call. Decimal constants stop at
  // INT64_MAX, so 9223372036854775808 is rejected.
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v > static_cast<unsigned long long>(INT64_MAX))
    return fail(t.pos, "Integer constant too large");
  t.kind = Tok::Int;
  t.intValue = static_cast<std::int64_t>(v);
  return true;
}

// A string constant is any run of quoted pieces and #codes with nothing between them, such as
// 'a'#13'b'. The pieces are appended in order. A doubled quote inside a piece yields one quote,
// and a line break or the end of the text inside a piece is an error. The first byte that starts
// neither form ends the constant.
bool Lexer::readString(Token& t) {
  t.kind = Tok::Str;
  for (;;) {
    if (peek() == '\'') {
      advance();
      for (;;) {
        if (m_at >= m_src.size() || peek() == '\n' || peek() == '\r')
          return fail(t.pos, "Unterminated string");
        char c = peek();
        advance();
        if (c == '\'') {
          if (peek() == '\'') {
            t.text += '\'';
            advance();
            continue;
          }
          break;
        }
        t.text += c;
      }
    } else if (peek() == '#') {
      Pos at{m_line, m_col};
      advance();
      std::int64_t code = 0;
      if (peek() == '$') {
        advance();
        if (!isHex(peek())) return fail(at, "Invalid character constant");
        while (isHex(peek())) {
          char c = peek();
          code = code * 16 + (isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
          // Checked on every digit, so a long run of digits fails at once instead of overflowing;
          // codes run from 0 to 255 in decimal or $hex.
          if (code > 255) return fail(at, "Character constant out of range");
          advance();
        }
      } else {
        if (!isDigit(peek())) return fail(at, "Invalid character constant");
        while (isDigit(peek())) {
          code = code * 10 + (peek() - '0');
          if (code > 255) return fail(at, "Character constant out of range");
          advance();
        }
      }
      t.text += static_cast<char>(code);
    } else {
      return true;
    }
  }
}

// Clears out, then rejects a text over kMaxSourceSize before scanning any of it. Each token's
// position is taken after the blanks, at its first byte.
bool Lexer::tokenize(std::vector<Token>& out) {
  out.clear();
  if (m_src.size() > kMaxSourceSize) return fail({1, 1}, "Source text too large");
  for (;;) {
    skipBlank();
    if (m_failed) return false;
    Token t;
    t.pos = {m_line, m_col};
    if (m_at >= m_src.size()) {
      t.kind = Tok::End;
      out.push_back(std::move(t));
      return true;
    }
    char c = peek();
    if (isIdentStart(c)) {
      std::size_t start = m_at;
      while (isIdentStart(peek()) || isDigit(peek())) advance();
      t.text = std::string(m_src.substr(start, m_at - start));
      // Keyword lookup uses the lower-cased text, while text keeps the spelling for messages and
      // names.
      t.lower = lowerCase(t.text);
      auto kw = keywords().find(t.lower);
      t.kind = kw == keywords().end() ? Tok::Ident : kw->second;
    } else if (isDigit(c) || (c == '$')) {
      if (!readNumber(t)) return false;
    } else if (c == '\'' || c == '#') {
      if (!readString(t)) return false;
    } else {
      // The first byte is consumed first, so n is the byte after it. Two-byte symbols then consume
      // n as well, and one-byte symbols leave it for the next token.
      advance();
      char n = peek();
      switch (c) {
        case '+':
          t.kind = Tok::Plus;
          break;
        case '-':
          t.kind = Tok::Minus;
          break;
        case '*':
          t.kind = Tok::Star;
          break;
        case '/':
          t.kind = Tok::Slash;
          break;
        case '=':
          t.kind = Tok::Eq;
          break;
        case '(':
          t.kind = Tok::LParen;
          break;
        case ')':
          t.kind = Tok::RParen;
          break;
        case '[':
          t.kind = Tok::LBracket;
          break;
        case ']':
          t.kind = Tok::RBracket;
          break;
        case ',':
          t.kind = Tok::Comma;
          break;
        case ';':
          t.kind = Tok::Semicolon;
          break;
        case '^':
          t.kind = Tok::Caret;
          break;
        case '@':
          t.kind = Tok::At;
          break;
        case '<':
          if (n == '>') {
            t.kind = Tok::NotEq;
            advance();
          } else if (n == '=') {
            t.kind = Tok::LessEq;
            advance();
          } else
            t.kind = Tok::Less;
          break;
        case '>':
          if (n == '=') {
            t.kind = Tok::GreaterEq;
            advance();
          } else
            t.kind = Tok::Greater;
          break;
        case ':':
          if (n == '=') {
            t.kind = Tok::Assign;
            advance();
          } else
            t.kind = Tok::Colon;
          break;
        case '.':
          if (n == '.') {
            t.kind = Tok::DotDot;
            advance();
          } else
            t.kind = Tok::Dot;
          break;
        // The byte is shown as two hex digits after '$', so '!' reads "$21".
        default: {
          char buf[8];
          std::snprintf(buf, sizeof buf, "$%02X", static_cast<unsigned char>(c));
          return fail(t.pos, std::string("Illegal character in input file: ") + buf);
        }
      }
    }
    out.push_back(std::move(t));
  }
}

}  // namespace pascal
