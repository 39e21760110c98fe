// The message-store layer beneath the object model: property bags keyed by 32-bit tags,
// streams, tables, attachments, named properties and the session's profile section.
//
// Calls here return HRESULTs and never throw. Values are plain structs owned by the caller
// (no MAPIFreeBuffer: the unique_ptr / vectors free themselves). Every object is safe to use
// from any thread; the host serialises calls under its one lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mailhost/api/dispatch.h"
#include "mailhost/api/guid.h"
#include "mailhost/api/hresult.h"

namespace mailhost {

using ULONG = std::uint32_t;

// ---- property tags ---------------------------------------------------------------------
constexpr ULONG PROP_TYPE(ULONG tag) {
  return tag & 0xFFFF;
}
constexpr ULONG PROP_ID(ULONG tag) {
  return tag >> 16;
}
constexpr ULONG PROP_TAG(ULONG type, ULONG id) {
  return (id << 16) | type;
}
constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) {
  return (tag & 0xFFFF0000) | type;
}

constexpr ULONG PT_UNSPECIFIED = 0;
constexpr ULONG PT_NULL = 1;
constexpr ULONG PT_I2 = 2;
constexpr ULONG PT_LONG = 3;
constexpr ULONG PT_R4 = 4;
constexpr ULONG PT_DOUBLE = 5;
constexpr ULONG PT_CURRENCY = 6;
constexpr ULONG PT_APPTIME = 7;
constexpr ULONG PT_ERROR = 10;
constexpr ULONG PT_BOOLEAN = 11;
constexpr ULONG PT_OBJECT = 13;
constexpr ULONG PT_I8 = 20;
constexpr ULONG PT_STRING8 = 30;
constexpr ULONG PT_UNICODE = 31;
constexpr ULONG PT_SYSTIME = 64;
constexpr ULONG PT_CLSID = 72;
constexpr ULONG PT_BINARY = 258;

constexpr ULONG PR_IMPORTANCE = 0x00170003;
constexpr ULONG PR_MESSAGE_CLASS_A = 0x001A001E;
constexpr ULONG PR_SENSITIVITY = 0x00360003;
constexpr ULONG PR_SUBJECT_A = 0x0037001E;
constexpr ULONG PR_CLIENT_SUBMIT_TIME = 0x00390040;
constexpr ULONG PR_SENT_REPRESENTING_NAME_A = 0x0042001E;
constexpr ULONG PR_SENT_REPRESENTING_EMAIL_ADDRESS_A = 0x0065001E;
constexpr ULONG PR_CONVERSATION_TOPIC_A = 0x0070001E;
constexpr ULONG PR_CONVERSATION_INDEX = 0x00710102;
constexpr ULONG PR_TRANSPORT_MESSAGE_HEADERS_A = 0x007D001E;
constexpr ULONG PR_RECEIVED_BY_NAME_A = 0x0040001E;
constexpr ULONG PR_RECEIVED_BY_ENTRYID = 0x003F0102;
constexpr ULONG PR_SENDER_NAME_A = 0x0C1A001E;
constexpr ULONG PR_SENDER_ADDRTYPE_A = 0x0C1E001E;
constexpr ULONG PR_SENDER_EMAIL_ADDRESS_A = 0x0C1F001E;
constexpr ULONG PR_RECIPIENT_TYPE = 0x0C150003;
constexpr ULONG PR_DISPLAY_BCC_A = 0x0E02001E;
constexpr ULONG PR_DISPLAY_CC_A = 0x0E03001E;
constexpr ULONG PR_DISPLAY_TO_A = 0x0E04001E;
constexpr ULONG PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
constexpr ULONG PR_MESSAGE_FLAGS = 0x0E070003;
constexpr ULONG PR_MESSAGE_SIZE = 0x0E080003;
constexpr ULONG PR_PARENT_ENTRYID = 0x0E090102;
constexpr ULONG PR_RTF_IN_SYNC = 0x0E1F000B;
constexpr ULONG PR_ATTACH_SIZE = 0x0E200003;
constexpr ULONG PR_ATTACH_NUM = 0x0E210003;
constexpr ULONG PR_STORE_ENTRYID = 0x0FFB0102;
constexpr ULONG PR_OBJECT_TYPE = 0x0FFE0003;
constexpr ULONG PR_ENTRYID = 0x0FFF0102;
constexpr ULONG PR_BODY_A = 0x1000001E;
constexpr ULONG PR_RTF_COMPRESSED = 0x10090102;
constexpr ULONG PR_BODY_HTML_A = 0x1013001E;
constexpr ULONG PR_HTML = 0x10130102;
constexpr ULONG PR_INTERNET_MESSAGE_ID_A = 0x1035001E;
constexpr ULONG PR_ROWID = 0x30000003;
constexpr ULONG PR_DISPLAY_NAME_A = 0x3001001E;
constexpr ULONG PR_ADDRTYPE_A = 0x3002001E;
constexpr ULONG PR_EMAIL_ADDRESS_A = 0x3003001E;
constexpr ULONG PR_CREATION_TIME = 0x30070040;
constexpr ULONG PR_LAST_MODIFICATION_TIME = 0x30080040;
constexpr ULONG PR_ATTACH_DATA_BIN = 0x37010102;
constexpr ULONG PR_ATTACH_DATA_OBJ = 0x3701000D;
constexpr ULONG PR_ATTACH_EXTENSION_A = 0x3703001E;
constexpr ULONG PR_ATTACH_FILENAME_A = 0x3704001E;
constexpr ULONG PR_ATTACH_METHOD = 0x37050003;
constexpr ULONG PR_ATTACH_LONG_FILENAME_A = 0x3707001E;
constexpr ULONG PR_ATTACH_MIME_TAG_A = 0x370E001E;
constexpr ULONG PR_PROFILE_NAME_A = 0x3D12001E;
constexpr ULONG PR_INTERNET_CPID = 0x3FDE0003;

// ---- flags -----------------------------------------------------------------------------
constexpr ULONG MAPI_MODIFY = 0x00000001;
constexpr ULONG MAPI_CREATE = 0x00000002;
constexpr ULONG MAPI_DEFERRED_ERRORS = 0x00000008;
constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
constexpr ULONG STGM_READ = 0x00000000;
constexpr ULONG STGM_WRITE = 0x00000001;
constexpr ULONG STGM_READWRITE = 0x00000002;
constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
constexpr ULONG FORCE_SAVE = 0x00000004;
constexpr ULONG RTF_SYNC_RTF_CHANGED = 0x00000001;
constexpr ULONG RTF_SYNC_BODY_CHANGED = 0x00000002;
constexpr ULONG MODRECIP_ADD = 0x00000002;
constexpr ULONG MODRECIP_MODIFY = 0x00000004;
constexpr ULONG MODRECIP_REMOVE = 0x00000008;
constexpr ULONG MNID_ID = 0;
constexpr ULONG MNID_STRING = 1;
constexpr ULONG BOOKMARK_BEGINNING = 0;
constexpr ULONG STREAM_SEEK_SET = 0;
constexpr ULONG STREAM_SEEK_CUR = 1;
constexpr ULONG STREAM_SEEK_END = 2;
constexpr ULONG MAPI_TO = 1;
constexpr ULONG MAPI_CC = 2;
constexpr ULONG MAPI_BCC = 3;
constexpr ULONG NO_ATTACHMENT = 0;
constexpr ULONG ATTACH_BY_VALUE = 1;
constexpr ULONG ATTACH_BY_REFERENCE = 2;
constexpr ULONG ATTACH_EMBEDDED_MSG = 5;
constexpr ULONG ATTACH_OLE = 6;
constexpr ULONG MSGFLAG_READ = 0x00000001;
constexpr ULONG MSGFLAG_UNMODIFIED = 0x00000002;
constexpr ULONG MSGFLAG_SUBMIT = 0x00000004;
constexpr ULONG MSGFLAG_UNSENT = 0x00000008;
constexpr ULONG MSGFLAG_HASATTACH = 0x00000010;

// String and binary values longer than this are not returned by GetProps / HrGetOneProp
// (the value is an error E_OUTOFMEMORY); callers read them through OpenProperty.
constexpr std::size_t kMaxInlinePropertySize = 16 * 1024;

// ---- interface ids ---------------------------------------------------------------------
namespace iid {
inline const Guid IStream = Guid::fromString("{0000000C-0000-0000-C000-000000000046}");
inline const Guid IMAPISession = Guid::fromString("{00020300-0000-0000-C000-000000000046}");
inline const Guid IMAPITable = Guid::fromString("{00020301-0000-0000-C000-000000000046}");
inline const Guid IProfSect = Guid::fromString("{00020304-0000-0000-C000-000000000046}");
inline const Guid IMessage = Guid::fromString("{00020307-0000-0000-C000-000000000046}");
inline const Guid IAttachment = Guid::fromString("{00020308-0000-0000-C000-000000000046}");
}  // namespace iid

// Property set of the common named properties (0x8570 "IMAP deleted" among them).
inline const Guid PSETID_Common = Guid::fromString("{00062008-0000-0000-C000-000000000046}");
inline const Guid PS_PUBLIC_STRINGS = Guid::fromString("{00020329-0000-0000-C000-000000000046}");
// The session's global profile section (holds PR_PROFILE_NAME_A).
inline const Guid GlobalProfileSection = Guid::fromString("{C8B0DB13-05AA-1A10-9BB0-00AA002FC45A}");

// ---- values ----------------------------------------------------------------------------
// One property. Which member holds the value follows PROP_TYPE(ulPropTag):
//   PT_LONG, PT_I2, PT_BOOLEAN (0/1), PT_ERROR (the error code)  -> l
//   PT_I8, PT_CURRENCY, PT_SYSTIME (100 ns units since 1601-01-01 UTC) -> li
//   PT_DOUBLE, PT_R4, PT_APPTIME                                  -> dbl
//   PT_STRING8 (8-bit text, no terminating zero), PT_BINARY, PT_UNICODE (UTF-16LE bytes),
//   PT_CLSID (16 bytes)                                           -> bin
struct SPropValue {
  ULONG ulPropTag = 0;
  std::int32_t l = 0;
  std::int64_t li = 0;
  double dbl = 0;
  std::string bin;

  static SPropValue Long(ULONG tag, std::int32_t v) {
    SPropValue p;
    p.ulPropTag = tag;
    p.l = v;
    return p;
  }
  static SPropValue Bool(ULONG tag, bool v) {
    SPropValue p;
    p.ulPropTag = tag;
    p.l = v ? 1 : 0;
    return p;
  }
  static SPropValue String(ULONG tag, std::string v) {
    SPropValue p;
    p.ulPropTag = tag;
    p.bin = std::move(v);
    return p;
  }
  static SPropValue Binary(ULONG tag, std::string v) { return String(tag, std::move(v)); }
  static SPropValue Time(ULONG tag, std::int64_t v) {
    SPropValue p;
    p.ulPropTag = tag;
    p.li = v;
    return p;
  }
  static SPropValue Error(ULONG tag, HRESULT e) {
    SPropValue p;
    p.ulPropTag = CHANGE_PROP_TYPE(tag, PT_ERROR);
    p.l = e;
    return p;
  }
  bool isError() const { return PROP_TYPE(ulPropTag) == PT_ERROR; }
};

using SPropTagArray = std::vector<ULONG>;

struct SRow {
  std::vector<SPropValue> lpProps;
};

struct SRowSet {
  std::vector<SRow> aRow;
  std::size_t cRows() const { return aRow.size(); }
};

struct MAPINAMEID {
  Guid lpguid;
  ULONG ulKind = MNID_ID;
  std::int32_t lID = 0;    // MNID_ID
  std::string lpwstrName;  // MNID_STRING (8-bit)
};

struct STATSTG {
  std::uint64_t cbSize = 0;
};

// ---- interfaces ------------------------------------------------------------------------
class Stream : public Unknown {
 public:
  virtual HRESULT Read(void* buffer, ULONG cb, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG cb, ULONG* written) = 0;
  virtual HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(std::uint64_t size) = 0;
  // Writes the stream back into its property (of the unsaved message: SaveChanges stores it).
  virtual HRESULT Commit(ULONG flags) = 0;
  virtual HRESULT Stat(STATSTG& stat, ULONG flags) = 0;
};

class MAPIProp : public Unknown {
 public:
  // One value per tag, in order; a missing property gives an error value MAPI_E_NOT_FOUND
  // and the result MAPI_W_ERRORS_RETURNED. Strings and binaries above kMaxInlinePropertySize
  // give the error value E_OUTOFMEMORY.
  virtual HRESULT GetProps(const SPropTagArray& tags, ULONG flags,
                           std::vector<SPropValue>& values) = 0;
  // All tags present, in ascending order.
  virtual HRESULT GetPropList(ULONG flags, SPropTagArray& tags) = 0;
  virtual HRESULT SetProps(const std::vector<SPropValue>& values) = 0;
  virtual HRESULT DeleteProps(const SPropTagArray& tags) = 0;
  // iid must be iid::IStream; flags MAPI_CREATE (start empty / create) and MAPI_MODIFY
  // (writable). A missing property without MAPI_CREATE gives MAPI_E_NOT_FOUND.
  virtual HRESULT OpenProperty(ULONG tag, const Guid& iid, ULONG interfaceOptions, ULONG flags,
                               std::shared_ptr<Unknown>& out) = 0;
  // Stores the pending changes in one transaction; the object stays usable whatever the
  // KEEP_OPEN flags say.
  virtual HRESULT SaveChanges(ULONG flags) = 0;
  // Maps names to tags (type PT_UNSPECIFIED). Unknown names without MAPI_CREATE give the tag
  // PT_ERROR and MAPI_W_ERRORS_RETURNED.
  virtual HRESULT GetIDsFromNames(const std::vector<MAPINAMEID>& names, ULONG flags,
                                  SPropTagArray& tags) = 0;

  // Convenience over OpenProperty for streams.
  HRESULT OpenStream(ULONG tag, ULONG flags, std::shared_ptr<Stream>& out);
};

class MAPITable : public Unknown {
 public:
  virtual HRESULT SetColumns(const SPropTagArray& columns, ULONG flags) = 0;
  virtual HRESULT GetRowCount(ULONG flags, ULONG& count) = 0;
  virtual HRESULT SeekRow(ULONG bookmark, std::int32_t rowCount, std::int32_t* sought) = 0;
  // Up to rowCount rows from the current position; an empty set at the end.
  virtual HRESULT QueryRows(std::int32_t rowCount, ULONG flags, SRowSet& rows) = 0;
};

class Attach : public MAPIProp {};

class Message : public MAPIProp {
 public:
  // Columns: PR_ROWID, PR_DISPLAY_NAME_A, PR_EMAIL_ADDRESS_A, PR_ADDRTYPE_A, PR_RECIPIENT_TYPE
  // and whatever else the rows carry.
  virtual HRESULT GetRecipientTable(ULONG flags, std::shared_ptr<MAPITable>& out) = 0;
  // Columns: PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_FILENAME_A, PR_ATTACH_LONG_FILENAME_A,
  // PR_ATTACH_SIZE, PR_ATTACH_MIME_TAG_A.
  virtual HRESULT GetAttachmentTable(ULONG flags, std::shared_ptr<MAPITable>& out) = 0;
  virtual HRESULT OpenAttach(ULONG attachmentNum, const Guid* iid, ULONG flags,
                             std::shared_ptr<Attach>& out) = 0;
  virtual HRESULT CreateAttach(const Guid* iid, ULONG flags, ULONG& attachmentNum,
                               std::shared_ptr<Attach>& out) = 0;
  // Removed from the message; stored by the next SaveChanges (or the item's Save).
  virtual HRESULT DeleteAttach(ULONG attachmentNum, std::uintptr_t uiParam, void* progress,
                               ULONG flags) = 0;
  virtual HRESULT ModifyRecipients(ULONG flags, const std::vector<SRow>& rows) = 0;
};

class ProfSect : public MAPIProp {};

class MAPISession : public Unknown {
 public:
  virtual HRESULT OpenProfileSection(const Guid& uid, const Guid* iid, ULONG flags,
                                     std::shared_ptr<ProfSect>& out) = 0;
};

// ---- functions -------------------------------------------------------------------------
// Counted per thread; nested pairs allowed. The host's UI thread is initialized by the host.
HRESULT MAPIInitialize(const void* init = nullptr);
void MAPIUninitialize();
// The calling thread's current count (for checks and tests).
int MAPIInitializeCount();

// One property; a missing property gives MAPI_E_NOT_FOUND, a value too large to return
// inline E_OUTOFMEMORY (read it through OpenProperty then).
HRESULT HrGetOneProp(MAPIProp& object, ULONG tag, std::unique_ptr<SPropValue>& value);
HRESULT HrSetOneProp(MAPIProp& object, const SPropValue& value);
// All rows of a table with the given columns (null: the table's own); no restriction or
// sort; maxRows 0 means no limit.
HRESULT HrQueryAllRows(MAPITable& table, const SPropTagArray* columns, SRowSet& rows,
                       std::int32_t maxRows = 0);

// A stream over the uncompressed RTF of a PR_RTF_COMPRESSED stream. flags 0 reads; MAPI_MODIFY
// writes: what is written replaces the RTF, compressed into `compressed` on Commit.
// Implemented by the store (link mailhost_store).
HRESULT WrapCompressedRTFStream(std::shared_ptr<Stream> compressed, ULONG flags,
                                std::shared_ptr<Stream>& out);
// Brings the plain and HTML bodies in line with the RTF (RTF_SYNC_RTF_CHANGED) or the RTF
// with the plain body (RTF_SYNC_BODY_CHANGED); `updated` tells whether the message changed
// (then SaveChanges is due). Implemented by the store.
HRESULT RTFSync(Message& message, ULONG flags, bool& updated);

}  // namespace mailhost
