// TOLformabout: the about box of the mail client's edition ("OL"), the one the add-in opens
// with the command "About..." and the settings dialog's about button. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/info/fabout.h"

namespace vel {

class TOLformabout : public Tformabout {
  Q_OBJECT

 public:
  explicit TOLformabout(std::uintptr_t parentWindow) : Tformabout(parentWindow) {}
  std::string GetEdition() override { return "OL"; }
};

// The about box over the owner window, modal; its modal result.
int ShowAboutBox(std::uintptr_t Owner);

}  // namespace vel
