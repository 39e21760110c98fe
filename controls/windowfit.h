// The add-in's windows open by the one rule of window sizes (core/base's OpeningClientRect): a
// window opens at the size its content needs (its size hint unless told), as far as the
// available area of its screen less its frame allows, and never below its minimum size; a
// larger size it was given stays. While the window system tells no frame, kAssumedWindowFrame
// is reckoned with. The dialog base (dialogs/base/parentedwnd.h) applies it to every dialog;
// a window of its own (a file dialog, a text viewer) calls it. GUI thread only.
#pragma once

#include <QSize>

class QWidget;

namespace vel::uikit {

// Sets the size only: before a window is first shown, so that it is centred at that size.
// content: the size the content needs, when the window's size hint does not tell it.
void sizeToContent(QWidget& window, QSize content = {});

// Also moves the window (its frame) inside the area, only as far as it must: after the window
// placed itself, and after it resized itself.
void fitIntoScreen(QWidget& window);

}  // namespace vel::uikit
