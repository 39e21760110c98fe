/*
 * Implements the MAPI message and attachment objects on top of a shared StoreSession and
 * MessageData. Each HRESULT method runs its body through guarded, which holds the session's host
 * lock and turns HostError, bad_alloc and any other exception into an HRESULT. Property reads go
 * through getProps, which refuses values larger than the session's inline limit. Stream opens go
 * through openStream, which streams large stored values through StoredValueSource or
 * StoredAnsiSource instead of loading them. MapiAttach keeps only its attachment number and looks
 * the record up on each call, so a deleted attachment or message is caught when it is used.
 */
#include "mailhost/store/mapimessage.h"

#include <algorithm>
#include <cstring>

#include "mailhost/api/hosterror.h"
#include "mailhost/store/mapistream.h"
#include "mailhost/store/mapitable.h"
#include "mailhost/store/storesession.h"

namespace mailhost {
namespace {

bool isBytesType(ULONG type) {
  // The property types whose bytes sit in bin: the only ones a stream can be opened on, and the
  // ones checked against the inline limit after fetching.
  return type == PT_STRING8 || type == PT_BINARY || type == PT_UNICODE;
}

// Runs f under the host lock and turns exceptions into results.
template <class F>
HRESULT guarded(StoreSession& session, F&& f) noexcept {
  try {
    std::lock_guard lock(session.hostLock());
    // The lock_guard lives inside the try block, so the lock is already released when a catch
    // handler runs.
    return f();
  } catch (const HostError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    // Any other exception becomes E_FAIL, so nothing escapes the noexcept boundary.
    return E_FAIL;
  }
}

// A large value in the store, read as far as asked (with some read-ahead).
class StoredValueSource : public StreamSource {
 public:
  StoredValueSource(std::shared_ptr<StoreSession> session, LargeValue value)
      : m_session(std::move(session)), m_value(value) {}
  ~StoredValueSource() override { m_session->store().endValueReads(); }

  std::uint64_t size() const override { return m_value.size; }

  std::size_t read(std::uint64_t offset, char* out, std::size_t n) override {
    // Serves from the cached chunk when offset falls inside it; otherwise it refetches up to 64
    // KiB starting exactly at offset. For example, a 10-byte read at 100000 fetches from 100000
    // onward, and a following read at 100010 is served from the cache at position 10.
    if (offset < m_chunkAt || offset >= m_chunkAt + m_chunk.size()) {
      // Reads at or past the end return 0 without touching the store.
      if (offset >= m_value.size) return 0;
      // Kept only once read: a failed read must not leave a buffer to be served next time.
      std::string chunk(kChunk, '\0');
      chunk.resize(m_session->store().readLargeValue(m_value, offset, chunk.data(), kChunk));
      m_chunk = std::move(chunk);
      m_chunkAt = offset;
    }
    const std::size_t at = static_cast<std::size_t>(offset - m_chunkAt);
    // A short chunk (the store returned fewer bytes than asked) limits count, so a read can return
    // less than n before the end.
    const std::size_t count = std::min(n, m_chunk.size() - at);
    std::memcpy(out, m_chunk.data() + at, count);
    return count;
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  const std::shared_ptr<StoreSession> m_session;
  const LargeValue m_value;
  std::string m_chunk;  // the bytes from m_chunkAt
  std::uint64_t m_chunkAt = 0;
};

class StoredAnsiSource : public StreamSource {
 public:
  StoredAnsiSource(std::shared_ptr<StoreSession> session, const LargeValue& value)
      : m_session(session), m_reader(storedAnsiReader(std::move(session), value)) {}
  ~StoredAnsiSource() override { m_session->store().endValueReads(); }

  std::uint64_t size() const override { return m_reader.size(); }
  std::size_t read(std::uint64_t offset, char* out, std::size_t n) override {
    return m_reader.read(offset, out, n);
  }

 private:
  const std::shared_ptr<StoreSession> m_session;
  // mutable lets the const size() call into the reader.
  mutable Utf16AnsiReader m_reader;  // its size is known once counted
};

template <class GetFn>
HRESULT getProps(StoreSession& session, const SPropTagArray& tags, std::vector<SPropValue>& values,
                 GetFn&& get, const MessageData* data = nullptr) {
  // values gets one entry per tag, in tag order, holding either the value or an error; the result
  // is MAPI_W_ERRORS_RETURNED if any entry is an error, S_OK otherwise.
  values.clear();
  HRESULT r = S_OK;
  for (ULONG tag : tags) {
    // A large value in the store is not read to find it too large.
    const auto stored = data ? data->storedValue(tag) : std::nullopt;
    // For an 8-bit tag backed by a stored Unicode value, the halved size is a cheap bound. With an
    // inline limit of 1000, a 1500-byte Unicode value gives 750 and passes without counting, while
    // a 3000-byte one gives 1500, and only then is the 8-bit form counted through
    // storedAnsiReader.
    const auto unicode = data ? data->storedUnicodeFor8Bit(tag) : std::nullopt;
    // (The 8-bit form of a Unicode value has a byte for each character: half its size or
    // less.)
    const bool tooLarge =
        (stored && stored->size > session.inlineLimit()) ||
        (unicode && (unicode->size + 1) / 2 > session.inlineLimit() &&
         storedAnsiReader(session.shared_from_this(), *unicode).size() > session.inlineLimit());
    // endValueReads is called whenever a Unicode value was found, whether or not it was counted.
    if (unicode) session.store().endValueReads();
    if (tooLarge) {
      // An oversized value is reported as E_OUTOFMEMORY for that tag only; the remaining tags are
      // still fetched.
      values.push_back(SPropValue::Error(tag, E_OUTOFMEMORY));
      r = MAPI_W_ERRORS_RETURNED;
      continue;
    }
    auto v = get(tag);
    if (!v) {
      values.push_back(SPropValue::Error(tag, MAPI_E_NOT_FOUND));
      r = MAPI_W_ERRORS_RETURNED;
    } else if (isBytesType(PROP_TYPE(v->ulPropTag)) && v->bin.size() > session.inlineLimit()) {
      // This second check covers values getProps could not size beforehand, such as every
      // attachment value, since MapiAttach passes no MessageData.
      values.push_back(SPropValue::Error(tag, E_OUTOFMEMORY));
      r = MAPI_W_ERRORS_RETURNED;
    } else {
      values.push_back(std::move(*v));
    }
  }
  return r;
}

template <class GetFn, class SetFn>
HRESULT openStream(StoreSession& session, ULONG tag, const Guid& iid, ULONG flags,
                   std::shared_ptr<Unknown>& out, bool writableObject, GetFn&& get, SetFn&& set,
                   const MessageData* data = nullptr) {
  out.reset();
  // Checks run in order: interface, then property type, then write access, so a wrong interface
  // gives E_NOINTERFACE even on a read-only object.
  if (iid != iid::IStream) return E_NOINTERFACE;
  if (!isBytesType(PROP_TYPE(tag))) return MAPI_E_NO_SUPPORT;
  bool modify = (flags & MAPI_MODIFY) != 0;
  if (modify && !writableObject) return MAPI_E_NO_ACCESS;
  std::string initial;
  std::shared_ptr<StreamSource> source;
  // With MAPI_CREATE the stream starts empty and nothing is read.
  if (!(flags & MAPI_CREATE)) {
    // Stored large values are streamed from the store; only other values are loaded whole into
    // initial.
    if (auto stored = data ? data->storedValue(tag) : std::nullopt) {
      source = std::make_shared<StoredValueSource>(session.shared_from_this(), *stored);
    } else if (auto unicode = data ? data->storedUnicodeFor8Bit(tag) : std::nullopt) {
      source = std::make_shared<StoredAnsiSource>(session.shared_from_this(), *unicode);
    } else {
      auto v = get(tag);
      if (!v) return MAPI_E_NOT_FOUND;
      initial = std::move(v->bin);
    }
  }
  MapiStream::CommitFn commit;
  if (modify) {
    // commit exists only for a modifiable stream. It stores the whole byte string as a binary
    // value under tag through guarded, so it takes the host lock itself.
    commit = [set, tag, &session](const std::string& bytes) -> HRESULT {
      return guarded(session, [&] {
        set(SPropValue::Binary(tag, bytes));
        return S_OK;
      });
    };
  }
  if (source)
    out = std::make_shared<MapiStream>(session.hostLock(), std::move(source), modify,
                                       std::move(commit));
  else
    out = std::make_shared<MapiStream>(session.hostLock(), std::move(initial), modify,
                                       std::move(commit));
  return S_OK;
}

HRESULT namesToIds(StoreSession& session, const std::vector<MAPINAMEID>& names, ULONG flags,
                   SPropTagArray& tags) {
  tags.clear();
  // An empty name list is rejected rather than answered with an empty tag array.
  if (names.empty()) return MAPI_E_INVALID_PARAMETER;
  HRESULT r = S_OK;
  for (const auto& n : names) {
    ULONG id = session.store().namedPropertyId(n, (flags & MAPI_CREATE) != 0);
    // An id of 0 is treated as unmapped: that slot gets a PT_ERROR tag, and the remaining names
    // are still mapped.
    if (!id) {
      tags.push_back(PROP_TAG(PT_ERROR, 0));
      r = MAPI_W_ERRORS_RETURNED;
    } else {
      tags.push_back(PROP_TAG(PT_UNSPECIFIED, id));
    }
  }
  return r;
}

// Column sets of the recipient and attachment tables; PR_ROWID and PR_ATTACH_NUM are filled in
// when GetRecipientTable and GetAttachmentTable build the rows.
const SPropTagArray kRecipientColumns = {PR_ROWID, PR_DISPLAY_NAME_A, PR_EMAIL_ADDRESS_A,
                                         PR_ADDRTYPE_A, PR_RECIPIENT_TYPE};
const SPropTagArray kAttachmentColumns = {PR_ATTACH_NUM,        PR_ATTACH_METHOD,
                                          PR_ATTACH_FILENAME_A, PR_ATTACH_LONG_FILENAME_A,
                                          PR_ATTACH_SIZE,       PR_ATTACH_MIME_TAG_A};

}  // namespace

// ---- message ---------------------------------------------------------------------------

MapiMessage::MapiMessage(std::shared_ptr<StoreSession> session, std::shared_ptr<MessageData> data)
    : m_session(std::move(session)), m_data(std::move(data)) {}

HRESULT MapiMessage::GetProps(const SPropTagArray& tags, ULONG, std::vector<SPropValue>& values) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    // Passing m_data lets getProps size stored large values without reading them.
    return getProps(
        *m_session, tags, values, [&](ULONG t) { return m_data->get(t); }, m_data.get());
  });
}

HRESULT MapiMessage::GetPropList(ULONG, SPropTagArray& tags) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    tags.clear();
    tags = m_data->propTags();
    return S_OK;
  });
}

HRESULT MapiMessage::SetProps(const std::vector<SPropValue>& values) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    for (const auto& v : values) {
      ULONG type = PROP_TYPE(v.ulPropTag);
      // Every value is validated before any is set, so one bad value leaves the message unchanged.
      if (type == PT_ERROR || type == PT_UNSPECIFIED || type == PT_OBJECT)
        return MAPI_E_INVALID_PARAMETER;
      ULONG id = PROP_ID(v.ulPropTag);
      // Entry ids cannot be set through this call.
      if (id == PROP_ID(PR_ENTRYID) || id == PROP_ID(PR_PARENT_ENTRYID) ||
          id == PROP_ID(PR_STORE_ENTRYID))
        return MAPI_E_NO_ACCESS;
    }
    for (const auto& v : values) m_data->set(v);
    return S_OK;
  });
}

HRESULT MapiMessage::DeleteProps(const SPropTagArray& tags) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    for (ULONG t : tags) m_data->erase(t);
    return S_OK;
  });
}

HRESULT MapiMessage::OpenProperty(ULONG tag, const Guid& iid, ULONG, ULONG flags,
                                  std::shared_ptr<Unknown>& out) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    auto data = m_data;
    // The setter holds its own shared pointer to the data, so a stream that commits later still
    // reaches it and checks that the message is alive.
    return openStream(
        *m_session, tag, iid, flags, out, true, [&](ULONG t) { return m_data->get(t); },
        [data](const SPropValue& v) {
          data->checkAlive();
          SPropValue typed = v;
          if (PROP_TYPE(v.ulPropTag) == PT_STRING8 || PROP_TYPE(v.ulPropTag) == PT_UNICODE)
            typed.ulPropTag = v.ulPropTag;
          data->set(typed);
        },
        m_data.get());
  });
}

HRESULT MapiMessage::SaveChanges(ULONG) {
  return guarded(*m_session, [&] {
    m_data->save();
    return S_OK;
  });
}

HRESULT MapiMessage::GetIDsFromNames(const std::vector<MAPINAMEID>& names, ULONG flags,
                                     SPropTagArray& tags) {
  return guarded(*m_session, [&] { return namesToIds(*m_session, names, flags, tags); });
}

HRESULT MapiMessage::GetRecipientTable(ULONG, std::shared_ptr<MAPITable>& out) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    std::vector<PropBag> rows = m_data->recipients();
    // PR_ROWID is each row's position in the list, the index ModifyRecipients expects for
    // MODRECIP_MODIFY and MODRECIP_REMOVE.
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i].set(SPropValue::Long(PR_ROWID, static_cast<std::int32_t>(i)));
    out = std::make_shared<MapiTable>(m_session->hostLock(), std::move(rows), kRecipientColumns);
    return S_OK;
  });
}

HRESULT MapiMessage::GetAttachmentTable(ULONG, std::shared_ptr<MAPITable>& out) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    std::vector<PropBag> rows;
    for (auto& a : m_data->attachmentList()) {
      // PR_ATTACH_NUM is set from the record's number, the value OpenAttach and DeleteAttach take.
      a.props.set(SPropValue::Long(PR_ATTACH_NUM, static_cast<std::int32_t>(a.num)));
      rows.push_back(std::move(a.props));
    }
    out = std::make_shared<MapiTable>(m_session->hostLock(), std::move(rows), kAttachmentColumns);
    return S_OK;
  });
}

HRESULT MapiMessage::OpenAttach(ULONG num, const Guid* iid, ULONG flags,
                                std::shared_ptr<Attach>& out) {
  return guarded(*m_session, [&] {
    out.reset();
    m_data->checkAlive();
    if (iid && *iid != iid::IAttachment) return E_NOINTERFACE;
    // The record is looked up only to check that it exists; MapiAttach keeps the number and finds
    // the record again on each use.
    if (!m_data->attachment(num)) return MAPI_E_NOT_FOUND;
    // MAPI_BEST_ACCESS grants write access here, just as MAPI_MODIFY does.
    bool writable = (flags & (MAPI_MODIFY | MAPI_BEST_ACCESS)) != 0;
    out = std::make_shared<MapiAttach>(m_session, m_data, num, writable);
    return S_OK;
  });
}

HRESULT MapiMessage::CreateAttach(const Guid* iid, ULONG, ULONG& num,
                                  std::shared_ptr<Attach>& out) {
  return guarded(*m_session, [&] {
    out.reset();
    m_data->checkAlive();
    if (iid && *iid != iid::IAttachment) return E_NOINTERFACE;
    num = m_data->createAttachment().num;
    // A newly created attachment is always writable.
    out = std::make_shared<MapiAttach>(m_session, m_data, num, true);
    return S_OK;
  });
}

HRESULT MapiMessage::DeleteAttach(ULONG num, std::uintptr_t, void*, ULONG) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    return m_data->deleteAttachment(num) ? S_OK : MAPI_E_NOT_FOUND;
  });
}

HRESULT MapiMessage::ModifyRecipients(ULONG flags, const std::vector<SRow>& rows) {
  return guarded(*m_session, [&] {
    m_data->checkAlive();
    auto& list = m_data->recipients();
    auto toBag = [](const SRow& row) {
      PropBag bag;
      for (const auto& v : row.lpProps)
        if (PROP_ID(v.ulPropTag) != PROP_ID(PR_ROWID)) bag.set(v);
      return bag;
    };
    auto rowIdOf = [](const SRow& row) -> std::int64_t {
      for (const auto& v : row.lpProps)
        if (v.ulPropTag == PR_ROWID) return v.l;
      return -1;
    };
    // flags 0 replaces the whole list; MODRECIP_ADD is checked before MODIFY and REMOVE, so it
    // takes effect when combined with them.
    if (flags == 0) {
      list.clear();
      for (const auto& r : rows) list.push_back(toBag(r));
    } else if (flags & MODRECIP_ADD) {
      for (const auto& r : rows) list.push_back(toBag(r));
    } else if (flags & (MODRECIP_MODIFY | MODRECIP_REMOVE)) {
      std::vector<std::int64_t> removed;
      for (const auto& r : rows) {
        std::int64_t id = rowIdOf(r);
        // A row without PR_ROWID (id -1), or with an id outside the list, ends the call with
        // MAPI_E_NOT_FOUND.
        if (id < 0 || id >= static_cast<std::int64_t>(list.size())) return MAPI_E_NOT_FOUND;
        if (flags & MODRECIP_MODIFY)
          list[static_cast<std::size_t>(id)] = toBag(r);
        else
          removed.push_back(id);
      }
      // Removing from the highest index down keeps the lower indices valid: removing ids 1 and 3
      // from five rows erases 3, then 1.
      std::sort(removed.rbegin(), removed.rend());
      for (auto id : removed) list.erase(list.begin() + id);
    } else {
      return MAPI_E_UNKNOWN_FLAGS;
    }
    m_data->recipientsChanged();
    return S_OK;
  });
}

// ---- attachment ------------------------------------------------------------------------

MapiAttach::MapiAttach(std::shared_ptr<StoreSession> session, std::shared_ptr<MessageData> data,
                       ULONG num, bool writable)
    : m_session(std::move(session)), m_data(std::move(data)), m_num(num), m_writable(writable) {}

AttachmentRecord* MapiAttach::record() {
  // Checks the message first, then the attachment number, so either kind of deletion surfaces as
  // an exception that guarded turns into its code.
  m_data->checkAlive();
  AttachmentRecord* a = m_data->attachment(m_num);
  if (!a) throw HostError(MAPI_E_OBJECT_DELETED, "attachment deleted");
  return a;
}

std::optional<SPropValue> MapiAttach::get(ULONG tag) {
  AttachmentRecord* a = record();
  // PR_ATTACH_DATA_BIN requested as anything but PT_OBJECT returns the raw bytes under the binary
  // tag; the object form falls through to the property bag.
  if (PROP_ID(tag) == PROP_ID(PR_ATTACH_DATA_BIN) && PROP_TYPE(tag) != PT_OBJECT) {
    if (!a->hasData) return std::nullopt;
    return SPropValue::Binary(PR_ATTACH_DATA_BIN, a->data);
  }
  // PR_ATTACH_NUM always reflects this object's number rather than a stored value.
  if (PROP_ID(tag) == PROP_ID(PR_ATTACH_NUM))
    return SPropValue::Long(PR_ATTACH_NUM, static_cast<std::int32_t>(m_num));
  return a->props.read(tag);
}

void MapiAttach::set(const SPropValue& v) {
  AttachmentRecord* a = record();
  // A value under the PR_ATTACH_DATA_BIN id goes to the data field whatever its type and marks the
  // data as present.
  if (PROP_ID(v.ulPropTag) == PROP_ID(PR_ATTACH_DATA_BIN)) {
    a->data = v.bin;
    a->hasData = true;
  } else {
    a->props.set(v);
  }
  m_data->attachmentChanged(m_num);
}

HRESULT MapiAttach::GetProps(const SPropTagArray& tags, ULONG, std::vector<SPropValue>& values) {
  return guarded(*m_session, [&] {
    // No MessageData is passed, so attachment values are sized only after get has loaded them.
    return getProps(*m_session, tags, values, [&](ULONG t) { return get(t); });
  });
}

HRESULT MapiAttach::GetPropList(ULONG, SPropTagArray& tags) {
  return guarded(*m_session, [&] {
    AttachmentRecord* a = record();
    tags.clear();
    for (const auto& [id, v] : a->props.values()) tags.push_back(v.ulPropTag);
    if (a->hasData) tags.push_back(PR_ATTACH_DATA_BIN);
    // The bag tags and the data tag are merged, so the list is sorted afterwards.
    std::sort(tags.begin(), tags.end());
    return S_OK;
  });
}

HRESULT MapiAttach::SetProps(const std::vector<SPropValue>& values) {
  return guarded(*m_session, [&] {
    // Write access was fixed when the attachment object was opened.
    if (!m_writable) return MAPI_E_NO_ACCESS;
    for (const auto& v : values) set(v);
    return S_OK;
  });
}

HRESULT MapiAttach::DeleteProps(const SPropTagArray& tags) {
  return guarded(*m_session, [&] {
    if (!m_writable) return MAPI_E_NO_ACCESS;
    AttachmentRecord* a = record();
    for (ULONG t : tags) {
      if (PROP_ID(t) == PROP_ID(PR_ATTACH_DATA_BIN)) {
        a->data.clear();
        a->hasData = false;
      } else {
        a->props.erase(t);
      }
    }
    m_data->attachmentChanged(m_num);
    return S_OK;
  });
}

HRESULT MapiAttach::OpenProperty(ULONG tag, const Guid& iid, ULONG, ULONG flags,
                                 std::shared_ptr<Unknown>& out) {
  return guarded(*m_session, [&] {
    // self keeps this attachment object alive for a stream that commits after the caller has
    // released it.
    auto self = std::static_pointer_cast<MapiAttach>(shared_from_this());
    return openStream(
        *m_session, tag, iid, flags, out, m_writable, [&](ULONG t) { return get(t); },
        [self](const SPropValue& v) { self->set(v); });
  });
}

HRESULT MapiAttach::SaveChanges(ULONG) {
  return guarded(*m_session, [&] {
    // record() throws if the attachment is gone, so saving a deleted attachment fails with
    // MAPI_E_OBJECT_DELETED.
    record();
    m_data->attachmentChanged(m_num);
    return S_OK;
  });
}

HRESULT MapiAttach::GetIDsFromNames(const std::vector<MAPINAMEID>& names, ULONG flags,
                                    SPropTagArray& tags) {
  return guarded(*m_session, [&] { return namesToIds(*m_session, names, flags, tags); });
}

}  // namespace mailhost
