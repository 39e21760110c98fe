// What the add-in object leaves to its windows: the dialogs' icon and help, the first-start
// dialog, and the commands' tool bar and pop-up menu in the explorer and message windows.
// The default does none of it (tests); TAddinToolbar (addintoolbar.h) is the real one.
// UI thread only.
#pragma once

#include <memory>

#include "addin/addinwindows.h"
#include "mailhost/api/outlook.h"

namespace vel {

class TVelmorantPlugin;

class TAddinUi {
 public:
  virtual ~TAddinUi() = default;
  // LoadFormIcon with the resource name.
  virtual void LoadFormIcon(const char* /*ResourceName*/) {}
  // SetHelpCallback with ShowHelp.
  virtual void SetHelpCallback() {}
  // RunFirstStart with the Application and no window.
  virtual void RunFirstStart(const std::shared_ptr<mailhost::Application>& /*App*/) {}
  // The pop-up menu and the tool bar of an explorer window (its settings are read already).
  virtual void InstallExplorerControls(TVelmorantPlugin& /*Plugin*/, TAddinExplorer& /*Window*/) {}
  // The same for a message window that shows a sent or received mail.
  virtual void InstallInspectorControls(TVelmorantPlugin& /*Plugin*/, TAddinInspector& /*Window*/) {
  }
  // The selection or the folder of an explorer window changed.
  virtual void SelectionChanged(TVelmorantPlugin& /*Plugin*/, TAddinExplorer& /*Window*/) {}
};

}  // namespace vel
