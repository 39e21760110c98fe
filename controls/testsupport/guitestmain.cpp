/*
 * Provides the main function for GUI test programs. Screenshot factories and window openings are
 * collected in function-local registries when registerScreenshot and registerOpenedWindow are
 * called, and runGuiTestMain then either renders them all to PNG files (with --screenshots) or
 * turns them into Google Test cases. Each screenshot becomes a render test and a screen-fit test,
 * and each opening becomes a fit test that catches the dialog its command opens, shows each of its
 * views, and rejects it. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM is already set,
 * with Qt's user settings redirected to a temporary directory.
 */
#include "controls/testsupport/guitestmain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLayout>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "controls/testsupport/windowmeasure.h"
#include "core/base/screenfit.h"

namespace vel {

namespace {

using Screenshot = RegisteredScreenshot;

// A function-local static, so it is constructed on first use, whichever registration comes first.
std::vector<Screenshot>& registry() {
  static std::vector<Screenshot> shots;
  return shots;
}

std::vector<RegisteredOpening>& openings() {
  static std::vector<RegisteredOpening> all;
  return all;
}

class WindowHolder final : public QWidget {
 public:
  WindowHolder(std::shared_ptr<void> owner, std::function<void(QWidget&)> fit)
      : m_owner(std::move(owner)), m_fit(std::move(fit)) {}
  // Runs in the body, so the owner is released before QWidget's destructor deletes the child
  // widgets, the held window among them.
  ~WindowHolder() override { m_owner.reset(); }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // The fit function runs on each show, after the base class has handled the event.
    if (m_fit) m_fit(*this);
  }

 private:
  std::shared_ptr<void> m_owner;
  const std::function<void(QWidget&)> m_fit;
};

class ScreenshotTest : public testing::Test {
 public:
  explicit ScreenshotTest(ScreenshotFactory factory) : m_factory(std::move(factory)) {}
  void TestBody() override {
    // Passes when the factory yields a widget that grabs to a non-null image with positive width
    // and height.
    std::unique_ptr<QWidget> w = m_factory();
    ASSERT_TRUE(w);
    QImage img = renderWidget(*w);
    EXPECT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 0);
    EXPECT_GT(img.height(), 0);
  }

 private:
  ScreenshotFactory m_factory;
};

// The size below which the user cannot shrink the window: its minimum size, or its layout's
// when that is larger (the layout would cut its controls below that).
QSize effectiveMinimum(QWidget& w) {
  QSize min = w.minimumSize();
  if (QLayout* layout = w.layout()) {
    // activate() brings the layout up to date so that totalMinimumSize reflects the current
    // controls.
    layout->activate();
    min = min.expandedTo(layout->totalMinimumSize());
  }
  return min;
}

bool isWindowShot(QWidget& w) {
  // Dialogs, main windows and windows wrapped by holdWindow count as windows; anything else is a
  // control and is skipped by the fit test.
  return qobject_cast<QDialog*>(&w) || qobject_cast<QMainWindow*>(&w) ||
         dynamic_cast<WindowHolder*>(&w);
}

// Shows the window as it opens and lets it size itself.
void openShot(QWidget& w) {
  w.show();
  // If the window is not exposed within 2 s, pending events are processed anyway before settling.
  if (!QTest::qWaitForWindowExposed(&w, 2000)) QApplication::processEvents();
  test::settleWindow(w);
}

// The buttons that end a window: those of its button boxes and the OK, Cancel and Close
// buttons by name.
QList<QAbstractButton*> closingButtons(QWidget& w) {
  QList<QAbstractButton*> out;
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    const QString name = b->objectName();
    // A button counts if it sits directly in a QDialogButtonBox or carries one of the three object
    // names.
    if (qobject_cast<QDialogButtonBox*>(b->parentWidget()) || name == "bok" || name == "bcancel" ||
        name == "bclose")
      out.push_back(b);
  }
  return out;
}

void expectFits(QWidget& window, const std::string& view) {
  const test::WindowMeasure m = test::measureWindow(window);
  // Each failure is reported separately, prefixed with the view name when there is one.
  for (const QString& failure : test::fitFailures(window, m))
    ADD_FAILURE() << (view.empty() ? std::string() : view + ": ") << failure.toStdString();
}

// Every window opens at a size that fits the available area of its screen with its frame,
// cuts no control's text and, at scale 1 on a roomy screen, shows no scroll bar; it still fits
// at its minimum size, with its OK, Cancel and Close buttons on it.
class ScreenFitTest : public testing::Test {
 public:
  explicit ScreenFitTest(ScreenshotFactory factory) : m_factory(std::move(factory)) {}
  void TestBody() override {
    std::unique_ptr<QWidget> w = m_factory();
    ASSERT_TRUE(w);
    // A bare control has no window of its own to fit, so the test is skipped rather than failed.
    if (!isWindowShot(*w)) GTEST_SKIP() << "a control, shown inside the windows that use it";
    openShot(*w);
    QWidget& window = *w->window();
    expectFits(window, std::string());
    const QScreen* screen = window.screen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio();
    // The offscreen platform draws no frame, a window manager does: the least one reckoned with.
    const TFrameMargins margins = WindowFrame({}, {}, ratio);
    const QSize frame(margins.Left + margins.Right, margins.Top + margins.Bottom);
    const QSize min = effectiveMinimum(window);
    const std::string seen = std::to_string(min.width()) + "x" + std::to_string(min.height()) +
                             " and a frame of " + std::to_string(frame.width()) + "x" +
                             std::to_string(frame.height()) + " on " +
                             std::to_string(area.width()) + "x" + std::to_string(area.height()) +
                             " at scale " + std::to_string(ratio);
    // Checks the minimum size plus the frame against the screen's available area: a 600x400
    // minimum with a 10x30 frame needs at least 610x430.
    EXPECT_LE(min.width() + frame.width(), area.width()) << seen;
    EXPECT_LE(min.height() + frame.height(), area.height()) << seen;
    // At the minimum size, the event loop must lay the window out again before the button
    // positions are read.
    window.resize(min);
    QApplication::processEvents();
    for (QAbstractButton* b : closingButtons(window)) {
      if (!b->isVisibleTo(&window)) continue;
      // The button's rectangle in window coordinates must lie wholly inside the window.
      const QRect shown(b->mapTo(&window, QPoint(0, 0)), b->size());
      EXPECT_TRUE(window.rect().contains(shown))
          << b->objectName().toStdString() << " \"" << b->text().toStdString()
          << "\" is cut off at the minimum size " << min.width() << "x" << min.height();
    }
  }

 private:
  ScreenshotFactory m_factory;
};

// Runs an opening: catches the window it opens (a new dialog), lets it size
// itself, hands each of its views to visit, then closes it. False when no window came.
bool runOpening(const RegisteredOpening& opening,
                const std::function<void(const std::string&, QWidget&)>& visit) {
  // Top-level widgets that exist before the opening runs are excluded, so only a dialog created by
  // it is caught.
  std::set<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
  QPointer<QWidget> caught;
  bool seen = false;
  const auto fresh = [&before, &opening]() -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!before.count(w) && w->isVisible() && qobject_cast<QDialog*>(w) &&
          (opening.window.empty() || w->objectName().toStdString() == opening.window))
        return w;
    return nullptr;
  };
  const auto handle = [&](QWidget& window) {
    caught = &window;
    seen = true;
    openShot(window);
    std::vector<test::WindowView> views = test::pagesOf(window);
    // The window's own pages come first, then the extra steps registered with the opening.
    views.insert(views.end(), opening.steps.begin(), opening.steps.end());
    for (const test::WindowView& view : views) {
      // The QPointer goes null if a view step or settling deletes the window, which ends the loop
      // and skips closing it.
      if (!caught) break;
      view.Show(window);
      test::settleWindow(window);
      if (!caught) break;
      const std::string name = view.Name.empty() ? opening.name : opening.name + "/" + view.Name;
      visit(name, window);
    }
    if (!caught) return;
    // A dialog is rejected, which also ends a modal exec that open() may be blocked in.
    if (auto* dialog = qobject_cast<QDialog*>(caught.data()))
      dialog->reject();
    else
      caught->close();
  };
  QTimer poll;
  poll.setInterval(10);
  // Polls every 10 ms, and these timeouts are delivered while open() runs an event loop, such as a
  // modal exec, so a blocking dialog is caught from inside its own loop.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QWidget* w = fresh()) {
      poll.stop();
      handle(*w);
    }
  });
  poll.start();
  opening.open();
  poll.stop();
  // A window that stays open after its command returned.
  if (!seen)
    if (QWidget* w = fresh()) handle(*w);
  return seen;
}

class OpenedFitTest : public testing::Test {
 public:
  explicit OpenedFitTest(RegisteredOpening opening) : m_opening(std::move(opening)) {}
  void TestBody() override {
    int views = 0;
    const bool opened = runOpening(m_opening, [&views](const std::string& name, QWidget& w) {
      ++views;
      expectFits(w, name);
    });
    EXPECT_TRUE(opened) << "no window opened";
    EXPECT_GT(views, 0);
  }

 private:
  RegisteredOpening m_opening;
};

void registerScreenshotTests() {
  // Each screenshot is registered twice, in the Screenshots suite and the ScreenFit suite; the
  // factory is copied into each lambda so every test builds its own widget.
  for (const Screenshot& s : registry()) {
    ScreenshotFactory f = s.factory;
    testing::RegisterTest("Screenshots", s.name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [f]() -> testing::Test* { return new ScreenshotTest(f); });
    testing::RegisterTest("ScreenFit", s.name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [f]() -> testing::Test* { return new ScreenFitTest(f); });
  }
  for (const RegisteredOpening& o : openings())
    testing::RegisterTest("ScreenFit", o.name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [o]() -> testing::Test* { return new OpenedFitTest(o); });
}

QString pictureName(const std::string& name) {
  QString file = QString::fromStdString(name);
  // Slashes in view names become dashes, so "options/colours" is saved as "options-colours.png".
  file.replace(QLatin1Char('/'), QLatin1Char('-'));
  return file + QStringLiteral(".png");
}

// Renders every screenshot and every opened window's views into dir; with a report, adds a
// row of fit.tsv for each window's view.
int writeScreenshots(const QString& dir, const QString& report) {
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
    return 1;
  }
  std::ofstream rows;
  if (!report.isEmpty()) {
    // The report is opened in append mode, so rows from earlier runs are kept.
    rows.open(report.toStdString(), std::ios::app);
    if (!rows) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(report));
      return 1;
    }
  }
  int failures = 0;
  const auto save = [&](const std::string& name, QWidget& w) {
    const QString file = QDir(dir).filePath(pictureName(name));
    // A failed grab or save counts as a failure but does not stop the other screenshots.
    if (!w.grab().toImage().save(file)) {
      std::fprintf(stderr, "screenshot %s failed\n", name.c_str());
      ++failures;
      return;
    }
    std::printf("%s\n", qPrintable(file));
  };
  for (const Screenshot& s : registry()) {
    std::unique_ptr<QWidget> w = s.factory();
    if (!w) {
      std::fprintf(stderr, "screenshot %s failed\n", s.name.c_str());
      ++failures;
      continue;
    }
    openShot(*w);
    save(s.name, *w);
    // Fit rows are written only for window screenshots, measured on the top-level window.
    if (rows.is_open() && isWindowShot(*w))
      rows << test::fitRow(s.name, test::measureWindow(*w->window())) << '\n';
  }
  for (const RegisteredOpening& o : openings()) {
    const bool opened = runOpening(o, [&](const std::string& name, QWidget& w) {
      save(name, w);
      if (rows.is_open()) rows << test::fitRow(name, test::measureWindow(w)) << '\n';
    });
    if (!opened) {
      std::fprintf(stderr, "%s: no window opened\n", o.name.c_str());
      ++failures;
    }
  }
  // Exit status 1 if any screenshot or opening failed, otherwise 0.
  return failures == 0 ? 0 : 1;
}

}  // namespace

bool registerScreenshot(const std::string& name, ScreenshotFactory factory) {
  // Always returns true, so a call can serve as an initializer.
  registry().push_back({name, std::move(factory)});
  return true;
}

const std::vector<RegisteredScreenshot>& registeredScreenshots() {
  return registry();
}

bool registerOpenedWindow(const std::string& name, WindowOpener open,
                          std::vector<test::WindowView> steps, const std::string& window) {
  openings().push_back({name, std::move(open), std::move(steps), window});
  return true;
}

std::unique_ptr<QWidget> holdWindow(std::shared_ptr<void> owner, QWidget& window,
                                    std::function<void(QWidget&)> fit) {
  auto holder = std::make_unique<WindowHolder>(std::move(owner), std::move(fit));
  auto* layout = new QVBoxLayout(holder.get());
  layout->setContentsMargins(0, 0, 0, 0);
  const QSize size = window.size();
  // The size is read before reparenting; Qt::Widget turns the window into a plain child, and the
  // holder takes over its former size with zero margins.
  window.setParent(holder.get(), Qt::Widget);
  layout->addWidget(&window);
  window.show();
  holder->resize(size);
  return holder;
}

QImage renderWidget(QWidget& widget) {
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget, 2000)) QApplication::processEvents();
  // A second processEvents lets pending layout and paint events run before the grab.
  QApplication::processEvents();
  return widget.grab().toImage();
}

int runGuiTestMain(int argc, char** argv) {
  // The offscreen platform is used unless the caller chose another one.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QString screenshotDir;
  QString fitReport;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // --screenshots and --fit-report are removed together with their values before QApplication
    // and Google Test see the arguments; a flag given last, with no value, is passed through.
    if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) {
      screenshotDir = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--fit-report") == 0 && i + 1 < argc) {
      fitReport = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  // The trailing null follows the argv convention, and n counts only the real arguments.
  args.push_back(nullptr);
  QApplication app(n, args.data());
  // Qt's own dialogs keep their state (a file dialog's columns and side bar) in the user's
  // QtProject.conf: every run starts from Qt's defaults and leaves the user's file alone.
  const QTemporaryDir qtSettings;
  // The temporary directory lives until this function returns, which covers the whole run.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtSettings.path());
  if (!screenshotDir.isEmpty()) return writeScreenshots(screenshotDir, fitReport);
  testing::InitGoogleTest(&n, args.data());
  // Tests are registered after InitGoogleTest and before RUN_ALL_TESTS, so filters given on the
  // command line still select among them.
  registerScreenshotTests();
  return RUN_ALL_TESTS();
}

}  // namespace vel
