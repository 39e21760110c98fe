// Tfvlmolscriptdebugger: the script editor. Lists the scripts of the script folder (public:
// the folder, private/, and scratch/, which is never compiled), loads one into the editor,
// saves it, creates, moves and deletes scripts, and compiles all of them with its own script
// engine (compiler errors: red rows, a count, the errors file, and the first error's line
// marked in the loaded script) or runs the main script on the mail. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/base/parentedwnd.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace mailhost {
class OutlookItem;
}

namespace vel {

class TOLScriptEngine;

constexpr const char* kScriptEditorSection = "usescripting";
constexpr const char* kScratchFolder = "scratch/";

class Tfvlmolscriptdebugger : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfvlmolscriptdebugger(std::uintptr_t parentWindow);
  ~Tfvlmolscriptdebugger() override;

  // Set by the creator before showing ('/' appended when missing).
  void SetScriptFolder(const std::string& Folder);
  const std::string& ScriptFolder() const { return m_folder; }
  std::shared_ptr<mailhost::OutlookItem> Mail;

  QListWidget* lbscriptitems() const { return m_list; }
  QPlainTextEdit* msourcecode() const { return m_source; }
  QPlainTextEdit* minfo() const { return m_info; }

  void FillList();
  // Loads the list row (the double click).
  void LoadScript(int Row);
  void Compile(bool Run);
  void NewScript(bool Private);
  // Area: "" public, "private/" or "scratch/".
  void MoveScript(const std::string& Area);
  void DeleteScript();
  void SaveChanges();
  // The file of a list name ("x", "private/x", "scratch/x").
  std::string ScriptFile(const std::string& ListName) const;

 protected:
  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void UpdateMenu();
  void MarkErrorLine();
  void ReadPlacement();
  void WritePlacement();
  std::string SelectedName() const;

  std::string m_folder;
  std::string m_loaded;  // list name of the loaded script; empty when none
  std::unique_ptr<TOLScriptEngine> m_engine;
  bool m_shown = false;

  QPushButton* m_compile = nullptr;
  QPushButton* m_run = nullptr;
  QLabel* m_result = nullptr;
  QListWidget* m_list = nullptr;
  QLabel* m_loadedLabel = nullptr;
  QPlainTextEdit* m_source = nullptr;
  QPushButton* m_save = nullptr;
  QPlainTextEdit* m_info = nullptr;
  QSplitter* m_split = nullptr;      // list | editor
  QSplitter* m_editSplit = nullptr;  // editor / compiler output
  QAction* m_movePublic = nullptr;
  QAction* m_movePrivate = nullptr;
  QAction* m_moveScratch = nullptr;
  QAction* m_delete = nullptr;
};

// The editor over the owner window for the folder and the mail, modal.
void ShowScriptDebugger(std::uintptr_t Owner, const std::string& Folder,
                        std::shared_ptr<mailhost::OutlookItem> Mail);

}  // namespace vel
