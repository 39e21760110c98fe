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

// 8-bit text in the process's code page (the store's subjects, names and reasons) as
// printable UTF-8: converted, then escaped as printableText does; the bytes the code page
// leaves undefined become \xNN.
std::string printableAnsi(std::string_view text);

}  // namespace mailhost
