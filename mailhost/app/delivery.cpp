/*
 * Turns a parsed MIME message into an item's values and stores them as a new item in a folder.
 * prepareMessage does the costly work without any lock. It builds the header values, keeps the
 * bodies in UTF-8, compresses an RTF body made from the 8-bit form of the HTML or the plain text,
 * and converts recipients and attachments. storePrepared then takes the host lock, creates the
 * item, fills it through fillFromPrepared with the host clock's time and saves it. deliverMessage
 * and deliverFile parse first, then store, and report the delivery through deliveredTo only after
 * that lock is released.
 */
#include "mailhost/app/delivery.h"

#include <algorithm>
#include <utility>

#include "core/base/ansitext.h"
#include "mailhost/api/codepage.h"
#include "mailhost/app/host.h"
#include "mailhost/app/hostfixture.h"
#include "mailhost/store/lzfu.h"
#include "mailhost/store/mimeimport.h"
#include "mailhost/store/rtfsync.h"
#include "mailhost/store/textprops.h"

namespace mailhost {
namespace {

constexpr ULONG PR_ATTACH_CONTENT_ID_A = 0x3712001E;
// Set to true only for parts the parser marks inline; other attachments carry no value for this
// tag.
constexpr ULONG PR_ATTACHMENT_HIDDEN = 0x7FFE000B;

// The 8-bit form of UTF-8 text: the text itself when it is plain ASCII, else its conversion
// kept in `scratch`.
std::string_view ansiForm(std::string_view utf8, std::string& scratch) {
  // The returned view points into either `utf8` or `scratch`, so it is valid only while both live
  // and `scratch` is not reassigned.
  if (isAscii(utf8)) return utf8;
  scratch = vel::Utf8ToAnsi(utf8);
  return scratch;
}

// UTF-8 of 8-bit text: the text itself when it is plain ASCII.
std::string utf8Of(std::string ansi) {
  // Takes its argument by value so the ASCII case can hand back the same string without converting
  // it.
  if (isAscii(ansi)) return ansi;
  return vel::AnsiToUtf8(ansi);
}

std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t\r\n");
  // A string of only spaces, tabs and line ends trims to empty rather than reaching substr with
  // npos.
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The unfolded value of the first header field `name` (empty when missing).
std::string headerField(const std::string& headers, const std::string& name) {
  // Matching is case-insensitive and needs the colon right after the name, so "Subject :" is not
  // found.
  std::string want = vel::LowerCase(name) + ":";
  std::size_t pos = 0;
  while (pos < headers.size()) {
    std::size_t end = headers.find('\n', pos);
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(pos, end - pos);
    // Only a line's start is compared, so the name inside another field's value never matches.
    if (vel::LowerCase(line.substr(0, want.size())) == want) {
      std::string value = line.substr(want.size());
      std::size_t next = end + 1;
      // Lines that start with a space or tab continue the field. For example, "Message-ID:\n
      // <a@b>\n" gives value "" + " " + " <a@b>", which trims to "<a@b>".
      while (next < headers.size() && (headers[next] == ' ' || headers[next] == '\t')) {
        std::size_t e2 = headers.find('\n', next);
        if (e2 == std::string::npos) e2 = headers.size();
        value += " " + headers.substr(next, e2 - next);
        next = e2 + 1;
      }
      // The first matching field wins. A later field with the same name is never read.
      return trim(value);
    }
    pos = end + 1;
  }
  return {};
}

int importanceOf(const std::string& headers) {
  // Importance takes precedence. A value other than high or low, such as "normal", falls through
  // to X-Priority.
  std::string imp = vel::LowerCase(headerField(headers, "Importance"));
  if (imp == "high") return 2;
  if (imp == "low") return 0;
  std::string prio = headerField(headers, "X-Priority");
  if (!prio.empty()) {
    // Only the first character is read, so "1 (Highest)" gives 2 and "3 (Normal)" gives the
    // default 1.
    if (prio[0] == '1' || prio[0] == '2') return 2;
    if (prio[0] == '4' || prio[0] == '5') return 0;
  }
  return 1;
}

int sensitivityOf(const std::string& headers) {
  std::string s = vel::LowerCase(headerField(headers, "Sensitivity"));
  if (s == "personal") return 1;
  if (s == "private") return 2;
  if (s == "company-confidential") return 3;
  // A missing or unrecognised Sensitivity gives 0.
  return 0;
}

std::string extensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  // Uses the last dot: "report.pdf" gives ".pdf", "a.tar.gz" gives ".gz", and a name without a dot
  // gives an empty extension.
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

PreparedMessage prepareMessage(ParsedMessage p) {
  PreparedMessage m;
  auto head = [&](const SPropValue& v) { m.head.push_back(v); };
  head(SPropValue::String(PR_MESSAGE_CLASS_A, p.messageClass.empty()
                                                  ? std::string(kMessageClassNote)
                                                  : p.messageClass));
  // What the mail brings is kept in Unicode; an ANSI program reads it in its code page.
  const std::string senderName = p.senderName.empty() ? p.senderAddress : p.senderName;
  head(unicodeValue(PR_SUBJECT_A, p.subject));
  // The subject is stored twice, once as the subject and once as the conversation topic.
  head(unicodeValue(PR_CONVERSATION_TOPIC_A, p.subject));
  head(SPropValue::String(PR_TRANSPORT_MESSAGE_HEADERS_A, p.transportHeaders));
  head(unicodeValue(PR_SENDER_NAME_A, senderName));
  head(unicodeValue(PR_SENDER_EMAIL_ADDRESS_A, p.senderAddress));
  head(SPropValue::String(PR_SENDER_ADDRTYPE_A, "SMTP"));
  head(unicodeValue(PR_SENT_REPRESENTING_NAME_A, senderName));
  head(unicodeValue(PR_SENT_REPRESENTING_EMAIL_ADDRESS_A, p.senderAddress));
  std::string messageId = headerField(p.transportHeaders, "Message-ID");
  // An empty Message-ID leaves the property absent instead of storing an empty string.
  if (!messageId.empty()) head(SPropValue::String(PR_INTERNET_MESSAGE_ID_A, messageId));
  head(SPropValue::Long(PR_IMPORTANCE, importanceOf(p.transportHeaders)));
  head(SPropValue::Long(PR_SENSITIVITY, sensitivityOf(p.transportHeaders)));
  // Zero flags make a delivered item read as unread.
  head(SPropValue::Long(PR_MESSAGE_FLAGS, 0));  // received, unread
  // Records the host's current ANSI code page, which is the one the 8-bit forms are read in.
  head(SPropValue::Long(PR_INTERNET_CPID, static_cast<std::int32_t>(GetACP())));
  if (p.sentTime) m.sentTime = unixToFileTime(*p.sentTime);

  // Bodies: the plain text always, the HTML when there is one, and the RTF made from the
  // HTML (\fromhtml1) or the text (\fromtext), as real stores keep them.
  // The bodies move into their values, still in UTF-8; the RTF, made from their 8-bit form,
  // is compressed as it is made.
  std::string ansi;  // the 8-bit form of a body that is not plain ASCII
  // When the HTML is not ASCII, `html` views into `ansi`, so `ansi` must not change until the RTF
  // has been made from it.
  const std::string_view html = p.hasHtmlBody ? ansiForm(p.htmlBody, ansi) : std::string_view();
  // Without a plain part, the text is derived from the HTML's 8-bit form and turned back into
  // UTF-8. With neither part, the body is empty.
  std::string plain = p.hasPlainBody  ? std::move(p.plainBody)
                      : p.hasHtmlBody ? utf8Of(textOfHtml(html))
                                      : std::string();
  LzfuCompressor rtf;
  // Each piece of RTF is compressed as soon as it is produced, so the full uncompressed RTF is
  // never held.
  const RtfSink put = [&](std::string_view piece) { rtf.add(piece); };
  if (p.hasHtmlBody)
    rtfFromHtml(html, put);
  else
    rtfFromText(ansiForm(plain, ansi), put);
  // Frees the 8-bit copy once the RTF is done. The `html` view must not be used after this.
  ansi = std::string();
  m.texts.push_back(utf8Text(PR_BODY_A, std::exchange(plain, std::string())));
  if (p.hasHtmlBody)
    m.texts.push_back(utf8Text(PR_BODY_HTML_A, std::exchange(p.htmlBody, std::string())));
  m.bodies.push_back(SPropValue::Binary(PR_RTF_COMPRESSED, rtf.finish()));
  // The RTF was just made from the stored body, so it is marked as matching it.
  m.bodies.push_back(SPropValue::Bool(PR_RTF_IN_SYNC, true));

  for (const auto& r : p.recipients) {
    PropBag bag;
    // A recipient without a display name shows its address instead.
    bag.set(unicodeValue(PR_DISPLAY_NAME_A, r.name.empty() ? r.address : r.name));
    bag.set(unicodeValue(PR_EMAIL_ADDRESS_A, r.address));
    bag.set(SPropValue::String(PR_ADDRTYPE_A, "SMTP"));
    bag.set(SPropValue::Long(PR_RECIPIENT_TYPE, static_cast<std::int32_t>(r.type)));
    m.recipients.push_back(std::move(bag));
  }

  for (auto& a : p.attachments) {
    AttachmentRecord rec;
    rec.props.set(unicodeValue(PR_ATTACH_FILENAME_A, a.fileName));
    rec.props.set(unicodeValue(PR_ATTACH_LONG_FILENAME_A, a.fileName));
    rec.props.set(unicodeValue(PR_ATTACH_EXTENSION_A, extensionOf(a.fileName)));
    rec.props.set(SPropValue::String(PR_ATTACH_MIME_TAG_A, a.mimeType));
    if (!a.contentId.empty())
      rec.props.set(SPropValue::String(PR_ATTACH_CONTENT_ID_A, a.contentId));
    if (a.isInline) rec.props.set(SPropValue::Bool(PR_ATTACHMENT_HIDDEN, true));
    // The attachment's bytes are moved, not copied, which is why `p` is taken by value and `a` is
    // a non-const reference.
    rec.data = std::move(a.data);
    rec.hasData = true;
    m.attachments.push_back(std::move(rec));
  }
  return m;
}

void fillFromPrepared(MessageData& data, PreparedMessage m, std::int64_t received) {
  for (const auto& v : m.head) data.set(v);
  // Both the delivery time and the creation time are the moment of storing.
  data.set(SPropValue::Time(PR_MESSAGE_DELIVERY_TIME, received));
  // A message without a parsed send time gets the delivery time as its submit time.
  data.set(SPropValue::Time(PR_CLIENT_SUBMIT_TIME, m.sentTime.value_or(received)));
  data.set(SPropValue::Time(PR_CREATION_TIME, received));
  for (auto& v : m.bodies) data.set(std::move(v));
  for (auto& t : m.texts) data.setText(std::move(t));

  auto& recipients = data.recipients();
  for (auto& bag : m.recipients) recipients.push_back(std::move(bag));
  // Reports the recipient change once, after the whole list has been appended.
  data.recipientsChanged();

  for (auto& a : m.attachments) {
    AttachmentRecord& rec = data.createAttachment();
    // Copies each value into a record that the item itself created, rather than moving the
    // prepared record in.
    for (const auto& [id, v] : a.props.values()) rec.props.set(v);
    rec.data = std::move(a.data);
    rec.hasData = true;
  }
}

void fillFromParsed(MessageData& data, const ParsedMessage& p, std::int64_t received) {
  // prepareMessage takes its message by value, so the parsed message is copied here.
  fillFromPrepared(data, prepareMessage(p), received);
}

ItemRecord storePrepared(Host& host, PreparedMessage message, std::int64_t folder) {
  // Everything up to the save runs under the host lock. Preparing the message beforehand keeps the
  // compression out of this region.
  std::lock_guard lock(host.lock());
  MessageStore::ReadScope reads(host.store());
  std::shared_ptr<MessageData> data = host.session().newMessage(folder);
  // The delivery time is read while the lock is held, from the host's clock.
  fillFromPrepared(*data, std::move(message), host.clock().nowFileTime());
  data->save();
  return ItemRecord{data->itemId(), folder, data->entryId()};
}

namespace {

ItemRecord deliverParsed(Host& host, ParsedMessage parsed, std::int64_t folder) {
  const ItemRecord rec = storePrepared(host, prepareMessage(std::move(parsed)), folder);
  // Runs after storePrepared has returned and its lock is released, so the NewMail notice is
  // raised outside the lock.
  host.deliveredTo(folder);
  return rec;
}

}  // namespace

ItemRecord deliverMessage(Host& host, std::string_view raw, std::int64_t folder) {
  return deliverParsed(host, parseMimeMessage(raw), folder);
}

ItemRecord deliverFile(Host& host, const std::filesystem::path& file, std::int64_t folder) {
  ParsedMessage parsed;
  try {
    // Parsing happens before any lock is taken.
    parsed = parseMimeFile(file);
  } catch (const MimeImportError& e) {
    // A file the importer cannot read surfaces as HostError(STG_E_ACCESSDENIED) with the
    // importer's message.
    throw HostError(STG_E_ACCESSDENIED, e.what());
  }
  return deliverParsed(host, std::move(parsed), folder);
}

std::shared_ptr<OutlookItem> HostFixture::deliver(const std::string& raw, std::int64_t folderId) {
  // A folder id of zero means the default Inbox.
  if (!folderId) folderId = m_host->defaultFolderId(olFolderInbox);
  ItemRecord rec = deliverMessage(*m_host, raw, folderId);
  // Returns the live item looked up again by id, not the stored data.
  return m_host->itemById(rec.id);
}

}  // namespace mailhost
