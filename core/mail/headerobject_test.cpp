/*
 * Exercises TMapiMailObject and the free routines of headerobject.h against mails created in a
 * HostFixture inbox. The MessageObject helpers write properties, recipients and compressed RTF
 * straight through the item's MAPI message and save each change, so the code under test reads them
 * back as stored data. Many tests take MAPIInitializeCount before and after a call and require it
 * unchanged, which checks that the mapiInit bracketing is balanced. Most cases are tables that are
 * looped over, with the case name added to each failure message.
 */
#include "core/mail/headerobject.h"

#include <gtest/gtest.h>

#include "core/mail/rtftohtml.h"
#include "mailhost/app/hostfixture.h"
#include "mailhost/store/lzfu.h"

namespace vel {
namespace {

using namespace mailhost;

// ASSERT_TRUE in a void helper only leaves this function on failure; the test goes on running but
// is marked failed.
void check(HRESULT r, const char* what) {
  ASSERT_TRUE(Succeeded(r)) << what << " " << r;
}

class MessageObject : public ::testing::Test {
 protected:
  std::shared_ptr<OutlookItem> newMail(const std::string& subject = "hello",
                                       const std::string& body = "") {
    return fixture.addMail(fixture.folder(olFolderInbox), subject, body);
  }
  // KEEP_OPEN_READWRITE leaves the message open for writing, so several helpers can change the
  // same item one after another.
  static void setProps(OutlookItem& item, const std::vector<SPropValue>& values) {
    auto msg = MessageOf(item);
    check(msg->SetProps(values), "SetProps");
    check(msg->SaveChanges(KEEP_OPEN_READWRITE), "SaveChanges");
  }
  static void addRecipient(OutlookItem& item, const std::string& name, const std::string& addr,
                           ULONG type) {
    // An empty addr leaves PR_EMAIL_ADDRESS_A out of the row entirely; the "No Address" recipient
    // below depends on this.
    SRow row;
    row.lpProps.push_back(SPropValue::String(PR_DISPLAY_NAME_A, name));
    if (!addr.empty()) row.lpProps.push_back(SPropValue::String(PR_EMAIL_ADDRESS_A, addr));
    row.lpProps.push_back(SPropValue::Long(PR_RECIPIENT_TYPE, static_cast<int32_t>(type)));
    auto msg = MessageOf(item);
    check(msg->ModifyRecipients(MODRECIP_ADD, {row}), "ModifyRecipients");
    check(msg->SaveChanges(KEEP_OPEN_READWRITE), "SaveChanges");
  }
  // Stores RTF text as PR_RTF_COMPRESSED without touching the other bodies.
  static void setRtf(OutlookItem& item, const std::string& rtf) {
    auto msg = MessageOf(item);
    std::shared_ptr<Stream> s;
    check(msg->OpenStream(PR_RTF_COMPRESSED, MAPI_CREATE | MAPI_MODIFY, s), "OpenStream");
    // PR_RTF_COMPRESSED holds the LZFu-packed form, so the RTF is compressed before it is written
    // and committed.
    const std::string packed = lzfuCompress(rtf);
    ULONG written = 0;
    check(s->Write(packed.data(), static_cast<ULONG>(packed.size()), &written), "Write");
    check(s->Commit(0), "Commit");
    check(msg->SaveChanges(KEEP_OPEN_READWRITE), "SaveChanges");
  }

  HostFixture fixture;
};

TEST_F(MessageObject, ReadsSenderSubjectRecipientsAndHeader) {
  // The blanks around the subject and the sender values check that the constructor trims what it
  // reads.
  auto item = newMail("  Greetings  ", "plain body");
  setProps(*item, {SPropValue::String(PR_SENDER_NAME_A, " Jane Doe "),
                   SPropValue::String(PR_SENDER_EMAIL_ADDRESS_A, "jane@example.com "),
                   SPropValue::String(PR_TRANSPORT_MESSAGE_HEADERS_A,
                                      "\r\nFrom: x@example.org\r\nSubject: s\r\n\r\n")});
  addRecipient(*item, "Bob", "bob@example.org", MAPI_TO);
  addRecipient(*item, "Carol", "carol@example.org", MAPI_TO);
  addRecipient(*item, "Dave", "dave@example.net", MAPI_CC);
  addRecipient(*item, "Hidden", "hidden@example.net", MAPI_BCC);
  addRecipient(*item, "No Address", "", MAPI_TO);

  // An unchanged count after construction and after every later call shows that each
  // MAPIInitialize was matched by a MAPIUninitialize.
  const int before = MAPIInitializeCount();
  TMapiMailObject m(item, true);
  EXPECT_EQ(MAPIInitializeCount(), before);
  EXPECT_EQ(m.FromAddr(), "jane@example.com");
  EXPECT_EQ(m.FromUsername(), "Jane Doe");
  EXPECT_EQ(m.Subject(), "Greetings");
  EXPECT_EQ(m.Header().GetItem(0), "x@example.org");
  // The To list counts only the two addressed To entries: the BCC entry and the To entry without
  // an address are both left out, which getTOCCCounter(0) == 2 confirms.
  EXPECT_EQ(m.Header().GetCounter(3), 2);

  // Items 8 and 9 join the entries, each followed by ", ", including the last; item 7 is always
  // empty; an unlisted number such as 4 gives "".
  const std::pair<int, std::string> items[] = {
      {0, "jane@example.com"},
      {1, "\"Jane Doe\" <jane@example.com>"},
      {2, "Greetings"},
      {3, "Jane Doe"},
      {7, ""},
      {8, "\"Bob\" <bob@example.org>, \"Carol\" <carol@example.org>, "},
      {9, "\"Dave\" <dave@example.net>, "},
      {4, ""},
  };
  for (const auto& [n, value] : items) EXPECT_EQ(m.getheaditem(n), value) << n;
  EXPECT_EQ(m.getTOCCCounter(0), 2);
  EXPECT_EQ(m.getTOCCCounter(1), 1);
  EXPECT_EQ(m.getTOCCCounter(2), 0);
  EXPECT_EQ(m.getTOCC(1, 0), "\"Carol\" <carol@example.org>");
  // With k = 2 and 3 the index still selects from the To and Cc lists, but only the address is
  // returned; an index past the end, or k = 4, gives "".
  EXPECT_EQ(m.getTOCC(1, 2), "carol@example.org");
  EXPECT_EQ(m.getTOCC(0, 3), "dave@example.net");
  EXPECT_EQ(m.getTOCC(2, 0), "");
  EXPECT_EQ(m.getTOCC(0, 4), "");
  EXPECT_EQ(m.getbody(), "plain body");
  // 10 is the byte length of "plain body"; kind 9 is outside 0..5, so the result is -1.
  EXPECT_EQ(m.GetSize(2), 10);
  EXPECT_EQ(m.GetSize(9), -1);
  EXPECT_EQ(m.GetSize(5), item->Size());
  EXPECT_EQ(MAPIInitializeCount(), before);
}

TEST_F(MessageObject, SenderWithoutNameIsTheAddressAlone) {
  auto item = newMail();
  setProps(*item, {SPropValue::String(PR_SENDER_EMAIL_ADDRESS_A, "a@b.example")});
  TMapiMailObject m(item, true);
  // With no PR_SENDER_NAME_A the quoted-name form falls back to the bare address.
  EXPECT_EQ(m.getheaditem(1), "a@b.example");
  EXPECT_EQ(m.getheaditem(8), "");
}

TEST_F(MessageObject, LargeTransportHeaderIsReadWholeThroughTheStream) {
  std::string header = "Received: from a (a [192.0.2.7]) by b\r\n";
  // The header grows to at least three times kMaxInlinePropertySize, so GetTransportHeaders cannot
  // get it inline and must read it through the stream; equality shows none of it was cut.
  while (header.size() < 3 * kMaxInlinePropertySize)
    header += "X-Filler: " + std::string(70, 'f') + "\r\n";
  // The last line has no CR LF, so this also checks that a final unterminated line is still
  // parsed.
  header += "Subject: last line";
  auto item = newMail();
  setProps(*item, {SPropValue::String(PR_TRANSPORT_MESSAGE_HEADERS_A, header)});
  EXPECT_EQ(GetTransportHeaders(*item), header);
  TMapiMailObject m(item, true);
  EXPECT_EQ(m.Header().GetHeader("subject"), "last line");
  EXPECT_EQ(m.Header().GetItem(6), "192.0.2.7");
}

TEST_F(MessageObject, BodyKinds) {
  struct Case {
    const char* name;
    std::string rtf;   // empty: no RTF
    std::string html;  // empty: no HTML body
    int kind;
  };
  const Case cases[] = {
      {"nothing", "", "", btPlainText},
      {"html body only", "", "<p>x</p>", btHTML},
      {"fromtext", "{\\rtf1\\ansi\\fromtext \\deff0 hello}", "", btPlainText},
      {"fromhtml1", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\*\\htmltag1 <p>}}", "",
       btHTML},
      {"own wrapper", wrapHtmlAsRtf("<b>x</b>"), "", btHTML},
      // Mended: the older wrapper without the blank still counts as HTML.
      {"old wrapper", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1<b>x</b>}", "", btHTML},
      {"plain rtf", "{\\rtf1\\ansi\\deff0 hello}", "", btRTF},
      {"marker past 102 bytes", "{\\rtf1\\ansi" + std::string(100, ' ') + "\\fromtext x}", "",
       btRTF},
      {"fromhtml10 is another word", "{\\rtf1\\fromhtml10 x}", "", btRTF},
  };
  for (const auto& c : cases) {
    auto item = newMail();
    if (!c.html.empty()) setProps(*item, {SPropValue::String(PR_BODY_HTML_A, c.html)});
    // setRtf touches only PR_RTF_COMPRESSED, so in each case the HTML body and the RTF coexist as
    // the table sets them.
    if (!c.rtf.empty()) setRtf(*item, c.rtf);
    const int before = MAPIInitializeCount();
    EXPECT_EQ(getbodytype(*item, true), c.kind) << c.name;
    EXPECT_EQ(MAPIInitializeCount(), before) << c.name;
  }
}

TEST_F(MessageObject, HtmlBodyFallsBackToTheRtf) {
  auto item = newMail();
  setRtf(*item,
         "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\*\\htmltag19 <html>}"
         "{\\*\\htmltag34 <body>}Hi{\\*\\htmltag50 </body>}}");
  // Without PR_BODY_HTML_A, gethtmlbody can only get its text from the RTF.
  MessageOf(*item)->DeleteProps({PR_BODY_HTML_A});
  TMapiMailObject m(item, true);
  EXPECT_EQ(m.gethtmlbody(), " <html> <body>Hi </body>");
  TMMOGB rec;
  ReadBodyProperty(*item, true, PR_RTF_COMPRESSED, rec);
  EXPECT_TRUE(rec.FromRTF);
  EXPECT_FALSE(rec.Failed);
  // rec is reused; a failed open of the deleted HTML body sets Failed on the second read.
  ReadBodyProperty(*item, true, PR_BODY_HTML_A, rec);
  EXPECT_TRUE(rec.Failed);
}

TEST_F(MessageObject, SetBodyPlainText) {
  auto item = newMail("s", "old");
  // PR_RTF_IN_SYNC starts true, so the check below shows that setbody cleared it.
  setProps(*item, {SPropValue::Bool(PR_RTF_IN_SYNC, true)});
  EXPECT_TRUE(setbody(*item, true, "new body", PR_BODY_A));
  TMapiMailObject m(item, true);
  EXPECT_EQ(m.getbody(), "new body");
  std::unique_ptr<SPropValue> inSync;
  ASSERT_TRUE(Succeeded(HrGetOneProp(*MessageOf(*item), PR_RTF_IN_SYNC, inSync)));
  EXPECT_EQ(inSync->l, 0);
  // A tag other than PR_BODY_A or PR_RTF_COMPRESSED is refused.
  EXPECT_FALSE(setbody(*item, true, "x", PR_SUBJECT_A));
}

// Mended: the program's own wrapper is HTML again the next time the message is checked.
TEST_F(MessageObject, SecuredHtmlStaysHtml) {
  auto item = newMail();
  // The braces must survive wrapping into RTF and reading back, so the text read afterwards can be
  // compared byte for byte.
  const std::string html = "<html><body><p>Safe {text}</p></body></html>";
  const int before = MAPIInitializeCount();
  ASSERT_TRUE(setbody(*item, true, wrapHtmlAsRtf(html), PR_RTF_COMPRESSED));
  EXPECT_EQ(MAPIInitializeCount(), before);
  EXPECT_EQ(getbodytype(*item, true), btHTML);
  TMMOGB rec;
  ReadBodyProperty(*item, true, PR_RTF_COMPRESSED, rec);
  EXPECT_EQ(rec.Body, html);
}

TEST_F(MessageObject, SetSubjectWritesTheStoredSubject) {
  auto item = newMail("hello");
  TMapiMailObject m(item, true);
  m.SetSubject("[spam] hello");
  // The object keeps the subject it read; only a newly built object sees the stored change.
  EXPECT_EQ(m.Subject(), "hello");
  EXPECT_EQ(TMapiMailObject(item, true).Subject(), "[spam] hello");
}

// Mended: spam without a Subject still gets its tag.
TEST_F(MessageObject, SetSubjectCreatesAMissingSubject) {
  auto item = newMail("x");
  auto msg = MessageOf(*item);
  check(msg->DeleteProps({PR_SUBJECT_A}), "DeleteProps");
  check(msg->SaveChanges(KEEP_OPEN_READWRITE), "SaveChanges");
  ASSERT_EQ(TMapiMailObject(item, true).Subject(), "");
  TMapiMailObject(item, true).SetSubject("[spam] ");
  // The trailing blank of the written subject is trimmed when the subject is read back.
  EXPECT_EQ(TMapiMailObject(item, true).Subject(), "[spam]");
}

TEST_F(MessageObject, NoItemGivesAnEmptyObjectAndBalancedMapi) {
  const int before = MAPIInitializeCount();
  // A null item must neither throw nor leave MAPI initialised; every getter then gives an empty
  // result.
  TMapiMailObject m(nullptr, true);
  EXPECT_EQ(MAPIInitializeCount(), before);
  EXPECT_EQ(m.getheaditem(1), "");
  EXPECT_EQ(m.getbody(), "");
  EXPECT_EQ(m.gethtmlbody(), "");
  EXPECT_EQ(m.Header().GetCounter(3), 0);
  EXPECT_EQ(MAPIInitializeCount(), before);
}

// Each result is the 1-based position after the tag and its blank: "**SPAM** " is 9 bytes, giving
// 10; "<BLAST|Spamlanguage: x> " is 24 bytes, giving 25. A tag without "$" is compared with case,
// so "[SPAM]" does not match "[spam]"; a placeholder tag matches only at the start of the subject
// and not across a line break.
TEST(Duplicatesubjectmodifycheck, Table) {
  struct Case {
    const char* subject;
    const char* tag;
    int result;
  };
  const Case cases[] = {
      {"**SPAM** hello", "**$spamreason** ", 10},
      {"**SPAM**hello", "**$spamreason** ", 0},
      {"hello **SPAM** x", "**$spamreason** ", 0},
      {"[spam] hello", "[spam]", 7},
      {"hello", "[spam]", 0},
      {"[SPAM] hello", "[spam]", 0},
      // Other placeholder tags, by their fixed text.
      {"[SPAM:Language] hello", "[SPAM:$spamdetector] ", 17},
      {"[SPAM:Blacklist] [x] hi", "[SPAM:$SpamDetector] ", 18},
      {"[SPAM:Language]hello", "[SPAM:$spamdetector] ", 0},
      {"Re: [SPAM:Language] hello", "[SPAM:$spamdetector] ", 0},
      {"<BLAST|Spamlanguage: x> hi", "<$spamdetector|$spamreason> ", 25},
      {"SPAM-Language hello", "SPAM-$spamdetector", 0},
      {"[SPAM:Lang\nuage] hello", "[SPAM:$spamdetector] ", 0},
      // The "**" rule holds for every tag with a placeholder.
      {"**NEW** offer", "[SPAM:$spamdetector] ", 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(duplicatesubjectmodifycheck(c.subject, c.tag), c.result) << c.subject;
  }
}

}  // namespace
}  // namespace vel
