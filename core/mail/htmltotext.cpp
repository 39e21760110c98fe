/*
 * Turns HTML into wrapped plain text in one pass over the input. Renderer::render reads each
 * character in one of four states (text, tag name, tag attributes, entity) and turns each finished
 * tag or entity into a piece of text through tagPiece or entityPiece. Each character of a piece
 * then goes through emitChar, which wraps long lines at a blank, drops repeated blanks and limits
 * runs of line breaks. Output is kept only while m_inBody is set, and an html or body tag throws
 * away what was written before it. render moves its result out, so each call to HtmlToText uses a
 * new Renderer.
 */
#include "core/mail/htmltotext.h"

#include <array>
#include <cstdint>
#include <vector>

#include "core/base/ansitext.h"

namespace vel {

namespace {

struct Entity {
  std::string_view name;
  unsigned char byte;
};

// Named entities of the Latin-1 range; "#132" and "#147" give the curly double quotes.
constexpr std::array<Entity, 90> kEntities{{
    {"lt", '<'},      {"gt", '>'},      {"amp", '&'},     {"quot", '"'},    {"nbsp", ' '},
    {"Ccdil", 0xC7},  {"ccdil", 0xE7},  {"Ntilde", 0xD1}, {"ntilde", 0xF1}, {"THORN", 0xDE},
    {"thorn", 0xFE},  {"Yacute", 0xDD}, {"yacute", 0xFD}, {"yuml", 0xFF},   {"szlig", 0xDF},
    {"AElig", 0xC6},  {"Aacute", 0xC1}, {"Acirc", 0xC2},  {"Agrave", 0xC0}, {"Aring", 0xC5},
    {"Atilde", 0xC3}, {"Auml", 0xC4},   {"aelig", 0xE6},  {"aacute", 0xE1}, {"acirc", 0xE2},
    {"agrave", 0xE0}, {"aring", 0xE5},  {"atilde", 0xE3}, {"auml", 0xE4},   {"ETH", 0xD0},
    {"Eacute", 0xC9}, {"Ecirc", 0xCA},  {"Egrave", 0xC8}, {"Euml", 0xCB},   {"eth", 0xF0},
    {"eacute", 0xE9}, {"ecirc", 0xEA},  {"egrave", 0xE8}, {"euml", 0xEB},   {"Iacute", 0xCD},
    {"Icirc", 0xCE},  {"Igrave", 0xCC}, {"Iuml", 0xCF},   {"iacute", 0xED}, {"icirc", 0xEE},
    {"igrave", 0xEC}, {"iuml", 0xEF},   {"Oacute", 0xD3}, {"Ocirc", 0xD4},  {"Ograve", 0xD2},
    {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"oacute", 0xF3}, {"ocirc", 0xF4},
    {"ograve", 0xF2}, {"oslash", 0xF8}, {"otilde", 0xF5}, {"ouml", 0xF6},   {"Uacute", 0xDA},
    {"Ucirc", 0xDB},  {"Ugrave", 0xD9}, {"Uuml", 0xDC},   {"uacute", 0xFA}, {"ucirc", 0xFB},
    {"ugrave", 0xF9}, {"uuml", 0xFC},   {"reg", 0xAE},    {"copy", 0xA9},   {"plusmn", 0xB1},
    {"micro", 0xB5},  {"para", 0xB6},   {"middot", 0xB7}, {"cent", 0xA2},   {"pound", 0xA3},
    {"yen", 0xA5},    {"frac14", 0xBC}, {"frac12", 0xBD}, {"frac34", 0xBE}, {"sup1", 0xB9},
    {"sup2", 0xB2},   {"sup3", 0xB3},   {"iquest", 0xBF}, {"deg", 0xB0},    {"brvbar", 0xA6},
    {"sect", 0xA7},   {"laquo", 0xAB},  {"raquo", 0xBB},  {"#132", 0x93},   {"#147", 0x94},
}};

// When a line grows past 75 bytes, the next character first breaks it at its last blank.
constexpr size_t kWrapColumn = 75;
constexpr size_t kMaxListDepth = 16;  // deeper lists are counted but indent no further
// One empty line; tooManyBreaks refuses further breaks once the output ends with it.
constexpr std::string_view kParagraph = "\r\n\r\n";

enum class ReadState { Text, TagName, TagAttributes, Entity };

// Entity names and numbers are read only while the bytes are '#', ASCII letters or digits.
bool isEntityChar(char c) {
  return c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Value of attribute `name` ("href=") in the attribute text.
bool attributeValue(std::string_view attrs, std::string_view name, std::string& value) {
  // A quoted value ends at the next double quote, or runs to the end when there is none; an
  // unquoted value is all of the remaining attribute text.
  const size_t p = AnsiFindText(attrs, name);
  if (p == std::string_view::npos) return false;
  std::string_view v = attrs.substr(p + name.size());
  if (v.starts_with('"')) {
    v.remove_prefix(1);
    const size_t q = v.find('"');
    if (q != std::string_view::npos) v = v.substr(0, q);
  }
  value = std::string(v);
  return true;
}

class Renderer {
 public:
  std::string render(std::string_view html) {
    ReadState state = ReadState::Text;
    std::string tagName, tagAttrs, entity;
    char prev = 0;
    for (char c : html) {
      // Source line breaks and tabs become blanks, so every line break in the output comes from a
      // tag.
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
      std::string piece;
      bool anchorOrItem = false;
      switch (state) {
        case ReadState::TagName:
          if (c == '>') {
            state = ReadState::Text;
            piece = tagPiece(AnsiLowerCase(tagName), tagAttrs, anchorOrItem);
          } else if (c == ' ') {
            state = ReadState::TagAttributes;
          } else {
            tagName += c;
          }
          break;
        case ReadState::TagAttributes:
          if (c == '>') {
            state = ReadState::Text;
            piece = tagPiece(AnsiLowerCase(tagName), tagAttrs, anchorOrItem);
          } else {
            tagAttrs += c;
          }
          break;
        case ReadState::Entity:
          if (isEntityChar(c)) {
            entity += c;
          } else {
            state = ReadState::Text;
            piece = entityPiece(entity, c);
          }
          break;
        case ReadState::Text:
          if (c == '<') {
            state = ReadState::TagName;
            tagName.clear();
            tagAttrs.clear();
          } else if (c == '&') {
            state = ReadState::Entity;
            entity.clear();
          } else if (!(c == ' ' && prev == ' ')) {
            piece.assign(1, c);
          }
          break;
      }
      prev = c;
      if (m_inBody && !piece.empty()) {
        for (const char ch : piece) emitChar(ch, c);
        // After a line break, a link or a list item, m_lastWasBlank is set, so the next blank is
        // dropped.
        if (piece.back() == '\n' || anchorOrItem) m_lastWasBlank = true;
      }
    }
    return std::move(m_out);
  }

 private:
  static constexpr size_t kNone = std::string::npos;

  // Names are matched exactly and with case; next, "#" with a number goes through
  // ParseEntityNumber; anything else is kept as "&", the name and its ending byte.
  std::string entityPiece(const std::string& entity, char ender) {
    for (const Entity& e : kEntities) {
      if (e.name == entity) return std::string(1, static_cast<char>(e.byte));
    }
    unsigned char byte = 0;
    if (entity.starts_with('#') && ParseEntityNumber(std::string_view(entity).substr(1), byte)) {
      return std::string(1, static_cast<char>(byte));
    }
    std::string kept = "&" + entity;
    kept += ender;
    return kept;
  }

  std::string tagPiece(const std::string& name, const std::string& attrs, bool& anchorOrItem) {
    if (name == "html" || name == "body") {
      // Every html or body tag clears the output, so only text after the last such tag survives;
      // the leading blank is suppressed only at the first one.
      if (!m_sawBodyTag) m_lastWasBlank = true;
      m_sawBodyTag = true;
      m_inBody = true;
      m_out.clear();
      m_lastBreak = m_lastBlank = kNone;
      return {};
    }
    if (name == "/body" || name == "head") {
      m_inBody = false;
      return {};
    }
    if (name == "/head") {
      // A text without html and body tags is rendered whole, apart from its head.
      if (!m_sawBodyTag) m_inBody = true;
      return {};
    }
    if (name == "a") {
      anchorOrItem = true;
      std::string value;
      // href becomes " <url> "; a name attribute becomes its own paragraph, "(Abschnitt: #name)".
      if (attributeValue(attrs, "href=", value)) return " <" + value + "> ";
      if (attributeValue(attrs, "name=", value)) return "\r\n\r\n(Abschnitt: #" + value + ")\r\n";
      return {};
    }
    if (name == "/tr") return "\t";
    if (name == "ul" || name == "ol") {
      // Lists nested deeper than kMaxListDepth are only counted, and a closing tag consumes that
      // count first, so the stack of real lists stays matched to its opening tags.
      if (m_lists.size() < kMaxListDepth)
        m_lists.push_back(name == "ul" ? 0 : 1);
      else
        ++m_listOverflow;
      return {};
    }
    if (name == "li") {
      if (m_lists.empty()) return {};
      anchorOrItem = true;
      // Indent is two blanks for each enclosing list, then the marker: in the third item of an
      // ordered list inside one other list, the line starts "  3. ".
      m_indent.assign(2 * (m_lists.size() - 1), ' ');
      int& number = m_lists.back();
      if (number == 0) {
        m_indent += "* ";
      } else {
        m_indent += std::to_string(number) + ". ";
        ++number;
      }
      return "\r\n" + m_indent;
    }
    if (name == "/ul" || name == "/ol") {
      if (m_listOverflow > 0) {
        --m_listOverflow;
      } else if (!m_lists.empty()) {
        m_lists.pop_back();
        if (m_lists.empty()) m_indent.clear();
      }
      return {};
    }
    if (name == "b" || name == "/b") return "*";
    if (name == "u" || name == "/u") return "_";
    if (name == "p" || name == "/p" || name == "br" || name == "/td" || name == "/li") {
      return std::string(kParagraph);
    }
    // Only h1 to h5 and their closing tags have 2 or 3 byte names; h6 falls through to nothing.
    if (name.size() == 2 || name.size() == 3) {
      const std::string_view h =
          name.starts_with('/') ? std::string_view(name).substr(1) : std::string_view(name);
      if (h.size() == 2 && h[0] == 'h' && h[1] >= '1' && h[1] <= '5') {
        return std::string(kParagraph);
      }
    }
    if (name == "/div") return "\r\n--------------------------\r\n\r\n";
    return {};
  }

  size_t lineLength() const {
    return m_lastBreak == kNone ? m_out.size() : m_out.size() - m_lastBreak - 1;
  }

  bool tooManyBreaks() const {
    // True when the output already ends with an empty line, or when its trailing blanks and breaks
    // contain three CRs; either way the new break is dropped.
    if (m_out.ends_with(kParagraph)) return true;
    int crs = 0;
    for (size_t i = m_out.size(); i-- > 0;) {
      const char c = m_out[i];
      if (c == '\r') {
        if (++crs >= 3) return true;
      } else if (c != ' ' && c != '\t' && c != '\n') {
        break;
      }
    }
    return false;
  }

  void emitChar(char ch, char input) {
    // The break replaces the last blank of the current line, and indent-width blanks follow it;
    // those blanks are not recorded in m_lastBlank, so they never become break points.
    if (lineLength() > kWrapColumn && m_lastBlank != kNone &&
        (m_lastBreak == kNone || m_lastBlank > m_lastBreak)) {
      m_out.replace(m_lastBlank, 1, "\r\n" + std::string(m_indent.size(), ' '));
      // m_lastBreak points at the inserted '\n', and lineLength counts from the byte after it.
      m_lastBreak = m_lastBlank + 1;
      m_lastBlank = kNone;
    }
    bool drop = false;
    if (ch == ' ' && m_lastWasBlank)
      drop = true;
    else if ((ch == '\r' || ch == '\n') && tooManyBreaks())
      drop = true;
    if (!drop) {
      m_out += ch;
      if (ch == '\r' || ch == '\n')
        m_lastBreak = m_out.size() - 1;
      else if (ch == ' ')
        m_lastBlank = m_out.size() - 1;
    }
    // This follows the input byte, not the one emitted, so a tag's pieces (input '>') never mark a
    // blank.
    m_lastWasBlank = input == ' ';
  }

  std::string m_out;
  // m_lastBreak and m_lastBlank are indexes into m_out of the last CR or LF and the last blank;
  // kNone when there is none.
  size_t m_lastBreak = kNone;
  size_t m_lastBlank = kNone;
  // Starts true, so text with no html, body or head tags is rendered whole.
  bool m_inBody = true;
  bool m_sawBodyTag = false;
  bool m_lastWasBlank = true;
  std::vector<int> m_lists;  // 0 unordered, else the next number of an ordered list
  size_t m_listOverflow = 0;
  std::string m_indent;
};

}  // namespace

bool ParseEntityNumber(std::string_view digits, unsigned char& byte) {
  if (digits.empty()) return false;
  std::string text(digits);
  // A leading x or X becomes '$', the form TryStrToInt is then given; "0x" is also accepted at the
  // start.
  if (text[0] == 'x' || text[0] == 'X') text[0] = '$';
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                    (i == 0 && c == '$') || (i == 1 && (c == 'x' || c == 'X') && text[0] == '0');
    if (!ok) return false;
  }
  int32_t value = 0;
  if (!TryStrToInt(text, value) || value < 0) return false;
  // Values above 255 wrap: "#300" gives 300 % 256 = 44.
  byte = static_cast<unsigned char>(value % 256);
  return true;
}

int HtmlEntityByte(std::string_view name) {
  for (const Entity& e : kEntities) {
    // The byte comes back as 0 to 255, so -1 can only mean an unknown name.
    if (e.name == name) return e.byte;
  }
  return -1;
}

std::string HtmlToText(std::string_view html) {
  return Renderer().render(html);
}

}  // namespace vel
