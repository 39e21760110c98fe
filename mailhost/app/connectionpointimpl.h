// A connection point of a host object: advised sinks and the delivery of one event to them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "mailhost/api/events.h"

namespace mailhost {

class ConnectionPointImpl : public ConnectionPoint {
 public:
  explicit ConnectionPointImpl(Guid eventIid) : m_iid(eventIid) {}

  Guid GetConnectionInterface() const override { return m_iid; }
  std::uint32_t Advise(std::shared_ptr<EventSink> sink) override;
  HRESULT Unadvise(std::uint32_t cookie) noexcept override;

  // Delivers the event to every sink advised now, in advise order, on the calling (UI)
  // thread. A sink unadvised meanwhile is skipped. By-reference arguments carry each sink's
  // write to the next and back to the caller.
  void fire(DispId dispId, std::vector<Variant>& args);
  bool hasSinks();
  // Called after every Advise, on the advising thread, without the point's lock held.
  void setAdviseListener(std::function<void()> listener);

 private:
  const Guid m_iid;
  std::mutex m_mutex;  // guards the three below
  std::map<std::uint32_t, std::shared_ptr<EventSink>> m_sinks;
  std::uint32_t m_next = 1;
  std::function<void()> m_adviseListener;
};

// FindConnectionPoint of an object with one event interface: its point when eventIid is the
// interface the point serves, else HostError(E_NOINTERFACE).
std::shared_ptr<ConnectionPoint> connectionPointFor(const Guid& eventIid,
                                                    std::shared_ptr<ConnectionPointImpl> point);

}  // namespace mailhost
