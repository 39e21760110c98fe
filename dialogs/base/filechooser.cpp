/*
 * Answers the file question two ways. QtFileChooser builds a QFileDialog from a FileRequest; it
 * turns the pipe-separated filter string into Qt name filters and converts between their 0-based
 * list and the 1-based filter index. FakeFileChooser only records each request and returns its
 * preset answer. The Qt chooser is the default instance behind fileChooser().
 */
#include "dialogs/base/filechooser.h"

#include <QFileDialog>

#include "controls/folderchooser.h"

namespace vel {

QStringList QtFileChooser::nameFilters(const QString& filters) {
  const QStringList parts = filters.split('|');
  QStringList names;
  // Entries are read in pairs, and a trailing description without a pattern is dropped, so
  // "A|*.a;*.b|B" gives only "A (*.a *.b)".
  for (int i = 0; i + 1 < parts.size(); i += 2)
    names << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return names;
}

std::optional<FileChoice> QtFileChooser::chooseFile(QWidget* owner, const FileRequest& request) {
  QFileDialog dialog(owner, request.caption, request.startFolder);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save || !request.mustExist ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, false);
  const QStringList names = nameFilters(request.filters);
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    // An index outside 1..count leaves Qt's default selection of the first filter.
    if (request.filterIndex >= 1 && request.filterIndex <= names.size())
      dialog.selectNameFilter(names[request.filterIndex - 1]);
  }
  sizeFileDialog(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const int index = static_cast<int>(names.indexOf(dialog.selectedNameFilter()));
  // If the selected filter isn't found in the list, filter 1 is reported.
  return FileChoice{dialog.selectedFiles().front(), index >= 0 ? index + 1 : 1};
}

std::optional<FileChoice> FakeFileChooser::chooseFile(QWidget*, const FileRequest& request) {
  requests.push_back(request);
  return answer;
}

template <>
FileChooser& UiService<FileChooser>::defaultInstance() {
  static QtFileChooser chooser;
  return chooser;
}

}  // namespace vel
