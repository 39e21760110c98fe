// A stand-alone event sink that connects to the connection point of any source for its
// event interface (TOutlookEventsBaseSink), and its descendant for the item events of one
// folder's Items collection (TOutlookItemsEvents): the folder watcher.
//
// Ownership and threads: the creator owns a sink; destroying it disconnects it, and no event
// reaches it afterwards. A sink is created disconnected. UI thread only; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mailhost/api/dispatch.h"
#include "mailhost/api/events.h"
#include "mailhost/api/guid.h"

namespace vel {

// The failure to connect a sink ("Unable to connect <name>.", CR, the cause).
class ESinkConnect : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOutlookEventsBaseSink {
 public:
  virtual ~TOutlookEventsBaseSink();
  TOutlookEventsBaseSink(const TOutlookEventsBaseSink&) = delete;
  TOutlookEventsBaseSink& operator=(const TOutlookEventsBaseSink&) = delete;

  // Drops an earlier connection, then advises the source's connection point for EventIID().
  // Throws ESinkConnect when the source has no such point or refuses.
  void Connect(std::shared_ptr<mailhost::Unknown> source);
  // Undoes Connect; a failing unadvise still leaves the sink disconnected.
  void Disconnect();

  bool Connected() const { return m_Source != nullptr; }
  const mailhost::Guid& EventIID() const { return m_EventIID; }
  // The component name used in the connect failure text.
  std::string Name;

  // One event from the host, arguments in declaration order. Never throws: a handler's
  // exception becomes the error result.
  mailhost::HRESULT Invoke(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) noexcept;

 protected:
  explicit TOutlookEventsBaseSink(const mailhost::Guid& eventIid);
  // The event's work; DISP_E_MEMBERNOTFOUND for a DispID of the interface it does not know.
  virtual mailhost::HRESULT DoInvoke(mailhost::DispId dispId, const mailhost::Guid& iid,
                                     std::vector<mailhost::Variant>& args) = 0;

 private:
  class Forwarder;
  std::uint32_t m_Cookie = 0;
  std::shared_ptr<mailhost::ConnectionPoint> m_ConnectionPoint;
  const mailhost::Guid m_EventIID;
  std::shared_ptr<mailhost::Unknown> m_Source;
  std::shared_ptr<Forwarder> m_Forwarder;
};

class TOutlookItemsEvents : public TOutlookEventsBaseSink {
 public:
  using TItemEvent = std::function<void(TOutlookItemsEvents& Sender,
                                        std::shared_ptr<mailhost::Dispatch> Item)>;
  using TNotify = std::function<void(TOutlookItemsEvents& Sender)>;

  TOutlookItemsEvents();
  ~TOutlookItemsEvents() override;

  TItemEvent OnItemAdd;
  TItemEvent OnItemChange;
  TNotify OnItemRemove;

 protected:
  mailhost::HRESULT DoInvoke(mailhost::DispId dispId, const mailhost::Guid& iid,
                             std::vector<mailhost::Variant>& args) override;
};

}  // namespace vel
