/*
 * Drives the attachment dialog through Qt Test against a host fixture holding one inbox mail.
 * attach() adds a by-value attachment with optional data and saves both the attachment and the
 * message. filesIn() lists a folder tree as sorted relative paths. open() creates and shows the
 * dialog over the mail, and the click helpers press buttons by object name or rows at their visual
 * rectangle. Modal boxes are answered from callbacks queued with test::whenModal before the click
 * that opens them.
 */
#include "dialogs/info/exportattachments.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "controls/folderchooser.h"
#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/fileservice.h"
#include "core/base/testutil.h"
#include "core/mail/exmailattach.h"
#include "core/mail/headerobject.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/keyboardorder.h"
#include "mailhost/app/hostfixture.h"

namespace vel {
namespace {

using namespace mailhost;
namespace fs = std::filesystem;

void attach(OutlookItem& item, const std::string& name, std::optional<std::string> data) {
  auto msg = MessageOf(item);
  ULONG num = 0;
  std::shared_ptr<Attach> a;
  // The attachment is made through the item's message and both are saved, so a TExMailAttach
  // created later from the item sees it.
  ASSERT_TRUE(Succeeded(msg->CreateAttach(&iid::IAttachment, 0, num, a)));
  std::vector<SPropValue> props{SPropValue::String(PR_ATTACH_FILENAME_A, name),
                                SPropValue::Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE)};
  // Without data the attachment carries only its file name and method.
  if (data) props.push_back(SPropValue::Binary(PR_ATTACH_DATA_BIN, *data));
  ASSERT_TRUE(Succeeded(a->SetProps(props)));
  ASSERT_TRUE(Succeeded(a->SaveChanges(KEEP_OPEN_READWRITE)));
  ASSERT_TRUE(Succeeded(msg->SaveChanges(KEEP_OPEN_READWRITE)));
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  // The walk is recursive, so a file that escaped into a subfolder would show up with its relative
  // path.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).string());
  // Sorted so the comparisons don't depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

class ExportAttachments : public ::testing::Test {
 protected:
  void SetUp() override {
    // The item from addMail is cast to MailItem, and SetUp fails if the host gave something else.
    mail = std::dynamic_pointer_cast<MailItem>(
        host.addMail(host.folder(olFolderInbox), "with attachments", "body"));
    ASSERT_NE(mail, nullptr);
  }
  void open() {
    dialog = CreateForm<Tfexportattachments>(0);
    dialog->MailItem = mail;
    dialog->show();
    // The wait for exposure lets later clicks and visualItemRect work on a laid-out list.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  QStringList rows() const {
    QStringList out;
    for (int i = 0; i < dialog->lbfiles()->count(); ++i) out << dialog->lbfiles()->item(i)->text();
    return out;
  }
  void click(const char* name) {
    QTest::mouseClick(test::child<QPushButton>(dialog.get(), name), Qt::LeftButton);
  }
  void clickRow(int row) {
    QListWidget* list = dialog->lbfiles();
    // Clicks the row's centre in the viewport, which fires itemClicked and selects that row alone.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }
  // Answers the next message box with OK and keeps its text.
  void expectBox(QString& text) {
    test::whenModal([&text](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      // The box must show plain text, since the names in it come from mail.
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      text = box->text();
      box->accept();
    });
  }

  test::ScopedFolders folders;
  HostFixture host;
  std::shared_ptr<MailItem> mail;
  TFormPtr<Tfexportattachments> dialog;
};

TEST_F(ExportAttachments, HostileNamesAreSavedSafelyAndNeverOverwrite) {
  attach(*mail, "../../evil.sh", std::string("#!/bin/sh"));
  attach(*mail, "C:\\Windows\\system.ini", std::string("ini"));
  // Control characters are dropped and the rest is kept, as the expected "bell[31m.txt" shows.
  attach(*mail, std::string("bell\x07\x1b[31m.txt"), std::string("ansi"));
  // A name of only dots comes out as "attachment", and the Windows path keeps only "system.ini".
  attach(*mail, "..", std::string("dots"));
  attach(*mail, "report.pdf", std::string("first"));
  attach(*mail, "report.pdf", std::string("second"));
  const std::string target = folders.dir().path() + "out/new";
  // A file already named report.pdf must keep its content, so both attached report.pdf files get
  // numbered names.
  test::writeFile(target + "/report.pdf", "kept");
  open();
  EXPECT_EQ(rows().size(), 6);
  dialog->edtargetfolder()->setText(QString::fromStdString(target));
  click("ball");
  click("bok");
  EXPECT_EQ(dialog->result(), mrOk);
  EXPECT_EQ(dialog->edtargetfolder()->text().toStdString(), target + "/")
      << "the folder gets its trailing separator";
  EXPECT_EQ(filesIn(target),
            (std::vector<std::string>{"attachment", "bell[31m.txt", "evil.sh", "report (2).pdf",
                                      "report (3).pdf", "report.pdf", "system.ini"}));
  EXPECT_EQ(test::readFile(target + "/report.pdf"), "kept");
  EXPECT_EQ(test::readFile(target + "/report (2).pdf"), "first");
  EXPECT_EQ(test::readFile(target + "/report (3).pdf"), "second");
  // Nothing may land two levels above the target, where "../../" would have pointed.
  EXPECT_FALSE(fs::exists(folders.dir().path() + "evil.sh"));
}

TEST_F(ExportAttachments, OnlySelectedRowsAreSaved) {
  attach(*mail, "a.txt", std::string("a"));
  attach(*mail, "b.txt", std::string("b"));
  const std::string target = folders.dir().path() + "sel/";
  open();
  dialog->edtargetfolder()->setText(QString::fromStdString(target));
  // Only row 1 is clicked, so a.txt stays unselected.
  clickRow(1);
  click("bok");
  EXPECT_EQ(filesIn(target), std::vector<std::string>{"b.txt"});
}

TEST_F(ExportAttachments, FailuresAreReported) {
  attach(*mail, "good.txt", std::string("g"));
  attach(*mail, "gone.bin", std::string("data"));
  const std::string target = folders.dir().path() + "fail/";
  open();
  // The attachment goes away while the dialog lists it.
  TExMailAttach other(host.ns()->GetItemFromID(mail->EntryID()));
  other.DeleteAttachmentById(other.FindAttachmentNumber("gone.bin"));
  dialog->edtargetfolder()->setText(QString::fromStdString(target));
  click("ball");
  QString text;
  // The box callback is queued before the click that opens it.
  expectBox(text);
  click("bok");
  EXPECT_TRUE(text.contains("could not be saved")) << text.toStdString();
  EXPECT_TRUE(text.contains("gone.bin"));
  EXPECT_FALSE(text.contains("good.txt"));
  EXPECT_EQ(filesIn(target), std::vector<std::string>{"good.txt"}) << "no half file is left";
  EXPECT_EQ(dialog->result(), mrOk);
}

// A write that fails (a full disk) is reported and leaves no part of the file; when that
// part cannot be removed either, the export is still reported as failed and both are logged.
TEST_F(ExportAttachments, AFailedWriteIsReportedAndLeavesNoPartOfTheFile) {
  attach(*mail, "big.bin", std::string("data"));
  const struct {
    unsigned ops;
    bool partLeft;
  } cases[] = {{FailingFileService::kWrite, false},
               {FailingFileService::kWrite | FailingFileService::kRemove, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.partLeft);
    // Each case gets its own target and log folder, so a file or log line left from the first case
    // can't satisfy the second.
    const std::string target = folders.dir().path() + "full" + std::to_string(++n) + "/";
    test::ScopedLog log(folders.dir().path() + "logs" + std::to_string(n) + "/");
    open();
    dialog->edtargetfolder()->setText(QString::fromStdString(target));
    click("ball");
    QString text;
    expectBox(text);
    {
      // The failing file service is in force only inside this block, around the OK click.
      FailingFileService full(c.ops, ENOSPC, "big.bin");
      ScopedFileService use(full);
      click("bok");
    }
    EXPECT_TRUE(text.contains("could not be saved")) << text.toStdString();
    EXPECT_TRUE(text.contains("big.bin"));
    EXPECT_EQ(fs::exists(target + "big.bin"), c.partLeft);
    const std::string logged = log.Text();
    EXPECT_NE(logged.find("Tfexportattachments.bokClick export failed: big.bin"), std::string::npos)
        << logged;
    const std::string removal =
        "Tfexportattachments.bokClick Exception filesystem error: "
        "cannot remove: No space left on device [" +
        target + "big.bin]";
    // The removal message reaches the log only when removal itself fails, through ExportSelected's
    // catch.
    EXPECT_EQ(logged.find(removal) != std::string::npos, c.partLeft) << logged;
  }
}

TEST_F(ExportAttachments, AFolderThatCantBeMadeKeepsTheDialogOpen) {
  attach(*mail, "a.txt", std::string("a"));
  const std::string blocker = folders.dir().path() + "plainfile";
  test::writeFile(blocker, "x");
  open();
  // A path below a plain file can't be made as a folder.
  dialog->edtargetfolder()->setText(QString::fromStdString(blocker + "/sub"));
  click("ball");
  QString text;
  expectBox(text);
  click("bok");
  // The message names the folder with the '/' that okClick added.
  EXPECT_TRUE(text.contains(QString::fromStdString(blocker + "/sub/")))
      << "[" << text.toStdString() << "]";
  // done was never called, so the dialog is still shown.
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ExportAttachments, DeleteAsksAndKeepsEverythingUnlessYes) {
  attach(*mail, "one.txt", std::string("1"));
  attach(*mail, "two.txt", std::string("2"));
  attach(*mail, "three.txt", std::string("3"));
  open();
  auto* del = test::child<QPushButton>(dialog.get(), "bbdeleteattach");
  EXPECT_TRUE(del->isHidden());
  clickRow(1);
  EXPECT_FALSE(del->isHidden());
  const QRect row = dialog->lbfiles()->visualItemRect(dialog->lbfiles()->item(1));
  // The row's centre is mapped into dialog coordinates; the button's centre must lie within 2
  // pixels of it.
  const int rowCentre = dialog->lbfiles()->viewport()->mapTo(dialog.get(), row.center()).y();
  EXPECT_NEAR(del->geometry().center().y(), rowCentre, 2) << "the button stands beside the row";

  // No is pressed first, so all three rows must remain.
  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(test::child<QPushButton>(w, "bno"), Qt::LeftButton); });
  QTest::mouseClick(del, Qt::LeftButton);
  EXPECT_EQ(rows(), (QStringList{"one.txt", "two.txt", "three.txt"}));

  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(test::child<QPushButton>(w, "byes"), Qt::LeftButton); });
  QTest::mouseClick(del, Qt::LeftButton);
  // Yes deletes the selected row 1, and the list is rebuilt from the message.
  EXPECT_EQ(rows(), (QStringList{"one.txt", "three.txt"}));
  TExMailAttach stored(host.ns()->GetItemFromID(mail->EntryID()));
  EXPECT_EQ(stored.GetCount(), 2) << "the deletion is saved with the message";
}

TEST_F(ExportAttachments, BrowsePutsTheChosenFolderIntoTheField) {
  FakeFolderChooser chooser;
  // While use lives, the browse requests go to the fake chooser, which records them and returns
  // answer.
  ScopedUiService<FolderChooser> use(chooser);
  open();
  dialog->edtargetfolder()->setText("/start");
  chooser.answer = FolderChoice{"/chosen/folder", "folder"};
  click("bbrowse");
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].caption, "Select Folder");
  EXPECT_EQ(chooser.requests[0].startFolder, "/start");
  EXPECT_EQ(dialog->edtargetfolder()->text(), "/chosen/folder");
  // An empty answer acts as a cancel in the chooser.
  chooser.answer.reset();
  click("bbrowse");
  EXPECT_EQ(dialog->edtargetfolder()->text(), "/chosen/folder") << "a cancel changes nothing";
}

TEST_F(ExportAttachments, EntryHandsBackTheFolderOnOkOnly) {
  attach(*mail, "a.txt", std::string("a"));
  std::string folder = folders.dir().path() + "entry";
  // The callback presses OK inside ShowModal while the field still holds folder.
  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(test::child<QPushButton>(w, "bok"), Qt::LeftButton); });
  EXPECT_EQ(ShowAttachmentExport(0, mail, folder), mrOk);
  // The caller's string comes back with the trailing '/' that okClick added.
  EXPECT_EQ(folder, folders.dir().path() + "entry/");
  std::string unchanged = "/kept";
  test::whenModal([](QWidget* w) {
    // The field is edited before Cancel to show that the change isn't handed back.
    test::child<QLineEdit>(w, "edtargetfolder")->setText("/other");
    QTest::mouseClick(test::child<QPushButton>(w, "bcancel"), Qt::LeftButton);
  });
  EXPECT_EQ(ShowAttachmentExport(0, mail, unchanged), mrCancel);
  EXPECT_EQ(unchanged, "/kept");
}

TEST_F(ExportAttachments, Translated) {
  // The language file gives texts only for the title (10), Label1 (20) and the All button (60).
  test::ScopedLanguage lang(folders,
                            "[1000-10]\r\n0=Anlagen speichern\r\n[1000-20]\r\n0=Anlagen:\r\n"
                            "[1000-60]\r\n0=Alle\r\n");
  open();
  EXPECT_EQ(dialog->windowTitle(), "Anlagen speichern");
  EXPECT_EQ(WithoutMnemonic(test::child<QLabel>(dialog.get(), "Label1")->text()), "Anlagen:");
  EXPECT_EQ(WithoutMnemonic(test::child<QPushButton>(dialog.get(), "ball")->text()), "Alle");
}

}  // namespace

namespace {
// The host holding the demo's mail with attachments, as long as the window lives.
class ExportShotHolder : public QObject {
 public:
  HostFixture host;
  // The mail is delivered from a sample message file whose attachments fill the list.
  std::shared_ptr<MailItem> mail = QueryInterface<MailItem>(host.deliver(
      test::readFile(VEL_TEST_SOURCE_DIR "/../samples/13-plans-with-attachments.eml")));
};
}  // namespace

VEL_SCREENSHOT(dialogs_exportattachments) {
  // Made on the heap and parented to the form below, so Qt deletes it together with the form.
  auto* holder = new ExportShotHolder;
  auto form = CreateForm<Tfexportattachments>(0);
  holder->setParent(form.get());
  form->MailItem = holder->mail;
  form->edtargetfolder()->setText("/home/pat/.local/share/velmorant ol/files/");
  form->show();
  // Selecting the first row, when there is one, shows a selection in the picture.
  if (form->lbfiles()->count() > 0) form->lbfiles()->item(0)->setSelected(true);
  // Ownership passes to the caller as a plain QWidget pointer.
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace vel
