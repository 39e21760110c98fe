/*
 * Writes the store's RTF bodies from plain text or HTML, and reads the body kind, HTML and plain
 * text back out of any RTF. The writers start with headLead and a fixed head, then escape text
 * with appendEscaped in chunks through escapeInPieces. They hand the growing buffer to an RtfSink
 * whenever it reaches kRtfPiece, and each HTML tag found by splitHtml goes into an htmltag group.
 * Readers first call rtfBodyKind: HTML comes from wrappedHtml or from RtfReader in Html mode, and
 * text from RtfReader in Text mode or from textOfHtml. RtfReader keeps one State per open group,
 * so flags set inside a group end with it.
 */
#include "mailhost/store/rtfsync.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "core/base/ansicodepage.h"
#include "core/base/ansitext.h"
#include "mailhost/api/hexdigit.h"

namespace mailhost {

namespace {

// Part of the stored format: the document heads the store writes, the lead and the number of
// the code page in use before them. Readers look for the \fromtext / \fromhtml1 marker within
// the first hundred bytes.
constexpr std::string_view kHeadLead = "{\\rtf1\\ansi\\ansicpg";
// Follows the lead and the code page number; because \fromtext is the first word after them,
// rtfBodyKind finds it before any group or text.
constexpr std::string_view kTextHead =
    "\\fromtext \\fbidis \\deff0{\\fonttbl\r\n"
    "{\\f0\\fswiss Arial;}\r\n"
    "{\\f1\\fmodern Courier New;}\r\n"
    "{\\f2\\fnil\\fcharset2 Symbol;}\r\n"
    "{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
    "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "\\uc1\\pard\\plain\\deftab360 \\f0\\fs20 ";
// Kept apart from kHtmlHead so that wrappedHtml can match it right after the code page digits.
constexpr std::string_view kHtmlMark = "\\fromhtml1";
// Its leading blank ends the \fromhtml1 word, and the backslash after that blank is what makes
// wrappedHtml treat documents of this store as encapsulated rather than as the bare wrapper.
constexpr std::string_view kHtmlHead =
    " \\deff0{\\fonttbl\r\n"
    "{\\f0\\fswiss\\fcharset0 Arial;}\r\n"
    "{\\f1\\fmodern Courier New;}\r\n"
    "{\\f2\\fnil\\fcharset2 Symbol;}\r\n"
    "{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
    "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "\\uc1\\pard\\plain\\deftab360 \\f0\\fs24 ";
// The \* lets readers that do not know htmltag skip the group; RtfReader recognises htmltag as the
// first word of a group and ignores its parameter.
constexpr std::string_view kHtmlTagOpen = "{\\*\\htmltag64 ";

// Control words are cut after this many letters, and the letters beyond it are then read as text.
constexpr std::size_t kMaxControlWord = 32;
// Only this many digits add to a parameter, so it stays below ten to the tenth and fits a long
// long; further digits are consumed and ignored, e.g. \bin followed by twenty nines gives
// 9999999999.
constexpr std::size_t kMaxParamDigits = 10;

// Uses only the low four bits, so callers pass c >> 4 for the high digit and c for the low one.
char hexDigit(unsigned v) {
  return "0123456789abcdef"[v & 0xF];
}

// Escapes 8-bit text for an RTF text run or destination.
void appendEscaped(std::string& out, std::string_view text, std::string_view lineBreak) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\':
      case '{':
      case '}':
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
        break;
      case '\r':
        // The LF of a CR LF pair is consumed here so the pair yields one break rather than two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        [[fallthrough]];
      case '\n':
        out.append(lineBreak);
        break;
      case '\t':
        out.append("\\tab ");
        break;
      default:
        // The reader drops raw CR and LF and turns \'xx back into its byte, so escaping control
        // bytes lets them come back unchanged.
        if (c >= 0x80 || c < 0x20) {
          out.append("\\'");
          out.push_back(hexDigit(c >> 4));
          out.push_back(hexDigit(c));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
}

// ASCII only, independent of the C locale that std::isalpha consults.
bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// prefix must be lower case, since only the text side is lowered; at must not exceed text.size().
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  return true;
}

// Destinations whose contents are never body text.
bool isSkippedDestination(std::string_view word) {
  // Matched against the whole word, and only for the first word of a group.
  static constexpr std::array<std::string_view, 28> kNames = {"fonttbl",    "colortbl",
                                                              "stylesheet", "info",
                                                              "pict",       "object",
                                                              "header",     "headerl",
                                                              "headerr",    "headerf",
                                                              "footer",     "footerl",
                                                              "footerr",    "footerf",
                                                              "footnote",   "fldinst",
                                                              "themedata",  "colorschememapping",
                                                              "datastore",  "latentstyles",
                                                              "listtable",  "listoverridetable",
                                                              "rsidtbl",    "generator",
                                                              "xmlnstbl",   "filetbl",
                                                              "revtbl",     "mhtmltag"};
  return std::find(kNames.begin(), kNames.end(), word) != kNames.end();
}

// What the reader collects: the rendered text (HTML tags skipped), or the
// HTML (text suppressed by \htmlrtf skipped, tag groups kept).
enum class Sink { Text, Html };

// Reads RTF in one pass over its bytes into m_out, either as rendered text or as HTML depending on
// m_sink; a reader is used for one run.
class RtfReader {
 public:
  RtfReader(std::string_view rtf, Sink sink) : m_rtf(rtf), m_sink(sink) {}

  // The first State pushed stands for the place outside the document; the document's own '{'
  // pushes a second, and the loop stops once that group closes. Bare CR and LF are formatting in
  // RTF and are skipped; breaks come from \par, \line or a backslash before a line break.
  std::string run() {
    m_stack.push_back(State{});
    std::size_t i = 0;
    while (i < m_rtf.size()) {
      const char c = m_rtf[i];
      if (c == '{') {
        openGroup();
        ++i;
      } else if (c == '}') {
        if (!closeGroup()) break;
        ++i;
      } else if (c == '\\') {
        i = control(i + 1);
      } else if (c == '\r' || c == '\n') {
        ++i;
      } else {
        emitText(c);
        ++i;
      }
    }
    return std::move(m_out);
  }

 private:
  struct State {
    bool skip = false;
    bool htmlTag = false;
    bool htmlRtf = false;
    int uc = 1;
  };

  State& state() { return m_stack.back(); }

  void openGroup() {
    m_pendingSkip = 0;
    if (m_stack.size() >= static_cast<std::size_t>(kRtfMaxDepth)) {
      ++m_overflow;  // read, but its text is dropped
      return;
    }
    m_stack.push_back(m_stack.back());
    m_groupStart = true;
  }

  // Returns false only when the close ends the document's group. m_star is cleared so a \* whose
  // group ended without a word does not apply to the next group.
  bool closeGroup() {
    m_pendingSkip = 0;
    m_groupStart = false;
    m_star = false;
    if (m_overflow > 0) {
      --m_overflow;
      return true;
    }
    // Only the outside state is on the stack, so a '}' before the document's '{' is ignored:
    // "}}}{\rtf1 x}}}" reads as "x".
    if (m_stack.size() <= 1) return true;  // stray close before the document
    m_stack.pop_back();
    // In "{\rtf1 a}b" the '{' makes the stack two deep, and the '}' pops it to one and returns
    // false, so "b" is never read.
    return m_stack.size() > 1;  // false: the document's group has ended
  }

  bool dropping() const { return m_overflow > 0 || m_stack.back().skip; }

  // A character of the document (already unescaped).
  void emitText(char c) {
    m_groupStart = false;
    if (m_pendingSkip > 0) {
      --m_pendingSkip;
      return;
    }
    emitRaw(c);
  }

  void emitRaw(char c) {
    if (dropping()) return;
    const State& s = m_stack.back();
    // HTML keeps everything inside tag groups, even under \htmlrtf, and outside them only text not
    // under \htmlrtf; rendered text keeps everything outside tag groups.
    if (m_sink == Sink::Html) {
      if (s.htmlTag || !s.htmlRtf) m_out.push_back(c);
    } else if (!s.htmlTag) {
      m_out.push_back(c);
    }
  }

  void emitBreak() {
    emitRaw('\r');
    emitRaw('\n');
  }

  // Reads the control word or symbol after a backslash; returns the next position.
  std::size_t control(std::size_t i) {
    if (i >= m_rtf.size()) return i;
    const char c = m_rtf[i];
    if (!isAlpha(c)) return controlSymbol(i);

    std::size_t end = i;
    while (end < m_rtf.size() && isAlpha(m_rtf[end]) && end - i < kMaxControlWord) ++end;
    const std::string_view word = m_rtf.substr(i, end - i);
    bool hasParam = false;
    long long param = 0;
    bool negative = false;
    // A '-' counts as a sign only when a digit follows it.
    if (end < m_rtf.size() && m_rtf[end] == '-' && end + 1 < m_rtf.size() &&
        isDigit(m_rtf[end + 1])) {
      negative = true;
      ++end;
    }
    std::size_t digits = 0;
    while (end < m_rtf.size() && isDigit(m_rtf[end])) {
      if (digits < kMaxParamDigits) param = param * 10 + (m_rtf[end] - '0');
      ++digits;
      ++end;
      hasParam = true;
    }
    if (negative) param = -param;
    // One blank after a control word is its delimiter and belongs to it: in "\b0  x" one of the
    // two blanks remains text.
    if (end < m_rtf.size() && m_rtf[end] == ' ') ++end;
    return controlWord(word, hasParam, param, end);
  }

  std::size_t controlSymbol(std::size_t i) {
    const char c = m_rtf[i];
    switch (c) {
      case '\\':
      case '{':
      case '}':
        emitText(c);
        return i + 1;
      case '*':
        m_star = true;
        return i + 1;
      case '\'': {
        const int hi = i + 1 < m_rtf.size() ? hexValue(m_rtf[i + 1]) : -1;
        const int lo = i + 2 < m_rtf.size() ? hexValue(m_rtf[i + 2]) : -1;
        // A cut or non-hex escape consumes only the quote, so the characters after it are read as
        // text: "\'zz" gives "zz". A negative value from hexValue is taken as not a hex digit.
        if (hi < 0 || lo < 0) return i + 1;
        // E.g. \'e4 gives hi 14 and lo 4, the byte 14 * 16 + 4 = 0xE4.
        emitText(static_cast<char>(hi * 16 + lo));
        return i + 3;
      }
      case '~':
        // The non-breaking space becomes a byte of the current code page through
        // vel::UnicodeToAnsiChar.
        emitText(vel::UnicodeToAnsiChar(U'\u00A0'));
        return i + 1;
      case '_':
        emitText('-');
        return i + 1;
      case '\r':
      case '\n':
        // A backslash before a line break is a paragraph break in RTF.
        emitBreak();
        return i + 1;
      default:
        return i + 1;  // \- \| \: and unknown symbols
    }
  }

  // m_groupStart and m_star are taken and cleared first, so only the first word of a group can
  // open a destination.
  std::size_t controlWord(std::string_view word, bool hasParam, long long param, std::size_t next) {
    const bool destinationStart = m_groupStart;
    const bool star = m_star;
    m_groupStart = false;
    m_star = false;
    // Words inside groups beyond the depth bound change no state.
    if (m_overflow > 0) return next;
    State& s = state();
    // Checked before the starred test because htmltag groups are starred yet must be read, not
    // skipped.
    if (destinationStart && word == "htmltag") {
      s.htmlTag = true;
      return next;
    }
    // Any starred destination other than htmltag is skipped, known or not, and so are the named
    // ones without a star.
    if (destinationStart && (star || isSkippedDestination(word))) {
      s.skip = true;
      return next;
    }
    if (word == "bin") {
      // \bin N jumps over N raw bytes, clamped to the end of the RTF; in "\bin3 {}}" the delimiter
      // blank is already consumed, and "{}}" is jumped over without touching the group stack.
      const auto n = hasParam && param > 0 ? static_cast<std::size_t>(param) : 0u;
      return std::min(m_rtf.size(), next + n);
    }
    if (word == "htmlrtf") {
      // \htmlrtf and \htmlrtf1 turn suppression on and \htmlrtf0 turns it off; it lives in the
      // group state, so a closing brace also restores it.
      s.htmlRtf = !hasParam || param != 0;
    } else if (word == "par" || word == "line") {
      // A break ends any fallback still pending.
      m_pendingSkip = 0;
      emitBreak();
    } else if (word == "tab") {
      emitText('\t');
    } else if (word == "uc") {
      s.uc = hasParam ? static_cast<int>(std::clamp(param, 0LL, 16LL)) : 1;
    } else if (word == "u" && hasParam) {
      long long cp = param < 0 ? param + 65536 : param;
      // Code points the code page has replace their fallback; others keep the
      // fallback text that follows.
      if (vel::CurrentAnsiCodePage().has(static_cast<char32_t>(cp))) {
        emitRaw(vel::UnicodeToAnsiChar(static_cast<char32_t>(cp)));
        m_pendingSkip = s.uc;
      }
    } else if (word == "emdash") {
      // The typographic words map through the current code page like \~.
      emitText(vel::UnicodeToAnsiChar(U'\u2014'));
    } else if (word == "endash") {
      emitText(vel::UnicodeToAnsiChar(U'\u2013'));
    } else if (word == "bullet") {
      emitText(vel::UnicodeToAnsiChar(U'\u2022'));
    } else if (word == "lquote") {
      emitText(vel::UnicodeToAnsiChar(U'\u2018'));
    } else if (word == "rquote") {
      emitText(vel::UnicodeToAnsiChar(U'\u2019'));
    } else if (word == "ldblquote") {
      emitText(vel::UnicodeToAnsiChar(U'\u201C'));
    } else if (word == "rdblquote") {
      emitText(vel::UnicodeToAnsiChar(U'\u201D'));
    }
    return next;
  }

  // A view: the RTF handed to the constructor must outlive the reader.
  const std::string_view m_rtf;
  const Sink m_sink;
  std::vector<State> m_stack;
  std::string m_out;
  int m_overflow = 0;         // groups opened beyond the depth bound
  int m_pendingSkip = 0;      // fallback characters after \u still to skip
  bool m_groupStart = false;  // nothing read yet in the newest group
  bool m_star = false;        // \* seen at the start of the newest group
};

// The HTML of the unencapsulated wrapper that writers store without encapsulating the HTML:
// it follows the head "{\\rtf1\\ansi\\ansicpgN\\fromhtml1" (of any code page N) and at most one
// blank, one "}" closes it. None when the RTF is not that wrapper: encapsulating writers go on
// with further control words or groups after the same head.
std::optional<std::string_view> wrappedHtml(std::string_view rtf) {
  if (!rtf.starts_with(kHeadLead)) return std::nullopt;
  std::size_t at = kHeadLead.size();
  while (at < rtf.size() && isDigit(rtf[at])) ++at;
  if (at == kHeadLead.size() || !rtf.substr(at).starts_with(kHtmlMark)) return std::nullopt;
  std::string_view html = rtf.substr(at + kHtmlMark.size());
  if (!html.empty() && isDigit(html.front())) return std::nullopt;  // another parameter
  if (!html.empty() && html.front() == ' ') html.remove_prefix(1);
  if (!html.empty() && (html.front() == '\\' || html.front() == '{')) return std::nullopt;
  // The last '}' is taken as the closing one, so braces within the HTML are kept: "...\fromhtml1
  // <b>{y}</b>}" gives "<b>{y}</b>". Without any '}' the rest is returned whole.
  const auto close = html.rfind('}');
  return close == std::string_view::npos ? html : html.substr(0, close);
}

// Splits HTML into tags (comments whole) and the text between them.
template <typename OnTag, typename OnText>
void splitHtml(std::string_view html, OnTag onTag, OnText onText) {
  // A tag runs from '<' to the next '>', and a comment from "<!--" to the next "-->". When either
  // is unterminated, everything from the end of the last tag, the '<' included, goes to onText as
  // one piece, which is how "<p>text <b" keeps its tail.
  std::size_t i = 0;
  while (i < html.size()) {
    const auto lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      onText(html.substr(i));
      return;
    }
    std::size_t end;
    if (html.compare(lt, 4, "<!--") == 0) {
      const auto close = html.find("-->", lt + 4);
      end = close == std::string_view::npos ? std::string_view::npos : close + 3;
    } else {
      const auto gt = html.find('>', lt + 1);
      end = gt == std::string_view::npos ? std::string_view::npos : gt + 1;
    }
    if (end == std::string_view::npos) {
      onText(html.substr(i));
      return;
    }
    if (lt > i) onText(html.substr(i, lt - i));
    onTag(html.substr(lt, end - lt));
    i = end;
  }
}

// The lower-case name of a tag, with a leading "/" for end tags.
std::string tagName(std::string_view tag) {
  // Skips the '<' and keeps at most 16 characters up to the first non-alphanumeric one: "<BR/>"
  // gives "br", "</P >" gives "/p", and a comment gives "" since '!' ends it.
  std::string name;
  for (std::size_t i = 1; i < tag.size() && name.size() < 16; ++i) {
    const char c = tag[i];
    if (c == '/' && name.empty()) {
      name.push_back('/');
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c))) break;
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return name;
}

}  // namespace

namespace {

// The size of each input chunk, and the buffer size at which pieces are handed out.
constexpr std::size_t kRtfPiece = 64 * 1024;

// Escapes text into out, handing out to put (and emptying it) whenever it has grown to a piece.
void escapeInPieces(std::string& out, std::string_view text, std::string_view lineBreak,
                    const RtfSink& put) {
  // Reads text in chunks of kRtfPiece and flushes out only once it has reached that size, so each
  // piece handed out is non-empty and may exceed it by the escaped size of one chunk. Whatever is
  // left in out stays for the caller, which appends the closing brace and makes the last put.
  while (!text.empty()) {
    std::size_t n = std::min(kRtfPiece, text.size());
    // A CR LF pair is one line break: it stays in one piece.
    if (text[n - 1] == '\r' && n < text.size() && text[n] == '\n') ++n;
    appendEscaped(out, text.substr(0, n), lineBreak);
    text.remove_prefix(n);
    if (out.size() >= kRtfPiece) {
      put(out);
      out.clear();
    }
  }
}

// The lead of a document the store writes, with the code page in use.
std::string headLead() {
  // The lead followed by the code page number that vel::GetAnsiCodePage reports, as in
  // {\rtf1\ansi\ansicpg1251.
  return std::string(kHeadLead) + std::to_string(vel::GetAnsiCodePage());
}

// Gathers the pieces that make hands to its sink into one string; make calls the sink before it
// returns, and reserve only sizes the buffer.
std::string collected(std::size_t reserve, const std::function<void(const RtfSink&)>& make) {
  std::string out;
  out.reserve(reserve);
  make([&](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace

void rtfFromText(std::string_view text, const RtfSink& put) {
  // The head goes out with the first piece and the closing brace with the last, so put is called
  // at least once, even for empty text.
  std::string out = headLead();
  out.append(kTextHead);
  escapeInPieces(out, text, "\\par\r\n", put);
  out.append("}");
  put(out);
}

std::string rtfFromText(std::string_view text) {
  // The estimate allows an eighth of the text for escapes, plus 16 bytes.
  return collected(kHeadLead.size() + kTextHead.size() + text.size() + text.size() / 8 + 16,
                   [&](const RtfSink& put) { rtfFromText(text, put); });
}

void rtfFromHtml(std::string_view html, const RtfSink& put) {
  std::string out = headLead();
  out.append(kHtmlMark);
  out.append(kHtmlHead);
  // Tags are escaped like text, so braces and backslashes in style sheets or comments survive. In
  // both, line breaks become an inline "\par ", which the reader turns back into CR LF, inside tag
  // groups as well.
  splitHtml(
      html,
      [&](std::string_view tag) {
        out.append(kHtmlTagOpen);
        escapeInPieces(out, tag, "\\par ", put);
        out.append("}");
      },
      [&](std::string_view text) { escapeInPieces(out, text, "\\par ", put); });
  out.append("}");
  put(out);
}

std::string rtfFromHtml(std::string_view html) {
  return collected(kHeadLead.size() + kHtmlHead.size() + html.size() * 2 + 16,
                   [&](const RtfSink& put) { rtfFromHtml(html, put); });
}

RtfBodyKind rtfBodyKind(std::string_view rtf) {
  // Only the leading control words of the document's own group count.
  std::size_t i = 0;
  while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\r' || rtf[i] == '\n')) ++i;
  if (i >= rtf.size() || rtf[i] != '{') return RtfBodyKind::Rtf;
  ++i;
  while (i < rtf.size() && rtf[i] == '\\') {
    std::size_t end = i + 1;
    while (end < rtf.size() && isAlpha(rtf[end]) && end - i <= kMaxControlWord) ++end;
    const std::string_view word = rtf.substr(i + 1, end - i - 1);
    const std::size_t paramStart = end;
    while (end < rtf.size() && (isDigit(rtf[end]) || (end == paramStart && rtf[end] == '-'))) ++end;
    const std::string_view param = rtf.substr(paramStart, end - paramStart);
    if (word.empty()) break;
    // Any parameter of \fromtext is accepted, while \fromhtml needs exactly 1: "\fromhtml2" and
    // "\fromhtml12" give Rtf, and "\fromtexts" is a different word.
    if (word == "fromtext") return RtfBodyKind::Text;
    if (word == "fromhtml" && param == "1") return RtfBodyKind::Html;
    if (end < rtf.size() && rtf[end] == ' ') ++end;
    while (end < rtf.size() && (rtf[end] == '\r' || rtf[end] == '\n')) ++end;
    i = end;
  }
  return RtfBodyKind::Rtf;
}

std::string htmlFromRtf(std::string_view rtf) {
  if (rtfBodyKind(rtf) != RtfBodyKind::Html) return {};
  // The wrapper is tried before the reader because its raw HTML is not RTF: the reader would take
  // its backslashes and braces as control words and groups.
  if (const auto wrapped = wrappedHtml(rtf)) return std::string(*wrapped);
  return RtfReader(rtf, Sink::Html).run();
}

std::string textFromRtf(std::string_view rtf) {
  // For HTML bodies the text comes from the HTML rather than from the RTF rendering, so text shown
  // only under \htmlrtf does not appear.
  if (rtfBodyKind(rtf) == RtfBodyKind::Html) return textOfHtml(htmlFromRtf(rtf));
  return RtfReader(rtf, Sink::Text).run();
}

std::string textOfHtml(std::string_view html) {
  std::string out;
  // The text is never longer than the HTML: no copies while it grows.
  out.reserve(html.size());
  std::string skipUntil;  // end tag that closes a skipped element
  // Tags decide what is kept: inside style, script, head or title elements all text and tags are
  // dropped up to the first end tag of the same name, and br and the listed end tags each add CR
  // LF.
  splitHtml(
      html,
      [&](std::string_view tag) {
        const std::string name = tagName(tag);
        if (!skipUntil.empty()) {
          // The first matching end tag ends the skip, and the tags in between are dropped with the
          // text.
          if (name == skipUntil) skipUntil.clear();
          return;
        }
        if (name == "style" || name == "script" || name == "head" || name == "title") {
          skipUntil = "/" + name;
          return;
        }
        static constexpr std::array<std::string_view, 12> kBreaks = {
            "br", "/p", "/div", "/tr", "/li", "/h1", "/h2", "/h3", "/h4", "/h5", "/h6", "/table"};
        if (std::find(kBreaks.begin(), kBreaks.end(), name) != kBreaks.end()) out.append("\r\n");
      },
      [&](std::string_view text) {
        if (!skipUntil.empty()) return;
        // Entities are matched without regard to case; other ones stay literal, and &nbsp; becomes
        // a plain blank.
        static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {
            {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&nbsp;", ' '}}};
        for (std::size_t i = 0; i < text.size(); ++i) {
          bool replaced = false;
          if (text[i] == '&') {
            for (const auto& [entity, byte] : kEntities) {
              if (startsWithNoCase(text, i, entity)) {
                out.push_back(byte);
                // i moves to the entity's last byte, and the loop's ++i steps past it.
                i += entity.size() - 1;
                replaced = true;
                break;
              }
            }
          }
          if (!replaced) out.push_back(text[i]);
        }
      });
  return out;
}

RtfBodies rtfExtractBodies(std::string_view rtf) {
  RtfBodies bodies;
  bodies.kind = rtfBodyKind(rtf);
  // For kind Html the HTML is extracted once inside textFromRtf and again for the html field.
  bodies.text = textFromRtf(rtf);
  if (bodies.kind == RtfBodyKind::Html) bodies.html = htmlFromRtf(rtf);
  return bodies;
}

}  // namespace mailhost
