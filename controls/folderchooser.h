// Asking the user for a folder. The folder browser control and any dialog that needs a folder
// go through folderChooser() (see uiservice.h), so tests answer without a modal window:
//   FakeFolderChooser chooser;  chooser.answer = FolderChoice{"/tmp/x", "x"};
//   ScopedUiService<FolderChooser> use(chooser);
//   ...;  EXPECT_EQ(chooser.requests.size(), 1u);
// The real chooser is a QFileDialog showing directories only. GUI thread only.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "controls/uiservice.h"

class QFileDialog;
class QWidget;

namespace vel {

struct FolderRequest {
  QString caption;     // window title
  QString statusText;  // shown only when showStatusText
  bool showStatusText = false;
  QString startFolder;  // selected when the dialog opens (empty: none)
  QString rootFolder;   // where browsing starts when startFolder is empty (empty: the home folder)
};

struct FolderChoice {
  QString path;         // file-system path; empty for an item without one
  QString displayName;  // the chosen item's name as shown
};

class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // Modal; nothing when the user cancelled.
  virtual std::optional<FolderChoice> chooseFolder(QWidget* owner,
                                                   const FolderRequest& request) = 0;
};

class QtFolderChooser final : public FolderChooser {
 public:
  std::optional<FolderChoice> chooseFolder(QWidget* owner, const FolderRequest& request) override;
  // The dialog chooseFolder shows (also for the screenshots).
  static std::unique_ptr<QFileDialog> makeDialog(QWidget* owner, const FolderRequest& request);
};

// Answers with `answer` and records every request (with its owner).
class FakeFolderChooser final : public FolderChooser {
 public:
  std::optional<FolderChoice> answer;
  std::vector<FolderRequest> requests;
  std::vector<QWidget*> owners;

  std::optional<FolderChoice> chooseFolder(QWidget* owner, const FolderRequest& request) override;
};

// Sizes a file dialog before it is shown: wide enough for the columns of its detail view (its
// size hint leaves part of them out), as far as the screen allows (uikit::sizeToContent).
void sizeFileDialog(QFileDialog& dialog);

template <>
FolderChooser& UiService<FolderChooser>::defaultInstance();

inline FolderChooser& folderChooser() {
  return UiService<FolderChooser>::get();
}

}  // namespace vel
