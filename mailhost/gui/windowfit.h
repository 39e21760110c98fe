// The mail host's windows fit the screen when they open: a window (its frame, once the window
// system drew one) is moved and cut to lie inside the available area of the screen under its
// middle (else its own screen), by core/base's FitRectIntoArea; a placement that lies inside
// stays, and no window is cut below its minimum size. GUI thread only.
#pragma once

class QWidget;

namespace mailhost {

void fitIntoScreen(QWidget& window);

}  // namespace mailhost
