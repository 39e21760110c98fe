// The default message beep (a refused key, stepping a read-only field). Code calls
// messageBeep(); tests count beeps with a CountingBeeper:
//   CountingBeeper beeps;  ScopedUiService<Beeper> use(beeps);  ...;  EXPECT_EQ(beeps.count, 1);
// The wall clock and the millisecond tick for controls come from core/base/clock (vel::clock(),
// tests install a FakeClock with ScopedClock). GUI thread only.
#pragma once

#include "controls/uiservice.h"

namespace vel {

class Beeper {
 public:
  virtual ~Beeper() = default;
  virtual void beep() = 0;
};

// QApplication::beep().
class QtBeeper final : public Beeper {
 public:
  void beep() override;
};

class CountingBeeper final : public Beeper {
 public:
  int count = 0;
  void beep() override { ++count; }
};

template <>
Beeper& UiService<Beeper>::defaultInstance();

inline void messageBeep() {
  UiService<Beeper>::get().beep();
}

}  // namespace vel
