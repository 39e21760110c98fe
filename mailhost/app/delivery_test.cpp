/*
 * Tests delivery end to end through HostFixture. Raw RFC 822 texts are delivered into a host, then
 * read back both through the item's object-model accessors and through its message properties. The
 * checks cover each text in its Unicode form and in its 8-bit form in the host's code page. One
 * test restarts the host to check what was stored, and another delivers from another thread to
 * check that events wait for the pump. A final test checks that sendMail files a sent message,
 * with its recipients, in Sent Items.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "mailhost/api/mapi.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/hostfixture.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/app/outgoing.h"
#include "mailhost/store/textprops.h"

using namespace mailhost;

namespace {

class CountingSink : public EventSink {
 public:
  // Records each event's dispatch id in the order it arrives, so a test can compare the whole
  // sequence.
  std::vector<DispId> ids;
  HRESULT Invoke(DispId id, std::vector<Variant>&) noexcept override {
    ids.push_back(id);
    return S_OK;
  }
};

// Has encoded-word From and Subject lines, X-Priority 1 (which the plain-message test expects as
// high importance), a quoted-printable UTF-8 body, and three recipients across To and Cc.
const char* kPlain =
    "Return-Path: <ann@example.org>\r\n"
    "Received: from mx.example.org (mx.example.org [192.0.2.7]) by in.example.net\r\n"
    "From: =?ISO-8859-1?Q?J=F6rg?= <joerg@example.org>\r\n"
    "To: Ann <ann@example.net>, bob@example.net\r\n"
    "Cc: Cy <cy@example.net>\r\n"
    "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
    "Message-ID: <abc@example.org>\r\n"
    "Date: Tue, 02 Jan 2024 10:00:00 +0000\r\n"
    "X-Priority: 1\r\n"
    "velmorant-processed: 2020-01-01 00:00:00\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Caf=C3=A9 ok\r\n";

// The argument is inserted verbatim as the base64 body of the application/pdf part. It follows a
// multipart/alternative part with plain and HTML text.
std::string multipart(const std::string& attachment) {
  return "From: a@example.org\r\nTo: b@example.net\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=XX\r\n\r\n"
         "--XX\r\nContent-Type: multipart/alternative; boundary=YY\r\n\r\n"
         "--YY\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
         "--YY\r\nContent-Type: text/html\r\n\r\n<html><b>hello</b></html>\r\n--YY--\r\n"
         "--XX\r\nContent-Type: application/pdf; name=report.pdf\r\n"
         "Content-Disposition: attachment; filename=report.pdf\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         attachment + "\r\n--XX--\r\n";
}

std::string sample(const char* name) {
  // Reads a sample message byte for byte from the samples directory, found relative to the test
  // source directory.
  std::ifstream in(std::filesystem::path(VEL_TEST_SOURCE_DIR) / ".." / ".." / "samples" / name,
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The item's text of tag in both forms: the Unicode one (as UTF-8) and the add-in's 8-bit one.
struct BothForms {
  std::string unicode, ansi;
};
BothForms textOf(Message& msg, ULONG tag) {
  BothForms t;
  std::unique_ptr<SPropValue> v;
  // Asks for the same property as PT_UNICODE to get the stored Unicode text, then converts that
  // text to UTF-8 for comparison.
  if (HrGetOneProp(msg, CHANGE_PROP_TYPE(tag, PT_UNICODE), v) == S_OK)
    t.unicode = utf16ToUtf8(v->bin);
  // A property that cannot be read leaves its form empty. The same `v` is reused for both reads.
  if (HrGetOneProp(msg, tag, v) == S_OK) t.ansi = v->bin;
  return t;
}

// The start of the item's RTF body, uncompressed; empty when it has none.
std::string rtfHead(Message& msg) {
  std::shared_ptr<Stream> raw, rtf;
  if (msg.OpenStream(PR_RTF_COMPRESSED, 0, raw) != S_OK ||
      WrapCompressedRTFStream(raw, 0, rtf) != S_OK)
    return {};
  // Reads at most 119 bytes, enough to check the RTF header's control words. `got` bounds the
  // returned string.
  char head[120] = {};
  ULONG got = 0;
  rtf->Read(head, sizeof head - 1, &got);
  return std::string(head, got);
}

}  // namespace

// The mail's own texts are kept in Unicode through a restart of the host; the add-in reads
// them in its code page, for Latin mail exactly as before.
TEST(Delivery, MailTextsAreKeptInUnicodeAndReadIn8BitByTheAddIn) {
  const struct {
    const char* name;
    std::string raw;
    std::string subject, sender, body, html;  // UTF-8; body: its start
    // Letters outside the default host code page show as '?' in these expectations.
    std::string subject8, sender8, body8;     // what the add-in reads
  } cases[] = {
      {"KOI8-R sample", sample("14-letter-koi8r.eml"), "Фотографии из поездки", "Ольга Смирнова",
       "Здравствуйте, Пэт!\r\n", "", "?????????? ?? ???????", "????? ????????",
       "????????????, ??"
       "?!\r\n"},
      {"UTF-8 with HTML",
       "From: =?UTF-8?B?zprOsc67zrfOvM6tz4HOsSDigJQgY2Fmw6k=?= <kali@gr.example>\r\n"
       "Subject: =?UTF-8?Q?=CE=93=CE=B5=CE=B9=CE=B1_=E2=82=AC?=\r\nMIME-Version: 1.0\r\n"
       "Content-Type: multipart/alternative; boundary=B\r\n\r\n"
       "--B\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nΚαλημέρα, café\r\n"
       "--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Καλημέρα, café</p>\r\n"
       "--B--\r\n",
       "Γεια €", "Καλημέρα — café", "Καλημέρα, café", "<p>Καλημέρα, café</p>", "???? \x80",
       "???????? \x97 caf\xE9", "????????, caf\xE9"},
      {"ISO-2022-JP",
       "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQiAbJEIyVjtSGyhC?= <hanako@jp.example>\r\n"
       "Subject: =?ISO-2022-JP?B?GyRCMnE1RCROTT1EahsoQg==?=\r\nMIME-Version: 1.0\r\n"
       "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n"
       "\x1b$BMh=5$N2q5D$O2PMKF|$N==;~$+$i$G$9!#\x1b(B\r\n",
       "会議の予定", "山田 花子", "来週の会議は火曜日の十時からです。", "", "?????", "?? ??",
       "?????????????????"},
      {"Latin", kPlain, "Grüße", "Jörg", "Café ok", "",
       "Gr\xFC\xDF"
       "e",
       "J\xF6rg", "Caf\xE9 ok"},
  };
  HostFixture f;
  std::vector<std::int64_t> ids;
  // Only ids are kept, because the items are looked up again after the restart.
  for (const auto& c : cases) ids.push_back(itemData(f.deliver(c.raw))->itemId());
  // After the restart, every value checked below must come from what the store kept.
  f.restart();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    auto item = QueryInterface<MailItem>(f.host().itemById(ids[i]));
    auto msg = QueryInterface<Message>(item->MAPIOBJECT());
    const BothForms subject = textOf(*msg, PR_SUBJECT_A), sender = textOf(*msg, PR_SENDER_NAME_A),
                    body = textOf(*msg, PR_BODY_A), html = textOf(*msg, PR_BODY_HTML_A);
    EXPECT_EQ(subject.unicode, c.subject);
    EXPECT_EQ(sender.unicode, c.sender);
    // Bodies are compared by prefix, since the stored body may carry more after the expected
    // start.
    EXPECT_EQ(body.unicode.substr(0, c.body.size()), c.body);
    EXPECT_EQ(html.unicode.substr(0, c.html.size()), c.html);
    EXPECT_EQ(subject.ansi, c.subject8);
    EXPECT_EQ(sender.ansi, c.sender8);
    EXPECT_EQ(body.ansi.substr(0, c.body8.size()), c.body8);
    EXPECT_EQ(item->Subject(), c.subject8);
    EXPECT_EQ(item->SenderName(), c.sender8);
    EXPECT_EQ(item->Body().substr(0, c.body8.size()), c.body8);
    // The folder's summary list shows the Unicode subject, not the 8-bit one.
    EXPECT_EQ(f.host().store().summary(ids[i])->subject, c.subject) << "the list";
    // The add-in tags the subject in 8-bit: the Unicode subject stays behind the tag.
    item->SetSubject("[SPAM: BLAST] " + item->Subject());
    item->Save();
    // The 8-bit write keeps the untouched part of the subject in its original Unicode letters
    // instead of the '?' the add-in read.
    EXPECT_EQ(textOf(*msg, PR_SUBJECT_A).unicode, "[SPAM: BLAST] " + c.subject);
    EXPECT_EQ(item->Subject(), "[SPAM: BLAST] " + c.subject8);
  }
}

// Under another code page (a Russian user's 1251) the same store hands the add-in its texts in
// that code page: a Cyrillic mail reads in full, what mail brings stays Unicode in the store,
// and an 8-bit write comes back as Unicode.
TEST(Delivery, TheAddInReadsInTheHostsCodePage) {
  // Builds the host with code page 1251 instead of the fixture's default.
  HostFixture f(1251);
  const std::string subject8 =
      "\xD4\xEE\xF2\xEE\xE3\xF0\xE0\xF4\xE8\xE8 \xE8\xE7 "
      "\xEF\xEE\xE5\xE7\xE4\xEA\xE8";  // Фотографии из поездки
  auto item = QueryInterface<MailItem>(f.deliver(sample("14-letter-koi8r.eml")));
  auto msg = QueryInterface<Message>(item->MAPIOBJECT());
  EXPECT_EQ(item->Subject(), subject8);
  EXPECT_EQ(item->SenderName(), "\xCE\xEB\xFC\xE3\xE0 \xD1\xEC\xE8\xF0\xED\xEE\xE2\xE0");
  EXPECT_EQ(item->Body().substr(0, 13), "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9\xF2\xE5,");
  std::unique_ptr<SPropValue> v;
  ASSERT_EQ(HrGetOneProp(*msg, PR_INTERNET_CPID, v), S_OK);
  // The stored Internet code page follows the host's code page.
  EXPECT_EQ(v->l, 1251);

  // The tag goes on and off in 8-bit; the subject stays Cyrillic in the store.
  item->SetSubject("[SPAM:USER] " + item->Subject());
  item->Save();
  EXPECT_EQ(textOf(*msg, PR_SUBJECT_A).unicode, "[SPAM:USER] Фотографии из поездки");
  // Removes the 12-character tag "[SPAM:USER] " that was added above.
  item->SetSubject(item->Subject().substr(12));
  item->Save();
  EXPECT_EQ(textOf(*msg, PR_SUBJECT_A).unicode, "Фотографии из поездки");
  EXPECT_EQ(item->Subject(), subject8);

  // Names, addresses and file names arrive in Unicode and read in the code page.
  auto named = QueryInterface<MailItem>(f.deliver(
      "From: =?UTF-8?B?0JDQvdC90LA=?= <anna@ru.example>\r\n"
      "To: =?UTF-8?B?0JHQvtGA0LjRgQ==?= <boris@ru.example>, =?UTF-8?Q?J=C3=B6rg?= <j@x.example>\r\n"
      "Subject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=XX\r\n\r\n"
      "--XX\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
      "--XX\r\nContent-Type: application/pdf\r\n"
      "Content-Disposition: attachment; filename=\"=?UTF-8?B?0L7RgtGH0ZHRgi5wZGY=?=\"\r\n\r\n"
      "x\r\n--XX--\r\n"));
  EXPECT_EQ(named->SenderName(), "\xC0\xED\xED\xE0");  // Анна
  // Recipient display names are joined with "; ", and a letter outside code page 1251 reads as
  // '?'.
  EXPECT_EQ(named->To(), "\xC1\xEE\xF0\xE8\xF1; J?rg");
  auto namedMsg = QueryInterface<Message>(named->MAPIOBJECT());
  std::shared_ptr<MAPITable> table;
  ASSERT_EQ(namedMsg->GetAttachmentTable(0, table), S_OK);
  SRowSet rows;
  // Requests the file name in both the 8-bit and the Unicode form, so each column can be checked.
  SPropTagArray cols{PR_ATTACH_LONG_FILENAME_A,
                     CHANGE_PROP_TYPE(PR_ATTACH_LONG_FILENAME_A, PT_UNICODE)};
  ASSERT_EQ(HrQueryAllRows(*table, &cols, rows), S_OK);
  ASSERT_EQ(rows.cRows(), 1u);
  EXPECT_EQ(rows.aRow[0].lpProps[0].bin, "\xEE\xF2\xF7\xB8\xF2.pdf");  // отчёт.pdf
  EXPECT_EQ(utf16ToUtf8(rows.aRow[0].lpProps[1].bin), "отчёт.pdf");

  // The RTF the store makes says its code page.
  EXPECT_TRUE(rtfHead(*msg).starts_with("{\\rtf1\\ansi\\ansicpg1251\\")) << rtfHead(*msg);
}

// Headers the import once read short reach the item whole: encoded words keep their text, and
// a file that ends inside a header line keeps the sender and subject before it.
TEST(Delivery, StoredSubjectAndSenderOfDifficultHeaders) {
  const struct {
    const char* name;
    std::string raw;
    std::string subject, sender;  // UTF-8
    std::string subject8, sender8, address;
  } cases[] = {
      {"encoded words",
       "From: =?x-unknown?Q?Jos=E9?= <jose@example.org>\r\n"
       "Subject: =?utf-8?B?SGVsbG8?= =?utf-8?B?!!!?= tail\r\n\r\nbody\r\n",
       "Hello =?utf-8?B?!!!?= tail", "José", "Hello =?utf-8?B?!!!?= tail", "Jos\xE9",
       "jose@example.org"},
      {"cut short in a header line", "From: Ann <ann@example.org>\r\nSubject: Lunch\r\nSubj",
       "Lunch", "Ann", "Lunch", "Ann", "ann@example.org"},
  };
  HostFixture f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto delivered = f.deliver(c.raw);
    auto item = QueryInterface<MailItem>(delivered);
    auto msg = QueryInterface<Message>(item->MAPIOBJECT());
    EXPECT_EQ(textOf(*msg, PR_SUBJECT_A).unicode, c.subject);
    EXPECT_EQ(textOf(*msg, PR_SENDER_NAME_A).unicode, c.sender);
    EXPECT_EQ(item->Subject(), c.subject8);
    EXPECT_EQ(item->SenderName(), c.sender8);
    EXPECT_EQ(item->SenderEmailAddress(), c.address);
    EXPECT_EQ(f.host().store().summary(itemData(delivered)->itemId())->subject, c.subject);
  }
}

TEST(Delivery, PlainMessageBecomesInboxItem) {
  HostFixture f;
  auto item = QueryInterface<MailItem>(f.deliver(kPlain));
  EXPECT_EQ(item->MessageClass(), "IPM.Note");
  EXPECT_EQ(item->Subject(),
            "Gr\xFC\xDF"
            "e");
  EXPECT_EQ(item->SenderName(), "J\xF6rg");
  EXPECT_EQ(item->SenderEmailAddress(), "joerg@example.org");
  EXPECT_EQ(item->Body().substr(0, 7), "Caf\xE9 ok");
  EXPECT_TRUE(item->UnRead());
  EXPECT_TRUE(item->Sent());
  EXPECT_EQ(item->Importance(), olImportanceHigh);
  EXPECT_GT(item->Size(), 0);
  EXPECT_EQ(item->Parent()->Name(), "Inbox");
  // The received time equals the fixture clock's time at delivery.
  EXPECT_DOUBLE_EQ(item->ReceivedTime().value, fileTimeToDateTime(f.clock().nowFileTime()).value);
  EXPECT_EQ(item->UserProperties()->Count(), 0) << "message content never sets user properties";
  auto msg = QueryInterface<Message>(item->MAPIOBJECT());
  std::unique_ptr<SPropValue> v;
  ASSERT_EQ(HrGetOneProp(*msg, PR_TRANSPORT_MESSAGE_HEADERS_A, v), S_OK);
  // The transport headers are kept verbatim from their first byte, including the '\r' of each line
  // end.
  EXPECT_EQ(v->bin.substr(0, 31), "Return-Path: <ann@example.org>\r");
  EXPECT_NE(v->bin.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?="), std::string::npos) << "verbatim";
  std::shared_ptr<MAPITable> table;
  ASSERT_EQ(msg->GetRecipientTable(0, table), S_OK);
  SRowSet rows;
  SPropTagArray cols{PR_DISPLAY_NAME_A, PR_EMAIL_ADDRESS_A, PR_RECIPIENT_TYPE};
  ASSERT_EQ(HrQueryAllRows(*table, &cols, rows), S_OK);
  // Two To recipients and one Cc recipient, in header order, so row 1 is bob and row 2 is the Cc.
  ASSERT_EQ(rows.cRows(), 3u);
  EXPECT_EQ(rows.aRow[1].lpProps[1].bin, "bob@example.net");
  EXPECT_EQ(rows.aRow[2].lpProps[2].l, static_cast<std::int32_t>(MAPI_CC));
  // The RTF the host made is marked as made from text.
  EXPECT_NE(rtfHead(*msg).find("\\fromtext"), std::string::npos);
}

TEST(Delivery, PartsAndAttachments) {
  HostFixture f;
  auto item = QueryInterface<MailItem>(f.deliver(multipart("JVBERi0xLjQK")));
  EXPECT_EQ(item->HTMLBody().substr(0, 6), "<html>");
  auto msg = QueryInterface<Message>(item->MAPIOBJECT());
  std::shared_ptr<MAPITable> table;
  ASSERT_EQ(msg->GetAttachmentTable(0, table), S_OK);
  SRowSet rows;
  SPropTagArray cols{PR_ATTACH_NUM, PR_ATTACH_FILENAME_A, PR_ATTACH_METHOD};
  ASSERT_EQ(HrQueryAllRows(*table, &cols, rows), S_OK);
  ASSERT_EQ(rows.cRows(), 1u);
  EXPECT_EQ(rows.aRow[0].lpProps[1].bin, "report.pdf");
  // A stored attachment is read back as attached by value.
  EXPECT_EQ(rows.aRow[0].lpProps[2].l, static_cast<std::int32_t>(ATTACH_BY_VALUE));
  // With an HTML part, the RTF is made from the HTML.
  EXPECT_NE(rtfHead(*msg).find("\\fromhtml1"), std::string::npos);
}

TEST(Delivery, BadInputIsStillDelivered) {
  HostFixture f;
  struct Case {
    const char* name;
    std::string raw;
  } cases[] = {
      {"empty", ""},
      {"no headers", "just some text\r\nwithout any header\r\n"},
      {"8-bit garbage", std::string("Subject: \xFF\xFE\x80 bad\r\n\r\n\x01\x02\xFF body")},
      {"bad charset",
       "Subject: x\r\nContent-Type: text/plain; charset=no-such-charset\r\n\r\nbody\r\n"},
      {"broken MIME",
       "Subject: y\r\nContent-Type: multipart/mixed; boundary=\r\n\r\n--\r\nnothing\r\n"},
      {"large attachment", multipart(std::string(4 * 1024 * 1024, 'A'))},
  };
  int n = 0;
  for (const auto& c : cases) {
    EXPECT_NO_THROW(f.deliver(c.raw)) << c.name;
    // Each case, including the empty text and the 4 MiB attachment, adds exactly one Inbox item.
    EXPECT_EQ(f.folder(olFolderInbox)->Items()->Count(), ++n) << c.name;
  }
}

TEST(Delivery, RaisesNewMailAndItemAddOnThePump) {
  HostFixture f;
  auto appSink = std::make_shared<CountingSink>();
  f.app()->FindConnectionPoint(iid::ApplicationEvents)->Advise(appSink);
  auto items = f.folder(olFolderInbox)->Items();
  auto itemsSink = std::make_shared<CountingSink>();
  items->FindConnectionPoint(iid::ItemsEvents)->Advise(itemsSink);
  // Delivers on another thread and waits for it to finish. The events stay queued until the pump
  // runs.
  std::thread([&] { f.deliver(kPlain); }).join();
  EXPECT_TRUE(appSink->ids.empty());
  EXPECT_TRUE(itemsSink->ids.empty());
  f.pump();
  EXPECT_EQ(appSink->ids, std::vector<DispId>{dispid::NewMail});
  EXPECT_EQ(itemsSink->ids, std::vector<DispId>{dispid::ItemAdd});
  // Delivery elsewhere raises no NewMail.
  auto other = f.folder(olFolderInbox)->Folders()->Add("Lists");
  // A delivery into a subfolder of the Inbox must not raise a second NewMail.
  f.deliver(kPlain, f.host().store().folderByEntryId(other->EntryID())->id);
  f.pump();
  EXPECT_EQ(appSink->ids.size(), 1u);
}

TEST(Outgoing, SentMailLandsInSentItemsWithItsRecipients) {
  HostFixture f;
  auto sentPoint = f.folder(olFolderSentMail)->Items();
  auto sink = std::make_shared<CountingSink>();
  sentPoint->FindConnectionPoint(iid::ItemsEvents)->Advise(sink);
  OutgoingMail mail;
  mail.from = "Me <me@home.example>";
  mail.to = "Ann <ann@a.example>, bob@b.example";
  mail.cc = "cy@c.example";
  mail.subject = "Lunch";
  // A bare '\n' is expected back as "\r\n" in the stored body.
  mail.body = "See you\nat noon";
  ItemRecord rec = sendMail(f.host(), mail);
  f.pump();
  EXPECT_EQ(sink->ids, std::vector<DispId>{dispid::ItemAdd}) << "a Sent Items watcher sees it";
  EXPECT_EQ(f.folder(olFolderOutbox)->Items()->Count(), 0);
  auto item = QueryInterface<MailItem>(f.host().itemById(rec.id));
  EXPECT_EQ(item->Parent()->Name(), "Sent Items");
  EXPECT_TRUE(item->Sent());
  EXPECT_FALSE(item->UnRead());
  EXPECT_EQ(item->Subject(), "Lunch");
  EXPECT_EQ(item->Body(), "See you\r\nat noon");
  // Only the address part of the From text is kept as the sender's address.
  EXPECT_EQ(item->SenderEmailAddress(), "me@home.example");
  auto recipients = f.host().store().loadRecipients(rec.id);
  ASSERT_EQ(recipients.size(), 3u);
  // Recipients are stored in the order To then Cc, so index 2 is the Cc.
  EXPECT_EQ(recipients[1].string(PR_EMAIL_ADDRESS_A), "bob@b.example");
  EXPECT_EQ(recipients[2].integer(PR_RECIPIENT_TYPE), static_cast<std::int32_t>(MAPI_CC));

  OutgoingMail nobody;
  nobody.to = "  ";
  nobody.subject = "lost";
  // A To of only spaces has no recipients, so sendMail throws HostError and stores nothing in Sent
  // Items or the Outbox.
  EXPECT_THROW(sendMail(f.host(), nobody), HostError);
  EXPECT_EQ(f.folder(olFolderSentMail)->Items()->Count(), 1);
  EXPECT_EQ(f.folder(olFolderOutbox)->Items()->Count(), 0);
}
