// One open message: its property bag, user properties, recipients and attachments with the
// changes not yet saved. The object-model item and its MAPI message share one MessageData,
// so a value written through either is seen by the other at once.
//
// Not locked itself: callers hold the session's host lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "mailhost/store/messagestore.h"
#include "mailhost/store/utf16ansireader.h"

namespace mailhost {

class StoreSession;

class MessageData : public std::enable_shared_from_this<MessageData> {
 public:
  // An existing item (loads its properties) or, with itemId 0, a new item for `folder`.
  MessageData(StoreSession& session, std::int64_t itemId, std::int64_t folder);
  MessageData(const MessageData&) = delete;
  MessageData& operator=(const MessageData&) = delete;

  StoreSession& session() { return m_session; }
  std::int64_t itemId() const { return m_itemId; }
  std::int64_t folderId() const { return m_folderId; }
  bool isNew() const { return m_itemId == 0; }
  // Moved away or deleted: every further use fails with MAPI_E_OBJECT_DELETED.
  bool isGone() const { return m_gone; }
  void markGone() { m_gone = true; }
  void checkAlive() const;
  std::string entryId();

  // Properties, with the computed ones (PR_ENTRYID, PR_PARENT_ENTRYID, PR_STORE_ENTRYID).
  // A large value kept apart by the store is read when first asked for.
  std::optional<SPropValue> get(ULONG tag);
  void set(SPropValue value);
  // A Unicode text given in UTF-8: it stays so until it is read (converted then) or saved (a
  // large text is converted piece by piece as the store writes it).
  void setText(Utf8Text text);
  void erase(ULONG tag);
  // The tags of every property (not the computed ones), by property id.
  std::vector<ULONG> propTags() const;
  // The value of `tag` while it is a large value in the store not read yet.
  std::optional<LargeValue> storedValue(ULONG tag) const;
  // The stored PT_UNICODE value of tag's id, not read yet, when `tag` asks for its 8-bit form
  // (PT_STRING8, PT_BINARY): read through a Utf16AnsiReader, it never is in memory whole.
  std::optional<LargeValue> storedUnicodeFor8Bit(ULONG tag) const;
  bool dirty() const;
  void touch() { m_propsDirty = true; }

  std::vector<UserPropRecord>& userProps();
  void userPropsChanged() { m_userPropsDirty = true; }

  std::vector<PropBag>& recipients();
  void recipientsChanged() { m_recipientsDirty = true; }

  // Attachments (props only), in number order, without the deleted ones.
  std::vector<AttachmentRecord> attachmentList();
  // The full attachment (with data) for reading and writing; null when there is none.
  AttachmentRecord* attachment(ULONG num);
  AttachmentRecord& createAttachment();
  bool deleteAttachment(ULONG num);
  void attachmentChanged(ULONG num) { m_attachmentsDirty.insert(num); }

  // Stores every pending change in one transaction (a new item is inserted).
  void save();

 private:
  void loadAttachmentIndex();
  // Reads the stored large value of property `id`, if any, into m_props.
  void readStored(ULONG id);
  // Converts the UTF-8 text of property `id`, if any, into its value in m_props.
  void convertText(ULONG id);
  // Large values just saved leave memory; they are read from the store again when needed.
  void releaseLargeValues();

  StoreSession& m_session;
  std::int64_t m_itemId;
  std::int64_t m_folderId;
  std::string m_entryId;  // cached; an item keeps its EntryID until it moves (and is gone)
  bool m_gone = false;
  PropBag m_props;
  std::map<ULONG, LargeValue> m_stored;  // by property id; not in m_props
  std::map<ULONG, Utf8Text> m_texts;     // by property id; neither in m_props nor m_stored
  std::set<ULONG> m_changedProps;        // ids set or removed since the last save
  bool m_propsDirty = false;
  std::optional<std::vector<UserPropRecord>> m_userProps;
  bool m_userPropsDirty = false;
  std::optional<std::vector<PropBag>> m_recipients;
  bool m_recipientsDirty = false;
  std::optional<std::map<ULONG, AttachmentRecord>> m_attachments;  // opened ones carry data
  std::set<ULONG> m_attachmentsDirty;
  std::set<ULONG> m_attachmentsDeleted;
  ULONG m_nextAttachNum = 0;
};

// The 8-bit form of a stored Unicode value (MessageData::storedUnicodeFor8Bit), read from the
// store as far as it is read.
Utf16AnsiReader storedAnsiReader(std::shared_ptr<StoreSession> session, const LargeValue& value);

}  // namespace mailhost
