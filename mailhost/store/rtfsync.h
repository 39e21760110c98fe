#pragma once
// RTF bodies of the store: RTF made from a plain-text body (marked \fromtext) or
// from an HTML body (marked \fromhtml1, tags kept in \*\htmltag groups), the body
// kind of a given RTF, and the plain text and HTML taken back out of it.
// All texts are 8-bit, in the process's code page (the documents made say which in \\ansicpgN;
// the 8-bit escapes \\'xx of any RTF are read as its bytes). Pure functions; safe from any
// thread.

#include <functional>
#include <string>
#include <string_view>

namespace mailhost {

// The body kinds, numbered as callers of the message object expect them.
enum class RtfBodyKind { Text = 1, Rtf = 2, Html = 3 };

// Bounds of the RTF reader: deeper groups are read but their text is dropped.
inline constexpr int kRtfMaxDepth = 256;

// RTF for a plain-text body: line breaks (CR LF, LF or CR) become \par, TAB \tab,
// bytes above 127 \'xx.
std::string rtfFromText(std::string_view text);

// RTF encapsulating an HTML body: each tag (and comment) in an \*\htmltag group,
// the text between tags as RTF text.
std::string rtfFromHtml(std::string_view html);

// The same RTF handed out in pieces of a bounded size, in order (for a compressor that takes
// them one by one, so that the whole RTF is never held).
using RtfSink = std::function<void(std::string_view)>;
void rtfFromText(std::string_view text, const RtfSink& put);
void rtfFromHtml(std::string_view html, const RtfSink& put);

// Kind of an RTF body: \fromtext among the document's leading control words
// gives Text, \fromhtml1 gives Html, anything else Rtf.
RtfBodyKind rtfBodyKind(std::string_view rtf);

// The HTML of an RTF of kind Html (encapsulated, or the unencapsulated wrapper).
// Line breaks come back as CR LF. Empty for other kinds.
std::string htmlFromRtf(std::string_view rtf);

// The plain text of any RTF: \par and \line give CR LF, \tab a TAB, ignorable
// destinations are skipped. For kind Html, textOfHtml of its HTML.
std::string textFromRtf(std::string_view rtf);

// The text between the tags of an HTML body, with style and script contents
// dropped and the entities &lt; &gt; &amp; &quot; &nbsp; decoded.
std::string textOfHtml(std::string_view html);

// The bodies an RTF change brings in line.
struct RtfBodies {
  RtfBodyKind kind = RtfBodyKind::Rtf;
  std::string text;  // always filled
  std::string html;  // filled for kind Html only
};
RtfBodies rtfExtractBodies(std::string_view rtf);

}  // namespace mailhost
