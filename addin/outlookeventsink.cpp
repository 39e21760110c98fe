/*
 * Connects a sink to a source's event connection point through a Forwarder that the host holds;
 * the Forwarder passes each event to the sink's Invoke until Disconnect detaches it, after which
 * the host's calls get S_OK and never reach the sink. Invoke turns exceptions from DoInvoke into
 * HRESULTs, and TOutlookItemsEvents maps the three item DispIDs to its slots.
 */
#include "addin/outlookeventsink.h"

#include <exception>

#include "mailhost/api/hosterror.h"

namespace vel {

using mailhost::DispId;
using mailhost::HRESULT;
using mailhost::Variant;

class TOutlookEventsBaseSink::Forwarder final : public mailhost::EventSink {
 public:
  explicit Forwarder(TOutlookEventsBaseSink* owner) : m_owner(owner) {}
  HRESULT Invoke(DispId dispId, std::vector<Variant>& args) noexcept override {
    if (!m_owner) return mailhost::S_OK;
    return m_owner->Invoke(dispId, args);
  }
  void detach() { m_owner = nullptr; }

 private:
  TOutlookEventsBaseSink* m_owner;
};

TOutlookEventsBaseSink::TOutlookEventsBaseSink(const mailhost::Guid& eventIid)
    : m_EventIID(eventIid) {}

TOutlookEventsBaseSink::~TOutlookEventsBaseSink() { Disconnect(); }

void TOutlookEventsBaseSink::Connect(std::shared_ptr<mailhost::Unknown> source) {
  // Dropping an earlier connection first means a repeated Connect replaces the old one instead of
  // adding a second delivery.
  Disconnect();
  try {
    auto* container = dynamic_cast<mailhost::ConnectionPointContainer*>(source.get());
    if (!container) throw mailhost::HostError(mailhost::E_NOINTERFACE, "no connection points");
    auto point = container->FindConnectionPoint(m_EventIID);
    if (!point) throw mailhost::HostError(mailhost::E_NOINTERFACE, "no connection point");
    auto forwarder = std::make_shared<Forwarder>(this);
    // The members are set only after Advise succeeds, so any throw above leaves the sink
    // disconnected.
    m_Cookie = point->Advise(forwarder);
    m_ConnectionPoint = std::move(point);
    m_Forwarder = std::move(forwarder);
    m_Source = std::move(source);
  } catch (const std::exception& e) {
    // Every std::exception, HostError included, becomes ESinkConnect: the prefix with Name, a CR,
    // then the cause's text.
    throw ESinkConnect("Unable to connect " + Name + ".\r" + e.what());
  }
}

void TOutlookEventsBaseSink::Disconnect() {
  // Detaching first means the Forwarder, which the host may keep, no longer calls back into this
  // sink.
  if (m_Forwarder) m_Forwarder->detach();
  if (m_Source && m_ConnectionPoint) m_ConnectionPoint->Unadvise(m_Cookie);
  m_ConnectionPoint.reset();
  m_Forwarder.reset();
  m_Source.reset();
  m_Cookie = 0;
}

HRESULT TOutlookEventsBaseSink::Invoke(DispId dispId, std::vector<Variant>& args) noexcept {
  try {
    return DoInvoke(dispId, m_EventIID, args);
  } catch (const mailhost::HostError& e) {
    return e.code();
  } catch (...) {
    return mailhost::E_FAIL;
  }
}

TOutlookItemsEvents::TOutlookItemsEvents() : TOutlookEventsBaseSink(mailhost::iid::ItemsEvents) {}

// Disconnects while the derived part still exists; the base destructor's Disconnect then finds
// nothing left to undo.
TOutlookItemsEvents::~TOutlookItemsEvents() { Disconnect(); }

// A handler may free this sink (the watchers are re-created from a command): the slot is
// copied before the call and nothing of the sink is used after it.
HRESULT TOutlookItemsEvents::DoInvoke(DispId dispId, const mailhost::Guid&,
                                      std::vector<Variant>& args) {
  switch (dispId) {
    case mailhost::dispid::ItemAdd:
      // args.at(0) throws std::out_of_range when the host passed no argument; Invoke answers that
      // with E_FAIL.
      if (auto h = OnItemAdd) h(*this, args.at(0).toDispatch());
      return mailhost::S_OK;
    case mailhost::dispid::ItemChange:
      if (auto h = OnItemChange) h(*this, args.at(0).toDispatch());
      return mailhost::S_OK;
    case mailhost::dispid::ItemRemove:
      if (auto h = OnItemRemove) h(*this);
      return mailhost::S_OK;
    default:
      return mailhost::DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace vel
