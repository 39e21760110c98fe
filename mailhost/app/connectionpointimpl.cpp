/*
 * Keeps the event sinks of one connection point under one mutex, keyed by cookies handed out in
 * increasing order. Advise stores a sink and then calls the optional advise listener. fire copies
 * the cookies first and looks each sink up again before calling it, so a sink unadvised in the
 * meantime is skipped and no sink runs under the lock.
 */
#include "mailhost/app/connectionpointimpl.h"

#include "mailhost/api/hosterror.h"

namespace mailhost {

std::uint32_t ConnectionPointImpl::Advise(std::shared_ptr<EventSink> sink) {
  if (!sink) throw HostError(E_POINTER, "no sink");
  std::uint32_t cookie = 0;
  std::function<void()> listener;
  {
    std::lock_guard lock(m_mutex);
    cookie = m_next++;
    m_sinks.emplace(cookie, std::move(sink));
    listener = m_adviseListener;
  }
  // Called after the lock is released, so the listener may call back into this point without
  // deadlocking on the non-recursive mutex.
  if (listener) listener();
  return cookie;
}

void ConnectionPointImpl::setAdviseListener(std::function<void()> listener) {
  std::lock_guard lock(m_mutex);
  m_adviseListener = std::move(listener);
}

HRESULT ConnectionPointImpl::Unadvise(std::uint32_t cookie) noexcept {
  // Declared before the guard, so it is destroyed after the guard: the sink's last release happens
  // with the mutex already unlocked.
  std::shared_ptr<EventSink> released;  // released after the lock
  std::lock_guard lock(m_mutex);
  auto it = m_sinks.find(cookie);
  if (it == m_sinks.end()) return E_INVALIDARG;
  released = std::move(it->second);
  m_sinks.erase(it);
  return S_OK;
}

void ConnectionPointImpl::fire(DispId dispId, std::vector<Variant>& args) {
  std::vector<std::uint32_t> cookies;
  {
    std::lock_guard lock(m_mutex);
    for (auto& [c, s] : m_sinks) cookies.push_back(c);
  }
  for (std::uint32_t c : cookies) {
    std::shared_ptr<EventSink> sink;
    {
      std::lock_guard lock(m_mutex);
      auto it = m_sinks.find(c);
      if (it == m_sinks.end()) continue;
      sink = it->second;
    }
    sink->Invoke(dispId, args);
  }
}

bool ConnectionPointImpl::hasSinks() {
  std::lock_guard lock(m_mutex);
  return !m_sinks.empty();
}

std::shared_ptr<ConnectionPoint> connectionPointFor(const Guid& eventIid,
                                                    std::shared_ptr<ConnectionPointImpl> point) {
  // A mismatched interface id is refused. Otherwise the same point is returned, upcast.
  if (eventIid != point->GetConnectionInterface())
    throw HostError(E_NOINTERFACE, "no such event interface");
  return point;
}

}  // namespace mailhost
