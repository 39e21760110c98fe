/*
 * Supplies the default Beeper, a function-local QtBeeper calling QApplication::beep().
 */
#include "controls/beep.h"

#include <QApplication>

namespace vel {

void QtBeeper::beep() {
  QApplication::beep();
}

template <>
Beeper& UiService<Beeper>::defaultInstance() {
  static QtBeeper beeper;
  return beeper;
}

}  // namespace vel
