/*
 * Creates the "OL" about box over the owner window and returns its modal result.
 */
#include "dialogs/info/fOLabout.h"

namespace vel {

int ShowAboutBox(std::uintptr_t Owner) {
  auto form = CreateForm<TOLformabout>(Owner);
  return form->ShowModal();
}

}  // namespace vel
