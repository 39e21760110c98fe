// The add-in's wrappers of one explorer window and one message window: the window's events
// plus the command-bar button wrappers made for that window (owned here, freed with it).
// UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "addin/addinbutton.h"
#include "addin/outlookservers.h"

namespace vel {

class TAddinExplorer final : public TOutlookExplorer {
 public:
  explicit TAddinExplorer(std::shared_ptr<mailhost::Explorer> intf)
      : TOutlookExplorer(std::move(intf)) {}
  std::vector<std::unique_ptr<TAddinOutlookButton>> Buttons;
};

class TAddinInspector final : public TOutlookInspector {
 public:
  explicit TAddinInspector(std::shared_ptr<mailhost::Inspector> intf)
      : TOutlookInspector(std::move(intf)) {}
  std::vector<std::unique_ptr<TAddinOutlookButton>> Buttons;
};

}  // namespace vel
