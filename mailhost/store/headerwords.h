#pragma once
// Encoded words (=?charset?Q|B?text?=) of a header value, rewritten into a form the MIME
// library decodes right. It decodes most words well, but loses the last bytes of a Base64 word
// without padding, the 8-bit bytes of a word in a charset it does not know, and the whole of a
// word it cannot decode; given the rewritten value it keeps them.
//
// Pure functions; thread-safe as far as the converter given is.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mailhost {

// The UTF-8 text of a word's bytes in its charset (as the word names it, a language suffix
// "*lang" included). An empty charset asks for 8-bit header text as it stands outside words.
using WordTextToUtf8 = std::function<std::string(std::string_view bytes, std::string_view charset)>;

// The value with each run of encoded words (words with white space alone between them) replaced
// by one UTF-8 Base64 word of the run's text, or nothing when the value holds no encoded word.
// Each word is decoded alone: Base64 with or without its padding, Q with "_" as a space. The
// bytes of neighbouring words in one charset are converted together, so that a character split
// between two words stays whole; the white space between two decoded words is dropped. A word
// that can't be decoded (Base64 with a character outside its alphabet or a length no Base64
// text has) stays as written, with the white space around it.
std::optional<std::string> rewriteEncodedWords(std::string_view value,
                                               const WordTextToUtf8& toUtf8);

}  // namespace mailhost
