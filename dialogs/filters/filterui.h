// Small pieces shared by the filter builder, its assistants and the filter tester: coloured
// label backgrounds and the drawn button faces. GUI thread only.
#pragma once

#include <QIcon>
#include <functional>
#include <string>

#include "controls/uicolors.h"

class QToolButton;
class QWidget;

namespace vel {

// Fills the widget's background with Color.
void SetBackgroundColor(QWidget* Widget, TColor Color);

// Faces of the small buttons (drawn, so they look the same on every platform).
enum class TFilterFace {
  Delete,     // a red cross: the sub-rule tabs' image 0
  Top,        // move to beginning
  Up,         // move up
  Down,       // move down
  Bottom,     // move to end
  Menu,       // a small arrow down: opens a menu
  Calendar,   // a calendar page
  Assistant,  // a magic wand: the assistants
  Chain,      // a plus: one more expression
  Grab,       // an arrow into the edit: take the previewed value
  Copy,       // copy to the clipboard
  Paste,      // paste from the clipboard
};
QIcon FilterFace(TFilterFace Face);
// A speed button (no Tab stop, a click keeps the focus) with a face and, when Hint is not
// null, its hint.
QToolButton* FaceButton(QWidget* Parent, const char* Name, TFilterFace Face, const char* Hint);

}  // namespace vel
