// The mail host's windows open as the add-in's do, by core/base's OpeningClientRect: at the
// size their content needs (their size hint) as far as the available area of the screen under
// their middle (else their own screen) less the frame allows, never below their minimum size
// (a larger size stays), and moved inside that area only as far as they must. While the
// window system tells no frame, kAssumedWindowFrame is reckoned with. GUI thread only.
#pragma once

class QWidget;

namespace mailhost {

// Call it once the window placed itself (its showEvent).
void fitIntoScreen(QWidget& window);

}  // namespace mailhost
