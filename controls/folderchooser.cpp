/*
 * The real chooser builds a directories-only QFileDialog from a FolderRequest, sizes it to fit its
 * detail columns, and turns the accepted selection into a FolderChoice. The fake only records its
 * calls. UiService's default instance is the real chooser, held in a function-local static.
 */
#include "controls/folderchooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "controls/windowfit.h"

namespace vel {

std::unique_ptr<QFileDialog> QtFolderChooser::makeDialog(QWidget* owner,
                                                         const FolderRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(owner, request.caption);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  // An empty root means the home folder, both for the side bar and as the fallback start.
  const QString root = request.rootFolder.isEmpty() ? QDir::homePath() : request.rootFolder;
  dialog->setSidebarUrls({QUrl::fromLocalFile(root)});
  // A start folder that is missing or is not a directory falls back to the root.
  if (!request.startFolder.isEmpty() && QFileInfo(request.startFolder).isDir()) {
    dialog->setDirectory(request.startFolder);
  } else {
    dialog->setDirectory(root);
  }
  if (request.showStatusText && !request.statusText.isEmpty())
    dialog->setLabelText(QFileDialog::FileName, request.statusText);
  sizeFileDialog(*dialog);
  return dialog;
}

std::optional<FolderChoice> QtFolderChooser::chooseFolder(QWidget* owner,
                                                          const FolderRequest& request) {
  const std::unique_ptr<QFileDialog> dialog = makeDialog(owner, request);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  // An accepted dialog with no selection is treated like a cancel.
  if (chosen.isEmpty()) return std::nullopt;
  const QString path = chosen.first();
  QString name = QFileInfo(path).fileName();
  // For example, fileName() of "/" is empty, so the display name becomes "/" itself.
  if (name.isEmpty()) name = path;  // the root folder has no name of its own
  return FolderChoice{path, name};
}

std::optional<FolderChoice> FakeFolderChooser::chooseFolder(QWidget* owner,
                                                            const FolderRequest& request) {
  requests.push_back(request);
  owners.push_back(owner);
  return answer;
}

void sizeFileDialog(QFileDialog& dialog) {
  QSize content = dialog.sizeHint();
  // Qt's own dialog (no native one) shows the files in a view of columns.
  const auto* view = dialog.findChild<QTreeView*>();
  // A native dialog has no QTreeView child, and list mode has no columns, so in both cases the
  // plain size hint is kept.
  if (view && dialog.viewMode() == QFileDialog::Detail) {
    // The width the columns need: the header's total section length, the frame on both sides, and
    // a vertical scroll bar in case one appears.
    const int need = view->header()->length() + 2 * view->frameWidth() +
                     view->verticalScrollBar()->sizeHint().width();
    // Only ever widens: when the view's own hint already covers the need, max(0, …) adds nothing.
    content.rwidth() += std::max(0, need - view->sizeHint().width());
  }
  uikit::sizeToContent(dialog, content);
}

template <>
FolderChooser& UiService<FolderChooser>::defaultInstance() {
  // Built on first use and kept for the rest of the program.
  static QtFolderChooser chooser;
  return chooser;
}

}  // namespace vel
