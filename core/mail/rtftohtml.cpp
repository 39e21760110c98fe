#include "core/mail/rtftohtml.h"

#include <optional>
#include <vector>

#include "core/base/ansicodepage.h"
#include "core/base/ansitext.h"

namespace vel {

namespace {

constexpr std::string_view kWrapperLead = "{\\rtf1\\ansi\\ansicpg";
constexpr std::string_view kWrapperMark = "\\fromhtml1";

// What follows the wrapper's head "{\rtf1\ansi\ansicpgN\fromhtml1" (of any code page N; older
// forms lack the blank that ends the control word); nothing when the text has another head.
std::optional<std::string_view> afterWrapperHead(std::string_view rtf) {
  if (!rtf.starts_with(kWrapperLead)) return std::nullopt;
  size_t i = kWrapperLead.size();
  while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') ++i;
  if (i == kWrapperLead.size() || !rtf.substr(i).starts_with(kWrapperMark)) return std::nullopt;
  return rtf.substr(i + kWrapperMark.size());
}
constexpr std::string_view kHtmlTag = "\\*\\htmltag";
// Group nesting beyond this ends the walk; real RTF stays far below it.
constexpr size_t kMaxGroupDepth = 4096;

constexpr char kOpenBrace = 1;
constexpr char kCloseBrace = 2;

class GroupWalker {
 public:
  explicit GroupWalker(std::string_view text) : m_text(text) {}

  std::string run() {
    // The outer group starts at the second character.
    std::vector<std::string> stack;
    stack.emplace_back();
    for (size_t i = 1; i < m_text.size(); ++i) {
      const char c = m_text[i];
      if (c == '{') {
        emit(stack.back());
        stack.back().clear();
        if (stack.size() >= kMaxGroupDepth) break;
        stack.emplace_back();
      } else if (c == '}') {
        const std::string& group = stack.back();
        if (group.starts_with(kHtmlTag)) {
          m_htmlFound = true;
          const size_t blank = group.find(' ');
          if (blank != std::string::npos) emit(std::string_view(group).substr(blank));
        }
        stack.pop_back();
        if (stack.empty()) break;
      } else {
        stack.back() += c;
      }
    }
    for (char& c : m_out) {
      if (c == kOpenBrace)
        c = '{';
      else if (c == kCloseBrace)
        c = '}';
    }
    return std::move(m_out);
  }

 private:
  void emit(std::string_view text) {
    if (!m_htmlFound) return;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\r' || c == '\n') continue;
      if (c == '\\') {
        size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(i + 1, end - i - 1);
        if (word == "par")
          m_out += "\r\n";
        else if (word == "tab")
          m_out += '\t';
        i = end;  // the control word and its blank go
        continue;
      }
      m_out += c;
    }
  }

  std::string_view m_text;
  std::string m_out;
  bool m_htmlFound = false;
};

}  // namespace

std::string htmlRtfHead() {
  std::string head(kWrapperLead);
  head += IntToStr(GetAnsiCodePage());
  head += kWrapperMark;
  return head;
}

std::string wrapHtmlAsRtf(std::string_view html) {
  std::string rtf = htmlRtfHead();
  rtf.reserve(rtf.size() + html.size() + 2);
  rtf += ' ';
  rtf += html;
  rtf += '}';
  return rtf;
}

std::string RtfToHtml(std::string_view rtf) {
  // Our own wrapper holds the HTML itself; encapsulated HTML from a mail program goes on
  // with further control words (\deff0 ...) after the same prefix.
  if (const auto after = afterWrapperHead(rtf)) {
    std::string_view rest = *after;
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    if (!rest.starts_with('\\') && !rest.empty()) {
      rest.remove_suffix(1);
      return std::string(rest);
    }
    if (rest.empty()) return {};
  }
  std::string marked;
  marked.reserve(rtf.size());
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\' && i + 1 < rtf.size() && (rtf[i + 1] == '{' || rtf[i + 1] == '}')) {
      marked += rtf[i + 1] == '{' ? kOpenBrace : kCloseBrace;
      marked += ' ';
      ++i;
    } else {
      marked += rtf[i];
    }
  }
  if (!marked.starts_with('{')) return {};
  return GroupWalker(marked).run();
}

}  // namespace vel
