/*
 * Drives TOutlookFilterProcessor against a mail item held in memory. MemStream, RowTable and
 * MemMessage implement the host's stream, table and message interfaces over strings, rows and a
 * property map; MemItem exposes a MemMessage as a mail item and counts how often its MAPI object
 * is requested. fixtureItem builds one message with a transport header, sender, bodies and three
 * recipients. The tests check each head item's value and mode, the empty results without an item,
 * rule matching across modes, debug logging, and that a run opens the message fewer times than
 * separate lookups.
 */
#include "core/engines/filterprocessoroutlook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/base/loggingTS.h"
#include "core/engines/rulestestutil.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"

namespace vel {
namespace {

using namespace mailhost;
using F = TFilterFlag;
using D = TMsgDataMode;
using test::LogCapture;
using test::makeRule;

// A message of the host's MAPI layer held in memory: properties, streams, recipients.
class MemStream : public Stream {
 public:
  explicit MemStream(std::string data) : m_data(std::move(data)) {}
  HRESULT Read(void* buffer, ULONG cb, ULONG* read) override {
    // Reads are clamped to the bytes left, so a read at the end copies nothing and still returns
    // S_OK.
    const size_t n = std::min<size_t>(cb, m_data.size() - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  // Read-only: writes and SetSize are refused.
  HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* pos) override {
    // SET is absolute, CUR relative to the current position, and any other origin counts from the
    // end.
    m_pos = static_cast<size_t>(origin == STREAM_SEEK_SET ? move
                                : origin == STREAM_SEEK_CUR ? m_pos + move
                                                            : m_data.size() + move);
    if (pos) *pos = m_pos;
    return S_OK;
  }
  HRESULT SetSize(std::uint64_t) override { return STG_E_ACCESSDENIED; }
  HRESULT Commit(ULONG) override { return S_OK; }
  HRESULT Stat(STATSTG& stat, ULONG) override {
    // Only the size is filled in.
    stat.cbSize = m_data.size();
    return S_OK;
  }

 private:
  std::string m_data;
  size_t m_pos = 0;
};

// Projects stored rows onto the columns chosen by SetColumns.
class RowTable : public MAPITable {
 public:
  explicit RowTable(std::vector<SRow> rows) : m_rows(std::move(rows)) {}
  HRESULT SetColumns(const SPropTagArray& columns, ULONG) override {
    m_columns = columns;
    return S_OK;
  }
  HRESULT GetRowCount(ULONG, ULONG& count) override {
    count = static_cast<ULONG>(m_rows.size());
    return S_OK;
  }
  HRESULT SeekRow(ULONG, std::int32_t, std::int32_t*) override {
    // Ignores origin and offset and always rewinds to the first row.
    m_pos = 0;
    return S_OK;
  }
  // Returns up to count rows from the current position, each with exactly the set columns in their
  // order; a column a row lacks becomes a MAPI_E_NOT_FOUND error value, and the last matching
  // property wins.
  HRESULT QueryRows(std::int32_t count, ULONG, SRowSet& rows) override {
    rows.aRow.clear();
    for (; m_pos < m_rows.size() && static_cast<std::int32_t>(rows.aRow.size()) < count;
         ++m_pos) {
      SRow out;
      for (ULONG tag : m_columns) {
        SPropValue v = SPropValue::Error(tag, MAPI_E_NOT_FOUND);
        for (const SPropValue& p : m_rows[m_pos].lpProps) {
          if (p.ulPropTag == tag) v = p;
        }
        out.lpProps.push_back(v);
      }
      rows.aRow.push_back(out);
    }
    return S_OK;
  }

 private:
  std::vector<SRow> m_rows;
  SPropTagArray m_columns;
  size_t m_pos = 0;
};

// Only string properties exist, keyed by tag; writes and attachment changes are unsupported.
class MemMessage : public Message {
 public:
  std::map<ULONG, std::string> strings;
  std::vector<SRow> recipients;

  // One value per requested tag in order; any missing tag makes the whole call return
  // MAPI_W_ERRORS_RETURNED.
  HRESULT GetProps(const SPropTagArray& tags, ULONG, std::vector<SPropValue>& values) override {
    values.clear();
    HRESULT r = S_OK;
    for (ULONG tag : tags) {
      auto it = strings.find(tag);
      if (it == strings.end()) {
        values.push_back(SPropValue::Error(tag, MAPI_E_NOT_FOUND));
        r = MAPI_W_ERRORS_RETURNED;
      } else {
        values.push_back(SPropValue::String(tag, it->second));
      }
    }
    return r;
  }
  HRESULT GetPropList(ULONG, SPropTagArray& tags) override {
    tags.clear();
    // Tags come out in ascending order, as std::map keeps them.
    for (const auto& p : strings) tags.push_back(p.first);
    return S_OK;
  }
  HRESULT SetProps(const std::vector<SPropValue>&) override { return MAPI_E_NO_SUPPORT; }
  HRESULT DeleteProps(const SPropTagArray&) override { return MAPI_E_NO_SUPPORT; }
  HRESULT OpenProperty(ULONG tag, const Guid&, ULONG, ULONG,
                       std::shared_ptr<Unknown>& out) override {
    auto it = strings.find(tag);
    if (it == strings.end()) return MAPI_E_NOT_FOUND;
    // Each opening yields a fresh stream over a copy, positioned at the start.
    out = std::make_shared<MemStream>(it->second);
    return S_OK;
  }
  HRESULT SaveChanges(ULONG) override { return S_OK; }
  HRESULT GetIDsFromNames(const std::vector<MAPINAMEID>&, ULONG, SPropTagArray&) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT GetRecipientTable(ULONG, std::shared_ptr<MAPITable>& out) override {
    // A new table over a copy of the recipients on every call.
    out = std::make_shared<RowTable>(recipients);
    return S_OK;
  }
  HRESULT GetAttachmentTable(ULONG, std::shared_ptr<MAPITable>& out) override {
    // No attachments, which is why AttachSize is expected to be 0.
    out = std::make_shared<RowTable>(std::vector<SRow>());
    return S_OK;
  }
  HRESULT OpenAttach(ULONG, const Guid*, ULONG, std::shared_ptr<Attach>&) override {
    return MAPI_E_NOT_FOUND;
  }
  HRESULT CreateAttach(const Guid*, ULONG, ULONG&, std::shared_ptr<Attach>&) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT DeleteAttach(ULONG, std::uintptr_t, void*, ULONG) override { return MAPI_E_NO_SUPPORT; }
  HRESULT ModifyRecipients(ULONG, const std::vector<SRow>&) override { return MAPI_E_NO_SUPPORT; }
};

// A mail item whose MAPI object is a MemMessage.
class MemItem : public OutlookItem {
 public:
  explicit MemItem(std::shared_ptr<MemMessage> m) : message(std::move(m)) {}
  std::shared_ptr<MemMessage> message;
  // Lets OneMailObjectServesAWholeRun count how often the message is opened.
  int mapiObjectCalls = 0;

  int Class() override { return olMail; }
  std::shared_ptr<mailhost::Application> Application() override { return nullptr; }
  std::shared_ptr<MAPIFolder> Parent() override { return nullptr; }
  std::string EntryID() override { return "00AA"; }
  std::string MessageClass() override { return "IPM.Note"; }
  void SetMessageClass(const std::string&) override {}
  std::string Subject() override { return message->strings[PR_SUBJECT_A]; }
  void SetSubject(const std::string&) override {}
  std::string Body() override { return message->strings[PR_BODY_A]; }
  void SetBody(const std::string&) override {}
  // Fixed item size; the EntireSize case expects exactly this number.
  int Size() override { return 4321; }
  DateTime CreationTime() override { return {}; }
  DateTime LastModificationTime() override { return {}; }
  int Sensitivity() override { return olNormal; }
  void SetSensitivity(int) override {}
  int Importance() override { return olImportanceNormal; }
  void SetImportance(int) override {}
  bool UnRead() override { return true; }
  void SetUnRead(bool) override {}
  std::string Categories() override { return {}; }
  bool Saved() override { return true; }
  std::shared_ptr<mailhost::UserProperties> UserProperties() override { return nullptr; }
  void Save() override {}
  void Delete() override {}
  std::shared_ptr<OutlookItem> Move(std::shared_ptr<MAPIFolder>) override { return nullptr; }
  void Display(bool) override {}
  std::shared_ptr<mailhost::Inspector> GetInspector() override { return nullptr; }
  std::shared_ptr<Unknown> MAPIOBJECT() override {
    ++mapiObjectCalls;
    return message;
  }
};

// One recipient row with display name, address and a MAPI_TO, MAPI_CC or MAPI_BCC type.
SRow recipient(const std::string& name, const std::string& addr, int type) {
  SRow r;
  r.lpProps = {SPropValue::String(PR_DISPLAY_NAME_A, name),
               SPropValue::String(PR_EMAIL_ADDRESS_A, addr), SPropValue::Long(PR_RECIPIENT_TYPE, type)};
  return r;
}

// No Sender, X-Sender or envelope-from fields, and X-Mailer's value is padded with spaces on both
// sides to show that header values are read trimmed.
const char* kHeader =
    "Received: from mx.example (mx.example [192.0.2.7]) by in.example\r\n"
    "Received: from relay.example by mx.example\r\n"
    "From: \"Alice\" <alice@example.com>\r\n"
    "To: bob@example.org\r\n"
    "Subject: Cheap pills\r\n"
    "Reply-To: sales@example.com\r\n"
    "Envelope-To: bob@example.org\r\n"
    "X-Mailer:   Test Mailer  \r\n";

std::shared_ptr<MemItem> fixtureItem() {
  auto m = std::make_shared<MemMessage>();
  m->strings[PR_TRANSPORT_MESSAGE_HEADERS_A] = kHeader;
  m->strings[PR_SUBJECT_A] = "Cheap pills";
  m->strings[PR_SENDER_NAME_A] = "Alice";
  m->strings[PR_SENDER_EMAIL_ADDRESS_A] = "alice@example.com";
  // 10 + 2 + 11 + 2 + 7 = 32 bytes, the TextBodySize case; the HTML body is 12, and FullBodySize
  // 44 is their sum.
  m->strings[PR_BODY_A] = "Hello Bob,\r\n> you wrote\r\nregards";
  m->strings[PR_BODY_HTML_A] = "<p>Hello</p>";
  // Dave is Bcc and so appears in neither the "to" nor the "cc" value.
  m->recipients = {recipient("Bob", "bob@example.org", MAPI_TO),
                   recipient("Carol", "carol@example.org", MAPI_CC),
                   recipient("Dave", "dave@example.org", MAPI_BCC)};
  return std::make_shared<MemItem>(m);
}

TEST(OutlookHeadItems, ValuesAndKinds) {
  // The store's header text is read trimmed; "Head" gives every line with CR LF again.
  const std::string header = Trim(kHeader) + "\r\n";
  // HeadSize is the length of the trimmed header text, without the final CR LF that "Head" gives
  // back.
  const std::string trimmedHeaderLength = std::to_string(Trim(kHeader).size());
  struct Case {
    const char* headItem;
    std::string value;
    TMsgDataMode kind;
  };
  // "to" and "cc" list each recipient as a quoted name and address followed by ", ", and the
  // trailing separator is kept.
  const Case cases[] = {
      {"subject", "Cheap pills", D::OneLine},
      {"SUBJECT", "Cheap pills", D::OneLine},
      {"FromName", "Alice", D::OneLine},
      {"FromAddr", "alice@example.com", D::OneLine},
      {"from", "\"Alice\" <alice@example.com>", D::OneLine},
      {"to", "\"Bob\" <bob@example.org>, ", D::OneLine},
      {"cc", "\"Carol\" <carol@example.org>, ", D::OneLine},
      {"Head", header, D::OneLine},
      {"Body", "Hello Bob,\r\n> you wrote\r\nregards", D::OneLine},
      {"TextBody", "Hello Bob,\r\n> you wrote\r\nregards", D::OneLine},
      {"Line", "Hello Bob,\r\n> you wrote\r\nregards", D::Lines},
      {"HTMLBody", "<p>Hello</p>", D::OneLine},
      {"received",
       "Received: from mx.example (mx.example [192.0.2.7]) by in.example\r\n"
       "Received: from relay.example by mx.example\r\n",
       D::Lines},
      // from, sender (none), reply-to, three more empty fields: one pass of the CR LF pair
      // replacement leaves an empty line of the three empty values behind.
      {"Any-Sender", "\"Alice\" <alice@example.com>\r\nsales@example.com\r\n\r\n", D::Lines},
      {"Any-Recipient",
       "\"Bob\" <bob@example.org>, \r\n\"Carol\" <carol@example.org>, \r\nbob@example.org\r\n",
       D::Lines},
      {"HeadSize", trimmedHeaderLength, D::Number},
      {"TextBodySize", "32", D::Number},
      {"HTMLBodySize", "12", D::Number},
      {"FullBodySize", "44", D::Number},
      {"AttachSize", "0", D::Number},
      {"EntireSize", "4321", D::Number},
      {"x-mailer", "Test Mailer", D::OneLine},
      {"X-Not-There", "", D::OneLine},
  };
  // Outside Execute, so every GetHeadData here builds its own mail object from the item.
  TOutlookFilterProcessor p("", fixtureItem(), true, true, false);
  for (const Case& c : cases) {
    TFilter r;
    r.HeadItem = c.headItem;
    // Both flags are set beforehand; only UnknownHeader is expected to be removed, whatever the
    // head item.
    r.Actions = {F::UnknownHeader, F::HitIsSpam};
    p.GetHeadData(r);
    EXPECT_EQ(r.fMsgData, c.value) << c.headItem;
    EXPECT_EQ(r.fMsgDataMode, c.kind) << c.headItem;
    EXPECT_EQ(r.Actions, TFilterFlags{F::HitIsSpam}) << c.headItem;
  }
}

TEST(OutlookHeadItems, AnySenderWithoutExtraFieldsGivesThreeLines) {
  auto item = fixtureItem();
  // The header now lacks a From field, yet the first line is still Alice's address, so the from
  // value comes from the sender properties.
  item->message->strings[PR_TRANSPORT_MESSAGE_HEADERS_A] = "Subject: x\r\n";
  TOutlookFilterProcessor p("", item, true, true, false);
  TFilter r;
  r.HeadItem = "any-sender";
  p.GetHeadData(r);
  // From plus five empty fields gives the address and six CR LF pairs; one replacement pass leaves
  // three, and so two empty lines.
  EXPECT_EQ(SplitLines(r.fMsgData),
            (std::vector<std::string>{"\"Alice\" <alice@example.com>", "", ""}));
}

TEST(OutlookHeadItems, WithoutAnItemEveryValueIsAnEmptyLine) {
  TOutlookFilterProcessor p("", nullptr, true, true, false);
  // Sizes and line items give an empty OneLine value too, and the stale data is overwritten.
  for (const char* h : {"subject", "Line", "HeadSize", "Any-Sender", "x-mailer"}) {
    TFilter r;
    r.HeadItem = h;
    r.fMsgData = "stale";
    p.GetHeadData(r);
    EXPECT_EQ(r.fMsgData, "") << h;
    EXPECT_EQ(r.fMsgDataMode, D::OneLine) << h;
  }
  // The subject value is "", so an Equal rule with an empty expression hits during a run without
  // an item.
  p.Filters.Add(makeRule("subject", "", {F::HitIsSpam}, TMatchMode::Equal));
  EXPECT_EQ(p.Execute(false), (TFilterFlags{F::ResultHIT, F::HitIsSpam}));
}

TEST(OutlookHeadItems, RulesOverTheMessage) {
  struct Case {
    const char* head;
    const char* expr;
    TMatchMode mode;
    bool regex;
    TFilterFlags expected;
  };
  const Case cases[] = {
      // Any line that starts with it; the whole body does not.
      {"Line", "> you", TMatchMode::StartsWith, false, {F::ResultHIT}},
      {"Body", "> you", TMatchMode::StartsWith, false, {F::ResultNOHIT}},
      // Numbers compare as equal, less, more or different only.
      {"HeadSize", "10", TMatchMode::Contains, false, {F::Error}},
      {"HeadSize", "10", TMatchMode::MoreThan, false, {F::ResultHIT}},
      {"received", "\\[192\\.0\\.2\\.7\\]", TMatchMode::Equal, true, {F::ResultHIT}},
      {"Any-Recipient", "carol@", TMatchMode::Contains, false, {F::ResultHIT}},
      {"subject", "PILLS$", TMatchMode::Equal, true, {F::ResultHIT}},
  };
  for (const Case& c : cases) {
    // A fresh processor per case, so Filters[0] is always this case's rule.
    TOutlookFilterProcessor p("", fixtureItem(), true, true, false);
    p.Filters.Add(makeRule(c.head, c.expr, {}, c.mode, c.regex));
    p.Execute(true);
    EXPECT_EQ(p.Filters[0]->LastResult, c.expected) << c.head << " " << c.expr;
  }
}

TEST(OutlookHeadItems, DebugCategoryLogsTheFetch) {
  LogCapture log;
  const uint32_t saved = DebugFlags.load();
  // Only the outlook fetch category is on; the saved flags are restored right after the fetch.
  DebugFlags = dbgFilterOutlook;
  TOutlookFilterProcessor p("", fixtureItem(), true, true, false);
  TFilter r;
  r.HeadItem = "FromName";
  p.GetHeadData(r);
  DebugFlags = saved;
  // Three lines: the lowercased name, the mode as an integer (1 for OneLine here), and the value.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"tfilterprocessor.getheaddata headitem=fromname",
                                                   "tfilterprocessor.getheaddata fMsgDataMode=1",
                                                   "tfilterprocessor.getheaddata fMsgData=Alice"}));
}

TEST(OutlookHeadItems, OneMailObjectServesAWholeRun) {
  auto item = fixtureItem();
  TOutlookFilterProcessor p("", item, true, true, false);
  for (const char* h : {"subject", "from", "to", "x-mailer", "received"}) {
    p.Filters.Add(makeRule(h, "zzz", {F::HitIsScore}, TMatchMode::Contains));
  }
  // One run over five rules reads the message through the run's single mail object.
  p.Execute(false);
  const int perRun = item->mapiObjectCalls;
  // Reset so the count below covers only the separate lookups.
  item->mapiObjectCalls = 0;
  // Each GetHeadData outside a run opens the message anew.
  for (const char* h : {"subject", "from", "to", "x-mailer", "received"}) {
    TFilter r;
    r.HeadItem = h;
    p.GetHeadData(r);
  }
  // Five separate lookups each open the message, so they must exceed the run's count.
  EXPECT_LT(perRun, item->mapiObjectCalls);
}

}  // namespace
}  // namespace vel
