// String properties in their two forms, as a Unicode message store keeps them: PT_UNICODE
// (UTF-16LE bytes; what the store keeps of a mail's own text) and PT_STRING8 (8-bit text in
// the process's code page, what an ANSI program reads and writes). A value of one form is read
// in the other as the platform converts for an ANSI program: a character the code page lacks
// becomes '?'.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mailhost/api/mapi.h"

namespace mailhost {

class PropBag;

// UTF-8 <-> UTF-16LE. An invalid sequence becomes U+FFFD.
std::string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::string_view utf16);

// utf8ToUtf16 in bounded memory: the input is converted in pieces of about `piece` bytes (a
// sequence is never cut) and each piece's UTF-16 is handed to put as it is made. Returns the
// number of bytes made.
std::uint64_t utf8ToUtf16InPieces(std::string_view utf8, std::size_t piece,
                                  const std::function<void(std::string_view)>& put);
// The size of utf8ToUtf16(utf8), without making it.
std::uint64_t utf16Size(std::string_view utf8);

// UTF-16LE read in the code page in one pass, appended to out: the same text as
// Utf8ToAnsi(utf16ToUtf8(utf16)). Each character the code page lacks (a surrogate pair
// included) becomes one '?', and so does a lone surrogate or a last odd byte. Unless `last`,
// a pair or unit cut at the end waits for the next piece of the text: the number of its bytes,
// left unconverted, is returned.
std::size_t utf16ToAnsi(std::string_view utf16, std::string& out, bool last = true);

// Whether every byte is below 0x80: the same text in UTF-8 and every 8-bit code page.
bool isAscii(std::string_view text);

// A PT_UNICODE value of tag's id holding the UTF-8 text.
SPropValue unicodeValue(ULONG tag, std::string_view utf8);

// A Unicode text still in UTF-8, on its way into the store: its UTF-16 is made piece by piece
// as it is written, so that a large text never has a whole UTF-16 copy in memory.
struct Utf8Text {
  ULONG tag = 0;  // PT_UNICODE
  std::string utf8;
  std::uint64_t utf16Size = 0;  // of the value it becomes
};
// The text of tag's id (the size is counted here).
Utf8Text utf8Text(ULONG tag, std::string utf8);

// Whether a value of type `have` is read as `type` by stringAs.
bool readsAs(ULONG have, ULONG type);

// The string value v read as `type`: PT_STRING8 or PT_BINARY give the 8-bit form, PT_UNICODE
// the Unicode one; the tag becomes v's id with that type. Nothing when v is no string or type
// no string type (binaries are not text: a PT_BINARY value is never read as PT_UNICODE).
std::optional<SPropValue> stringAs(const SPropValue& v, ULONG type);

// The text of a string value (PT_STRING8, PT_UNICODE) in UTF-8.
std::string textUtf8(const SPropValue& v);

// The Unicode value that an ANSI program's write of `written` (PT_STRING8) leaves over the
// Unicode value `old`: the written text in Unicode, except for what the write left as it
// was, where the old Unicode text stays: the start and the end that the old text's 8-bit
// form (with its '?') and the written text have in common, and the old text's middle when
// it stands whole between what was put around it. So a tag put before a subject or taken
// off it keeps the subject's own characters. The program reads back exactly what it wrote.
SPropValue ansiWriteOverUnicode(const SPropValue& old, const SPropValue& written);

}  // namespace mailhost
