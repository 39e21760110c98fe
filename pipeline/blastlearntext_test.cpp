/*
 * Checks that BlastLearnText puts the transport headers before the job separator and the decoded
 * bodies after it, with the HTML part included only when learning is not limited to the text part.
 */
#include "pipeline/blastlearntext.h"

#include <gtest/gtest.h>

#include "core/engines/blastprocessor.h"
#include "mailhost/app/hostfixture.h"

namespace vel {
namespace {

// A message as it comes off the wire: LF line ends, bodies in base64 and quoted-printable.
const char* kEncoded =
    "From: Explorer <explorer@expedition.example>\n"
    "Subject: Expedition news\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/alternative; boundary=\"b\"\n"
    "\n"
    "--b\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "VGhlIHphbnppYmFyIGV4cGVkaXRpb24gbGVhdmVzIG9uIFR1ZXNkYXku\n"  // The zanzibar expedition...
    "--b\n"
    "Content-Type: text/html; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "<p>Quartzite for K=F6ln</p>\n"
    "--b--\n";

TEST(BlastLearnText, DecodedBodiesAfterTheTransportHeaders) {
  mailhost::HostFixture host;
  auto item = host.deliver(kEncoded);
  const std::string textOnly = BlastLearnText(item, true);
  const auto sep = textOnly.find(kBlastJobSeparator);
  ASSERT_NE(sep, std::string::npos);
  EXPECT_TRUE(textOnly.starts_with("From: Explorer <explorer@expedition.example>")) << textOnly;
  const std::string body = textOnly.substr(sep + kBlastJobSeparator.size());
  EXPECT_NE(body.find("The zanzibar expedition leaves on Tuesday."), std::string::npos) << body;
  // The base64 source must not survive; only its decoded text may appear.
  EXPECT_EQ(body.find("VGhl"), std::string::npos) << "not the base64 text";
  EXPECT_EQ(body.find("Quartzite"), std::string::npos) << "only the text part";

  const std::string both = BlastLearnText(item, false);
  // The quoted-printable escape must arrive as its single decoded byte.
  EXPECT_NE(both.find("<p>Quartzite for K\xf6ln</p>"), std::string::npos) << both;
  // Both texts share the headers and the plain body, so the text-only result must be an exact
  // prefix of the full one.
  EXPECT_TRUE(both.starts_with(textOnly)) << "the HTML body follows the plain body";
}

}  // namespace
}  // namespace vel
