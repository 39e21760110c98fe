/*
 * Builds and runs the dialog that lists one message's attachments, saves the selected ones into a
 * folder and deletes attachments. ListAttachments reads MailItem through a TExMailAttach kept in
 * m_attach and fills the list and m_numbers side by side, so row i maps to attachment number
 * m_numbers[i]. Delete and export go through that pair. Each button slot runs its handler inside a
 * guard labelled with the event. okClick checks or makes the folder before ExportSelected saves.
 * ShowAttachmentExport fills the dialog, shows it and hands the folder back.
 */
#include "dialogs/info/exportattachments.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <filesystem>
#include <functional>
#include <system_error>

#include "controls/folderBrowse.h"
#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/fileservice.h"
#include "core/base/loggingTS.h"
#include "core/mail/exmailattach.h"
#include "dialogs/base/messagebox.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/base/yesnodialog.h"

namespace vel {

namespace {

// The designed layout.
constexpr int kWidth = 330;
constexpr int kHeight = 318;
constexpr QRect kFilesRect(8, 26, 290, 166);
constexpr int kDeleteSize = 22;

// Each slot handler runs through this guard, labelled with the form's name and the event's name.
constexpr TSlotGuard guarded{"Tfexportattachments"};

void tellProblem(QWidget* owner, const QString& text) {
  ShowWarning(owner, TranslateText("Export attachments", kExportAttachmentsFormId, 10), text,
              "exportproblem");
}

// The folder of the field with a trailing '/'.
std::string folderWithSlash(const std::string& folder) {
  // An empty field stays empty so okClick can refuse it. "out/new" becomes "out/new/", and "sel/"
  // stays as it is.
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

}  // namespace

Tfexportattachments::Tfexportattachments(std::uintptr_t parentWindow)
    : TParentedFormBase(parentWindow) {}

Tfexportattachments::~Tfexportattachments() {
  try {
    // m_attach was made from MailItem, so it is released first. A throw from either is logged and
    // kept out of the destructor.
    m_attach.reset();
    MailItem.reset();
  } catch (...) {
    Log("Tfexportattachments.FormDestroy Exception");
  }
}

void Tfexportattachments::CreateControls() {
  setObjectName("fexportattachments");
  SetHelpContext(this, kExportAttachmentsFormId);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Export attachments"));
  setFixedSize(kWidth, kHeight);

  auto* label1 = new QLabel(QStringLiteral("Attachments:"), this);
  label1->setObjectName("Label1");
  label1->setGeometry(8, 8, 200, 16);
  m_files = new QListWidget(this);
  m_files->setObjectName("lbfiles");
  m_files->setGeometry(kFilesRect);
  m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // itemClicked fires only for a row, so the delete button shows up once a row has been clicked.
  connect(m_files, &QListWidget::itemClicked, this,
          [this] { guarded("lbfilesClick", [this] { rowClicked(); }); });

  m_delete = new QPushButton(this);
  m_delete->setObjectName("bbdeleteattach");
  m_delete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  m_delete->setToolTip(QStringLiteral("Delete attachments"));
  m_delete->resize(kDeleteSize, kDeleteSize);
  // The button is placed just right of the list. rowClicked later moves it only vertically, beside
  // the clicked row.
  m_delete->move(kFilesRect.right() + 4, kFilesRect.top());
  // The button stays hidden until a row is clicked, and ListAttachments hides it again whenever
  // the list is rebuilt.
  m_delete->hide();
  connect(m_delete, &QPushButton::clicked, this,
          [this] { guarded("bbdeleteattachClick", [this] { deleteClick(); }); });

  auto* all = new QPushButton(QStringLiteral("All"), this);
  all->setObjectName("ball");
  all->setGeometry(8, 198, 75, 25);
  // Selects every row, which ExtendedSelection allows.
  connect(all, &QPushButton::clicked, m_files, &QListWidget::selectAll);

  auto* label2 = new QLabel(QStringLiteral("Folder:"), this);
  label2->setObjectName("Label2");
  label2->setGeometry(8, 232, 200, 16);
  m_targetFolder = new QLineEdit(this);
  m_targetFolder->setObjectName("edtargetfolder");
  m_targetFolder->setGeometry(8, 250, 262, 22);
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName("bbrowse");
  browse->setGeometry(274, 250, 24, 22);
  m_browse = new TBrowseForFolder(this);
  m_browse->setObjectName("BrowseForFolder1");
  m_browse->setCaption(QStringLiteral("Select Folder"));
  connect(browse, &QPushButton::clicked, this,
          [this] { guarded("bbrowseClick", [this] { browseClick(); }); });

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("bok");
  ok->setGeometry(142, 284, 75, 25);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { guarded("bokClick", [this] { okClick(); }); });
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName("bcancel");
  cancel->setGeometry(223, 284, 75, 25);
  // Cancel closes without the guard and without reading the folder field.
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void Tfexportattachments::FormCreate() {
  // Each control is paired with the number of its text under kExportAttachmentsFormId. The
  // translation test shows 10 as the title, 20 as Label1 and 60 as the All button.
  Localize(kExportAttachmentsFormId, {{this, 10},
                                      {findChild<QLabel*>("Label1"), 20},
                                      {findChild<QLabel*>("Label2"), 30},
                                      {findChild<QPushButton*>("bok"), 40},
                                      {findChild<QPushButton*>("bcancel"), 50},
                                      {findChild<QPushButton*>("ball"), 60}});
}

void Tfexportattachments::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  // The list is read on each show, and only when the caller has set MailItem; without one it stays
  // empty.
  if (MailItem) guarded("FormShow", [this] { ListAttachments(); });
}

void Tfexportattachments::ListAttachments() {
  m_files->clear();
  m_numbers.clear();
  m_delete->hide();
  // A fresh reader each time keeps the list and m_numbers matching the message as it is now.
  m_attach = std::make_unique<TExMailAttach>(MailItem);
  const int count = m_attach->GetCount();
  for (int i = 0; i < count; ++i) {
    // Names come from mail: shown as plain text by the list.
    m_files->addItem(ansiToQString(m_attach->GetName(i)));
    // Rows are addressed by index but attachments by number; this vector maps one to the other.
    m_numbers.push_back(m_attach->GetNumber(i));
  }
}

void Tfexportattachments::rowClicked() {
  QListWidgetItem* item = m_files->currentItem();
  if (!item) return;
  const QRect row = m_files->visualItemRect(item);
  // The row's middle is moved from viewport to dialog coordinates (list position plus viewport
  // offset plus row centre). Half the button height is then subtracted, so the button's centre
  // lines up with the row's centre.
  const int top = m_files->y() + m_files->viewport()->y() + row.top() + row.height() / 2 -
                  m_delete->height() / 2;
  // The button stays at least one pixel below the dialog's top when the row is scrolled partly out
  // of view.
  m_delete->move(m_delete->x(), std::max(1, top));
  m_delete->show();
}

void Tfexportattachments::deleteClick() {
  // Any answer but mrYes deletes nothing.
  if (AskYesNo(kDeleteAttachmentsQuestion, "Delete attachments",
               "Do you really want to delete the selected attachments?", false) != mrYes)
    return;
  // Attachments are deleted by number, not by row, and the rows stay fixed until ListAttachments
  // rebuilds them after the loop. Removing one attachment therefore doesn't shift the others still
  // to be deleted.
  for (int row = 0; row < m_files->count(); ++row)
    if (m_files->item(row)->isSelected()) m_attach->DeleteAttachmentById(m_numbers[row]);
  ListAttachments();
}

void Tfexportattachments::browseClick() {
  // The browser starts from the field's current text, and the field changes only when Execute
  // reports a choice.
  m_browse->setFolderName(m_targetFolder->text());
  if (m_browse->Execute()) m_targetFolder->setText(m_browse->FolderName());
}

std::vector<std::string> Tfexportattachments::ExportSelected() {
  std::vector<std::string> failed;
  // The folder is taken from the field as it is. okClick has already made it and added the
  // trailing '/'.
  const std::filesystem::path folder(qStringToAnsi(m_targetFolder->text()));
  for (int row = 0; row < m_files->count(); ++row) {
    if (!m_files->item(row)->isSelected()) continue;
    // The name is looked up by row index, which matches m_attach because both come from the same
    // listing.
    const std::string name = m_attach->GetName(row);
    bool saved = false;
    try {
      // Per the tests, "../../evil.sh" lands as "evil.sh" inside the folder. With report.pdf
      // already there, two more report.pdf attachments become "report (2).pdf" and "report
      // (3).pdf".
      const std::string file = UniqueFileName(folder, SafeAttachmentFileName(name));
      saved = m_attach->ExportAttachmentById(m_numbers[row], (folder / file).string());
      // A failed export removes its partial file. If that removal throws, the catch logs it and
      // saved stays false.
      if (!saved) RemovePath((folder / file).string());
    } catch (const std::exception& e) {
      Log("Tfexportattachments.bokClick Exception " + std::string(e.what()));
    }
    // This is reached both on a false result and after an exception, so each unsaved name is
    // logged and returned once.
    if (!saved) {
      Log("Tfexportattachments.bokClick export failed: " + name);
      failed.push_back(name);
    }
  }
  return failed;
}

void Tfexportattachments::okClick() {
  const std::string folder = folderWithSlash(qStringToAnsi(m_targetFolder->text()));
  // The folder with its '/' is written back, so the caller reads that form after mrOk.
  m_targetFolder->setText(ansiToQString(folder));
  std::error_code ec;
  // create_directories with an error_code doesn't throw; the comma expression makes the test true
  // on any error. is_directory then catches a path that exists as something else. Example:
  // "plainfile/sub/" under a plain file fails, and the dialog stays open.
  if (folder.empty() || (std::filesystem::create_directories(folder, ec), ec) ||
      !std::filesystem::is_directory(folder)) {
    Log("Tfexportattachments.bokClick folder not made: " + folder);
    tellProblem(this, TranslateText("The folder can't be made:", kExportAttachmentsFormId, 100) +
                          "\n" + ansiToQString(folder));
    // Returning without done keeps the dialog open so the folder can be corrected.
    return;
  }
  const std::vector<std::string> failed = ExportSelected();
  if (!failed.empty()) {
    QString text =
        TranslateText("These attachments could not be saved:", kExportAttachmentsFormId, 110);
    for (const std::string& name : failed) text += "\n" + DisplayText(name);
    tellProblem(this, text);
  }
  // The dialog closes with mrOk even when some saves failed, after they were reported.
  done(mrOk);
}

int ShowAttachmentExport(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail,
                         std::string& TargetFolder) {
  auto form = CreateForm<Tfexportattachments>(Owner);
  form->MailItem = Mail;
  // The caller's folder fills the field before the modal loop starts.
  form->edtargetfolder()->setText(ansiToQString(TargetFolder));
  const int result = form->ShowModal();
  // TargetFolder changes only on mrOk; Cancel leaves the caller's value even if the field was
  // edited.
  if (form && result == mrOk) TargetFolder = qStringToAnsi(form->edtargetfolder()->text());
  return result;
}

}  // namespace vel
