// Recovers the HTML that an RTF body encapsulates (\*\htmltag groups), and the program's
// own HTML-in-RTF wrapper used when an HTML body is stored back. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vel {

// The head of the program's HTML-in-RTF wrappers, "{\rtf1\ansi\ansicpgN\fromhtml1" (N the code
// page in use); what follows it is each wrapper's own.
std::string htmlRtfHead();

// The wrapper the program writes around an HTML body it stores back as RTF: the head, a
// blank, the HTML, "}". The blank after \fromhtml1 ends the control word, so the body-kind
// check sees an HTML body again.
std::string wrapHtmlAsRtf(std::string_view html);

// HTML of an RTF text: the wrapper's content (with or without the blank), or the text of
// the \*\htmltag groups of encapsulated HTML. Empty when the text is no RTF group.
std::string RtfToHtml(std::string_view rtf);

}  // namespace vel
