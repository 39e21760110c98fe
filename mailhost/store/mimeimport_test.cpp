/*
 * Checks the MIME import against fixture files under testdata and against messages built inside
 * the tests. The areas covered are header and body decoding into UTF-8, CR LF line ends,
 * attachments and their names, message class, charsets, encoded words, and the bounds on size,
 * nesting depth and part count. Fixtures are read as raw bytes, so a test can compare what the
 * parser returns with the file itself, such as the header block or the size. Under
 * ScopedAnsiCodePage, the tests expect mail without a usable charset to read as Windows-1252,
 * while parseAddressList follows the page in use.
 */
#include "mailhost/store/mimeimport.h"

#include "core/base/ansicodepage_testutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace mailhost {

// gtest prints a ParsedRecipient through this overload when an expectation fails; it sits in
// namespace mailhost so argument-dependent lookup finds it. The type prints as its number, for
// example Cc as 2.
void PrintTo(const ParsedRecipient& r, std::ostream* os) {
  *os << "{" << r.name << ", " << r.address << ", " << static_cast<int>(r.type) << "}";
}

namespace {

std::filesystem::path fixture(const char* name) {
  // Fixtures are found under testdata of the directory VEL_TEST_SOURCE_DIR names, so the tests do
  // not depend on the working directory.
  return std::filesystem::path(VEL_TEST_SOURCE_DIR) / "testdata" / name;
}

std::string readFixture(const char* name) {
  // Opened in binary mode so CR LF pairs and 8-bit bytes reach the parser exactly as stored; size
  // checks compare against this string's length.
  std::ifstream in(fixture(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MimeImport, SimpleMessage) {
  const std::string raw = readFixture("simple.eml");
  const ParsedMessage msg = parseMimeFile(fixture("simple.eml"));
  // headerEnd points at the CR LF of the blank line; adding 2 keeps the last header's own CR LF.
  // For "A: b\r\n\r\nbody" it is 4, giving "A: b\r\n".
  const auto headerEnd = raw.find("\r\n\r\n");
  EXPECT_EQ(msg.transportHeaders, raw.substr(0, headerEnd + 2));
  EXPECT_EQ(msg.subject, "Preis 10 € → jetzt");
  EXPECT_EQ(msg.senderName, "Jörg Müller");
  EXPECT_EQ(msg.senderAddress, "joerg@example.org");
  const std::vector<ParsedRecipient> expected = {
      {"Bob", "bob@example.net", RecipientType::To},
      {"", "carol@example.net", RecipientType::To},
      {"", "dave@example.net", RecipientType::Cc},
      {"Eve E.", "eve@example.net", RecipientType::Cc},
  };
  EXPECT_EQ(msg.recipients, expected);
  EXPECT_TRUE(msg.hasPlainBody);
  EXPECT_EQ(msg.plainBody, "Grüße aus Köln,\r\neine Zeile mit = Gleichheitszeichen.\r\n");
  EXPECT_FALSE(msg.hasHtmlBody);
  EXPECT_TRUE(msg.attachments.empty());
  EXPECT_EQ(msg.messageClass, kMessageClassNote);
  // size counts the bytes of the file as read, not the decoded text.
  EXPECT_EQ(msg.size, raw.size());
  EXPECT_EQ(msg.sentTime, 1583226000);
  EXPECT_TRUE(msg.problems.empty());
}

// Stores keep transport headers with CR LF: a file with LF line ends gives the same message
// as its CR LF original.
TEST(MimeImport, LineEndsOfTheFileDoNotMatter) {
  for (const char* name : {"simple.eml", "multipart.eml", "mbox.eml"}) {
    SCOPED_TRACE(name);
    const std::string raw = readFixture(name);
    const ParsedMessage original = parseMimeMessage(raw);
    // Asserted first so the comparisons below test something: the CR LF original must itself yield
    // CR LF transport headers.
    ASSERT_NE(original.transportHeaders.find("\r\n"), std::string::npos);
    std::string lf;
    // Drops each CR that directly precedes an LF; a lone CR stays, so only CR LF pairs turn into
    // LF.
    for (std::size_t i = 0; i < raw.size(); ++i)
      if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) lf += raw[i];
    const ParsedMessage msg = parseMimeMessage(lf);
    EXPECT_EQ(msg.transportHeaders, original.transportHeaders);
    EXPECT_EQ(msg.subject, original.subject);
    EXPECT_EQ(msg.recipients, original.recipients);
    EXPECT_EQ(msg.plainBody, original.plainBody);
    EXPECT_EQ(msg.htmlBody, original.htmlBody);
  }
}

TEST(MimeImport, MultipartWithAttachments) {
  const ParsedMessage msg = parseMimeFile(fixture("multipart.eml"));
  EXPECT_EQ(msg.plainBody, "Café ≠ tea €\r\n");
  EXPECT_EQ(msg.htmlBody, "<html><body><p>Café ≠ tea €</p></body></html>");
  EXPECT_EQ(msg.sentTime, 1583310600);
  ASSERT_EQ(msg.attachments.size(), 4u);

  const auto& pdf = msg.attachments[0];
  EXPECT_EQ(pdf.fileName, "réport Q1.pdf");
  EXPECT_EQ(pdf.mimeType, "application/pdf");
  // The explicit length of 17 is needed because the literal holds a NUL byte; without it the
  // string would end after "fake".
  EXPECT_EQ(pdf.data, std::string("%PDF-1.4 fake\x00\x01\x02\xff", 17));
  EXPECT_FALSE(pdf.isInline);

  const auto& png = msg.attachments[1];
  // An inline part without a file name keeps an empty name; it is matched to the HTML by its
  // Content-ID, given without angle brackets.
  EXPECT_EQ(png.fileName, "");
  EXPECT_EQ(png.mimeType, "image/png");
  EXPECT_EQ(png.data.size(), 256u);
  EXPECT_EQ(static_cast<unsigned char>(png.data[255]), 255);
  EXPECT_EQ(png.contentId, "logo@example.com");
  EXPECT_TRUE(png.isInline);

  const auto& passwd = msg.attachments[2];
  EXPECT_EQ(passwd.fileName, "passwd") << "folder parts of a sender's name are dropped";
  EXPECT_EQ(passwd.data, "root:x:0:0");

  const auto& inner = msg.attachments[3];
  EXPECT_EQ(inner.mimeType, "message/rfc822");
  // An attached message/rfc822 part is expected to be named like its subject;
  // EncodedWordsKeepTheirText checks this for encoded subjects as well.
  EXPECT_EQ(inner.fileName, "Inner mail");
  EXPECT_NE(inner.data.find("inner body"), std::string::npos);
}

TEST(MimeImport, MessageClass) {
  // Each case gives the expected class, whether a plain body is found, and the file names of the
  // attachments, in order. The enveloped message is expected to keep no text, only its smime.p7m
  // part.
  const struct {
    const char* file;
    std::string_view messageClass;
    bool hasPlain;
    std::vector<std::string> attachmentNames;
  } cases[] = {
      {"simple.eml", kMessageClassNote, true, {}},
      {"smime-signed.eml", kMessageClassSmime, true, {}},
      {"smime-enveloped.eml", kMessageClassSmime, false, {"smime.p7m"}},
  };
  for (const auto& c : cases) {
    const ParsedMessage msg = parseMimeFile(fixture(c.file));
    EXPECT_EQ(msg.messageClass, c.messageClass) << c.file;
    EXPECT_EQ(msg.hasPlainBody, c.hasPlain) << c.file;
    std::vector<std::string> names;
    for (const auto& a : msg.attachments) names.push_back(a.fileName);
    EXPECT_EQ(names, c.attachmentNames) << c.file;
  }
  // The signed message's text is expected as the plain body, here without a trailing CR LF.
  EXPECT_EQ(parseMimeFile(fixture("smime-signed.eml")).plainBody, "Signed text.");
}

TEST(MimeImport, BrokenMessageImportsWhatItCan) {
  const ParsedMessage msg = parseMimeFile(fixture("broken.eml"));
  EXPECT_EQ(msg.subject, "raw ä utf8 and ä latin");
  EXPECT_EQ(msg.sentTime, std::nullopt);
  EXPECT_EQ(msg.plainBody, "8-bit äöü in an unknown charset");
  EXPECT_TRUE(msg.hasHtmlBody);
  EXPECT_EQ(msg.htmlBody.substr(0, 11), "<b>bold</b>");
  ASSERT_GE(msg.attachments.size(), 2u);
  EXPECT_EQ(msg.attachments[0].fileName, "a.zip");
  EXPECT_EQ(msg.attachments[1].mimeType, "text/plain");
  EXPECT_NE(msg.attachments[1].data.find("unterminated last part"), std::string::npos);
  EXPECT_FALSE(msg.problems.empty());
}

TEST(MimeImport, WithoutHeaders) {
  const std::string raw = readFixture("noheaders.eml");
  const ParsedMessage msg = parseMimeMessage(raw);
  EXPECT_EQ(msg.transportHeaders, "");
  EXPECT_EQ(msg.plainBody, raw) << "the fixture has CR LF line ends";
  EXPECT_EQ(msg.messageClass, kMessageClassNote);
  EXPECT_EQ(msg.size, raw.size());

  const ParsedMessage empty = parseMimeMessage("");
  EXPECT_EQ(empty.plainBody, "");
  EXPECT_EQ(empty.size, 0u);
}

TEST(MimeImport, MboxSeparatorLineIsNotAHeader) {
  const ParsedMessage msg = parseMimeFile(fixture("mbox.eml"));
  EXPECT_EQ(msg.transportHeaders.substr(0, 12), "Return-Path:");
  EXPECT_EQ(msg.subject, "from an mbox");
  EXPECT_EQ(msg.plainBody, "mbox body\r\n") << "line ends become CR LF";
}

TEST(MimeImport, Charsets) {
  const struct {
    const char* name;
    std::string contentType;
    std::string body;
    std::string text;
  } cases[] = {
      {"koi8-r", "text/plain; charset=koi8-r", "\xf0\xd2\xc9", "При"},
      {"latin1 holds 1252 quotes", "text/plain; charset=iso-8859-1", "\x93q\x94", "“q”"},
      {"utf-8 with a bad byte", "text/plain; charset=utf-8",
       "a\xff"
       "b",
       "a\uFFFDb"},
      {"no charset, utf-8 bytes", "text/plain", "\xc3\xa4", "ä"},
      {"no charset, 8-bit bytes", "text/plain", "\xe4", "ä"},
      {"unknown charset", "text/plain; charset=bogus-42", "\xe4", "ä"},
      {"utf-16 with bom", "text/plain; charset=utf-16",
       std::string("\xff\xfe"
                   "A\0\xe4\0",
                   6),
       "Aä"},
      {"euro in iso-8859-15", "text/plain; charset=iso-8859-15", "\xa4", "€"},
      {"shift_jis", "text/plain; charset=shift_jis", "abc\x82\xa0", "abcあ"},
  };
  // Each case is a minimal two-field message whose body follows the blank line with no transfer
  // encoding, so only the charset decides the text.
  for (const auto& c : cases) {
    const std::string raw =
        "From: a@b\r\nSubject: s\r\nContent-Type: " + c.contentType + "\r\n\r\n" + c.body;
    EXPECT_EQ(parseMimeMessage(raw).plainBody, c.text) << c.name;
  }
}

// Bodies far larger than the pieces they are read and converted in: characters, encoded
// groups and CR LF pairs fall on the edges of pieces and come out as from the whole.
TEST(MimeImport, LargeBodiesConvertAsAWhole) {
  // Each round appends 9 bytes, characters of 1, 2, 3 and 3 bytes. A CR LF follows every seventh
  // round (i = 6, 13, ...), so the text does not end in a line end: 29999 % 7 is 4.
  std::string utf8;  // of one to three bytes a character; its lines end in CR LF
  for (int i = 0; i < 30000; ++i) {
    utf8 += "x\xc3\xa4\xe4\xb8\xad\xe2\x82\xac";
    if (i % 7 == 6) utf8 += "\r\n";
  }
  std::string latin1;  // invalid UTF-8: read as Windows-1252
  std::string latinText;
  // Each line is invalid as UTF-8 and ends in LF alone; the expected text has the same characters
  // in UTF-8 with CR LF, so the conversion and the line-end change are checked together.
  for (int i = 0; i < 40000; ++i) {
    latin1 += "ab\xe4\x80\n";
    latinText += "ab\xc3\xa4\xe2\x82\xac\r\n";
  }
  std::string base64;
  {
    static const char* const kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A plain base64 encoder: three input bytes make four digits, and '=' fills the place of a
    // missing second or third byte.
    for (std::size_t i = 0; i < utf8.size(); i += 3) {
      // The three bytes fill bits 23 to 0 of v, from which the four 6-bit digits are taken with
      // shifts of 18, 12, 6 and 0.
      unsigned v = static_cast<unsigned char>(utf8[i]) << 16;
      if (i + 1 < utf8.size()) v |= static_cast<unsigned char>(utf8[i + 1]) << 8;
      if (i + 2 < utf8.size()) v |= static_cast<unsigned char>(utf8[i + 2]);
      base64 += kDigits[(v >> 18) & 63];
      base64 += kDigits[(v >> 12) & 63];
      base64 += i + 1 < utf8.size() ? kDigits[(v >> 6) & 63] : '=';
      base64 += i + 2 < utf8.size() ? kDigits[v & 63] : '=';
      // i only takes multiples of 3, so i % 57 == 54 holds after each 19th group: a line break
      // every 76 digits, as for 57 input bytes.
      if (i % 57 == 54) base64 += "\r\n";
    }
  }
  const struct {
    const char* name;
    std::string headers;
    std::string body;
    bool isHtml;
    std::string expected;
  } cases[] = {
      {"utf-8", "Content-Type: text/plain; charset=utf-8\r\n", utf8, false, utf8},
      {"no charset, valid utf-8", "Content-Type: text/plain\r\n", utf8, false, utf8},
      {"windows-1252", "Content-Type: text/plain; charset=windows-1252\r\n", latin1, false,
       latinText},
      {"no charset, 8-bit bytes", "Content-Type: text/plain\r\n", latin1, false, latinText},
      {"base64", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
       base64, false, utf8},
      {"html", "Content-Type: text/html; charset=utf-8\r\n", utf8, true, utf8},
  };
  for (const auto& c : cases) {
    const ParsedMessage msg =
        parseMimeMessage("From: a@b\r\nSubject: s\r\n" + c.headers + "\r\n" + c.body);
    // Pieces of the body must not produce problems at their edges, such as a character or a base64
    // group cut in two.
    EXPECT_TRUE(msg.problems.empty()) << c.name;
    // The comparison is wrapped in EXPECT_TRUE, so a failure reports only the case name, not two
    // bodies of several hundred kilobytes.
    EXPECT_TRUE(c.isHtml ? msg.htmlBody == c.expected : msg.plainBody == c.expected) << c.name;
  }
}

// Subjects the store's Windows-1252 text cannot hold are read whole from the header.
TEST(MimeImport, HeaderFieldDecodedIntoUtf8) {
  const struct {
    const char* name;
    std::string raw;
    const char* field;
    std::optional<std::string> utf8;
  } cases[] = {
      {"utf-8 encoded word", "Subject: =?UTF-8?B?0J/RgNC40LLQtdGC?=\r\n\r\nb", "Subject",
       "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
      {"koi8-r encoded word, folded, with plain text",
       "From: a@b\r\nSubject: Re:\r\n =?koi8-r?Q?=F0=D2=C9?= x\r\n\r\n", "subject",
       "Re: \xd0\x9f\xd1\x80\xd0\xb8 x"},
      {"iso-2022-jp", "Subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=\r\n\r\n", "Subject",
       "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf"},
      {"raw utf-8", "Subject: \xc3\xa4pfel\r\n\r\n", "Subject", "\xc3\xa4pfel"},
      {"raw 8-bit read as 1252", "Subject: \x80 and \xe4\r\n\r\n", "Subject",
       "\xe2\x82\xac and \xc3\xa4"},
      {"mbox separator line", "From a@b Mon Jan  1 00:00:00 2024\nSubject: hi\n\nb", "Subject",
       "hi"},
      {"first of two", "Subject: one\r\nSubject: two\r\n\r\n", "Subject", "one"},
      {"empty field", "Subject:\r\nFrom: a@b\r\n\r\n", "Subject", ""},
      {"no such field", "From: a@b\r\n\r\nSubject: in the body\r\n", "Subject", std::nullopt},
      {"no headers", "just text", "Subject", std::nullopt},
  };
  // The lookup ignores case ("subject" finds Subject) and returns the first of repeated fields.
  // Only the header block is searched: a Subject line after the blank line gives nothing.
  for (const auto& c : cases) EXPECT_EQ(headerFieldUtf8(c.raw, c.field), c.utf8) << c.name;
}

// Encoded words keep their text in every header the import decodes: the subject, the names of
// sender and recipients, an attachment's file name and an attached mail's subject.
TEST(MimeImport, EncodedWordsKeepTheirText) {
  const struct {
    const char* name;
    std::string value;  // as written in each header
    std::string text;   // UTF-8
  } cases[] = {
      {"Base64 with padding", "=?UTF-8?B?R3LDvMOfZQ==?=", "Grüße"},
      {"Base64 without padding", "=?utf-8?B?SGVsbG8?=", "Hello"},
      {"Base64 two short of padding", "=?utf-8?B?SGVsbA?=", "Hell"},
      {"unpadded word before another", "=?utf-8?B?w6Q?= =?utf-8?B?w6Q=?=", "ää"},
      {"unknown charset", "=?x-unknown?Q?caf=E9?=", "café"},
      {"unknown charset keeps each byte", "=?x-unknown?B?gJ8=?=", "€Ÿ"},
      {"language suffix", "=?utf-8*de?Q?Gr=C3=BC=C3=9Fe?=", "Grüße"},
      {"Latin-1 label holds Windows-1252", "=?iso-8859-1?Q?=93q=94?=", "“q”"},
      {"byte invalid in its charset", "=?utf-8?Q?caf=E9?=", "caf\uFFFD"},
      {"character split between words", "=?utf-8?Q?=C3?= =?utf-8?Q?=A4x?=", "äx"},
      {"folded space between words", "=?utf-8?Q?a?=\r\n =?utf-8?Q?b?=", "ab"},
      {"Q with a stray =", "=?utf-8?Q?a_b=ZZ?=", "a b=ZZ"},
      {"undecodable stays as written", "=?utf-8?B?!!!?= tail", "=?utf-8?B?!!!?= tail"},
      {"Base64 of a length none has", "=?utf-8?B?SGVsbG8gd?=", "=?utf-8?B?SGVsbG8gd?="},
      {"undecodable between words keeps its spaces",
       "=?utf-8?Q?a?= =?utf-8?B?!!!?= =?utf-8?Q?b?=", "a =?utf-8?B?!!!?= b"},
      {"no word", "plain words", "plain words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same value is written into the sender name, the recipient name, the subject, the
    // attachment's quoted filename and the attached mail's subject, so every decoding path sees
    // it.
    const std::string raw =
        "From: " + c.value + " <ann@a.example>\r\nTo: " + c.value +
        " <bob@b.example>\r\nSubject: " + c.value +
        "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=\"" +
        c.value +
        "\"\r\n\r\ndata\r\n"
        "--b\r\nContent-Type: message/rfc822\r\n\r\nFrom: c@c.example\r\nSubject: " +
        c.value + "\r\n\r\ninner\r\n--b--\r\n";
    const ParsedMessage msg = parseMimeMessage(raw);
    EXPECT_EQ(msg.subject, c.text);
    EXPECT_EQ(headerFieldUtf8(raw, "Subject"), c.text);
    EXPECT_EQ(msg.senderName, c.text);
    ASSERT_EQ(msg.recipients.size(), 1u);
    EXPECT_EQ(msg.recipients[0].name, c.text);
    // The text/plain part becomes the body, leaving the octet-stream part and the attached mail as
    // the two attachments.
    ASSERT_EQ(msg.attachments.size(), 2u);
    EXPECT_EQ(msg.attachments[0].fileName, c.text);
    // The attached mail carries no filename parameter, so its expected name is its decoded
    // subject.
    EXPECT_EQ(msg.attachments[1].fileName, c.text);
    // For the folded case only the first physical line is searched for, since the attached mail is
    // kept undecoded, fold included.
    const std::string firstLine = c.value.substr(0, c.value.find('\r'));
    EXPECT_NE(msg.attachments[1].data.find("Subject: " + firstLine), std::string::npos)
        << "an attached mail keeps its headers as written";
  }
}

// What names no charset the import can use is Windows-1252, whatever the host's code page.
TEST(MimeImport, MailWithoutAUsableCharsetIsWindows1252UnderAnyCodePage) {
  vel::ScopedAnsiCodePage cyrillic(1251);
  const ParsedMessage msg =
      parseMimeMessage("From: a@b\r\nSubject: =?x-unknown?Q?caf=E9?=\r\n\r\nK\xF6ln \x80\r\n");
  // Both the unknown charset of the encoded word and the body without any charset are expected as
  // Windows-1252: \xE9, \xF6 and \x80 give é, ö and €.
  EXPECT_EQ(msg.subject, "café");
  EXPECT_EQ(msg.plainBody, "Köln €\r\n");
}

// Of a repeated field the import reads the one it always read, words or not.
TEST(MimeImport, RepeatedFieldWithEncodedWords) {
  const std::string raw =
      "From: =?utf-8?B?QW5u?= <ann@a.example>\r\nFrom: Bob <bob@b.example>\r\n"
      "Subject: =?utf-8?B?Zmlyc3Q?=\r\nSubject: last\r\n\r\nbody";
  const ParsedMessage msg = parseMimeMessage(raw);
  // The message's subject is expected from the last Subject field, while headerFieldUtf8 returns
  // the first; the sender comes from the first From.
  EXPECT_EQ(msg.subject, "last");
  EXPECT_EQ(headerFieldUtf8(raw, "Subject"), "first");
  EXPECT_EQ(msg.senderName, "Ann");
  // The transport headers keep the encoded word undecoded; the 26 characters are "From: " (6), the
  // 16-character word and " <an".
  EXPECT_EQ(msg.transportHeaders.substr(0, 26), "From: =?utf-8?B?QW5u?= <an") << "as written";
}

// A file that ends inside a header line keeps the headers before it; the cut line is its body.
TEST(MimeImport, CutShortLastHeaderLine) {
  const struct {
    const char* name;
    std::string raw;
    std::string subject, body;
  } cases[] = {
      {"cut line", "From: Ann <ann@a.example>\r\nSubject: s\r\nSubj", "s", "Subj"},
      {"line ends LF", "From: Ann <ann@a.example>\nSubject: s\nSubj", "s", "Subj"},
      {"cut field", "From: Ann <ann@a.example>\r\nSubject: s", "s", ""},
      {"cut after one field", "From: Ann <ann@a.example>\r\nno colon here", "", "no colon here"},
  };
  // A last header line without a colon becomes the body; a last field without a line end still
  // counts as a field, leaving an empty body.
  for (const auto& c : cases) {
    const ParsedMessage msg = parseMimeMessage(c.raw);
    EXPECT_EQ(msg.senderName, "Ann") << c.name;
    EXPECT_EQ(msg.senderAddress, "ann@a.example") << c.name;
    EXPECT_EQ(msg.subject, c.subject) << c.name;
    EXPECT_EQ(msg.plainBody, c.body) << c.name;
  }
}

// Attachment names lose every control character, DEL among them, however they are written.
TEST(MimeImport, ControlCharactersLeaveFileNames) {
  const struct {
    const char* name;
    std::string fileName;  // as written in the header
  } cases[] = {
      {"raw",
       "a\x7F"
       "b\x01"
       "c\x1F"
       ".txt"},
      {"encoded word", "=?utf-8?Q?a=7Fb=01c=1F.txt?="},
      {"RFC 2231", "*=utf-8''a%7Fb%01c%1F.txt"},
  };
  for (const auto& c : cases) {
    // A value starting with '*' forms the RFC 2231 parameter filename*=..., any other value is
    // written as filename="...".
    const std::string param =
        c.fileName.front() == '*' ? "filename" + c.fileName : "filename=\"" + c.fileName + "\"";
    const ParsedMessage msg = parseMimeMessage(
        "From: a@b\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; " +
        param + "\r\n\r\ndata");
    ASSERT_EQ(msg.attachments.size(), 1u) << c.name;
    // In all three spellings the bytes 0x7F, 0x01 and 0x1F are expected to vanish, leaving
    // abc.txt.
    EXPECT_EQ(msg.attachments[0].fileName, "abc.txt") << c.name;
  }
}

TEST(MimeImport, LargeAttachment) {
  // 50 MB of attachment, base64 encoded in 76-character lines.
  std::string raw =
      "From: a@b\r\nTo: c@d\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\nContent-Type: "
      "text/plain\r\n\r\nhi\r\n"
      "--x\r\nContent-Type: application/octet-stream; name=big.bin\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::size_t bytes = 50u * 1024u * 1024u;
  // 'A' is the base64 digit for 0, so each 76-digit line decodes to 57 zero bytes.
  const std::string line = std::string(76, 'A') + "\r\n";  // 57 zero bytes per line
  raw.reserve(raw.size() + bytes / 57 * line.size() + 100);
  // The loop writes ceil(bytes / 57) lines: 52428800 / 57 is 919803 remainder 29, so 919804 lines
  // decode to 52428828 bytes. That is 28 more than bytes, hence EXPECT_GE at the check of the data
  // size.
  for (std::size_t n = 0; n < bytes; n += 57) raw += line;
  raw += "--x--\r\n";
  const ParsedMessage msg = parseMimeMessage(raw);
  EXPECT_EQ(msg.plainBody, "hi");
  ASSERT_EQ(msg.attachments.size(), 1u);
  EXPECT_EQ(msg.attachments[0].fileName, "big.bin");
  EXPECT_GE(msg.attachments[0].data.size(), bytes);
  EXPECT_EQ(msg.size, raw.size());
}

TEST(MimeImport, DeepNestingIsBounded) {
  std::string raw = "From: a@b\r\nSubject: deep\r\nMIME-Version: 1.0\r\n";
  const int depth = 5000;
  // Each level opens a multipart whose first part is the next level, 5000 deep against
  // kMimeMaxDepth of 32. No boundary is ever closed, so the parse must stop at the bound and still
  // keep the top-level headers.
  for (int i = 0; i < depth; ++i)
    raw += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" +
           std::to_string(i) + "\r\n";
  raw += "Content-Type: text/plain\r\n\r\ndeep text\r\n";
  const ParsedMessage msg = parseMimeMessage(raw);
  EXPECT_EQ(msg.subject, "deep");
  EXPECT_FALSE(msg.problems.empty());
}

TEST(MimeImport, ManyPartsAreBounded) {
  std::string raw =
      "From: a@b\r\nSubject: many\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
      "boundary=m\r\n\r\n";
  // 3000 parts against kMimeMaxParts of 1000; the test expects fewer attachments than the bound
  // and a problem noted.
  for (int i = 0; i < 3000; ++i)
    raw += "--m\r\nContent-Type: application/x-part; name=p" + std::to_string(i) + "\r\n\r\nx\r\n";
  raw += "--m--\r\n";
  const ParsedMessage msg = parseMimeMessage(raw);
  EXPECT_LT(msg.attachments.size(), static_cast<std::size_t>(kMimeMaxParts));
  EXPECT_FALSE(msg.problems.empty());
}

TEST(MimeImport, GarbageNeverCrashes) {
  const std::string seeds[] = {readFixture("simple.eml"), readFixture("multipart.eml"),
                               readFixture("broken.eml")};
  // A fixed seed makes every round repeat exactly, so a failing input can be rebuilt.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    std::string raw = seeds[round % 3];
    // One to twenty edits per round, each of one of three kinds: overwrite a byte, erase up to 39
    // bytes (erase stops at the end), or insert 1 to 5 copies of one of the 9 characters in the
    // literal.
    const int edits = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < edits; ++i) {
      const std::size_t at = rng() % raw.size();
      switch (rng() % 3) {
        case 0:
          raw[at] = static_cast<char>(rng());
          break;
        case 1:
          raw.erase(at, rng() % 40);
          break;
        default:
          raw.insert(at, std::string(1 + rng() % 5, "\r\n-=:<>\"\xff"[rng() % 9]));
          break;
      }
      // Keeps raw non-empty so the next rng() % raw.size() never divides by zero.
      if (raw.empty()) raw = "x";
    }
    const ParsedMessage msg = parseMimeMessage(raw);
    // Besides not crashing or throwing, the size must equal the mangled input's length.
    EXPECT_EQ(msg.size, raw.size());
  }
}

TEST(MimeImport, MissingFileThrows) {
  EXPECT_THROW(parseMimeFile(fixture("no-such-file.eml")), MimeImportError);
}

}  // namespace
TEST(MimeImport, AddressListsAsUsersWriteThem) {
  using R = ParsedRecipient;
  const auto to = RecipientType::To;
  struct Case {
    std::string text;
    std::vector<ParsedRecipient> want;
  } cases[] = {
      {"", {}},
      {"ann@a.example", {R{"", "ann@a.example", to}}},
      {"Ann <ann@a.example>, bob@b.example",
       {R{"Ann", "ann@a.example", to}, R{"", "bob@b.example", to}}},
      {"\"Doe, John\" <jd@c.example>; x@d.example",
       {R{"Doe, John", "jd@c.example", to}, R{"", "x@d.example", to}}},
      {"team: a@e.example, b@e.example;", {R{"", "a@e.example", to}, R{"", "b@e.example", to}}},
      {"J\xF6rg <j@f.example>", {R{"Jörg", "j@f.example", to}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseAddressList(c.text, to), c.want) << c.text;
  // The type argument is copied into each recipient.
  EXPECT_EQ(parseAddressList("c@g.example", RecipientType::Cc).at(0).type, RecipientType::Cc);
  vel::ScopedAnsiCodePage cyrillic(1251);
  // Under code page 1251 the same kind of 8-bit name is expected to read in that page, unlike mail
  // texts.
  EXPECT_EQ(parseAddressList("\xC0\xED\xED\xE0 <a@r.example>", to).at(0).name, "Анна")
      << "8-bit text in the code page in use";
}

}  // namespace mailhost
