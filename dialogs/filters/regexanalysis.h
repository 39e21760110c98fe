// The Expression Assistant's explanation of a regular expression, token by token: anchors,
// the any-character dot, repeats, character classes (explained again inside), counted
// repeats and backslash escapes; everything else is collected into literal strings.
// Parentheses and "|" count as ordinary characters. Pure function; thread-safe.
#pragma once

#include <string>
#include <vector>

namespace vel {

// "analyze " + Expression, an empty line, then the explanation lines.
std::vector<std::string> AnalyzeRegExpr(const std::string& Expression);

}  // namespace vel
