// Asking the user for a file to open or to save. The settings pages go through
// fileChooser() (see controls/uiservice.h), so tests answer without a modal window:
//   FakeFileChooser chooser;  chooser.answer = FileChoice{"/tmp/x.dat", 1};
//   ScopedUiService<FileChooser> use(chooser);
// Filters are given in the form "Description|*.ext|Description|*.ext"; the chosen filter is
// 1-based, as the settings pages count them. GUI thread only.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "controls/uiservice.h"

class QWidget;

namespace vel {

struct FileRequest {
  bool save = false;      // a save dialog (else an open dialog)
  QString caption;        // window title (empty: the platform's)
  QString filters;        // "Description|*.ext|..."
  int filterIndex = 1;    // the filter chosen at the start, 1-based
  QString startFolder;    // where the dialog starts (empty: the current folder)
  bool mustExist = true;  // open: only an existing file
};

struct FileChoice {
  QString path;
  int filterIndex = 1;  // the filter chosen when the dialog closed, 1-based
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Modal; nothing when the user cancelled.
  virtual std::optional<FileChoice> chooseFile(QWidget* owner, const FileRequest& request) = 0;
};

class QtFileChooser final : public FileChooser {
 public:
  std::optional<FileChoice> chooseFile(QWidget* owner, const FileRequest& request) override;
  // "A|*.a|B|*.b" as Qt's name filters ("A (*.a)", "B (*.b)").
  static QStringList nameFilters(const QString& filters);
};

// Answers with `answer` and records every request.
class FakeFileChooser final : public FileChooser {
 public:
  std::optional<FileChoice> answer;
  std::vector<FileRequest> requests;
  std::optional<FileChoice> chooseFile(QWidget* owner, const FileRequest& request) override;
};

template <>
FileChooser& UiService<FileChooser>::defaultInstance();

inline FileChooser& fileChooser() {
  return UiService<FileChooser>::get();
}

}  // namespace vel
