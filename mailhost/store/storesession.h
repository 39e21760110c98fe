// The root of one process's view of the profile store: the MessageStore, the host lock that
// serialises every object-model and MAPI call, and the open messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "mailhost/api/mapi.h"
#include "mailhost/store/messagedata.h"
#include "mailhost/store/messagestore.h"

namespace mailhost {

class StoreSession : public std::enable_shared_from_this<StoreSession> {
 public:
  explicit StoreSession(const std::filesystem::path& profileDir);
  ~StoreSession();
  StoreSession(const StoreSession&) = delete;
  StoreSession& operator=(const StoreSession&) = delete;

  MessageStore& store() { return *m_store; }
  // The host lock: held by every object-model and MAPI call, from any thread.
  std::recursive_mutex& hostLock() { return m_hostLock; }

  // The open data of an item (shared while anyone holds it). HostError when it is gone.
  std::shared_ptr<MessageData> openMessage(std::int64_t itemId);
  std::shared_ptr<MessageData> newMessage(std::int64_t folderId);
  // A new item's data, once saved, is the open data of that item.
  void registerOpen(std::int64_t itemId, const std::shared_ptr<MessageData>& data);
  // Tells open data that its item moved away or was deleted (it is gone then).
  void itemDeleted(std::int64_t itemId);

  // MAPI objects.
  std::shared_ptr<Message> messageObject(std::shared_ptr<MessageData> data);
  std::shared_ptr<MAPISession> mapiSession();

  // Largest inline string/binary value (kMaxInlinePropertySize unless a test lowers it).
  std::size_t inlineLimit() const { return m_inlineLimit; }
  void setInlineLimit(std::size_t limit) { m_inlineLimit = limit; }

 private:
  std::recursive_mutex m_hostLock;  // the host lock (see hostLock)
  std::unique_ptr<MessageStore> m_store;
  std::map<std::int64_t, std::weak_ptr<MessageData>> m_open;  // guarded by m_hostLock
  std::size_t m_inlineLimit = kMaxInlinePropertySize;
};

}  // namespace mailhost
