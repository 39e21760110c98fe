// The program's own message boxes: one warning with an OK button over its owner window, its
// text shown as plain text. GUI thread only.
#pragma once

#include <QString>

class QWidget;

namespace vel {

// The caption of the program's own messages.
constexpr const char* kMessageCaption = "Velmorant OL";

// Shows the warning modally over Owner (none: no owner); Name is the box's objectName (none:
// no name).
void ShowWarning(QWidget* Owner, const QString& Caption, const QString& Text,
                 const char* Name = nullptr);

}  // namespace vel
