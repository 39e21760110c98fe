// Text made safe for a terminal line: what a mail or a file name brings (subjects, senders,
// reasons, file names) is printed without control characters, so it can neither start a new
// line nor send escape sequences to the terminal.
//
// Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

namespace mailhost {

// UTF-8 text (file names, program texts): CR, LF and TAB become \r, \n and \t; every other
// control character (C0, DEL, the C1 range U+0080 to U+009F) and every byte that is not
// valid UTF-8 becomes \xNN. Other characters stay as they are.
std::string printableText(std::string_view utf8);

// Windows-1252 text (the store's subjects, names and reasons) as printable UTF-8: converted,
// then escaped as printableText does; the five bytes the code page leaves undefined become
// \xNN.
std::string printable1252(std::string_view text);

}  // namespace mailhost
