// Renders an HTML body as plain text: entities, lists, links, headings, 75-column wrap.
// Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vel {

// Plain text of Html. The text of the body (from the last html or body tag on) is rendered;
// a text without html and body tags is rendered whole.
std::string HtmlToText(std::string_view html);

// Number of a numeric character reference (the text after "&#"): decimal, or hexadecimal
// after x, X or $; the byte is the value modulo 256. False when the text is no such number.
bool ParseEntityNumber(std::string_view digits, unsigned char& byte);

// Byte of a named entity of the table ("auml" -> 0xE4), or -1 when the name is not there.
int HtmlEntityByte(std::string_view name);

}  // namespace vel
