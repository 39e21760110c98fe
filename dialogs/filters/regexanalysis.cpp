/*
 * Explains a regular expression as a list of text lines, one token at a time. AnalyzeRegExpr puts
 * a header and an empty line in the list, then runs a Scanner over the whole expression. Each
 * special character or escape adds its own description lines. Ordinary characters collect into a
 * pending literal, which is written as a "String match" pair before the next token's lines and
 * again at the end. A character class is described first, and then its inside is scanned again by
 * a nested Scanner that writes to the same list with an arrow indent and the in-class meaning of
 * \b.
 */
#include "dialogs/filters/regexanalysis.h"

#include <cctype>
#include <string_view>

namespace vel {

namespace {

// Prefix of every line written by the nested Scanner that reads the inside of a character class.
constexpr const char* kClassIndent = "  -> ";
// Longest m of "{n,m}" that is shown.
constexpr size_t kMaxCountText = 200;

// The cast to unsigned char keeps std::isxdigit defined for bytes above 127, which are negative in
// a signed char.
bool isHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// One pass over a text (the expression, or the inside of a character class).
class Scanner {
 public:
  // Lines is held by reference, so it must outlive the Scanner. Indent is put in front of each
  // line written, and InClass only changes how \b is explained.
  Scanner(std::string Indent, bool InClass, std::vector<std::string>& Lines)
      : m_indent(std::move(Indent)), m_inClass(InClass), m_lines(Lines) {}

  // Every handler returns an index greater than i, so the loop always ends. The final Flush writes
  // a literal that runs to the end of the text: "abc" alone gives "String match" and " string is:
  // abc".
  void Scan(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) i = Token(text, i);
    Flush();
  }

 private:
  void Line(const std::string& text) { m_lines.push_back(m_indent + text); }

  // An empty literal writes nothing, so two special tokens in a row produce no empty "String
  // match".
  void Flush() {
    if (m_literal.empty()) return;
    Line("String match");
    Line(" string is: " + m_literal);
    m_literal.clear();
  }

  // Explains the token at i; returns the position after it.
  size_t Token(std::string_view text, size_t i) {
    const char c = text[i];
    switch (c) {
      case '$':
        return Simple("$: Matches end of input or line", i);
      case '^':
        return Simple("^: Matches beginning of input or line", i);
      case '.':
        return Simple(".: Matches any single character other than the newline character", i);
      case '*':
        return Repeat("*: Matches 0 or more instances of preceding character", i);
      case '+':
        return Repeat("+: Matches 1 or more instances of preceding character", i);
      case '?':
        return Repeat("?: Matches 0 or 1 instances of preceding character", i);
      case '[':
        return Class(text, i);
      case '{':
        return Count(text, i);
      case '\\':
        return Escape(text, i);
      default:
        // The character joins the pending literal and also becomes m_last. With "ab*", the star's
        // lines come after " string is: ab" and name b as its character.
        m_literal += c;
        m_last = std::string(1, c);
        return i + 1;
    }
  }

  size_t Simple(const char* line, size_t i) {
    Flush();
    Line(line);
    return i + 1;
  }

  // m_last is the most recent literal character or escape. If nothing came before, as in "*a", the
  // " char is: " line ends empty.
  size_t Repeat(const char* line, size_t i) {
    Flush();
    Line(line);
    Line(" char is: " + m_last);
    return i + 1;
  }

  // "[^a]" writes the [^] line, the [] line and " char is: a", and then the nested scan writes "
  // -> String match" and "  -> string is: a". The scan resumes after the ']'. The class does not
  // change m_last.
  size_t Class(std::string_view text, size_t i) {
    Flush();
    size_t start = i + 1;
    if (start < text.size() && text[start] == '^') {
      Line("[^]: Matches any single character other than the newline character");
      ++start;
    }
    Line("[]: Matches any single character other than the newline character");
    const size_t close = text.find(']', start);
    // Without a closing bracket the class text is empty and nothing more is taken.
    const std::string_view inside =
        close == std::string_view::npos ? std::string_view() : text.substr(start, close - start);
    Line(" char is: " + std::string(inside));
    Scanner(kClassIndent, true, m_lines).Scan(inside);
    // Without a ']', the scan resumes right after "[" or "[^". So in "[ab", the text "ab" is then
    // read as an ordinary outer literal.
    return close == std::string_view::npos ? start : close + 1;
  }

  // The text between the braces chooses the case. "{3}" has no comma. In "{3," the comma is the
  // last character. "{2,5}" splits into n 2 and m 5, and m is cut to kMaxCountText characters.
  // Without a '}', the count text is empty, the {n} lines are written with an empty n, and the
  // scan resumes at the character after '{'.
  size_t Count(std::string_view text, size_t i) {
    Flush();
    const size_t close = text.find('}', i + 1);
    const std::string_view count =
        close == std::string_view::npos ? std::string_view() : text.substr(i + 1, close - i - 1);
    const size_t comma = count.find(',');
    if (comma == std::string_view::npos) {
      Line("{n}: Matches exactly n instances of preceding character (where n is an integer)");
      Line(" preceding char is: " + m_last);
      Line(" n is: " + std::string(count));
    } else if (comma + 1 == count.size()) {
      Line("{n,}: Matches at least n instances of preceding character (where n is an integer)");
      Line(" preceding char is: " + m_last);
      Line(" n is: " + std::string(count));
    } else {
      Line(
          "{n,m}: Matches it least n and at most m instances of preceding character (where n "
          "and m are integers)");
      Line(" preceding char is: " + m_last);
      Line(" n is: " + std::string(count.substr(0, comma)) +
           " and m is: " + std::string(count.substr(comma + 1, kMaxCountText)));
    }
    return close == std::string_view::npos ? i + 1 : close + 1;
  }

  // m_last becomes the backslash plus the next character, or the backslash alone at the end of the
  // text. A backslash at the end gives e '\0', which falls to the default case with an empty next
  // char and consumes only the backslash.
  size_t Escape(std::string_view text, size_t i) {
    Flush();
    const bool hasNext = i + 1 < text.size();
    const char e = hasNext ? text[i + 1] : '\0';
    size_t next = hasNext ? i + 2 : i + 1;
    m_last = std::string(text.substr(i, 2));
    switch (e) {
      case 'B':
        Line("\\B: Matches a nonword boundary");
        break;
      case 'D':
        Line("\\D: Matches a nondigit character (same as [^0-9])");
        break;
      case 'S':
        Line("\\S: Matches a single non-white-space character (same as [^\\f\\n\\r\\t\\v])");
        break;
      case 'W':
        Line("\\W: Matches any nonword character (same as [^A-Za-z0-9_])");
        break;
      // The same escape means a backspace inside a class and a word boundary outside one.
      // m_inClass, set by whoever created this Scanner, chooses between them.
      case 'b':
        Line(m_inClass ? "\\b: Matches a backspace"
                       : "\\b: Matches a word boundary, such as a space");
        break;
      case 'c':
        Line("\\c: Matches a control character");
        // The character after \c is also consumed when there is one. So "\cM" shows M and the scan
        // resumes after it, and at the end of the text the line ends empty.
        Line(" char is: " + std::string(text.substr(next, 1)));
        if (next < text.size()) ++next;
        break;
      case 'd':
        Line("\\d: Matches a digit character (same as [0-9])");
        break;
      case 'f':
        Line("\\f: Matches a form feed");
        break;
      case 'n':
        Line("\\n: Matches a line feed");
        break;
      case 'r':
        Line("\\r: Matches a carriage return");
        break;
      case 's':
        Line(
            "\\s: Matches a single white space character, including space, tab, form feed, and "
            "line feed (same as [\\f\\n\\r\\t\\v])");
        break;
      case 't':
        Line("\\t: Matches a tab");
        break;
      case 'v':
        Line("\\v: Matches a vertical tab");
        break;
      case 'w':
        Line(
            "\\w: Matches any alphanumeric character, including the underscore (same as "
            "[A-Za-z0-9_])");
        break;
      case 'x': {
        Line("\\x: Matches an hexadecimal escape value (for embedding ASCII codes)");
        size_t digits = 0;
        // At most two hex digits are taken. "\x41z" shows 41 and resumes at z, while "\xg" writes
        // the no-hex line and resumes at g.
        while (digits < 2 && next + digits < text.size() && isHexDigit(text[next + digits]))
          ++digits;
        if (digits == 0) {
          Line(" Ups, sorry, no hex, so it is x");
        } else {
          Line(" hex code is: " + std::string(text.substr(next, digits)));
          next += digits;
        }
        break;
      }
      default:
        Line(
            "\\: Indicates next character should not be interpreted literally if it normally "
            "is, and should be interpreted literally if it normally isn't.");
        Line(" next char is: " + std::string(text.substr(i + 1, 1)));
        break;
    }
    return next;
  }

  const std::string m_indent;
  const bool m_inClass;
  std::vector<std::string>& m_lines;
  // Ordinary characters seen since the last flush; Flush empties it.
  std::string m_literal;
  // Text of the last literal character or escape, quoted by the repeat and count descriptions.
  std::string m_last;
};

}  // namespace

std::vector<std::string> AnalyzeRegExpr(const std::string& Expression) {
  // "a+" yields "analyze a+", "", "String match", " string is: a", the + line and " char is: a".
  std::vector<std::string> lines{"analyze " + Expression, ""};
  Scanner(std::string(), false, lines).Scan(Expression);
  return lines;
}

}  // namespace vel
