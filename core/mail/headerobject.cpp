/*
 * Reads and writes a mail item's MAPI properties. TMapiMailObject reads the sender, subject, To/Cc
 * lists and transport headers once in its constructor, and reads bodies from streams only when
 * asked. Compressed RTF is opened through a decompressing wrapper and turned into HTML. The free
 * functions write bodies back, guess the body type from the RTF header, and find where an existing
 * spam tag ends in a subject. Most members catch std::exception, log it, and return an empty value
 * or -1. MapiInitGuard brackets a call with MAPIInitialize/MAPIUninitialize when asked.
 */
#include "core/mail/headerobject.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "core/base/ansitext.h"
#include "core/base/loggingTS.h"
#include "core/mail/exmailattach.h"
#include "core/mail/rtftohtml.h"

namespace vel {

using namespace mailhost;

namespace {

// Display names are cut to this many characters in recipient entries.
constexpr size_t kMaxDisplayName = 255;
constexpr size_t kBodyChunk = 4096;
// Number of decoded RTF bytes read when looking for \fromtext or \fromhtml1.
constexpr size_t kBodyTypeProbe = 102;
// Largest property value read through a stream (bodies, headers); a larger one is unreadable.
constexpr uint64_t kMaxStreamValue = 64ull << 20;

// Empty when the property is missing or can't be read; otherwise trimmed.
std::string readString(MAPIProp& prop, ULONG tag) {
  std::unique_ptr<SPropValue> value;
  if (Failed(HrGetOneProp(prop, tag, value)) || !value) return {};
  return Trim(value->bin);
}

// Reads the stream from its current position until a read fails or gives nothing, at most
// `limit` bytes. False when there was more than that.
bool readStream(Stream& stream, std::string& out, uint64_t limit) {
  char buffer[kBodyChunk];
  for (;;) {
    // When the limit is reached, one more byte is probed to learn whether data remains. The probed
    // byte is discarded. For example, with limit 10, a 10-byte stream probes 0 bytes and returns
    // true, while an 11-byte stream probes 1 byte and returns false, which marks the body as cut.
    if (out.size() >= limit) {
      ULONG more = 0;
      return Failed(stream.Read(buffer, 1, &more)) || more == 0;
    }
    ULONG read = 0;
    // The request is clamped so out never grows past limit.
    const ULONG want = static_cast<ULONG>(std::min<uint64_t>(sizeof buffer, limit - out.size()));
    if (Failed(stream.Read(buffer, want, &read)) || read == 0) return true;
    out.append(buffer, read);
  }
}

// Writes pieces of at most 1 MiB and advances by what the stream accepted. A write of zero bytes
// counts as a failure, so the loop can't spin forever.
bool writeAll(Stream& stream, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(text.size() - done, 1u << 20));
    ULONG written = 0;
    if (Failed(stream.Write(text.data() + done, chunk, &written)) || written == 0) return false;
    done += written;
  }
  return true;
}

// Each entry gets a CRLF, and every CRLF then becomes ", ". So {"a","b"} gives "a, b, ", with a
// trailing separator.
std::string joinList(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& entry : list) text += entry + "\r\n";
  return StringReplace(text, "\r\n", ", ");
}

// "\fromhtml1" ends at a blank or any other non-alphanumeric character (our older wrapper
// had the HTML straight after it).
bool holdsFromHtml(const std::string& probe) {
  constexpr std::string_view kWord = "\\fromhtml1";
  // Every occurrence is tried. "\fromhtml10" is rejected because a digit follows. A match at the
  // very end of the probe counts, because the probe may stop right there.
  for (size_t p = probe.find(kWord); p != std::string::npos; p = probe.find(kWord, p + 1)) {
    const size_t next = p + kWord.size();
    if (next >= probe.size()) return true;
    const unsigned char c = static_cast<unsigned char>(probe[next]);
    if (!std::isalnum(c)) return true;
  }
  return false;
}

}  // namespace

// m_on is cleared when initialization fails, so the destructor never uninitializes without a
// matching initialize.
MapiInitGuard::MapiInitGuard(bool on) : m_on(on) {
  if (m_on && Failed(MAPIInitialize())) m_on = false;
}

MapiInitGuard::~MapiInitGuard() {
  if (m_on) MAPIUninitialize();
}

// MAPI is initialized only while the constructor runs. A null item throws inside the try, and the
// exception is logged, leaving the fields empty.
TMapiMailObject::TMapiMailObject(std::shared_ptr<OutlookItem> item, bool mapiInit, bool)
    : m_item(std::move(item)), m_mapiInit(mapiInit) {
  MapiInitGuard mapi(m_mapiInit);
  try {
    if (!m_item) throw HostError(E_POINTER, "no item");
    const std::shared_ptr<Message> message = MessageOf(*m_item);
    m_fromUsername = readString(*message, PR_SENDER_NAME_A);
    m_fromAddr = readString(*message, PR_SENDER_EMAIL_ADDRESS_A);
    m_subject = readString(*message, PR_SUBJECT_A);
    m_header = std::make_unique<TInternetHeaderObject>(GetTransportHeaders(*m_item));

    std::shared_ptr<MAPITable> table;
    if (Succeeded(message->GetRecipientTable(0, table)) && table) {
      const SPropTagArray columns{PR_DISPLAY_NAME_A, PR_EMAIL_ADDRESS_A, PR_RECIPIENT_TYPE};
      SRowSet rows;
      if (Succeeded(HrQueryAllRows(*table, &columns, rows))) {
        for (const SRow& row : rows.aRow) {
          // Only rows that hold all three columns in the requested order are used. Recipients
          // other than To and Cc are dropped.
          if (row.lpProps.size() < 3 || row.lpProps[0].ulPropTag != PR_DISPLAY_NAME_A ||
              row.lpProps[1].ulPropTag != PR_EMAIL_ADDRESS_A ||
              row.lpProps[2].ulPropTag != PR_RECIPIENT_TYPE) {
            continue;
          }
          // Builds entries such as "\"Ann\" <ann@x>"; only the name part is capped at
          // kMaxDisplayName.
          const std::string entry = "\"" + row.lpProps[0].bin.substr(0, kMaxDisplayName) + "\" <" +
                                    row.lpProps[1].bin + ">";
          if (row.lpProps[2].l == static_cast<int32_t>(MAPI_TO))
            m_toList.push_back(entry);
          else if (row.lpProps[2].l == static_cast<int32_t>(MAPI_CC))
            m_ccList.push_back(entry);
        }
      }
    }
  } catch (const std::exception&) {
    Log("TMapiMailObject.create Exception");
  }
  // m_header is always set after construction, even on failure, so GetSize(0) can dereference it.
  if (!m_header) m_header = std::make_unique<TInternetHeaderObject>("");
}

TMapiMailObject::~TMapiMailObject() {
  try {
    if (DebugOn(dbgMapiMailObject)) {
      Log("TMapiMailObject.destroy property FromAddr=" + getheaditem(0));
      Log("TMapiMailObject.destroy property FromUsername=" + getheaditem(3));
      Log("TMapiMailObject.destroy property From=" + getheaditem(1));
      Log("TMapiMailObject.destroy property Subject=" + getheaditem(2));
      Log("TMapiMailObject.destroy property MessageID=" + getheaditem(7));
    }
  } catch (const std::exception&) {
    Log("TMapiMailObject.destroy Exception");
  }
}

// Throws on a null item, so each caller's catch block turns a missing item into its own empty or
// error result.
OutlookItem& TMapiMailObject::item() const {
  if (!m_item) throw HostError(E_POINTER, "no item");
  return *m_item;
}

int TMapiMailObject::getTOCCCounter(int k) const {
  if (k == 0) return static_cast<int>(m_toList.size());
  if (k == 1) return static_cast<int>(m_ccList.size());
  return 0;
}

// k 0 and 2 read the To list, and k 1 and 3 read the Cc list. k 2 and 3 return only the trimmed
// text between '<' and '>'; for example, "\"Ann\" <ann@x>" gives "ann@x". A missing '>' takes the
// rest of the entry. An index out of range is logged and gives an empty string.
std::string TMapiMailObject::getTOCC(int i, int k) const {
  if (k < 0 || k > 3) return {};
  const std::vector<std::string>& list = (k == 0 || k == 2) ? m_toList : m_ccList;
  if (i < 0 || static_cast<size_t>(i) >= list.size()) {
    Log("TMapiMailObject.getTOCC Exception");
    return {};
  }
  const std::string& entry = list[i];
  if (k < 2) return entry;
  const size_t open = entry.find('<');
  if (open == std::string::npos) return {};
  const size_t close = entry.find('>', open + 1);
  return Trim(
      entry.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
}

std::string TMapiMailObject::getheaditem(int n) const {
  try {
    switch (n) {
      case 0:
        return m_fromAddr;
      case 1:
        // With no sender name, the bare address is given instead of an empty quoted name.
        return m_fromUsername.empty() ? m_fromAddr
                                      : "\"" + m_fromUsername + "\" <" + m_fromAddr + ">";
      case 2:
        return m_subject;
      case 3:
        return m_fromUsername;
      case 7:
        return m_messageId;
      case 8:
        return joinList(m_toList);
      case 9:
        return joinList(m_ccList);
      default:
        return {};
    }
  } catch (const std::exception&) {
    Log("TMapiMailObject.getheaditem Exception");
    return {};
  }
}

// *cut is cleared first, so an exception leaves it false. rec.Cut reports whether the body went
// past limit.
std::string TMapiMailObject::getbody(uint64_t limit, bool* cut) {
  if (cut) *cut = false;
  try {
    TMMOGB rec;
    ReadBodyProperty(item(), m_mapiInit, PR_BODY_A, rec, limit);
    if (cut) *cut = rec.Cut;
    return rec.Body;
  } catch (const std::exception&) {
    Log("TMapiMailObject.getbody Exception");
    return {};
  }
}

std::string TMapiMailObject::gethtmlbody(uint64_t limit, bool* cut) {
  if (cut) *cut = false;
  try {
    TMMOGB rec;
    ReadBodyProperty(item(), m_mapiInit, PR_BODY_HTML_A, rec, limit);
    // Falls back to the compressed RTF, converted to HTML, only when the HTML body stream couldn't
    // be opened.
    if (rec.Failed) ReadBodyProperty(item(), m_mapiInit, PR_RTF_COMPRESSED, rec, limit);
    if (cut) *cut = rec.Cut;
    return rec.Failed ? std::string() : rec.Body;
  } catch (const std::exception&) {
    Log("TMapiMailObject.gethtmlbody Exception");
    return {};
  }
}

// k selects the header text (0), plain plus HTML body (1), plain body (2), HTML body (3), the
// total of all file attachments (4) or the item size (5). Lengths are taken after trimming. An
// unknown k gives -1, and an exception gives 0 for k 4 and -1 otherwise.
int64_t TMapiMailObject::GetSize(int k) {
  try {
    switch (k) {
      case 0:
        return static_cast<int64_t>(Trim(m_header->GetItem(8)).size());
      case 1:
        return static_cast<int64_t>(Trim(getbody() + gethtmlbody()).size());
      case 2:
        return static_cast<int64_t>(Trim(getbody()).size());
      case 3:
        return static_cast<int64_t>(Trim(gethtmlbody()).size());
      case 4: {
        TExMailAttach attachments(m_item);
        return attachments.GetTotalSize();
      }
      case 5:
        return item().Size();
      default:
        return -1;
    }
  } catch (const std::exception&) {
    return k == 4 ? 0 : -1;
  }
}

void TMapiMailObject::SetSubject(const std::string& text) {
  MapiInitGuard mapi(m_mapiInit);
  try {
    const std::shared_ptr<Message> message = MessageOf(item());
    // A message without a subject gets one: spam without a Subject still gets its tag.
    HRESULT r = HrSetOneProp(*message, SPropValue::String(PR_SUBJECT_A, text));
    // Saves only when the set succeeded; either failure's HRESULT is logged.
    if (Succeeded(r)) r = message->SaveChanges(KEEP_OPEN_READWRITE | FORCE_SAVE);
    if (Failed(r)) Log("TMapiMailObject.SetSubject failed: " + std::to_string(r));
  } catch (const std::exception&) {
    Log("TMapiMailObject.SetSubject Exception");
  }
}

// Reads through GetOnePropViaStream, so headers too large for a plain property read can still
// arrive. Any failure gives an empty string.
std::string GetTransportHeaders(OutlookItem& item) {
  try {
    const std::shared_ptr<Message> message = MessageOf(item);
    std::unique_ptr<SPropValue> value;
    if (Failed(GetOnePropViaStream(*message, PR_TRANSPORT_MESSAGE_HEADERS_A, value)) || !value) {
      return {};
    }
    return Trim(value->bin);
  } catch (const std::exception&) {
    return {};
  }
}

// An error-typed value becomes its error code. Only not-found or out-of-memory results on string
// or binary tags fall back to reading a stream. If the stream can't be opened, is larger than
// kMaxStreamValue (64 MiB) or comes up short, the first result is returned. On success the data is
// stored as a string value and S_OK is returned.
HRESULT GetOnePropViaStream(MAPIProp& message, ULONG tag, std::unique_ptr<SPropValue>& value) {
  HRESULT result = HrGetOneProp(message, tag, value);
  if (Succeeded(result) && value && value->isError()) {
    result = value->l;
    value.reset();
  }
  const ULONG type = PROP_TYPE(tag);
  if ((result != E_OUTOFMEMORY && result != MAPI_E_NOT_FOUND) ||
      (type != PT_STRING8 && type != PT_UNICODE && type != PT_BINARY)) {
    return result;
  }
  std::shared_ptr<Stream> stream;
  if (Failed(message.OpenStream(tag, 0, stream)) || !stream) return result;
  STATSTG stat;
  if (Failed(stream->Stat(stat, 0)) || stat.cbSize > kMaxStreamValue) return result;
  std::string data;
  // The size is already capped above, so this reserve is bounded.
  data.reserve(stat.cbSize);
  // Reads until the whole value is there (a stream may hand it out in pieces).
  while (data.size() < stat.cbSize) {
    char buffer[kBodyChunk];
    const ULONG want =
        static_cast<ULONG>(std::min<uint64_t>(sizeof buffer, stat.cbSize - data.size()));
    ULONG read = 0;
    if (Failed(stream->Read(buffer, want, &read)) || read == 0) return result;
    data.append(buffer, read);
  }
  value = std::make_unique<SPropValue>(SPropValue::String(tag, std::move(data)));
  return S_OK;
}

// rec is reset first, so no stale Body or Cut survives. Failed is set only when the stream can't
// be opened or wrapped. For RTF, the limit applies first to the raw RTF read and again to the HTML
// produced from it.
void ReadBodyProperty(OutlookItem& item, bool mapiInit, ULONG tag, TMMOGB& rec,
                      uint64_t limit) {
  rec = TMMOGB();
  MapiInitGuard mapi(mapiInit);
  const std::shared_ptr<Message> message = MessageOf(item);
  std::shared_ptr<Stream> stream;
  if (Failed(message->OpenStream(tag, 0, stream)) || !stream) {
    rec.Failed = true;
    return;
  }
  if (tag == PR_RTF_COMPRESSED) {
    std::shared_ptr<Stream> rtf;
    if (Failed(WrapCompressedRTFStream(stream, 0, rtf)) || !rtf) {
      rec.Failed = true;
      return;
    }
    stream = std::move(rtf);
  }
  rec.Cut = !readStream(*stream, rec.Body, limit);
  if (tag == PR_RTF_COMPRESSED) {
    rec.Body = RtfToHtml(rec.Body);
    rec.FromRTF = true;
    if (rec.Body.size() > limit) {
      rec.Body.resize(limit);
      rec.Cut = true;
    }
  }
}

// When compressed RTF can be opened, its first decoded bytes decide the type: "\fromtext " means
// plain text, a \fromhtml1 word means HTML, and anything else means RTF. Without RTF, the result
// is HTML if the HTML body opens and plain text otherwise.
int getbodytype(OutlookItem& item, bool mapiInit) {
  MapiInitGuard mapi(mapiInit);
  const std::shared_ptr<Message> message = MessageOf(item);
  std::shared_ptr<Stream> stream;
  std::shared_ptr<Stream> rtf;
  if (Succeeded(message->OpenStream(PR_RTF_COMPRESSED, 0, stream)) && stream &&
      Succeeded(WrapCompressedRTFStream(stream, 0, rtf)) && rtf) {
    std::string probe;
    readStream(*rtf, probe, kBodyTypeProbe);
    int kind = btRTF;
    if (probe.find("\\fromtext ") != std::string::npos)
      kind = btPlainText;
    else if (holdsFromHtml(probe))
      kind = btHTML;
    if (DebugOn(dbgMapiMailObject)) {
      Log("TMapiMailObject.getbodytype tmp=" + probe + " i=" + std::to_string(probe.size()) +
          " type=" + std::to_string(kind));
    }
    return kind;
  }
  // Cleared so that a failed open below can't leave the old, non-null stream passing the check.
  stream.reset();
  if (Succeeded(message->OpenStream(PR_BODY_HTML_A, 0, stream)) && stream) {
    if (DebugOn(dbgMapiMailObject)) Log("TMapiMailObject.getbodytype not S_OK, assume HTML");
    return btHTML;
  }
  if (DebugOn(dbgMapiMailObject)) Log("TMapiMailObject.getbodytype not S_OK, assume TXT");
  return btPlainText;
}

// The plain body is written after clearing PR_RTF_IN_SYNC when that property exists; a failure
// there is only logged. The stream is truncated first, so a longer old body leaves no tail. The
// RTF path writes through the compressing wrapper and commits the wrapper before the base stream.
// It then saves and runs RTFSync, saving a second time only if the sync changed something. Any
// other tag returns false.
bool setbody(OutlookItem& item, bool mapiInit, const std::string& text, ULONG tag) {
  try {
    MapiInitGuard mapi(mapiInit);
    const std::shared_ptr<Message> message = MessageOf(item);
    if (tag == PR_BODY_A) {
      std::unique_ptr<SPropValue> inSync;
      if (Succeeded(HrGetOneProp(*message, PR_RTF_IN_SYNC, inSync)) && inSync) {
        if (Failed(HrSetOneProp(*message, SPropValue::Bool(PR_RTF_IN_SYNC, false)))) {
          Log("headerobject.setbody failed to set PR_RTF_IN_SYNC");
        }
      }
      std::shared_ptr<Stream> stream;
      if (Failed(message->OpenStream(PR_BODY_A, MAPI_CREATE | MAPI_MODIFY, stream)) || !stream) {
        Log("headerobject.setbody failed, can not open property");
        return false;
      }
      if (Failed(stream->SetSize(0)) || !writeAll(*stream, text)) {
        Log("headerobject.setbody failed to write body");
        return false;
      }
      if (Failed(stream->Commit(0))) {
        Log("headerobject.setbody failed to Commit");
        return false;
      }
      // The body stream is released before SaveChanges.
      stream.reset();
      if (Failed(message->SaveChanges(KEEP_OPEN_READWRITE))) {
        Log("headerobject.setbody failed to SaveChanges 1");
        return false;
      }
      return true;
    }
    if (tag == PR_RTF_COMPRESSED) {
      std::shared_ptr<Stream> stream;
      if (Failed(message->OpenStream(PR_RTF_COMPRESSED, MAPI_CREATE | MAPI_MODIFY, stream)) ||
          !stream) {
        return false;
      }
      std::shared_ptr<Stream> rtf;
      if (Failed(WrapCompressedRTFStream(stream, MAPI_MODIFY, rtf)) || !rtf) {
        Log("headerobject.setbody failed to create rtfstream");
        return false;
      }
      if (!writeAll(*rtf, text)) {
        Log("headerobject.setbody failed to write body");
        return false;
      }
      if (Failed(rtf->Commit(0)) || Failed(stream->Commit(0))) {
        Log("headerobject.setbody failed to Commit");
        return false;
      }
      rtf.reset();
      stream.reset();
      if (Failed(message->SaveChanges(KEEP_OPEN_READWRITE))) {
        Log("headerobject.setbody failed to SaveChanges 1");
        return false;
      }
      bool updated = false;
      if (Failed(RTFSync(*message, RTF_SYNC_RTF_CHANGED, updated))) {
        Log("headerobject.setbody failed to RTFSync");
        return false;
      }
      if (updated && Failed(message->SaveChanges(KEEP_OPEN_READWRITE))) {
        Log("headerobject.setbody failed to SaveChanges 2");
        return false;
      }
      return true;
    }
    Log("headerobject.setbody unknown type of body");
    return false;
  } catch (const std::exception&) {
    Log("headerobject.setbody failed, can not open property");
    return false;
  }
}

namespace {

// Position (1-based) after a tag with placeholders at the start of subject, found by the
// tag's fixed text: the text before the first placeholder begins the subject, the text
// between and after them follows in order, each placeholder standing for any text without a
// line break. 0 when it does not match, or when the tag ends with a placeholder (its end
// can't be told).
int placeholderTagEnd(std::string_view subject, std::string_view tag) {
  std::vector<std::string_view> pieces;
  // Placeholders are searched for in a lowercased copy, so they match regardless of case, while
  // the pieces are cut from the tag as written.
  const std::string lower = AnsiLowerCase(tag);
  size_t from = 0;
  for (;;) {
    const size_t r = lower.find(kSpamReasonTag, from), d = lower.find(kSpamDetectorTag, from);
    const size_t at = std::min(r, d);
    if (at == std::string::npos) break;
    pieces.push_back(tag.substr(from, at - from));
    from = at + std::string_view(at == r ? kSpamReasonTag : kSpamDetectorTag).size();
  }
  pieces.push_back(tag.substr(from));
  // A tag that ends in a placeholder gives 0, since the end of that placeholder's text can't be
  // found.
  if (pieces.back().empty()) return 0;
  if (!subject.starts_with(pieces.front())) return 0;
  size_t pos = pieces.front().size();
  for (size_t i = 1; i < pieces.size(); ++i) {
    // An empty middle piece, from two placeholders side by side, matches at the current position.
    // For pieces "[SPAM:" and "] ", subject "[SPAM:x] hi" finds "] " at 7, so pos is 9 and the
    // result is 10.
    const size_t at = pieces[i].empty() ? pos : subject.find(pieces[i], pos);
    if (at == std::string_view::npos) return 0;
    // The text standing in for a placeholder may not contain a line break.
    if (subject.substr(pos, at - pos).find_first_of("\r\n") != std::string_view::npos) return 0;
    pos = at + pieces[i].size();
  }
  return static_cast<int>(pos) + 1;
}

}  // namespace

// Returns the 1-based position just past an existing tag at the start of subject, or 0 when there
// is none. A tag with '$' first tries the "**...** " form: in "**SPAM** hi", "** " is found at 6,
// giving 10, the position of 'h'. A tag without '$' must be an exact prefix and gives its length +
// 1.
int duplicatesubjectmodifycheck(const std::string& subject, const std::string& tag) {
  int result = 0;
  if (tag.find('$') != std::string::npos) {
    if (subject.starts_with("**")) {
      const size_t p = subject.find("** ", 2);
      if (p != std::string::npos) result = static_cast<int>(p + 1 + 3);
    }
    // Any other form of tag ("[SPAM:$spamdetector] "): by its fixed text.
    if (result == 0) result = placeholderTagEnd(subject, tag);
  } else if (subject.starts_with(tag)) {
    result = static_cast<int>(tag.size()) + 1;
  }
  if (DebugOn(dbgMapiMailObject))
    Log("duplicatesubjectmodifycheck result=" + std::to_string(result));
  return result;
}

void SaveMessageToFile(OutlookItem&, const std::string&) {}

}  // namespace vel
