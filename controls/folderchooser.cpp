#include "controls/folderchooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace vel {

std::unique_ptr<QFileDialog> QtFolderChooser::makeDialog(QWidget* owner,
                                                         const FolderRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(owner, request.caption);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  const QString root = request.rootFolder.isEmpty() ? QDir::homePath() : request.rootFolder;
  dialog->setSidebarUrls({QUrl::fromLocalFile(root)});
  if (!request.startFolder.isEmpty() && QFileInfo(request.startFolder).isDir()) {
    dialog->setDirectory(request.startFolder);
  } else {
    dialog->setDirectory(root);
  }
  if (request.showStatusText && !request.statusText.isEmpty())
    dialog->setLabelText(QFileDialog::FileName, request.statusText);
  return dialog;
}

std::optional<FolderChoice> QtFolderChooser::chooseFolder(QWidget* owner,
                                                          const FolderRequest& request) {
  const std::unique_ptr<QFileDialog> dialog = makeDialog(owner, request);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  const QString path = chosen.first();
  QString name = QFileInfo(path).fileName();
  if (name.isEmpty()) name = path;  // the root folder has no name of its own
  return FolderChoice{path, name};
}

std::optional<FolderChoice> FakeFolderChooser::chooseFolder(QWidget* owner,
                                                            const FolderRequest& request) {
  requests.push_back(request);
  owners.push_back(owner);
  return answer;
}

template <>
FolderChooser& UiService<FolderChooser>::defaultInstance() {
  static QtFolderChooser chooser;
  return chooser;
}

}  // namespace vel
