/*
 * Owns the process's MessageStore and a table of open messages keyed by item id. openMessage gives
 * the same MessageData to every caller while anyone still holds it. Each method that touches the
 * table takes the recursive host lock, and the entries are weak, so data lives only as long as its
 * holders.
 */
#include "mailhost/store/storesession.h"

#include "mailhost/api/hosterror.h"
#include "mailhost/store/mapimessage.h"
#include "mailhost/store/mapisession.h"

namespace mailhost {

StoreSession::StoreSession(const std::filesystem::path& profileDir)
    : m_store(std::make_unique<MessageStore>(profileDir)) {}

StoreSession::~StoreSession() = default;

std::shared_ptr<MessageData> StoreSession::openMessage(std::int64_t itemId) {
  // Recursive, so code already holding the host lock can call in.
  std::lock_guard lock(m_hostLock);
  auto it = m_open.find(itemId);
  if (it != m_open.end()) {
    if (auto d = it->second.lock()) return d;
    // The data was released, so its id gets fresh data below.
    m_open.erase(it);
  }
  auto d = std::make_shared<MessageData>(*this, itemId, 0);
  // Drop expired entries now and then so the map stays small.
  if (m_open.size() > 256)
    for (auto i = m_open.begin(); i != m_open.end();)
      i = i->second.expired() ? m_open.erase(i) : std::next(i);
  m_open[itemId] = d;
  return d;
}

std::shared_ptr<MessageData> StoreSession::newMessage(std::int64_t folderId) {
  std::lock_guard lock(m_hostLock);
  if (!m_store->folder(folderId)) throw HostError(MAPI_E_NOT_FOUND, "folder is gone");
  // Item id 0 marks unsaved data; registerOpen enters it under its id once saved.
  return std::make_shared<MessageData>(*this, 0, folderId);
}

void StoreSession::registerOpen(std::int64_t itemId, const std::shared_ptr<MessageData>& data) {
  std::lock_guard lock(m_hostLock);
  m_open[itemId] = data;
}

void StoreSession::itemDeleted(std::int64_t itemId) {
  std::lock_guard lock(m_hostLock);
  auto it = m_open.find(itemId);
  if (it == m_open.end()) return;
  // Data still held is marked gone for its holders; the entry goes either way.
  if (auto d = it->second.lock()) d->markGone();
  m_open.erase(it);
}

std::shared_ptr<Message> StoreSession::messageObject(std::shared_ptr<MessageData> data) {
  // shared_from_this needs the session owned by a shared_ptr, and each MAPI object keeps the
  // session alive.
  return std::make_shared<MapiMessage>(shared_from_this(), std::move(data));
}

std::shared_ptr<MAPISession> StoreSession::mapiSession() {
  return std::make_shared<MapiSessionObject>(shared_from_this());
}

}  // namespace mailhost
