// Command bars of one window, their controls, and the keeping of non-temporary bars across
// runs (a text file in the profile folder, written atomically).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mailhost/api/commandbars.h"
#include "mailhost/app/connectionpointimpl.h"
#include "mailhost/app/dispatchimpl.h"

namespace mailhost {

class Host;
class CommandBarImpl;

// The host's own commands behind the built-in controls of an explorer's "Menu Bar" and
// "Standard" bars and of a message window's "Menu Bar" (see Host::runCommand).
inline constexpr const char* kCommandImport = "import";
inline constexpr const char* kCommandNewMail = "new-mail";
inline constexpr const char* kCommandQuit = "quit";
inline constexpr const char* kCommandComAddins = "com-addins";
inline constexpr const char* kCommandClose = "close";
// Ids of the built-in controls (an add-in's own controls have id 1).
inline constexpr int kIdFileMenu = 30002;
inline constexpr int kIdToolsMenu = 30007;
inline constexpr int kIdImport = 2577;
inline constexpr int kIdNewMail = 1757;
inline constexpr int kIdQuit = 752;
inline constexpr int kIdComAddins = 3773;
inline constexpr int kIdClose = 106;

// What is kept of a non-temporary bar: its name, place, visibility and non-temporary controls.
struct SavedControl {
  int type = msoControlButton;
  std::string caption, tooltip, tag;
  int style = 0;
};
struct SavedBar {
  std::string name;
  int position = msoBarTop;
  bool visible = false;
  std::vector<SavedControl> controls;
};

class CommandBarStore {
 public:
  // Part of the profile's file format.
  static constexpr const char* kFileName = "commandbars.txt";

  explicit CommandBarStore(std::filesystem::path profileDir);
  // The saved bars of a window kind ("explorer" or "inspector").
  std::vector<SavedBar> bars(const std::string& kind);
  void save(const std::string& kind, const std::vector<SavedBar>& bars);

 private:
  std::vector<std::pair<std::string, SavedBar>> load();
  const std::filesystem::path m_file;
  std::mutex m_mutex;  // one load or save of m_file at a time
};

struct ControlState;

class CommandBarControlsImpl final
    : public DispatchImpl<CommandBarControlsImpl, CommandBarControls> {
 public:
  CommandBarControlsImpl(std::shared_ptr<Host> host, std::weak_ptr<CommandBarImpl> bar);
  static const Members<CommandBarControlsImpl>& members();

  int Count() override;
  std::shared_ptr<CommandBarControl> Item(int index) override;
  std::shared_ptr<CommandBarControl> Item(const std::string& caption) override;
  std::shared_ptr<CommandBarControl> Add(int type, const Variant& id, const Variant& parameter,
                                         const Variant& before, bool temporary) override;

  // Host side.
  std::vector<std::shared_ptr<CommandBarControl>> list();
  void remove(const CommandBarControl* control);
  // Something in the collection changed; persist: a change worth keeping across runs.
  void changed(bool persist);
  // A built-in button that runs one of the host's commands (when its click is not cancelled).
  std::shared_ptr<CommandBarButton> addBuiltIn(const std::string& caption,
                                               const std::string& tooltip,
                                               const std::string& command, int id,
                                               std::weak_ptr<Dispatch> window);
  std::shared_ptr<CommandBarPopup> addBuiltInPopup(const std::string& caption, int id);

 private:
  const std::shared_ptr<Host> m_host;
  const std::weak_ptr<CommandBarImpl> m_bar;
  std::vector<std::shared_ptr<CommandBarControl>> m_controls;  // guarded by the host lock
};

class CommandBarImpl final : public DispatchImpl<CommandBarImpl, CommandBar> {
 public:
  // onChange(persist) runs after every change of the bar or its controls.
  CommandBarImpl(std::shared_ptr<Host> host, std::string name, bool builtIn, bool temporary,
                 std::function<void(bool persist)> onChange);
  static const Members<CommandBarImpl>& members();
  void init();  // after construction: makes the controls collection

  std::string Name() override;
  int Index() override { return m_index; }
  bool BuiltIn() override { return m_builtIn; }
  int Position() override;
  void SetPosition(int v) override;
  bool Visible() override;
  void SetVisible(bool v) override;
  bool Temporary() override { return m_temporary; }
  std::shared_ptr<mailhost::CommandBarControls> Controls() override;
  void Delete() override;

  std::shared_ptr<CommandBarControlsImpl> controls() { return m_controls; }
  void setIndex(int i) { m_index = i; }
  bool deleted() const { return m_deleted; }
  void changed(bool persist = true);

 private:
  const std::shared_ptr<Host> m_host;
  const std::string m_name;
  const bool m_builtIn;
  const bool m_temporary;
  const std::function<void(bool)> m_onChange;
  int m_index = 0;
  int m_position = msoBarTop;
  bool m_visible = true;
  bool m_deleted = false;
  std::shared_ptr<CommandBarControlsImpl> m_controls;
};

class CommandBarsImpl final : public DispatchImpl<CommandBarsImpl, CommandBars> {
 public:
  // kind "explorer" or "inspector": the bars kept for that kind of window are restored.
  // window: the explorer or inspector the bars belong to (the built-in commands act on it).
  CommandBarsImpl(std::shared_ptr<Host> host, std::string kind,
                  std::weak_ptr<Dispatch> window = {});
  static const Members<CommandBarsImpl>& members();
  void init();

  int Count() override;
  std::shared_ptr<CommandBar> Item(int index) override;
  std::shared_ptr<CommandBar> Item(const std::string& name) override;
  std::shared_ptr<CommandBar> Add(const Variant& name, const Variant& position,
                                  const Variant& menuBar, bool temporary) override;

  std::vector<std::shared_ptr<CommandBarImpl>> list();
  // Writes the non-temporary bars back.
  void persist();

  // The window that draws the bars: told (from any thread, under the host lock) after every
  // change of a bar or a control. An empty listener removes it.
  void setViewListener(std::function<void()> listener);

 private:
  std::shared_ptr<CommandBarImpl> makeBar(const std::string& name, bool builtIn, bool temporary);
  void addBuiltInControls();
  void changed(bool persist);
  const std::shared_ptr<Host> m_host;
  const std::string m_kind;
  const std::weak_ptr<Dispatch> m_window;
  std::vector<std::shared_ptr<CommandBarImpl>> m_bars;  // guarded by the host lock
  std::function<void()> m_viewListener;                 // guarded by the host lock
  bool m_loading = false;
};

// Finds the button (anywhere in the bars) whose caption or tooltip is `name`.
std::shared_ptr<CommandBarControl> findControl(CommandBarsImpl& bars, const std::string& name);

}  // namespace mailhost
