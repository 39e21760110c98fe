// Tfexportattachments: the dialog of the command "Attachments". It lists the file
// attachments of one mail item, saves the chosen ones into a folder (each under its own
// name made safe: no folder parts, no control characters, never over an existing file) and
// deletes attachments from the message after a question. Saving failures are reported in a
// box. The caller sets MailItem and the folder field, shows it modally and, after mrOk, keeps
// the folder field's text (it ends with '/'). GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/base/parentedwnd.h"
#include "mailhost/api/outlook.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace vel {

class TExMailAttach;
class TBrowseForFolder;

constexpr int kExportAttachmentsFormId = 1000;
// The question before attachments are deleted.
constexpr int kDeleteAttachmentsQuestion = 12000;

class Tfexportattachments : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfexportattachments(std::uintptr_t parentWindow);
  ~Tfexportattachments() override;

  // Set by the caller before showing.
  std::shared_ptr<mailhost::MailItem> MailItem;

  QLineEdit* edtargetfolder() const { return m_targetFolder; }
  QListWidget* lbfiles() const { return m_files; }
  // Reads the attachments of MailItem again and lists their names.
  void ListAttachments();
  // Saves the selected attachments into the folder of the field; the names that could not
  // be saved (all of them when the folder can't be made). Public for the tests.
  std::vector<std::string> ExportSelected();

 protected:
  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  void rowClicked();
  void deleteClick();
  void browseClick();
  void okClick();

  QListWidget* m_files = nullptr;
  QPushButton* m_delete = nullptr;
  QLineEdit* m_targetFolder = nullptr;
  TBrowseForFolder* m_browse = nullptr;
  std::unique_ptr<TExMailAttach> m_attach;
  std::vector<int> m_numbers;  // attachment number of each row
};

// The command "Attachments": the dialog over the owner window for the mail, with
// TargetFolder in the folder field; after mrOk TargetFolder holds the field's text.
int ShowAttachmentExport(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail,
                         std::string& TargetFolder);

}  // namespace vel
