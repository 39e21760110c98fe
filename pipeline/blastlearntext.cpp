/*
 * Builds the text BLAST learns from a mail item. The plain and HTML bodies are read, the plain
 * body is passed through the HTML-to-text converter, and the chosen body text is joined to the
 * item's transport headers by MakeBlastJobText.
 */
#include "pipeline/blastlearntext.h"

#include "core/engines/blastprocessor.h"
#include "core/mail/headerobject.h"
#include "core/mail/htmltotext.h"

namespace vel {

TMessageBodies ReadMessageBodies(const std::shared_ptr<mailhost::OutlookItem>& Item) {
  TMapiMailObject mo(Item, true);
  TMessageBodies bodies;
  bodies.Plain = HtmlToText("<body>" + mo.getbody(kJudgedBodyBytes) + "</body>");
  bodies.Html = mo.gethtmlbody(kJudgedBodyBytes);
  return bodies;
}

std::string BlastBodyText(const std::string& Plain, const std::string& Html,
                          bool LearnOnlyTextPart) {
  // No separator is placed between the plain and HTML parts.
  return LearnOnlyTextPart ? Plain : Plain + Html;
}

std::string BlastLearnText(const std::shared_ptr<mailhost::OutlookItem>& Item,
                           bool LearnOnlyTextPart) {
  const TMessageBodies bodies = ReadMessageBodies(Item);
  return MakeBlastJobText(GetTransportHeaders(*Item),
                          BlastBodyText(bodies.Plain, bodies.Html, LearnOnlyTextPart));
}

}  // namespace vel
