// Wrappers of the host objects whose events the add-in follows: the Application, the
// Explorers and Inspectors collections, one explorer window, one message window and one
// command-bar button. Each wrapper is created attached to an object the add-in already holds,
// connects to that object's event interface and turns every event into a call of the
// handler slot of its DispID; an empty slot or an unknown DispID is ignored.
//
// Ownership and threads: the creator owns a wrapper; destroying it disconnects it first, and
// from then on no event reaches it (the sink the host keeps only forwards while attached).
// Used on the host's UI thread only; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mailhost/api/commandbars.h"
#include "mailhost/api/events.h"
#include "mailhost/api/guid.h"
#include "mailhost/api/outlook.h"

namespace vel {

class TOutlookServer {
 public:
  virtual ~TOutlookServer();
  TOutlookServer(const TOutlookServer&) = delete;
  TOutlookServer& operator=(const TOutlookServer&) = delete;

  // Detaches from the current object (if any), attaches to intf and connects its events.
  // Throws mailhost::HostError when the object raises no such events.
  void ConnectTo(std::shared_ptr<mailhost::Dispatch> intf);
  // When detached: obtains the server object (only the Application can be obtained) and
  // connects to it.
  void Connect();
  // Disconnects the events and releases the attached object; nothing when detached.
  void Disconnect();

  bool Attached() const { return m_intf != nullptr; }
  const std::shared_ptr<mailhost::Dispatch>& DefaultInterface() const { return m_intf; }
  // The wrapped interface and the event interface (the server data).
  const mailhost::Guid& InterfaceIID() const { return m_intfIid; }
  const mailhost::Guid& EventIID() const { return m_eventIid; }

  // Delivers one event as the host does (public for the event forwarder and for tests).
  // Returns DISP_E_MEMBERNOTFOUND for a DispID the event interface lacks; handler exceptions
  // become the error result.
  mailhost::HRESULT DeliverEvent(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) noexcept;

 protected:
  TOutlookServer(const mailhost::Guid& intfIid, const mailhost::Guid& eventIid);
  // Looks the DispID up and calls its slot; false for a DispID of no slot.
  virtual bool InvokeEvent(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) = 0;
  // The object Connect attaches to when detached (none by default).
  virtual std::shared_ptr<mailhost::Dispatch> ObtainServer();

 private:
  class Forwarder;
  const mailhost::Guid m_intfIid;
  const mailhost::Guid m_eventIid;
  std::shared_ptr<mailhost::Dispatch> m_intf;
  std::shared_ptr<Forwarder> m_forwarder;
  std::shared_ptr<mailhost::ConnectionPoint> m_point;
  std::uint32_t m_cookie = 0;
};

class TOutlookApplication : public TOutlookServer {
 public:
  using TNotify = std::function<void(TOutlookApplication& Sender)>;
  using TItemEvent = std::function<void(TOutlookApplication& Sender,
                                        std::shared_ptr<mailhost::Dispatch> Item)>;
  using TItemSend = std::function<void(TOutlookApplication& Sender,
                                       std::shared_ptr<mailhost::Dispatch> Item, bool& Cancel)>;
  using TOptionsPagesAdd = std::function<void(TOutlookApplication& Sender,
                                              std::shared_ptr<mailhost::Dispatch> Pages)>;

  explicit TOutlookApplication(std::shared_ptr<mailhost::Application> intf);
  // Detached (Connect obtains the running Application or a new one).
  TOutlookApplication();
  ~TOutlookApplication() override;

  TItemSend OnItemSend;
  TNotify OnQuit;
  TNotify OnStartup;
  TNotify OnNewMail;
  TOptionsPagesAdd OnOptionsPagesAdd;
  TItemEvent OnReminder;

 protected:
  bool InvokeEvent(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) override;
  std::shared_ptr<mailhost::Dispatch> ObtainServer() override;
};

class TOutlookExplorers : public TOutlookServer {
 public:
  using TNewExplorer = std::function<void(TOutlookExplorers& Sender,
                                          std::shared_ptr<mailhost::Explorer> Explorer)>;
  explicit TOutlookExplorers(std::shared_ptr<mailhost::Explorers> intf);
  ~TOutlookExplorers() override;

  TNewExplorer OnNewExplorer;

 protected:
  bool InvokeEvent(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) override;
};

class TOutlookExplorer : public TOutlookServer {
 public:
  using TNotify = std::function<void(TOutlookExplorer& Sender)>;
  using TBeforeSwitch = std::function<void(
      TOutlookExplorer& Sender, std::shared_ptr<mailhost::Dispatch> NewObject, bool& Cancel)>;
  explicit TOutlookExplorer(std::shared_ptr<mailhost::Explorer> intf);
  ~TOutlookExplorer() override;

  TNotify OnClose;
  TBeforeSwitch OnBeforeFolderSwitch;
  TBeforeSwitch OnBeforeViewSwitch;
  TNotify OnSelectionChange;
  TNotify OnDeactivate;
  TNotify OnFolderSwitch;
  TNotify OnViewSwitch;
  TNotify OnActivate;

 protected:
  bool InvokeEvent(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) override;
};

class TOutlookInspectors : public TOutlookServer {
 public:
  using TNewInspector = std::function<void(TOutlookInspectors& Sender,
                                           std::shared_ptr<mailhost::Inspector> Inspector)>;
  explicit TOutlookInspectors(std::shared_ptr<mailhost::Inspectors> intf);
  ~TOutlookInspectors() override;

  TNewInspector OnNewInspector;

 protected:
  bool InvokeEvent(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) override;
};

class TOutlookInspector : public TOutlookServer {
 public:
  using TNotify = std::function<void(TOutlookInspector& Sender)>;
  explicit TOutlookInspector(std::shared_ptr<mailhost::Inspector> intf);
  ~TOutlookInspector() override;

  TNotify OnActivate;
  TNotify OnClose;
  TNotify OnDeactivate;

 protected:
  bool InvokeEvent(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) override;
};

class TOutlookCommandBarButton : public TOutlookServer {
 public:
  using TClick = std::function<void(TOutlookCommandBarButton& Sender,
                                    std::shared_ptr<mailhost::CommandBarButton> Ctrl,
                                    bool& CancelDefault)>;
  explicit TOutlookCommandBarButton(std::shared_ptr<mailhost::CommandBarButton> intf);
  ~TOutlookCommandBarButton() override;

  TClick OnClick;

 protected:
  bool InvokeEvent(mailhost::DispId dispId, std::vector<mailhost::Variant>& args) override;
};

}  // namespace vel
