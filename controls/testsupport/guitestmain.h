// GoogleTest main for the widget tests of every GUI folder, and the screenshots.
//
// A folder's test_main.cpp (vel_unit picks it up; link TEST_DEPS controls_testsupport):
//   #include "controls/testsupport/guitestmain.h"
//   int main(int argc, char** argv) { return vel::runGuiTestMain(argc, argv); }
//
// The main sets QT_QPA_PLATFORM=offscreen unless the environment chose a platform, creates
// the QApplication and runs the tests. With `--screenshots DIR` it instead renders every
// registered screenshot into DIR/<name>.png and exits (tools/screenshots.sh runs this).
// Every registered screenshot is also a test (Screenshots.<name>) that the widget renders,
// and one (ScreenFit.<name>; skipped for a control that is no dialog or main window) that its
// window, shown and left to size itself, fits the available area of its screen with a frame,
// cuts no control's text and, at scale 1 on a 1280x900 screen, shows no scroll bar
// (controls/testsupport/windowmeasure.h says what counts); and that at its minimum size it
// still fits, with its OK, Cancel and Close buttons on it. vel_screen_fit_test runs those on
// a 1280x900 screen at scale 1 and at scale 2.
//
// Register a screenshot in any *_test.cpp of the folder; the factory builds the widget at
// its default size (show() and grab() are done by the caller):
//   VEL_SCREENSHOT(controls_spinedit) {
//     auto w = std::make_unique<vel::TBetterSpinEdit>();
//     w->setValue(42);
//     return w;
//   }
// Tests may walk every registered screenshot of their program (registeredScreenshots)
// to check each window.
// A window that something else owns (a host's window) is handed over with holdWindow.
//
// A window opened as its user opens it is registered with the function its command runs
// (registerOpenedWindow): the ScreenFit.<name> test runs it, catches the window it opens,
// lets it size itself and checks each of its pages (the innermost tabs) and the steps given,
// then closes it. With `--screenshots DIR --fit-report FILE` each view is also rendered as
// DIR/<name>-<page>.png, and every window's view adds a row to FILE (fit.tsv).
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/testsupport/windowmeasure.h"

namespace vel {

using ScreenshotFactory = std::function<std::unique_ptr<QWidget>()>;

// Registers a screenshot; names are file names without ".png" (folder prefix, lower case).
bool registerScreenshot(const std::string& name, ScreenshotFactory factory);

struct RegisteredScreenshot {
  std::string name;
  ScreenshotFactory factory;
};
// Every screenshot registered in this program, in registration order (tests that visit
// every window build them through these factories).
const std::vector<RegisteredScreenshot>& registeredScreenshots();

// A screenshot of a window owned elsewhere: the returned widget keeps the owner alive, takes
// the window in as its content at the window's size, and releases the owner first when it goes.
// fit (when given) is the window's own rule of its size, run when the holder is shown.
std::unique_ptr<QWidget> holdWindow(std::shared_ptr<void> owner, QWidget& window,
                                    std::function<void(QWidget&)> fit = {});

// Opens a window as its user does: runs what its command runs (for a modal window, until the
// test closes the window).
using WindowOpener = std::function<void()>;
struct RegisteredOpening {
  std::string name;
  WindowOpener open;
  std::vector<test::WindowView> steps;  // views after its pages
  std::string window;                   // the objectName of the window; empty: the first one
};
bool registerOpenedWindow(const std::string& name, WindowOpener open,
                          std::vector<test::WindowView> steps = {}, const std::string& window = {});

// Builds, shows (offscreen) and grabs one widget.
QImage renderWidget(QWidget& widget);

int runGuiTestMain(int argc, char** argv);

}  // namespace vel

#define VEL_SCREENSHOT(name)                                          \
  static std::unique_ptr<QWidget> velScreenshot_##name();             \
  [[maybe_unused]] static const bool velScreenshotRegistered_##name = \
      ::vel::registerScreenshot(#name, &velScreenshot_##name);        \
  static std::unique_ptr<QWidget> velScreenshot_##name()
