// TAddinOutlookButton: the wrapper of one control the add-in made (a tool-bar button or a
// pop-up menu item). It knows the command it runs by the command's key in the command table
// and the window it belongs to; its Click goes to the command dispatcher. Owned by its
// window's button list; UI thread only.
#pragma once

#include <memory>
#include <string>

#include "addin/outlookservers.h"

namespace vel {

class TAddinExplorer;
class TAddinInspector;

class TAddinOutlookButton final : public TOutlookCommandBarButton {
 public:
  TAddinOutlookButton(std::shared_ptr<mailhost::CommandBarButton> intf, TAddinInspector* Inspector,
                      std::string CommandKey, TAddinExplorer* Explorer)
      : TOutlookCommandBarButton(std::move(intf)),
        OwnerInspector(Inspector),
        Key(std::move(CommandKey)),
        OwnerExplorer(Explorer) {}

  // The message window or the explorer window of the control (one of them is set).
  TAddinInspector* const OwnerInspector;
  // The command's Key in the command table.
  const std::string Key;
  TAddinExplorer* const OwnerExplorer;
};

}  // namespace vel
