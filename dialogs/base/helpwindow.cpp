/*
 * Implements the program's own help viewer: a QTextBrowser whose resource loads and links all pass
 * a check that the file really lies inside the canonical help folder. ShowHelpWindow keeps at most
 * one window through a QPointer, which reads null once the window is deleted on close or with its
 * owner. It replaces the window when the help folder differs and moves it under the window in
 * front when that changed. Links bypass the browser's own handling and go through followLink.
 */
#include "dialogs/base/helpwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "controls/shellservice.h"
#include "controls/windowfit.h"
#include "dialogs/base/keyboardorder.h"
#include "dialogs/base/windowkit.h"

namespace vel {

namespace {

constexpr QSize kDesignSize(620, 480);
constexpr const char* kDefaultCaption = "Velmorant OL";

// A text browser that loads nothing the gate refuses (pages, pictures, style sheets).
class HelpBrowser final : public QTextBrowser {
 public:
  HelpBrowser(QWidget* parent, std::function<bool(const QUrl&)> gate)
      : QTextBrowser(parent), m_gate(std::move(gate)) {}

  QVariant loadResource(int type, const QUrl& name) override {
    // Relative names are resolved against the current page first so the gate sees the real file,
    // e.g. img/a.png on /h/p.html is checked as /h/img/a.png.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    // A refused resource loads as nothing; the rest of the page still shows.
    if (!m_gate(url)) return {};
    return QTextBrowser::loadResource(type, url);
  }

 private:
  const std::function<bool(const QUrl&)> m_gate;
};

// The one help window of ShowHelpWindow.
QPointer<HelpWindow>& theHelpWindow() {
  // A QPointer, so a window deleted by closing or with its owner reads as null here.
  static QPointer<HelpWindow> window;
  return window;
}

// The window a new help request comes from: the modal dialog in front, else the active window.
QWidget* windowInFront(const QWidget* helpWindow) {
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  // A request coming from the help window itself keeps the help window's current owner instead of
  // making it its own parent.
  return helpWindow && w == helpWindow ? helpWindow->parentWidget() : w;
}

}  // namespace

HelpWindow::HelpWindow(const QString& helpFolder, QWidget* parent)
    : QDialog(parent), m_folder(QFileInfo(helpFolder).canonicalFilePath()) {
  setObjectName("fhelp");
  setWindowTitle(QString::fromLatin1(kDefaultCaption));
  // The browser's loads are held to the same inside-the-folder rule as showPage.
  m_browser = new HelpBrowser(this, [this](const QUrl& url) {
    return url.isLocalFile() && isInsideHelpFolder(url.toLocalFile());
  });
  m_browser->setObjectName("brhelp");
  // Every link passes followLink.
  m_browser->setOpenLinks(false);
  m_back = uikit::button(this, "bback", "Back");
  // Enabled later through backwardAvailable, once there is a page to go back to.
  m_back->setEnabled(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_browser, 1);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 0, 8, 8);
  bar->addWidget(m_back);
  bar->addStretch(1);
  bar->addWidget(uikit::closeButton(this));
  layout->addLayout(bar);

  connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    Guarded("HelpWindow.anchorClicked", [&] { followLink(link); });
  });
  connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
  connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
  connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QString::fromLatin1(kDefaultCaption) : title);
  });
  ApplyKeyboardOrder(*this);
  resize(kDesignSize);
}

bool HelpWindow::isInsideHelpFolder(const QString& path) const {
  if (m_folder.isEmpty()) return false;
  // Links and "..": the file's real place counts.
  const QString real = QFileInfo(path).canonicalFilePath();
  // The trailing '/' keeps /p/htmlhelp2/x.html from passing for the folder /p/htmlhelp; an empty
  // result means the file is missing, and isFile refuses folders.
  return !real.isEmpty() && real.startsWith(m_folder + QLatin1Char('/')) &&
         QFileInfo(real).isFile();
}

bool HelpWindow::showPage(const QUrl& page) {
  // toLocalFile drops any #anchor, so the check applies to the file while setSource still scrolls
  // to the anchor.
  if (!page.isLocalFile() || !isInsideHelpFolder(page.toLocalFile())) return false;
  m_browser->setSource(page);
  return true;
}

bool HelpWindow::showPage(const QString& path) {
  // Made absolute so that a relative path still becomes a file URL.
  return showPage(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QUrl HelpWindow::page() const {
  return m_browser->source();
}

void HelpWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Fitted onto the screen only after the base class has shown it.
  uikit::fitIntoScreen(*this);
}

void HelpWindow::followLink(const QUrl& link) {
  // Resolved against the current page, so a relative link or a bare #anchor stays a local file in
  // the help folder.
  const QUrl target = m_browser->source().resolved(link);
  if (target.isLocalFile()) {
    showPage(target);  // nothing outside the help folder
    return;
  }
  // Only web and mail addresses pass the shell's check.
  shellService().openUrl(target.toString());
}

HelpWindow* ShowHelpWindow(const QString& helpFolder, const QString& page) {
  // Without a widget application no window can be made.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  QPointer<HelpWindow>& window = theHelpWindow();
  // A window over another folder is deleted; the QPointer then reads null and a new window is made
  // below.
  if (window && window->helpFolder() != QFileInfo(helpFolder).canonicalFilePath())
    delete window.data();
  // Taken before any new window exists, so the owner is the dialog or window that asked.
  QWidget* owner = windowInFront(window);
  if (!window) {
    window = new HelpWindow(helpFolder, owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
  } else if (window->parentWidget() != owner) {
    // Over the window in front, which would block it otherwise when modal.
    const QRect placed = window->geometry();
    // setParent hides the widget and can move it, so the geometry is restored and show() below
    // makes it visible again.
    window->setParent(owner, window->windowFlags());
    window->setGeometry(placed);
  }
  if (!window->showPage(page)) {
    // A new, never-shown window is freed; one already open keeps its previous page.
    if (!window->isVisible()) delete window.data();
    return nullptr;
  }
  window->show();
  // Raised and activated so a reused window comes in front of the window that asked.
  window->raise();
  window->activateWindow();
  return window;
}

HelpWindow* OpenHelpWindow() {
  return theHelpWindow();
}

}  // namespace vel
