#include "dialogs/base/helpwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/shellservice.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/testutil.h"
#include "dialogs/base/dialogtestutil.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// A help folder with a few pages, and files beside it that it must not show.
class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path().toStdString() + "/";
    help = root + "htmlhelp/";
    const std::string page = "<html><head><title>%</title></head><body><p>%</p></body></html>";
    for (const char* name : {"index.html", "a.html", "sub/b.html"}) {
      std::string text = page;
      for (size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, name);
      test::writeFile(help + name, text);
    }
    test::writeFile(help + "pic.png", "not really a picture");
    test::writeFile(root + "outside.html", "<html><body>outside</body></html>");
    test::writeFile(root + "secret.png", "secret");
    fs::create_symlink(root + "outside.html", help + "link.html");
  }
  void TearDown() override { delete OpenHelpWindow(); }

  QString path(const std::string& name) const { return QString::fromStdString(name); }
  // The page shown, relative to the help folder.
  static QString shown(const HelpWindow& w) {
    return QFileInfo(w.page().toLocalFile()).canonicalFilePath().mid(w.helpFolder().size() + 1);
  }
  static QTextBrowser* browser(const HelpWindow& w) { return w.findChild<QTextBrowser*>("brhelp"); }

  QTemporaryDir tmp;
  std::string root;
  std::string help;
  RecordingShellService shell;
  ScopedUiService<ShellService> useShell{shell};
};

// Links between the help pages are followed inside the window; web and mail addresses go to
// the shell; nothing outside the help folder is shown.
TEST_F(HelpWindowTest, LinksStayInsideTheHelpFolder) {
  HelpWindow w(path(help));
  const struct {
    const char* link;
    const char* page;    // shown afterwards
    const char* opened;  // by the shell; "" none
  } cases[] = {
      {"a.html", "a.html", ""},
      {"sub/b.html#part", "sub/b.html", ""},
      {"../outside.html", "index.html", ""},
      {"link.html", "index.html", ""},  // a link inside that points outside
      {"missing.html", "index.html", ""},
      {"https://example.org/more", "index.html", "https://example.org/more"},
      {"mailto:someone@example.org", "index.html", "mailto:someone@example.org"},
      {"javascript:alert(1)", "index.html", ""},
      {"ftp://example.org/file", "index.html", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    ASSERT_TRUE(w.showPage(path(help + "index.html")));
    shell.openedUrls.clear();
    emit browser(w)->anchorClicked(QUrl(QString::fromLatin1(c.link)));
    EXPECT_EQ(shown(w), QString::fromLatin1(c.page));
    EXPECT_EQ(shell.openedUrls.join(' '), QString::fromLatin1(c.opened));
  }
  EXPECT_FALSE(w.showPage(path(root + "outside.html")));
  EXPECT_FALSE(w.showPage(QUrl::fromLocalFile(path(help + "../outside.html"))));
  EXPECT_FALSE(w.showPage(path(help + "sub")));
  EXPECT_EQ(shown(w), "index.html");
}

TEST_F(HelpWindowTest, PicturesAndStylesOnlyFromTheHelpFolder) {
  HelpWindow w(path(help));
  ASSERT_TRUE(w.showPage(path(help + "sub/b.html")));
  const struct {
    QUrl name;
    bool loaded;
  } cases[] = {
      {QUrl("../pic.png"), true},
      {QUrl::fromLocalFile(path(help + "pic.png")), true},
      {QUrl("../../secret.png"), false},
      {QUrl::fromLocalFile(path(root + "secret.png")), false},
      {QUrl("https://example.org/pic.png"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(browser(w)->loadResource(QTextDocument::ImageResource, c.name).isValid(), c.loaded)
        << c.name.toString().toStdString();
}

// Back returns along the pages followed; Esc closes the window, and the next request makes a
// new one.
TEST_F(HelpWindowTest, BackReturnsAndEscCloses) {
  QPointer<HelpWindow> w = ShowHelpWindow(path(help), path(help + "index.html"));
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  auto* back = test::child<QPushButton>(w, "bback");
  EXPECT_FALSE(back->isEnabled());
  emit browser(*w)->anchorClicked(QUrl("a.html"));
  emit browser(*w)->anchorClicked(QUrl("sub/b.html"));
  EXPECT_TRUE(back->isEnabled());
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(shown(*w), "a.html");
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(shown(*w), "index.html");
  EXPECT_FALSE(back->isEnabled());
  EXPECT_EQ(w->windowTitle(), "index.html") << "the page's title";

  QTest::keyClick(browser(*w), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(w) << "closed and freed";
  EXPECT_EQ(OpenHelpWindow(), nullptr);
  EXPECT_NE(ShowHelpWindow(path(help), path(help + "a.html")), nullptr);
}

// One window serves every request while it is open; a page outside the folder opens nothing.
TEST_F(HelpWindowTest, OneWindowReused) {
  HelpWindow* first = ShowHelpWindow(path(help), path(help + "index.html"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ShowHelpWindow(path(help), path(help + "a.html")), first);
  EXPECT_EQ(shown(*first), "a.html");
  EXPECT_EQ(ShowHelpWindow(path(help), path(root + "outside.html")), nullptr);
  EXPECT_EQ(OpenHelpWindow(), first);
  EXPECT_EQ(shown(*first), "a.html");
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    windows += qobject_cast<HelpWindow*>(w) != nullptr;
  EXPECT_EQ(windows, 1);
}

// Asked from a modal dialog, the window lies over that dialog (which would block it
// otherwise), and goes with it.
TEST_F(HelpWindowTest, OverTheModalDialogThatAsked) {
  QPointer<HelpWindow> shown;
  {
    QDialog dialog;
    test::whenModal([&](QWidget* modal) {
      shown = ShowHelpWindow(path(help), path(help + "index.html"));
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->parentWidget(), modal);
      EXPECT_TRUE(shown->isVisible());
      EXPECT_TRUE(shown->isWindow());
      static_cast<QDialog*>(modal)->reject();
    });
    dialog.exec();
    EXPECT_TRUE(shown);
  }
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace vel

VEL_SCREENSHOT(dialogs_helpwindow) {
  const QString help = QString::fromLatin1(VEL_TEST_SOURCE_DIR "/../data/htmlhelp");
  auto w = std::make_unique<vel::HelpWindow>(help);
  w->showPage(help + "/settings-general.html");
  return w;
}
