/*
 * Wraps the host's Application, Explorers, Explorer, Inspectors, Inspector and CommandBarButton
 * objects for their events. Each TOutlookServer advises its object's event connection point with a
 * Forwarder, and a host call runs Forwarder::Invoke, then DeliverEvent, then the subclass's
 * InvokeEvent, which picks the On... slot for the DispID. DeliverEvent maps InvokeEvent's false to
 * DISP_E_MEMBERNOTFOUND and exceptions to HRESULTs. By-reference cancel flags are read from the
 * argument vector and written back so a handler's choice reaches the host. ConnectTo binds a given
 * object; Connect obtains one through ObtainServer only when none is held.
 */
#include "addin/outlookservers.h"

#include <exception>

#include "mailhost/api/dispatch.h"
#include "mailhost/api/hosterror.h"
#include "mailhost/api/rot.h"

namespace vel {

using mailhost::DispId;
using mailhost::HRESULT;
using mailhost::Variant;
namespace dispid = mailhost::dispid;
namespace iid = mailhost::iid;

// The sink the host holds: forwards to its wrapper until the wrapper lets go of it.
class TOutlookServer::Forwarder final : public mailhost::EventSink {
 public:
  explicit Forwarder(TOutlookServer* owner) : m_owner(owner) {}
  HRESULT Invoke(DispId dispId, std::vector<Variant>& args) noexcept override {
    // After detach the host's calls are answered with S_OK and nothing of the freed wrapper is
    // touched.
    if (!m_owner) return mailhost::S_OK;
    return m_owner->DeliverEvent(dispId, args);
  }
  void detach() { m_owner = nullptr; }

 private:
  TOutlookServer* m_owner;
};

namespace {

// The value of a by-reference boolean and its write-back.
bool refBool(const std::vector<Variant>& args, std::size_t i) {
  // An index past the end reads as false instead of throwing.
  return i < args.size() ? args[i].toBool() : false;
}
void setRefBool(std::vector<Variant>& args, std::size_t i, bool value) {
  // Writes back only into an existing slot; a short argument list is left as it is.
  if (i < args.size()) args[i] = Variant(value);
}
std::shared_ptr<mailhost::Dispatch> dispArg(const std::vector<Variant>& args, std::size_t i) {
  return i < args.size() ? args[i].toDispatch() : nullptr;
}

}  // namespace

TOutlookServer::TOutlookServer(const mailhost::Guid& intfIid, const mailhost::Guid& eventIid)
    : m_intfIid(intfIid), m_eventIid(eventIid) {}

TOutlookServer::~TOutlookServer() { Disconnect(); }

void TOutlookServer::ConnectTo(std::shared_ptr<mailhost::Dispatch> intf) {
  // Disconnecting first means a throw below leaves the wrapper unbound rather than on its old
  // object.
  Disconnect();
  if (!intf) throw mailhost::HostError(mailhost::E_POINTER, "no object to connect to");
  auto* container = dynamic_cast<mailhost::ConnectionPointContainer*>(intf.get());
  if (!container) throw mailhost::HostError(mailhost::E_NOINTERFACE, "the object raises no events");
  auto point = container->FindConnectionPoint(m_eventIid);
  auto forwarder = std::make_shared<Forwarder>(this);
  // The members are set only after Advise returns, so Disconnect unadvises only a connection that
  // was made.
  m_cookie = point->Advise(forwarder);
  m_point = std::move(point);
  m_forwarder = std::move(forwarder);
  m_intf = std::move(intf);
}

void TOutlookServer::Connect() {
  // A no-op while any object is held, including one given to ConnectTo.
  if (m_intf) return;
  auto server = ObtainServer();
  // The base ObtainServer returns null, so only a subclass that overrides it, such as
  // TOutlookApplication, can be connected this way.
  if (!server) throw mailhost::HostError(mailhost::E_NOTIMPL, "no server object to obtain");
  ConnectTo(std::move(server));
}

std::shared_ptr<mailhost::Dispatch> TOutlookServer::ObtainServer() { return nullptr; }

void TOutlookServer::Disconnect() {
  // Detaching before Unadvise makes the Forwarder, which the host may still hold, stop calling
  // into this wrapper.
  if (m_forwarder) m_forwarder->detach();
  if (m_point) m_point->Unadvise(m_cookie);
  m_point.reset();
  m_forwarder.reset();
  m_cookie = 0;
  m_intf.reset();
}

HRESULT TOutlookServer::DeliverEvent(DispId dispId, std::vector<Variant>& args) noexcept {
  try {
    // false from InvokeEvent means the DispID is not one the wrapper knows; a HostError keeps its
    // own code and any other exception becomes E_FAIL.
    return InvokeEvent(dispId, args) ? mailhost::S_OK : mailhost::DISP_E_MEMBERNOTFOUND;
  } catch (const mailhost::HostError& e) {
    return e.code();
  } catch (...) {
    return mailhost::E_FAIL;
  }
}

// A handler may free the wrapper that calls it (the close of the last window shuts the
// add-in down): slots are copied before the call and nothing of the wrapper is used after it.

TOutlookApplication::TOutlookApplication(std::shared_ptr<mailhost::Application> intf)
    : TOutlookServer(iid::Application, iid::ApplicationEvents) {
  // Connects at once; a null object or one without events makes ConnectTo throw, so the
  // constructor fails.
  ConnectTo(std::move(intf));
}

// Starts unbound; Connect later creates the Application through ObtainServer.
TOutlookApplication::TOutlookApplication()
    : TOutlookServer(iid::Application, iid::ApplicationEvents) {}

TOutlookApplication::~TOutlookApplication() { Disconnect(); }

std::shared_ptr<mailhost::Dispatch> TOutlookApplication::ObtainServer() {
  return mailhost::CreateOleObject(mailhost::kOutlookApplicationProgId);
}

bool TOutlookApplication::InvokeEvent(DispId dispId, std::vector<Variant>& args) {
  switch (dispId) {
    case dispid::ItemSend: {
      if (auto h = OnItemSend) {
        // The cancel flag is argument 1: the handler sees the host's value and whatever it leaves
        // is written back, so a handler that sets it turns the host's false into Variant(true).
        bool cancel = refBool(args, 1);
        h(*this, dispArg(args, 0), cancel);
        setRefBool(args, 1, cancel);
      }
      return true;
    }
    case dispid::Quit:
      if (auto h = OnQuit) h(*this);
      return true;
    case dispid::Startup:
      if (auto h = OnStartup) h(*this);
      return true;
    case dispid::NewMail:
      if (auto h = OnNewMail) h(*this);
      return true;
    case dispid::OptionsPagesAdd:
      if (auto h = OnOptionsPagesAdd) h(*this, dispArg(args, 0));
      return true;
    case dispid::Reminder:
      if (auto h = OnReminder) h(*this, dispArg(args, 0));
      return true;
    default:
      return false;
  }
}

TOutlookExplorers::TOutlookExplorers(std::shared_ptr<mailhost::Explorers> intf)
    : TOutlookServer(iid::Explorers, iid::ExplorersEvents) {
  ConnectTo(std::move(intf));
}

TOutlookExplorers::~TOutlookExplorers() { Disconnect(); }

bool TOutlookExplorers::InvokeEvent(DispId dispId, std::vector<Variant>& args) {
  if (dispId != dispid::NewExplorer) return false;
  // args.at(0) throws std::out_of_range when the host passed nothing, which DeliverEvent returns
  // as E_FAIL.
  if (auto h = OnNewExplorer) h(*this, mailhost::QueryInterface<mailhost::Explorer>(args.at(0)));
  return true;
}

TOutlookExplorer::TOutlookExplorer(std::shared_ptr<mailhost::Explorer> intf)
    : TOutlookServer(iid::Explorer, iid::ExplorerEvents) {
  ConnectTo(std::move(intf));
}

TOutlookExplorer::~TOutlookExplorer() { Disconnect(); }

bool TOutlookExplorer::InvokeEvent(DispId dispId, std::vector<Variant>& args) {
  // For a known DispID exactly one of these two locals is set; the other stays empty and is
  // skipped below.
  TNotify notify;
  TBeforeSwitch before;
  switch (dispId) {
    case dispid::Close: notify = OnClose; break;
    case dispid::SelectionChange: notify = OnSelectionChange; break;
    case dispid::Deactivate: notify = OnDeactivate; break;
    case dispid::FolderSwitch: notify = OnFolderSwitch; break;
    case dispid::ViewSwitch: notify = OnViewSwitch; break;
    case dispid::Activate: notify = OnActivate; break;
    case dispid::BeforeFolderSwitch: before = OnBeforeFolderSwitch; break;
    case dispid::BeforeViewSwitch: before = OnBeforeViewSwitch; break;
    default: return false;
  }
  if (notify) notify(*this);
  if (before) {
    bool cancel = refBool(args, 1);
    before(*this, dispArg(args, 0), cancel);
    setRefBool(args, 1, cancel);
  }
  // A known DispID returns true even when no slot is set, so the host gets S_OK.
  return true;
}

TOutlookInspectors::TOutlookInspectors(std::shared_ptr<mailhost::Inspectors> intf)
    : TOutlookServer(iid::Inspectors, iid::InspectorsEvents) {
  ConnectTo(std::move(intf));
}

TOutlookInspectors::~TOutlookInspectors() { Disconnect(); }

bool TOutlookInspectors::InvokeEvent(DispId dispId, std::vector<Variant>& args) {
  if (dispId != dispid::NewInspector) return false;
  if (auto h = OnNewInspector)
    h(*this, mailhost::QueryInterface<mailhost::Inspector>(args.at(0)));
  return true;
}

TOutlookInspector::TOutlookInspector(std::shared_ptr<mailhost::Inspector> intf)
    : TOutlookServer(iid::Inspector, iid::InspectorEvents) {
  ConnectTo(std::move(intf));
}

TOutlookInspector::~TOutlookInspector() { Disconnect(); }

bool TOutlookInspector::InvokeEvent(DispId dispId, std::vector<Variant>&) {
  TNotify notify;
  switch (dispId) {
    case dispid::Activate: notify = OnActivate; break;
    case dispid::Close: notify = OnClose; break;
    case dispid::Deactivate: notify = OnDeactivate; break;
    default: return false;
  }
  if (notify) notify(*this);
  return true;
}

TOutlookCommandBarButton::TOutlookCommandBarButton(
    std::shared_ptr<mailhost::CommandBarButton> intf)
    : TOutlookServer(iid::CommandBarButton, iid::CommandBarButtonEvents) {
  ConnectTo(std::move(intf));
}

TOutlookCommandBarButton::~TOutlookCommandBarButton() { Disconnect(); }

bool TOutlookCommandBarButton::InvokeEvent(DispId dispId, std::vector<Variant>& args) {
  if (dispId != dispid::Click) return false;
  if (auto h = OnClick) {
    bool cancel = refBool(args, 1);
    // Argument 0 is the clicked button and argument 1 the cancel flag, written back after the
    // handler runs.
    h(*this, mailhost::QueryInterface<mailhost::CommandBarButton>(args.at(0)), cancel);
    setRefBool(args, 1, cancel);
  }
  return true;
}

}  // namespace vel
