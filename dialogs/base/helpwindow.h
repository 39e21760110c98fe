// The help pages shown by the program itself, for a desktop that has no program to open them:
// a text browser over the help folder with the links between its pages, Back, and Esc or its
// Close button to close it. Only pages, pictures and style sheets inside the help folder are
// shown; a web or mail link goes to the shell (shellservice.h), any other link is ignored.
//
// ShowHelpWindow keeps one such window: made on first use over the window in front (so that
// a modal dialog does not block it), reused while it is open, freed when it is closed or when
// its owner window goes. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextBrowser;
class QUrl;

namespace vel {

class HelpWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindow(const QString& helpFolder, QWidget* parent = nullptr);

  // Shows the page, a file inside the help folder (with an optional #anchor); false and
  // nothing changes when it lies elsewhere or is missing.
  bool showPage(const QUrl& page);
  bool showPage(const QString& path);

  // The folder whose files it shows (canonical; empty when it does not exist).
  const QString& helpFolder() const { return m_folder; }
  // The page shown (a local file URL; empty before the first page).
  QUrl page() const;
  // True when the local file lies inside the help folder.
  bool isInsideHelpFolder(const QString& path) const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void followLink(const QUrl& link);

  const QString m_folder;
  QTextBrowser* m_browser;
  QPushButton* m_back;
};

// Shows the page in the one help window (see above) and brings that window to the front;
// null when the page is not a file inside the help folder.
HelpWindow* ShowHelpWindow(const QString& helpFolder, const QString& page);

// The help window that is open now; null when none.
HelpWindow* OpenHelpWindow();

}  // namespace vel
