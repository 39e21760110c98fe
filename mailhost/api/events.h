// Connection points: how event sources reach the add-in's sinks.
//
// Every event is queued by the host and delivered on its UI thread, never synchronously from
// the thread that caused it (a store change made by the worker arrives later, on the UI
// thread). Events that a UI action raises before it acts (BeforeFolderSwitch, a control's
// Click) are delivered from within that action on the UI thread so that a cancel the sink
// writes back is honoured.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mailhost/api/dispatch.h"
#include "mailhost/api/guid.h"
#include "mailhost/api/hresult.h"

namespace mailhost {

using DispId = std::int32_t;

// The receiving end. Invoke gets the event's DispID and its arguments in declaration order;
// a by-reference argument (a cancel flag) is read back from `args` after Invoke returns.
// Invoke must not throw; an error is its result. DISP_E_MEMBERNOTFOUND for an unknown DispID.
class EventSink : public Unknown {
 public:
  virtual HRESULT Invoke(DispId dispId, std::vector<Variant>& args) noexcept = 0;
};

class ConnectionPoint : public Unknown {
 public:
  virtual Guid GetConnectionInterface() const = 0;
  // Connects a sink; the result is its cookie (never 0). The point keeps the sink alive until
  // Unadvise. Throws HostError when the source is gone.
  virtual std::uint32_t Advise(std::shared_ptr<EventSink> sink) = 0;
  // Disconnects; never fails for a cookie this point gave out, also while an event is being
  // delivered (the sink then gets no further event). Unknown cookies give E_INVALIDARG.
  virtual HRESULT Unadvise(std::uint32_t cookie) noexcept = 0;
};

// Implemented by every object that raises events (Application, Explorers, Explorer,
// Inspectors, Inspector, Items, CommandBarButton).
class ConnectionPointContainer {
 public:
  virtual ~ConnectionPointContainer() = default;
  // The point for an event interface; HostError(E_NOINTERFACE) (CONNECT_E_NOCONNECTION in the
  // original) when the object raises no such events.
  virtual std::shared_ptr<ConnectionPoint> FindConnectionPoint(const Guid& eventIid) = 0;
};

// Event interfaces and DispIDs.
namespace iid {
inline const Guid Application = Guid::fromString("{00063001-0000-0000-C000-000000000046}");
inline const Guid ApplicationEvents = Guid::fromString("{0006304E-0000-0000-C000-000000000046}");
inline const Guid Explorers = Guid::fromString("{0006300A-0000-0000-C000-000000000046}");
inline const Guid ExplorersEvents = Guid::fromString("{00063078-0000-0000-C000-000000000046}");
inline const Guid Explorer = Guid::fromString("{00063003-0000-0000-C000-000000000046}");
inline const Guid ExplorerEvents = Guid::fromString("{0006304F-0000-0000-C000-000000000046}");
inline const Guid Inspectors = Guid::fromString("{00063008-0000-0000-C000-000000000046}");
inline const Guid InspectorsEvents = Guid::fromString("{00063079-0000-0000-C000-000000000046}");
inline const Guid Inspector = Guid::fromString("{00063005-0000-0000-C000-000000000046}");
inline const Guid InspectorEvents = Guid::fromString("{0006307D-0000-0000-C000-000000000046}");
inline const Guid ItemsEvents = Guid::fromString("{00063077-0000-0000-C000-000000000046}");
inline const Guid CommandBarButton = Guid::fromString("{000C030E-0000-0000-C000-000000000046}");
inline const Guid CommandBarButtonEvents =
    Guid::fromString("{000C0351-0000-0000-C000-000000000046}");
inline const Guid IDispatch = Guid::fromString("{00020400-0000-0000-C000-000000000046}");
inline const Guid IUnknown = Guid::fromString("{00000000-0000-0000-C000-000000000046}");
}  // namespace iid

namespace dispid {
// ApplicationEvents
constexpr DispId ItemSend = 0xF002;         // (item, cancel byref)
constexpr DispId NewMail = 0xF003;          // ()
constexpr DispId Reminder = 0xF004;         // (item)
constexpr DispId OptionsPagesAdd = 0xF005;  // (pages)
constexpr DispId Startup = 0xF006;          // ()
constexpr DispId Quit = 0xF007;             // ()
// ExplorersEvents / InspectorsEvents
constexpr DispId NewExplorer = 0xF001;   // (explorer)
constexpr DispId NewInspector = 0xF001;  // (inspector)
// ExplorerEvents / InspectorEvents
constexpr DispId Activate = 0xF001;            // ()
constexpr DispId FolderSwitch = 0xF002;        // ()
constexpr DispId BeforeFolderSwitch = 0xF003;  // (new folder, cancel byref)
constexpr DispId ViewSwitch = 0xF004;          // ()
constexpr DispId BeforeViewSwitch = 0xF005;    // (new view, cancel byref)
constexpr DispId Deactivate = 0xF006;          // ()
constexpr DispId SelectionChange = 0xF007;     // ()
constexpr DispId Close = 0xF008;               // ()
// ItemsEvents
constexpr DispId ItemAdd = 0xF001;     // (item)
constexpr DispId ItemChange = 0xF002;  // (item)
constexpr DispId ItemRemove = 0xF003;  // ()
// _CommandBarButtonEvents
constexpr DispId Click = 1;  // (control, cancel default byref)
}  // namespace dispid

}  // namespace mailhost
