// Message security: rewrites a body by the find=replacement lines of secure.ini and can
// convert an HTML body to text. secure.ini is read once per process, on first use.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vel {

class TMemIniFile;

// The three sections of secure.ini, each a list of (find, replacement) pairs in file order,
// with their \#ddd escapes decoded. Immutable once loaded.
struct TSecureDefinitions {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  Pairs defaults;  // [default]
  Pairs html;      // [html]
  Pairs strict;    // [strict]
};

// Reads the three sections of an open secure.ini.
TSecureDefinitions LoadSecureDefinitions(const TMemIniFile& ini);
// Text with its "\#ddd" escapes decoded; a malformed escape logs
// "DoModifyHTMLBody.loaddef Exception" and leaves the rest undecoded.
std::string DecodeSecureEscapes(std::string_view text);

// Modes: 1 [default] and [html]; 2 [default], [html] and [strict]; 3 HTML to text (IsHtml);
// 4 [default] and [html], then HTML to text (IsHtml). Other modes change nothing.
// Returns true when a replacement happened or a conversion was made. Never throws.
// Uses secure.ini of the program folder, loaded on the first call.
bool DoModifyHTMLBody(std::string& body, int mode, bool isHtml);
bool DoModifyHTMLBody(std::string& body, int mode, bool isHtml, const TSecureDefinitions& defs);

// Numeric character references "&#n;" (n at most three characters) decoded to their byte,
// except those that would become markup ('<', '>', '&', '"'): they stay escaped.
std::string DecodeNumericEntities(std::string_view body);

}  // namespace vel
