// Text made safe for a terminal line: what a mail or a file name brings (subjects, senders,
// reasons, file names) is printed without control and format characters, so it can neither
// start a new line, send escape sequences to the terminal, nor reorder or hide the text.
//
// Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

namespace mailhost {

// UTF-8 text (file names, program texts): CR, LF and TAB become \r, \n and \t; every other
// control character (C0, DEL, the C1 range U+0080 to U+009F) and every byte that is not
// valid UTF-8 becomes \xNN; every format character becomes \u{XXXX} (escapeFormatCharacter).
// Other characters stay as they are.
std::string printableText(std::string_view utf8);

// When utf8 begins with a format character (Unicode category Cf: direction marks, overrides
// and isolates, zero-width characters, the byte order mark, the soft hyphen...), which would
// reorder or hide what a line shows, appends its escape \u{XXXX} (at least four upper-case
// hex digits) to out and returns the length of its UTF-8 sequence; else 0.
std::size_t escapeFormatCharacter(std::string_view utf8, std::string& out);

// 8-bit text in the process's code page (the store's subjects, names and reasons) as
// printable UTF-8: converted, then escaped as printableText does; the bytes the code page
// leaves undefined become \xNN.
std::string printableAnsi(std::string_view text);

}  // namespace mailhost
