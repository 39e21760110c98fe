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
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace vel {

namespace {

using Screenshot = RegisteredScreenshot;

std::vector<Screenshot>& registry() {
  static std::vector<Screenshot> shots;
  return shots;
}

class WindowHolder final : public QWidget {
 public:
  explicit WindowHolder(std::shared_ptr<void> owner) : m_owner(std::move(owner)) {}
  ~WindowHolder() override { m_owner.reset(); }

 private:
  std::shared_ptr<void> m_owner;
};

class ScreenshotTest : public testing::Test {
 public:
  explicit ScreenshotTest(ScreenshotFactory factory) : m_factory(std::move(factory)) {}
  void TestBody() override {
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

// A window manager's borders and title bar, in device pixels (the offscreen platform draws
// none, a real one does).
constexpr QMargins kWindowFrame(4, 32, 4, 4);

// The size below which the user cannot shrink the window: its minimum size, or its layout's
// when that is larger (the layout would cut its controls below that).
QSize effectiveMinimum(QWidget& w) {
  QSize min = w.minimumSize();
  if (QLayout* layout = w.layout()) {
    layout->activate();
    min = min.expandedTo(layout->totalMinimumSize());
  }
  return min;
}

// The buttons that end a window: those of its button boxes and the OK, Cancel and Close
// buttons by name.
QList<QAbstractButton*> closingButtons(QWidget& w) {
  QList<QAbstractButton*> out;
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    const QString name = b->objectName();
    if (qobject_cast<QDialogButtonBox*>(b->parentWidget()) || name == "bok" || name == "bcancel" ||
        name == "bclose")
      out.push_back(b);
  }
  return out;
}

// Every window fits the available area of its screen at its minimum size, with its frame,
// and its OK, Cancel and Close buttons stay on it at that size.
class ScreenFitTest : public testing::Test {
 public:
  explicit ScreenFitTest(ScreenshotFactory factory) : m_factory(std::move(factory)) {}
  void TestBody() override {
    std::unique_ptr<QWidget> w = m_factory();
    ASSERT_TRUE(w);
    if (!qobject_cast<QDialog*>(w.get()) && !qobject_cast<QMainWindow*>(w.get()) &&
        !dynamic_cast<WindowHolder*>(w.get()))
      GTEST_SKIP() << "a control, shown inside the windows that use it";
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get(), 2000)) QApplication::processEvents();
    QWidget& window = *w->window();
    const QScreen* screen = window.screen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio();
    const QSize frame(
        static_cast<int>(std::ceil((kWindowFrame.left() + kWindowFrame.right()) / ratio)),
        static_cast<int>(std::ceil((kWindowFrame.top() + kWindowFrame.bottom()) / ratio)));
    const QSize min = effectiveMinimum(window);
    const std::string seen = std::to_string(min.width()) + "x" + std::to_string(min.height()) +
                             " and a frame of " + std::to_string(frame.width()) + "x" +
                             std::to_string(frame.height()) + " on " +
                             std::to_string(area.width()) + "x" + std::to_string(area.height()) +
                             " at scale " + std::to_string(ratio);
    EXPECT_LE(min.width() + frame.width(), area.width()) << seen;
    EXPECT_LE(min.height() + frame.height(), area.height()) << seen;
    window.resize(min);
    QApplication::processEvents();
    for (QAbstractButton* b : closingButtons(window)) {
      if (!b->isVisibleTo(&window)) continue;
      const QRect shown(b->mapTo(&window, QPoint(0, 0)), b->size());
      EXPECT_TRUE(window.rect().contains(shown))
          << b->objectName().toStdString() << " \"" << b->text().toStdString()
          << "\" is cut off at the minimum size " << min.width() << "x" << min.height();
    }
  }

 private:
  ScreenshotFactory m_factory;
};

void registerScreenshotTests() {
  for (const Screenshot& s : registry()) {
    ScreenshotFactory f = s.factory;
    testing::RegisterTest("Screenshots", s.name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [f]() -> testing::Test* { return new ScreenshotTest(f); });
    testing::RegisterTest("ScreenFit", s.name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [f]() -> testing::Test* { return new ScreenFitTest(f); });
  }
}

int writeScreenshots(const QString& dir) {
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
    return 1;
  }
  int failures = 0;
  for (const Screenshot& s : registry()) {
    std::unique_ptr<QWidget> w = s.factory();
    const QString file = QDir(dir).filePath(QString::fromStdString(s.name) + ".png");
    if (!w || !renderWidget(*w).save(file)) {
      std::fprintf(stderr, "screenshot %s failed\n", s.name.c_str());
      ++failures;
      continue;
    }
    std::printf("%s\n", qPrintable(file));
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

bool registerScreenshot(const std::string& name, ScreenshotFactory factory) {
  registry().push_back({name, std::move(factory)});
  return true;
}

const std::vector<RegisteredScreenshot>& registeredScreenshots() {
  return registry();
}

std::unique_ptr<QWidget> holdWindow(std::shared_ptr<void> owner, QWidget& window) {
  auto holder = std::make_unique<WindowHolder>(std::move(owner));
  auto* layout = new QVBoxLayout(holder.get());
  layout->setContentsMargins(0, 0, 0, 0);
  const QSize size = window.size();
  window.setParent(holder.get(), Qt::Widget);
  layout->addWidget(&window);
  window.show();
  holder->resize(size);
  return holder;
}

QImage renderWidget(QWidget& widget) {
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget, 2000)) QApplication::processEvents();
  QApplication::processEvents();
  return widget.grab().toImage();
}

int runGuiTestMain(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QString screenshotDir;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) {
      screenshotDir = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  QApplication app(n, args.data());
  if (!screenshotDir.isEmpty()) return writeScreenshots(screenshotDir);
  testing::InitGoogleTest(&n, args.data());
  registerScreenshotTests();
  return RUN_ALL_TESTS();
}

}  // namespace vel
