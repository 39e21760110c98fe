// A tiny add-in for the host's own tests: registers itself, logs every call it gets and
// every event it sinks, puts one button on the explorer's "Standard" bar (removed again when
// it disconnects) and cancels every click on the host's own "New" button there.
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mailhost/api/addin.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"
#include "mailhost/store/registry.h"

using namespace mailhost;

namespace {

// These are the class id and ProgID that DllRegisterServer records; DllGetClassObject answers only
// for this class id.
const Guid kClsid = Guid::fromString("{5B0F3E1A-7C2D-4E8B-9A61-2F4D8C7B1E90}");
constexpr const char* kProgId = "MailhostTest.TestAddin";

std::mutex g_mutex;
// Appended from whatever thread an event arrives on; TestAddinLog hands out a copy.
std::vector<std::string> g_log;  // guarded by g_mutex
// Set to the thread of the last OnConnection; events that arrive on any other thread are marked in
// the log.
std::thread::id g_uiThread;

void log(const std::string& line) {
  std::lock_guard lock(g_mutex);
  g_log.push_back(line);
}

class Sink : public EventSink {
 public:
  explicit Sink(std::string name) : m_name(std::move(name)) {}
  // m_name tells which connection point this sink was advised on, and id is the event's dispatch
  // id; the log line defaults to name:id.
  HRESULT Invoke(DispId id, std::vector<Variant>& args) noexcept override {
    try {
      std::string line = m_name + ":" + std::to_string(id);
      if (m_name == "items" && id == dispid::ItemAdd)
        line = "ItemAdd:" + QueryInterface<OutlookItem>(args.at(0))->Subject();
      if (m_name == "button" && id == dispid::Click) line = "Click";
      if (m_name == "new" && id == dispid::Click) {
        line = "Click:New cancelled";
        // The second argument of a button Click is its cancel flag; writing true into it is how
        // every click on New gets cancelled.
        args.at(1) = Variant(true);
      }
      if (std::this_thread::get_id() != g_uiThread) line += " (wrong thread)";
      log(line);
    } catch (...) {
      log(m_name + ": exception");
    }
    return S_OK;
  }

 private:
  std::string m_name;
};

class TestAddin : public IDTExtensibility2 {
 public:
  HRESULT OnConnection(std::shared_ptr<Dispatch> application, int mode, std::shared_ptr<Dispatch>,
                       CustomArray&) noexcept override {
    try {
      // Recorded first, so every later event can be compared against the thread that connected.
      g_uiThread = std::this_thread::get_id();
      m_app = QueryInterface<Application>(application);
      // The mode, the explorer count and the MAPI initialize count go into the log for the tests
      // to check, e.g. OnConnection:0 explorers=1 mapi=1.
      log("OnConnection:" + std::to_string(mode) +
          " explorers=" + std::to_string(m_app->Explorers()->Count()) +
          " mapi=" + std::to_string(MAPIInitializeCount()));
      // Sinks the Inbox's Items, the application and the Explorers collection, keeping each point
      // and cookie for Unadvise in OnDisconnection.
      m_items = m_app->GetNamespace("MAPI")->GetDefaultFolder(olFolderInbox)->Items();
      m_itemsPoint = m_items->FindConnectionPoint(iid::ItemsEvents);
      m_itemsCookie = m_itemsPoint->Advise(std::make_shared<Sink>("items"));
      m_appPoint = m_app->FindConnectionPoint(iid::ApplicationEvents);
      m_appCookie = m_appPoint->Advise(std::make_shared<Sink>("app"));
      m_explorersPoint = m_app->Explorers()->FindConnectionPoint(iid::ExplorersEvents);
      m_explorersCookie = m_explorersPoint->Advise(std::make_shared<Sink>("explorers"));
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT OnDisconnection(int mode, CustomArray&) noexcept override {
    log("OnDisconnection:" + std::to_string(mode));
    // Each point is unadvised only if it was set, since OnConnection or OnStartupComplete may have
    // stopped part way.
    if (m_itemsPoint) m_itemsPoint->Unadvise(m_itemsCookie);
    if (m_appPoint) m_appPoint->Unadvise(m_appCookie);
    if (m_buttonPoint) m_buttonPoint->Unadvise(m_buttonCookie);
    if (m_newPoint) m_newPoint->Unadvise(m_newCookie);
    if (m_explorersPoint) m_explorersPoint->Unadvise(m_explorersCookie);
    try {
      // The added button is deleted so the Standard bar is left as it was; a failure is logged and
      // disconnection still completes.
      if (m_button) m_button->Delete();
    } catch (...) {
      log("OnDisconnection: the button could not be deleted");
    }
    // Releases every reference the add-in holds to host objects.
    m_button.reset();
    m_explorersPoint.reset();
    m_itemsPoint.reset();
    m_appPoint.reset();
    m_buttonPoint.reset();
    m_newPoint.reset();
    m_items.reset();
    m_app.reset();
    return S_OK;
  }
  HRESULT OnAddInsUpdate(CustomArray&) noexcept override { return S_OK; }
  HRESULT OnStartupComplete(CustomArray&) noexcept override {
    try {
      log("OnStartupComplete");
      auto bar = m_app->ActiveExplorer()->CommandBars()->Item("Standard");
      // In the Controls.Add argument order the fifth argument is Temporary, so the button is added
      // as a temporary control.
      auto button = bar->Controls()->Add(msoControlButton, {}, {}, {}, true);
      button->SetCaption("Test button");
      m_button = button;
      m_buttonPoint = QueryInterface<CommandBarButton>(button)->FindConnectionPoint(
          iid::CommandBarButtonEvents);
      m_buttonCookie = m_buttonPoint->Advise(std::make_shared<Sink>("button"));
      auto controls = bar->Controls();
      // Every button captioned New gets a sink; the added Test button does not match, and controls
      // that are not buttons fail the cast.
      for (int i = 1; i <= controls->Count(); ++i) {
        auto builtIn = std::dynamic_pointer_cast<CommandBarButton>(controls->Item(i));
        if (!builtIn || builtIn->Caption() != "New") continue;
        m_newPoint = builtIn->FindConnectionPoint(iid::CommandBarButtonEvents);
        m_newCookie = m_newPoint->Advise(std::make_shared<Sink>("new"));
      }
      return S_OK;
    } catch (const std::exception& e) {
      log(std::string("OnStartupComplete failed: ") + e.what());
      return E_FAIL;
    }
  }
  HRESULT OnBeginShutdown(CustomArray&) noexcept override {
    log("OnBeginShutdown");
    return S_OK;
  }

 private:
  std::shared_ptr<Application> m_app;
  std::shared_ptr<Items> m_items;
  std::shared_ptr<CommandBarControl> m_button;
  std::shared_ptr<ConnectionPoint> m_itemsPoint, m_appPoint, m_buttonPoint, m_explorersPoint,
      m_newPoint;
  std::uint32_t m_itemsCookie = 0, m_appCookie = 0, m_buttonCookie = 0, m_explorersCookie = 0,
                m_newCookie = 0;
};

class Factory : public ClassFactory {
 public:
  HRESULT CreateInstance(const Guid& iid, std::shared_ptr<Unknown>& out) noexcept override {
    // Only IDTExtensibility2 is made, and each call creates a fresh add-in.
    if (iid != IID_IDTExtensibility2) return E_NOINTERFACE;
    out = std::make_shared<TestAddin>();
    return S_OK;
  }
  HRESULT LockServer(bool) noexcept override { return S_OK; }
};

std::string ownPath() {
  Dl_info info{};
  ::dladdr(reinterpret_cast<void*>(&ownPath), &info);
  return info.dli_fname ? info.dli_fname : "";
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(
    const Guid& clsid, const Guid& iid, std::shared_ptr<ClassFactory>* out) {
  if (!out) return E_POINTER;
  if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
  if (iid != IID_IClassFactory) return E_NOINTERFACE;
  *out = std::make_shared<Factory>();
  return S_OK;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // S_FALSE asks for the library never to be unloaded.
  return S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  try {
    Registry reg(Registry::defaultPath());
    std::string clsid = kClsid.toString();
    // Writes three entries: the InprocServer32 default value under the class id names this
    // library, the ProgID maps to the class id, and the Outlook Addins key holds the display name
    // and LoadBehavior 3, the value Office uses for load at startup.
    reg.setString("HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32", "", ownPath());
    reg.setString("HKEY_CLASSES_ROOT\\" + std::string(kProgId) + "\\Clsid", "", clsid);
    std::string key =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\Outlook\\Addins\\" + std::string(kProgId);
    reg.setString(key, "FriendlyName", "Mailhost test add-in");
    reg.setDword(key, "LoadBehavior", 3);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  try {
    Registry reg(Registry::defaultPath());
    // Removes the same three keys that DllRegisterServer writes; any registry error becomes
    // E_FAIL.
    reg.deleteKey("HKEY_CLASSES_ROOT\\CLSID\\" + kClsid.toString());
    reg.deleteKey("HKEY_CLASSES_ROOT\\" + std::string(kProgId));
    reg.deleteKey("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\Outlook\\Addins\\" +
                  std::string(kProgId));
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

__attribute__((visibility("default"))) void ExternlSetupCall() {
  log("ExternlSetupCall");
}

// For the tests: the lines logged so far.
__attribute__((visibility("default"))) std::vector<std::string> TestAddinLog() {
  std::lock_guard lock(g_mutex);
  // The copy is made under the lock, so callers get a stable snapshot while events may still
  // append.
  return g_log;
}
}
