/*
 * Holds one message's properties in three places that never share a property id. m_props holds
 * values in memory, m_stored holds large values still in the store, and m_texts holds Unicode
 * texts still in UTF-8. get moves a value from m_stored or m_texts into m_props when it is first
 * asked for. set, setText and erase put an id into exactly one place and mark it changed.
 * Recipients, user properties and attachments load on first use. save works out the derived
 * values, then either inserts a new item or updates an existing one inside a Batch, then sends
 * large values back to the store.
 */
#include "mailhost/store/messagedata.h"

#include "mailhost/api/hosterror.h"
#include "mailhost/store/storesession.h"
#include "mailhost/store/textprops.h"

namespace mailhost {
namespace {

// Turns each pair of hex digits into one byte, for example "0A1F" into bytes 0x0A and 0x1F. An odd
// last digit is dropped.
std::string hexToBytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Joins the recipients of one type with "; ". Each uses its display name, or its address when the
// name is empty. For example, To recipients "Ann" and one named only "b@x" give "Ann; b@x".
std::string joinNames(const std::vector<PropBag>& recipients, ULONG type) {
  std::string out;
  for (const auto& r : recipients) {
    if (static_cast<ULONG>(r.integer(PR_RECIPIENT_TYPE)) != type) continue;
    if (!out.empty()) out += "; ";
    std::string name = r.string(PR_DISPLAY_NAME_A);
    out += name.empty() ? r.string(PR_EMAIL_ADDRESS_A) : name;
  }
  return out;
}

}  // namespace

MessageData::MessageData(StoreSession& session, std::int64_t itemId, std::int64_t folder)
    : m_session(session), m_itemId(itemId), m_folderId(folder) {
  // A new item has nothing stored yet.
  if (!itemId) return;
  std::vector<LargeValue> large;
  // m_folderId goes in by reference and is replaced by the folder the store records for the item.
  // The inline blob becomes m_props. Values kept apart come back only as row references, so they
  // cost no memory until read.
  m_props = session.store().loadInlineProps(itemId, m_folderId, large);
  for (const auto& v : large) m_stored[PROP_ID(v.tag)] = v;
}

namespace {
// Whether a value of type `stored` answers a request of type `wanted` (see MessageData::get).
bool answers(ULONG stored, ULONG wanted) {
  // 8-bit strings and binaries answer each other. For example, a stored PT_BINARY answers a
  // PT_STRING8 request, but a stored PT_UNICODE does not.
  auto bytes8 = [](ULONG t) { return t == PT_STRING8 || t == PT_BINARY; };
  return wanted == PT_UNSPECIFIED || wanted == stored || (bytes8(wanted) && bytes8(stored));
}
}  // namespace

std::optional<LargeValue> MessageData::storedValue(ULONG tag) const {
  auto it = m_stored.find(PROP_ID(tag));
  if (it == m_stored.end() || !answers(PROP_TYPE(it->second.tag), PROP_TYPE(tag)))
    return std::nullopt;
  return it->second;
}

std::optional<LargeValue> MessageData::storedUnicodeFor8Bit(ULONG tag) const {
  const ULONG type = PROP_TYPE(tag);
  auto it = m_stored.find(PROP_ID(tag));
  // Only a stored Unicode value asked for in an 8-bit type qualifies. get streams it through
  // storedAnsiReader instead of loading it into m_props.
  if (it == m_stored.end() || PROP_TYPE(it->second.tag) != PT_UNICODE ||
      (type != PT_STRING8 && type != PT_BINARY))
    return std::nullopt;
  return it->second;
}

void MessageData::readStored(ULONG id) {
  auto it = m_stored.find(id);
  if (it == m_stored.end()) return;
  // The whole value comes into memory. Erasing its entry keeps the id in one place only.
  m_props.set(m_session.store().loadLargeValue(it->second));
  m_stored.erase(it);
}

void MessageData::convertText(ULONG id) {
  auto it = m_texts.find(id);
  if (it == m_texts.end()) return;
  // The text becomes its Unicode value. Its pending UTF-8 form is then dropped, so the id stays in
  // one place only.
  m_props.set(unicodeValue(it->second.tag, it->second.utf8));
  m_texts.erase(it);
}

std::vector<ULONG> MessageData::propTags() const {
  // A std::map by id gives tags ordered by property id and merges the three places. They hold
  // disjoint ids, so no tag hides another.
  std::map<ULONG, ULONG> byId;
  for (const auto& [id, v] : m_props.values()) byId[id] = v.ulPropTag;
  for (const auto& [id, v] : m_stored) byId[id] = v.tag;
  for (const auto& [id, t] : m_texts) byId[id] = t.tag;
  std::vector<ULONG> tags;
  tags.reserve(byId.size());
  for (const auto& [id, tag] : byId) tags.push_back(tag);
  return tags;
}

void MessageData::checkAlive() const {
  if (m_gone) throw HostError(MAPI_E_OBJECT_DELETED, "the item has been moved or deleted");
}

std::string MessageData::entryId() {
  // A new item has no EntryID yet, so it gets an empty string.
  if (!m_itemId) return {};
  if (m_entryId.empty()) {
    auto rec = m_session.store().item(m_itemId);
    // If the store no longer has the item, the cache stays empty and the lookup runs again on the
    // next call.
    if (rec) m_entryId = rec->entryId;
  }
  return m_entryId;
}

std::optional<SPropValue> MessageData::get(ULONG tag) {
  ULONG id = PROP_ID(tag);
  // The three computed ids come from the item's, folder's and store's records, never from m_props.
  // Any type asked for gets PT_BINARY.
  if (id == PROP_ID(PR_ENTRYID) || id == PROP_ID(PR_PARENT_ENTRYID) ||
      id == PROP_ID(PR_STORE_ENTRYID)) {
    std::string hex;
    if (id == PROP_ID(PR_ENTRYID)) {
      hex = entryId();
    } else if (auto f = m_session.store().folder(m_folderId)) {
      if (id == PROP_ID(PR_PARENT_ENTRYID)) {
        hex = f->entryId;
      } else if (auto st = m_session.store().storeById(f->store)) {
        hex = st->storeId;
      }
    }
    // An empty result means a new item, a folder that is gone or a store that is gone.
    if (hex.empty()) return std::nullopt;
    return SPropValue::Binary(PROP_TAG(PT_BINARY, id), hexToBytes(hex));
  }
  // Pending UTF-8 text must become its value first, or the lookups below would miss it.
  convertText(id);
  if (const auto unicode = storedUnicodeFor8Bit(tag)) {
    // The value is converted to 8-bit piece by piece as it is read, and never sits whole in
    // m_props. endValueReads then closes the store's blob reads.
    std::string ansi = storedAnsiReader(m_session.shared_from_this(), *unicode).all();
    m_session.store().endValueReads();
    return SPropValue::String(tag, std::move(ansi));
  }
  if (auto it = m_stored.find(id);
      it != m_stored.end() && (answers(PROP_TYPE(it->second.tag), PROP_TYPE(tag)) ||
                               readsAs(PROP_TYPE(it->second.tag), PROP_TYPE(tag))))
    readStored(id);
  // An exact match on type wins before any conversion.
  if (const SPropValue* v = m_props.find(tag)) return *v;
  // Strings read in either form, and 8-bit strings and binaries of the same id as each other
  // (PR_HTML / PR_BODY_HTML_A).
  if (const SPropValue* v = m_props.find(PROP_TAG(PT_UNSPECIFIED, id)))
    if (auto other = stringAs(*v, PROP_TYPE(tag))) {
      // The converted copy carries the type that was asked for, not the stored one.
      other->ulPropTag = tag;
      return other;
    }
  return std::nullopt;
}

void MessageData::set(SPropValue v) {
  ULONG id = PROP_ID(v.ulPropTag);
  // PR_HTML and PR_BODY_HTML_A are one property, kept as text.
  if (id == PROP_ID(PR_BODY_HTML_A) && PROP_TYPE(v.ulPropTag) == PT_BINARY)
    v.ulPropTag = PR_BODY_HTML_A;
  // A text kept in Unicode stays Unicode when an ANSI program writes it.
  if (PROP_TYPE(v.ulPropTag) == PT_STRING8) {
    // The Unicode value may still be pending as UTF-8 or kept in the store. Both are brought into
    // m_props so that the lookup for the Unicode tag below can find it.
    convertText(id);
    if (auto it = m_stored.find(id);
        it != m_stored.end() && PROP_TYPE(it->second.tag) == PT_UNICODE)
      readStored(id);
    if (const SPropValue* old = m_props.find(PROP_TAG(PT_UNICODE, id)))
      v = ansiWriteOverUnicode(*old, v);
  }
  // Dropping the id's stored and pending forms keeps the rule that an id lives in one place only.
  // Recording the id makes writeProps rewrite it on save.
  m_props.set(std::move(v));
  m_stored.erase(id);
  m_texts.erase(id);
  m_changedProps.insert(id);
  m_propsDirty = true;
}

void MessageData::setText(Utf8Text text) {
  const ULONG id = PROP_ID(text.tag);
  // The id's in-memory value and stored value are cleared, so that at save the UTF-8 text is its
  // only form.
  m_props.erase(PROP_TAG(PT_UNSPECIFIED, id));
  m_stored.erase(id);
  m_texts.insert_or_assign(id, std::move(text));
  m_changedProps.insert(id);
  m_propsDirty = true;
}

void MessageData::erase(ULONG tag) {
  // m_props is cleared by exact tag, but the stored and pending forms are cleared by id. The item
  // becomes dirty only if one of the three held something.
  const bool inMemory = m_props.erase(tag);
  const bool stored = m_stored.erase(PROP_ID(tag)) > 0;
  const bool text = m_texts.erase(PROP_ID(tag)) > 0;
  if (!inMemory && !stored && !text) return;
  m_changedProps.insert(PROP_ID(tag));
  m_propsDirty = true;
}

void MessageData::releaseLargeValues() {
  // save gives rewritten large values new rows, so the old references are dropped before the
  // store's current ones are read.
  m_stored.clear();
  for (const auto& v : m_session.store().largeValuesOf(m_itemId)) {
    // A value the store keeps apart leaves memory and becomes a row reference again, read when
    // next asked for.
    m_props.erase(v.tag);
    m_stored[PROP_ID(v.tag)] = v;
  }
}

bool MessageData::dirty() const {
  return m_propsDirty || m_userPropsDirty || m_recipientsDirty || !m_attachmentsDirty.empty() ||
         !m_attachmentsDeleted.empty() || isNew();
}

std::vector<UserPropRecord>& MessageData::userProps() {
  if (!m_userProps)
    m_userProps =
        m_itemId ? m_session.store().loadUserProps(m_itemId) : std::vector<UserPropRecord>{};
  return *m_userProps;
}

std::vector<PropBag>& MessageData::recipients() {
  if (!m_recipients)
    m_recipients = m_itemId ? m_session.store().loadRecipients(m_itemId) : std::vector<PropBag>{};
  return *m_recipients;
}

void MessageData::loadAttachmentIndex() {
  // The index is built once. Later changes live only in m_attachments until save.
  if (m_attachments) return;
  m_attachments.emplace();
  if (m_itemId)
    for (auto& a : m_session.store().loadAttachments(m_itemId)) {
      // New numbers start one past the highest existing one. For example, numbers 0 and 3 make the
      // next one 4.
      m_nextAttachNum = std::max(m_nextAttachNum, a.num + 1);
      m_attachments->emplace(a.num, std::move(a));
    }
}

// Copies only the number and the properties. Attachment data stays in the index and is not copied.
std::vector<AttachmentRecord> MessageData::attachmentList() {
  loadAttachmentIndex();
  std::vector<AttachmentRecord> out;
  for (const auto& [num, a] : *m_attachments) {
    AttachmentRecord copy;
    copy.num = num;
    copy.props = a.props;
    out.push_back(std::move(copy));
  }
  return out;
}

AttachmentRecord* MessageData::attachment(ULONG num) {
  loadAttachmentIndex();
  auto it = m_attachments->find(num);
  if (it == m_attachments->end()) return nullptr;
  // The first open loads the data. An attachment changed in memory, or one of a new item, is never
  // reloaded, since that would overwrite its unsaved state.
  if (!it->second.hasData && m_itemId && !m_attachmentsDirty.count(num)) {
    if (auto full = m_session.store().loadAttachment(m_itemId, num)) it->second = std::move(*full);
  }
  return &it->second;
}

AttachmentRecord& MessageData::createAttachment() {
  loadAttachmentIndex();
  AttachmentRecord a;
  // m_nextAttachNum only grows, so this object never reuses a number, not even a deleted one.
  a.num = m_nextAttachNum++;
  a.props.set(SPropValue::Long(PR_ATTACH_NUM, static_cast<std::int32_t>(a.num)));
  a.props.set(SPropValue::Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE));
  a.hasData = true;
  // The new attachment is marked dirty at once, so save writes it and attachment() never reloads
  // it from the store.
  m_attachmentsDirty.insert(a.num);
  return (*m_attachments)[a.num] = std::move(a);
}

bool MessageData::deleteAttachment(ULONG num) {
  loadAttachmentIndex();
  if (!m_attachments->erase(num)) return false;
  // A pending write is cancelled, and the number is recorded so that save deletes the stored row.
  m_attachmentsDirty.erase(num);
  m_attachmentsDeleted.insert(num);
  return true;
}

void MessageData::save() {
  checkAlive();
  MessageStore& store = m_session.store();
  // A saved item's save reads what it has not loaded yet within its own transaction. (A new
  // item's insert is one transaction by itself.)
  std::optional<MessageStore::Batch> batch;
  // On an exception the Batch rolls back when it goes out of scope. batch->commit below ends it on
  // success.
  if (!isNew()) batch.emplace(store);
  // A new item's texts that the store keeps apart from the item's blob go to it in UTF-8 (it
  // converts them as it writes them); the others become their values here.
  for (auto it = m_texts.begin(); it != m_texts.end();) {
    const Utf8Text& t = it->second;
    if (isNew() && MessageStore::keptApart(t.tag, t.utf16Size)) {
      ++it;
      continue;
    }
    m_props.set(unicodeValue(t.tag, t.utf8));
    it = m_texts.erase(it);
  }
  // Derived values that the store keeps in line.
  auto& recips = recipients();
  loadAttachmentIndex();
  // The display lists are rebuilt only when the recipients changed or the item is new.
  if (m_recipientsDirty || isNew()) {
    m_props.set(SPropValue::String(PR_DISPLAY_TO_A, joinNames(recips, MAPI_TO)));
    m_props.set(SPropValue::String(PR_DISPLAY_CC_A, joinNames(recips, MAPI_CC)));
    m_props.set(SPropValue::String(PR_DISPLAY_BCC_A, joinNames(recips, MAPI_BCC)));
  }
  std::int32_t flags = m_props.integer(PR_MESSAGE_FLAGS);
  // The has-attachment flag follows the attachment index as it is now.
  flags = m_attachments->empty() ? (flags & ~std::int32_t(MSGFLAG_HASATTACH))
                                 : (flags | std::int32_t(MSGFLAG_HASATTACH));
  m_props.set(SPropValue::Long(PR_MESSAGE_FLAGS, flags));
  std::int64_t now = store.nowFileTime();
  // The creation time is set once, at the first save. The modification time changes at every save.
  if (!m_props.has(PR_CREATION_TIME)) m_props.set(SPropValue::Time(PR_CREATION_TIME, now));
  m_props.set(SPropValue::Time(PR_LAST_MODIFICATION_TIME, now));
  std::size_t size = m_props.byteSize();
  // A value not in memory counts its size plus 16 bytes. For example, a stored value of 100000
  // bytes adds 100016.
  for (const auto& [id, v] : m_stored) size += 16 + static_cast<std::size_t>(v.size);
  for (const auto& [id, t] : m_texts) size += 16 + static_cast<std::size_t>(t.utf16Size);
  for (const auto& r : recips) size += r.byteSize();
  for (auto& [num, a] : *m_attachments) {
    size += a.props.byteSize();
    // An attachment whose data was never loaded counts its recorded PR_ATTACH_SIZE instead.
    size += a.hasData ? a.data.size() : static_cast<std::size_t>(a.props.integer(PR_ATTACH_SIZE));
  }
  m_props.set(SPropValue::Long(PR_MESSAGE_SIZE,
                               static_cast<std::int32_t>(std::min<std::size_t>(size, 0x7FFFFFFF))));
  for (auto& [num, a] : *m_attachments) {
    // Only attachments written in this save get a new recorded size. The others keep theirs.
    if (m_attachmentsDirty.count(num))
      a.props.set(SPropValue::Long(PR_ATTACH_SIZE, static_cast<std::int32_t>(std::min<std::size_t>(
                                                       a.data.size(), 0x7FFFFFFF))));
  }

  if (isNew()) {
    ItemContent c;
    // The user properties and recipients are copied into the content. The larger parts are lent
    // below.
    c.userProps = userProps();
    c.recipients = recips;
    // The properties and attachments are lent to the content, not copied, and come back
    // whatever happens.
    struct Lent {
      PropBag& owner;
      PropBag& borrower;
      std::map<ULONG, AttachmentRecord>& attachments;
      std::vector<AttachmentRecord>& lentAttachments;
      std::map<ULONG, Utf8Text>& texts;
      std::vector<Utf8Text>& lentTexts;
      ~Lent() {
        owner = std::move(borrower);
        for (auto& a : lentAttachments) attachments[a.num] = std::move(a);
        for (auto& t : lentTexts) texts.insert_or_assign(PROP_ID(t.tag), std::move(t));
      }
    } lent{m_props, c.props, *m_attachments, c.attachments, m_texts, c.texts};
    // The attachment map and the text map keep their keys while their values are moved out. Lent
    // puts each value back under its number or id when the block ends.
    for (auto& [num, a] : *m_attachments) c.attachments.push_back(std::move(a));
    for (auto& [id, t] : m_texts) c.texts.push_back(std::move(t));
    c.props = std::move(m_props);
    // insertItem gets the content whole. If it throws, Lent's destructor still returns the
    // properties, attachments and texts to this object.
    ItemRecord rec = store.insertItem(m_folderId, c);
    m_itemId = rec.id;
    m_entryId = rec.entryId;
    // From here on the item is an existing one, and the session can find it by its new id.
    m_session.registerOpen(rec.id, shared_from_this());
  } else {
    ItemUpdate u;
    // The update points into this object's own members, so nothing is copied. Only the parts
    // marked changed are set.
    u.props = &m_props;
    u.changedProps = &m_changedProps;
    if (m_userPropsDirty) u.userProps = &userProps();
    if (m_recipientsDirty) u.recipients = &recips;
    // Numbers both written and then deleted are skipped, because they are no longer in the index.
    for (ULONG num : m_attachmentsDirty)
      if (auto it = m_attachments->find(num); it != m_attachments->end())
        u.attachmentsWritten.push_back(it->second);
    u.attachmentsDeleted.assign(m_attachmentsDeleted.begin(), m_attachmentsDeleted.end());
    store.updateItem(m_itemId, u);
    batch->commit();
  }
  m_texts.clear();
  m_changedProps.clear();
  // Every change is now in the store, so the change records are cleared. Large values leave
  // memory, including those of a just-inserted item.
  releaseLargeValues();
  m_propsDirty = m_userPropsDirty = m_recipientsDirty = false;
  m_attachmentsDirty.clear();
  m_attachmentsDeleted.clear();
}

Utf16AnsiReader storedAnsiReader(std::shared_ptr<StoreSession> session, const LargeValue& value) {
  // The reader keeps its own copy of the session pointer and the value reference, so it can
  // outlive the caller. Each read asks the store for n bytes at offset at. A rewritten value makes
  // readLargeValue throw.
  return Utf16AnsiReader(value.size, [session = std::move(session), value](
                                         std::uint64_t at, char* out, std::size_t n) {
    return session->store().readLargeValue(value, at, out, n);
  });
}

}  // namespace mailhost
