// TAddinToolbar: the add-in's windows part (TAddinUi). Every explorer window gets the pop-up
// menu "Velmorant OL" at the end of its own "Standard" bar and the tool bar "Velmorant" in
// its own command bars; a message window that shows a sent or received mail gets the same
// without the explorer-only commands. The controls come from the command table in
// CommandOrder, with faces from the library's pictures; each control is wrapped so that its
// Click reaches the command dispatcher, which knows the control's command by the wrapper's
// command key. A selection or folder change enables the controls that need a selected mail.
// Dialogs (icon, help, first start and every command's window) go through the factory.
//
// UI thread only. Every handler logs its line and leaves the window usable.
#pragma once

#include <memory>
#include <string>

#include "addin/addinui.h"
#include "addin/buttonfaces.h"
#include "addin/commanddispatcher.h"
#include "dialogs/base/addindialogs.h"

namespace vel {

class TSaveClipboard;

constexpr const char* kPopupCaption = "Velmorant OL";
constexpr const char* kToolbarName = "Velmorant";
constexpr const char* kStandardBar = "Standard";

// AlwaysEnabled of the first command whose caption is Caption; false when none.
bool IsAlwaysEnabled(const std::string& Caption);

class TAddinToolbar final : public TAddinUi {
 public:
  // Dialogs: the windows' factory (the real one when null).
  explicit TAddinToolbar(std::unique_ptr<TAddinDialogs> Dialogs = nullptr);
  ~TAddinToolbar() override;

  void LoadFormIcon(const char* ResourceName) override;
  void SetHelpCallback() override;
  void RunFirstStart(const std::shared_ptr<mailhost::Application>& App) override;
  void InstallExplorerControls(TVelmorantPlugin& Plugin, TAddinExplorer& Window) override;
  void InstallInspectorControls(TVelmorantPlugin& Plugin, TAddinInspector& Window) override;
  void SelectionChanged(TVelmorantPlugin& Plugin, TAddinExplorer& Window) override;

  TAddinDialogs& Dialogs() { return *m_dialogs; }
  const TButtonFaces& Faces() const { return m_faces; }

 private:
  // Where a new control's wrapper goes.
  struct TOwner {
    TAddinExplorer* Explorer = nullptr;
    TAddinInspector* Inspector = nullptr;
  };
  // Adds a control (unless Parent has one with this caption; then null) and wraps a button.
  std::shared_ptr<mailhost::CommandBarControl> Additem(TVelmorantPlugin& Plugin, TOwner Owner,
                                                       mailhost::CommandBarControls& Parent,
                                                       const std::string& Caption,
                                                       const std::string& Icon,
                                                       const std::string& Key, int Type,
                                                       bool BeginGroup, bool Enabled);
  void buildOLToolbar(TVelmorantPlugin& Plugin, TOwner Owner);
  void wrap(TVelmorantPlugin& Plugin, TOwner Owner,
            const std::shared_ptr<mailhost::CommandBarButton>& Button, const std::string& Key);
  void UpdateButtons(TVelmorantPlugin& Plugin, TAddinExplorer& Window,
                     mailhost::CommandBarControls& Controls, bool IsPopup, bool MailFolder,
                     bool MailSelected, std::unique_ptr<TSaveClipboard>& Shared);

  const std::unique_ptr<TAddinDialogs> m_dialogs;
  TCommandDispatcher m_dispatcher;
  TButtonFaces m_faces;
};

}  // namespace vel
