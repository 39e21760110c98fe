/*
 * Writes the message store out as indented text. dumpStore takes the host lock, then either
 * resolves one folder path or walks each store's top folder, and dumpFolder recurses depth-first
 * through the child folders. For each item it loads the content and prints its property bag, its
 * recipients, its attachments (with the data size when the attachment loads with data) and its
 * user properties, indenting by nesting. Each property line pairs tagText, which adds a readable
 * name when the tag's id is in kNames, with valueText, which formats by property type and caps
 * long text and binary values through quoted and hexText.
 */
#include "mailhost/app/dumper.h"

#include <cstdio>

#include "core/base/ansitext.h"
#include "mailhost/app/folderpaths.h"
#include "mailhost/app/host.h"
#include "mailhost/store/lzfu.h"
#include "mailhost/store/printable.h"
#include "mailhost/store/textprops.h"

namespace mailhost {
namespace {

// Text longer than this many bytes is cut in quoted and followed by its full byte count.
constexpr std::size_t kMaxShownText = 200;
// hexText shows at most this many leading bytes and always adds the full size.
constexpr std::size_t kMaxShownBinary = 32;

// One entry of the name table: a full property tag and the label printed after its hex form.
struct TagName {
  ULONG tag;
  const char* name;
};
// Searched linearly by tagText, and a tag not listed prints in hex only. Text entries carry the
// 8-bit type, and tagText maps Unicode tags onto them.
constexpr TagName kNames[] = {
    {PR_IMPORTANCE, "Importance"},
    {PR_MESSAGE_CLASS_A, "MessageClass"},
    {PR_SENSITIVITY, "Sensitivity"},
    {PR_SUBJECT_A, "Subject"},
    {PR_CLIENT_SUBMIT_TIME, "SentOn"},
    {PR_SENT_REPRESENTING_NAME_A, "SentRepresentingName"},
    {PR_SENT_REPRESENTING_EMAIL_ADDRESS_A, "SentRepresentingAddress"},
    {PR_CONVERSATION_TOPIC_A, "ConversationTopic"},
    {PR_TRANSPORT_MESSAGE_HEADERS_A, "TransportHeaders"},
    {PR_SENDER_NAME_A, "SenderName"},
    {PR_SENDER_ADDRTYPE_A, "SenderAddrType"},
    {PR_SENDER_EMAIL_ADDRESS_A, "SenderAddress"},
    {PR_RECIPIENT_TYPE, "RecipientType"},
    {PR_DISPLAY_BCC_A, "DisplayBcc"},
    {PR_DISPLAY_CC_A, "DisplayCc"},
    {PR_DISPLAY_TO_A, "DisplayTo"},
    {PR_MESSAGE_DELIVERY_TIME, "ReceivedTime"},
    {PR_MESSAGE_FLAGS, "MessageFlags"},
    {PR_MESSAGE_SIZE, "Size"},
    {PR_RTF_IN_SYNC, "RtfInSync"},
    {PR_ATTACH_SIZE, "AttachSize"},
    {PR_ATTACH_NUM, "AttachNum"},
    {PR_BODY_A, "Body"},
    {PR_RTF_COMPRESSED, "RtfCompressed"},
    {PR_BODY_HTML_A, "HtmlBody"},
    {PR_INTERNET_MESSAGE_ID_A, "MessageId"},
    {PR_DISPLAY_NAME_A, "DisplayName"},
    {PR_ADDRTYPE_A, "AddrType"},
    {PR_EMAIL_ADDRESS_A, "EmailAddress"},
    {PR_CREATION_TIME, "CreationTime"},
    {PR_LAST_MODIFICATION_TIME, "LastModificationTime"},
    {PR_ATTACH_EXTENSION_A, "AttachExtension"},
    {PR_ATTACH_FILENAME_A, "AttachFilename"},
    {PR_ATTACH_METHOD, "AttachMethod"},
    {PR_ATTACH_LONG_FILENAME_A, "AttachLongFilename"},
    {PR_ATTACH_MIME_TAG_A, "AttachMimeTag"},
    {PR_INTERNET_CPID, "InternetCodepage"},
};

// Formats the tag as eight zero-padded upper-case hex digits (a tag of 0x1A gives "0x0000001A"),
// plus the table name when one is found.
std::string tagText(ULONG tag) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", tag);
  std::string out = buf;
  // Names are by id: a text's Unicode twin has the name of its 8-bit form.
  const bool text = PROP_TYPE(tag) == PT_UNICODE;
  for (const auto& n : kNames)
    if (n.tag == tag || (text && n.tag == CHANGE_PROP_TYPE(tag, PT_STRING8)))
      return out + " " + n.name;
  return out;
}

// The text in double quotes, control characters escaped; bytes from 0x7F on escaped too, but
// for UTF-8 text, whose characters are shown as they are (but the C1 controls and the format
// characters).
std::string quoted(const std::string& s, bool utf8 = false) {
  std::string out = "\"";
  // n starts at the cap. For UTF-8 it then moves back while s[n] is a continuation byte (top bits
  // 10), so a character split by the cap is dropped whole, while 8-bit text is cut at exactly 200
  // bytes.
  std::size_t n = std::min(s.size(), kMaxShownText);
  // A cut UTF-8 text ends with a whole character.
  while (utf8 && n < s.size() && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // C2 followed by a byte below A0 is, in UTF-8, one of the C1 controls U+0080..U+009F. Both
    // bytes then fall through to the byte escapes below, so C2 85 shows as \xC2\x85.
    const bool c1 = c == 0xC2 && i + 1 < n && static_cast<unsigned char>(s[i + 1]) < 0xA0;
    // Other bytes from 0x80 in UTF-8 text are copied through, and each is first offered to
    // escapeFormatCharacter.
    if (utf8 && c >= 0x80 && !c1) {
      // A nonzero result is taken as the number of bytes handled at i, and the loop skips past
      // them.
      if (const std::size_t k = escapeFormatCharacter(std::string_view(s).substr(i, n - i), out)) {
        i += k - 1;
        continue;
      }
      // Copied one byte per pass, so a multi-byte character goes out over several iterations.
      out += static_cast<char>(c);
      continue;
    }
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  out += "\"";
  // A cut text gets its full length after the closing quote, for example a 500-byte body ends with
  // ... (500 bytes).
  if (s.size() > n) out += " ... (" + std::to_string(s.size()) + " bytes)";
  return out;
}

// Hex of at most the first 32 bytes, then the full size; the size suffix appears even when nothing
// was cut.
std::string hexText(const std::string& s) {
  return vel::BinToHex(std::string_view(s).substr(0, kMaxShownBinary)) + " (" +
         std::to_string(s.size()) + " bytes)";
}

// Chooses the format by the type half of the tag. Types not listed print the 32-bit member l as a
// number.
std::string valueText(const SPropValue& v) {
  switch (PROP_TYPE(v.ulPropTag)) {
    case PT_STRING8:
      return quoted(v.bin);
    case PT_UNICODE:
      // Unicode values are held as UTF-16 bytes in bin and are converted first, so the cap and the
      // escaping apply to the UTF-8 form.
      return quoted(utf16ToUtf8(v.bin), true);
    case PT_BINARY:
      // Compressed RTF is shown decompressed and quoted as 8-bit text, so its bytes from 0x80 are
      // escaped. If lzfuDecompress throws LzfuError, the raw bytes are shown in hex after
      // "damaged".
      if (v.ulPropTag == PR_RTF_COMPRESSED) {
        try {
          return "rtf " + quoted(lzfuDecompress(v.bin));
        } catch (const LzfuError&) {
          return "damaged " + hexText(v.bin);
        }
      }
      return hexText(v.bin);
    case PT_BOOLEAN:
      return v.l ? "true" : "false";
    case PT_SYSTIME:
      return Variant(fileTimeToDateTime(v.li)).toString();
    case PT_I8:
    // Both 64-bit types print the raw li value, with no scaling for currency.
    case PT_CURRENCY:
      return std::to_string(v.li);
    case PT_DOUBLE:
    case PT_R4:
    case PT_APPTIME:
      return Variant(v.dbl).toString();
    default:
      return std::to_string(v.l);
  }
}

// Writes one line per value in the bag's iteration order, each prefixed by indent. The tag printed
// is the value's own, not the map key.
void dumpBag(const PropBag& bag, const std::string& indent, std::ostream& out) {
  for (const auto& [id, v] : bag.values())
    out << indent << tagText(v.ulPropTag) << " = " << valueText(v) << "\n";
}

// Writes nothing when id names no folder. Items are numbered from 1 in the order items returns,
// and recipients likewise, while attachments show their own num.
void dumpFolder(Host& host, std::int64_t id, std::ostream& out, bool withIds) {
  MessageStore& store = host.store();
  auto f = store.folder(id);
  if (!f) return;
  auto items = store.items(id);
  out << "folder " << printableAnsi(pathOfFolder(store, id)) << " items=" << items.size();
  if (withIds) out << " entryid=" << f->entryId;
  out << "\n";
  int n = 0;
  for (const auto& rec : items) {
    ItemContent c = store.loadItem(rec.id);
    out << "  item " << ++n;
    if (withIds) out << " entryid=" << rec.entryId;
    out << "\n";
    dumpBag(c.props, "    ", out);
    int r = 0;
    for (const auto& rb : c.recipients) {
      out << "    recipient " << ++r << "\n";
      dumpBag(rb, "      ", out);
    }
    for (const auto& a : c.attachments) {
      out << "    attachment " << a.num << "\n";
      dumpBag(a.props, "      ", out);
      // The attachment is loaded again in full only to print its data size. No line is written
      // when it fails to load or has no data.
      if (auto full = store.loadAttachment(rec.id, a.num); full && full->hasData)
        out << "      data " << full->data.size() << " bytes\n";
    }
    for (const auto& u : c.userProps)
      out << "    user " << quoted(u.name) << " = " << quoted(u.value.toString()) << "\n";
  }
  // Child folders follow all items of this folder, and each starts with its own full-path header
  // line.
  for (const auto& child : store.childFolders(id)) dumpFolder(host, child.id, out, withIds);
}

}  // namespace

// Holds the host lock for the whole dump, so the output comes from one state of the store; the
// helpers in this file take no further lock.
bool dumpStore(Host& host, const std::string& path, std::ostream& out, bool withIds) {
  std::lock_guard lock(host.lock());
  MessageStore& store = host.store();
  if (!path.empty()) {
    std::int64_t id = folderByPath(store, path);
    // folderByPath gives 0 for an unknown path, which is reported as false with nothing written.
    if (!id) return false;
    dumpFolder(host, id, out, withIds);
    return true;
  }
  for (const auto& st : store.stores()) {
    out << "store " << quoted(st.name) << (st.isDefault ? " default" : "");
    if (withIds) out << " storeid=" << st.storeId;
    out << "\n";
    // A store without a top folder gets only its header line.
    if (auto top = store.topFolder(st.id)) dumpFolder(host, top->id, out, withIds);
  }
  return true;
}

}  // namespace mailhost
