/*
 * Tests the script editor against a scoped data folder. Each test opens the form over "scripts/",
 * passed without its slash, and shows it, so the first show has filled the list. Files written
 * later need FillList. Modal prompts are answered by handlers registered with whenModal before the
 * action that opens them.
 */
#include "dialogs/filters/olscriptdebugger.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <filesystem>

#include "controls/shellservice.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/fileservice.h"
#include "core/base/testutil.h"
#include "dialogs/base/dialogtestutil.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// A script whose SpamEvaluation returns value, for building sums the main script judges.
std::string evaluation(int value) {
  return "function SpamEvaluation:integer;\r\nbegin\r\n  result:=" + std::to_string(value) +
         ";\r\nend;\r\n";
}

class ScriptEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folders.dataFolder() + "scripts/";
    open();
  }
  void open() {
    form = CreateForm<Tfvlmolscriptdebugger>(0);
    // Passing the folder without its slash checks that SetScriptFolder adds it.
    form->SetScriptFolder(dir.substr(0, dir.size() - 1));  // without the slash
    form->show();
  }
  QStringList rows() {
    QStringList out;
    for (int i = 0; i < form->lbscriptitems()->count(); ++i)
      out << form->lbscriptitems()->item(i)->text();
    return out;
  }
  void select(const QString& name) {
    const auto found = form->lbscriptitems()->findItems(name, Qt::MatchExactly);
    // Exactly one row must match, so a name shown twice or missing fails the test.
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    form->lbscriptitems()->setCurrentItem(found[0]);
  }
  // The actions are children of the list and are found by the object names given in
  // CreateControls.
  QAction* action(const char* name) { return form->lbscriptitems()->findChild<QAction*>(name); }
  // Answers the name query of New Public / New Private.
  void newScript(const char* menu, const std::string& name) {
    // The handler must be registered before the trigger, because the name query runs modally
    // inside it.
    test::whenModal([name](QWidget* w) {
      test::child<QLineEdit>(w, "Edit")->setText(QString::fromStdString(name));
      QTest::mouseClick(test::child<QPushButton>(w, "OKButton"), Qt::LeftButton);
    });
    action(menu)->trigger();
  }
  QString result() { return test::child<QLabel>(form.get(), "lbresult")->text(); }

  test::ScopedFolders folders;
  std::string dir;
  TFormPtr<Tfvlmolscriptdebugger> form;
};

TEST_F(ScriptEditor, CompileInAnEmptyFolderWritesTheMainScript) {
  QTest::mouseClick(test::child<QPushButton>(form.get(), "bcompile"), Qt::LeftButton);
  // An empty folder compiles cleanly, and the only script listed is the main script written on the
  // way.
  EXPECT_EQ(form->minfo()->toPlainText(), "Compiled without errors.");
  const std::string main = test::readFile(dir + "main.ols");
  EXPECT_NE(main.find("  sum:=executescripts;\r\n"), std::string::npos);
  EXPECT_EQ(rows(), QStringList{"main"});
}

TEST_F(ScriptEditor, RunGivesTheMainScriptsVerdict) {
  const struct {
    std::vector<int> values;
    const char* shown;
  } cases[] = {
      {{60, 50, 0}, "Run result: 1,  Message is whitelisted."},
      {{-60, -41}, "Run result: -1,  Message is blacklisted."},
      {{60, 40}, "Run result: 0,  Message is neutral."},
  };
  for (const auto& c : cases) {
    // The folder is rebuilt for each case. Run compiles anew each time, so no refill is needed.
    fs::remove_all(dir);
    fs::create_directories(dir + "private");
    for (size_t i = 0; i < c.values.size(); ++i)
      test::writeFile(dir + (i == 0 ? "private/" : "") + "s" + std::to_string(i) + ".ols",
                      evaluation(c.values[i]));
    test::writeFile(dir + "scratch/ignored.ols", evaluation(1000));
    QTest::mouseClick(test::child<QPushButton>(form.get(), "brun"), Qt::LeftButton);
    EXPECT_EQ(result(), c.shown);
  }
}

TEST_F(ScriptEditor, ACompileErrorIsShownAtItsLine) {
  test::writeFile(dir + "good.ols", evaluation(1));
  test::writeFile(dir + "bad.ols",
                  "function SpamEvaluation:integer;\r\nbegin\r\n  result:=1;\r\n"
                  "  undefinedthing(3);\r\nend;\r\n");
  form->FillList();
  select("bad");
  form->LoadScript(form->lbscriptitems()->currentRow());
  QTest::mouseClick(test::child<QPushButton>(form.get(), "bcompile"), Qt::LeftButton);
  EXPECT_TRUE(form->minfo()->toPlainText().startsWith("Found "))
      << form->minfo()->toPlainText().toStdString();
  // undefinedthing is on the file's fourth line, which the engine counts as its fifth.
  EXPECT_TRUE(form->minfo()->toPlainText().contains("bad: [Error] (5:")) << "line 4 of the file";
  EXPECT_TRUE(fs::exists(dir + "bad.ols errors.txt"));
  // Block 3 is the fourth line, where the cursor is put.
  EXPECT_EQ(form->msourcecode()->textCursor().blockNumber(), 3) << "the line of undefinedthing";
  ASSERT_EQ(form->msourcecode()->extraSelections().size(), 1);
  EXPECT_EQ(form->msourcecode()->extraSelections()[0].cursor.block().text(),
            "  undefinedthing(3);");
  const auto bad = form->lbscriptitems()->findItems("bad", Qt::MatchExactly);
  ASSERT_EQ(bad.size(), 1);
  EXPECT_EQ(bad[0]->foreground().color(), QColor(Qt::red));
  EXPECT_NE(form->lbscriptitems()->findItems("good", Qt::MatchExactly)[0]->foreground().color(),
            QColor(Qt::red));
  // Loading the script again shows its errors file.
  form->LoadScript(form->lbscriptitems()->row(bad[0]));
  EXPECT_TRUE(form->minfo()->toPlainText().contains("undefinedthing"));
}

TEST_F(ScriptEditor, NewScriptNames) {
  const struct {
    const char* menu;
    std::string name;
    const char* file;  // nullptr: refused
  } cases[] = {
      {"NewPublic1", " test ", "test.ols"}, {"NewPrivate1", "mine_2", "private/mine_2.ols"},
      {"NewPublic1", "1abc", nullptr},      {"NewPublic1", "a b", nullptr},
      {"NewPublic1", "../evil", nullptr},   {"NewPublic1", "a/b", nullptr},
      {"NewPublic1", "a\\b", nullptr},      {"NewPublic1", "", nullptr},
  };
  for (const auto& c : cases) {
    newScript(c.menu, c.name);
    if (c.file) {
      const std::string text = test::readFile(dir + c.file);
      EXPECT_EQ(text.rfind("(*\r\n  Velmorant OL Script.\r\n  Created: 20", 0), 0u) << c.name;
      EXPECT_NE(text.find("function SpamEvaluation:integer;"), std::string::npos);
    }
  }
  // Only the two accepted names were listed, in area order.
  EXPECT_EQ(rows(), (QStringList{"test", "private/mine_2"})) << "the refused names made nothing";
  EXPECT_EQ(fs::directory_iterator(dir + "private") != fs::directory_iterator(), true);
  test::writeFile(dir + "test.ols", "mine");
  newScript("NewPublic1", "test");
  // A second New with the name of an existing script keeps its text.
  EXPECT_EQ(test::readFile(dir + "test.ols"), "mine") << "an existing script stays";
}

TEST_F(ScriptEditor, MovingNeverOverwrites) {
  test::writeFile(dir + "private/x.ols", "private x");
  test::writeFile(dir + "private/x.ols errors.txt", "errors");
  test::writeFile(dir + "x.ols", "public x");
  form->FillList();
  select("private/x");
  // From private, only the other areas are offered.
  EXPECT_TRUE(action("MovetoPublic1")->isEnabled());
  EXPECT_FALSE(action("MovetoPrivate1")->isEnabled());
  action("MovetoPublic1")->trigger();
  // The public x already existed, so the copy was refused and nothing changed on either side.
  EXPECT_EQ(test::readFile(dir + "x.ols"), "public x");
  EXPECT_EQ(test::readFile(dir + "private/x.ols"), "private x");
  select("private/x");
  action("MovetoScratch1")->trigger();
  // Scratch had no x, so the copy went through and the source left its area.
  EXPECT_EQ(test::readFile(dir + "scratch/x.ols"), "private x");
  EXPECT_FALSE(fs::exists(dir + "private/x.ols"));
  // The source's errors file is removed along with it.
  EXPECT_FALSE(fs::exists(dir + "private/x.ols errors.txt"));
  EXPECT_EQ(rows(), (QStringList{"x", "scratch/x"}));
}

// A move that fails loses nothing: a failed copy leaves the script where it was and no
// cut copy in the other area; a source that cannot be removed leaves two whole copies.
TEST_F(ScriptEditor, FailedMoveKeepsTheScript) {
  using FS = FailingFileService;
  const struct {
    const char* what;
    unsigned op;
    int error;
    const char* pathPart;
    bool copied;
  } cases[] = {
      {"copy fails after the data", FS::kClose, EIO, "scratch/x.ols", false},
      {"copy cannot be created", FS::kOpen, EACCES, "scratch/x.ols", false},
      {"source cannot be removed", FS::kRemove, EACCES, "private/x.ols", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    test::writeFile(dir + "private/x.ols", "private x");
    test::writeFile(dir + "private/x.ols errors.txt", "errors");
    form->FillList();
    select("private/x");
    {
      FS failing(c.op, c.error, c.pathPart);
      // The failing service is active only for this block, so the later reads use the normal one.
      ScopedFileService use(failing);
      action("MovetoScratch1")->trigger();
      // At least one failure must really have been injected, or the case proves nothing.
      EXPECT_GE(failing.failures(), 1);
    }
    EXPECT_EQ(test::readFile(dir + "private/x.ols"), "private x");
    EXPECT_EQ(test::readFile(dir + "private/x.ols errors.txt"), "errors");
    // Only the remove failure leaves a complete copy in scratch.
    EXPECT_EQ(test::readFile(dir + "scratch/x.ols"), c.copied ? "private x" : "");
    EXPECT_EQ(fs::exists(dir + "scratch/x.ols"), c.copied);
    EXPECT_EQ(rows(),
              c.copied ? (QStringList{"private/x", "scratch/x"}) : QStringList{"private/x"});
  }
}

TEST_F(ScriptEditor, DeleteAsksAndCancelKeeps) {
  test::writeFile(dir + "gone.ols", evaluation(1));
  test::writeFile(dir + "gone.ols errors.txt", "errors");
  form->FillList();
  // The first pass cancels and must keep both files; the second confirms and must remove both.
  for (const bool ok : {false, true}) {
    select("gone");
    test::whenModal([ok](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), "Do you really want to delete this script?");
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
      box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    });
    action("Delete1")->trigger();
    EXPECT_EQ(fs::exists(dir + "gone.ols"), !ok);
    EXPECT_EQ(fs::exists(dir + "gone.ols errors.txt"), !ok);
  }
  // After the delete the folder has no scripts, so the list is empty.
  EXPECT_TRUE(rows().isEmpty());
}

// "Open Script Folder" names the folder in a message when the desktop cannot show it.
TEST_F(ScriptEditor, OpenScriptFolderNamesAFolderTheDesktopCannotShow) {
  fs::create_directories(dir);
  for (const bool desktopOpens : {true, false}) {
    SCOPED_TRACE(desktopOpens ? "shown" : "no program for folders");
    RecordingShellService shell;
    // result sets whether the desktop manages to open the folder.
    shell.result = desktopOpens;
    ScopedUiService<ShellService> use(shell);
    QString said;
    if (!desktopOpens) {
      test::whenModal([&said](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        said = box->text();
        box->accept();
      });
    }
    action("OpenScriptFolder1")->trigger();
    // The folder is handed to the shell once either way.
    EXPECT_EQ(shell.openedFolders.size(), 1);
    // The message ends with the folder path on its own line, and only when the shell failed.
    EXPECT_EQ(said.endsWith("\n" + QString::fromStdString(dir)), !desktopOpens)
        << said.toStdString();
  }
}

TEST_F(ScriptEditor, TypingEnablesSaveAndSaveWrites) {
  test::writeFile(dir + "edit.ols", "begin\r\nend;\r\n");
  form->FillList();
  form->LoadScript(0);
  auto* save = test::child<QPushButton>(form.get(), "bsave");
  // The CRLF file shows with '\n' line ends in the editor.
  EXPECT_EQ(form->msourcecode()->toPlainText(), "begin\nend;\n");
  EXPECT_FALSE(save->isEnabled());
  form->msourcecode()->setFocus();
  QTest::keyClick(form->msourcecode(), Qt::Key_Backspace);
  // Backspace's text is a control character, so Save stays off.
  EXPECT_FALSE(save->isEnabled()) << "Backspace alone";
  form->msourcecode()->moveCursor(QTextCursor::Start);
  QTest::keyClicks(form->msourcecode(), "x");
  EXPECT_TRUE(save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_FALSE(save->isEnabled());
  // The typed x is saved at the start, with the line end written back as CRLF.
  EXPECT_EQ(test::readFile(dir + "edit.ols").substr(0, 7), "xbegin\r");
}

TEST_F(ScriptEditor, PlacementIsKeptInUserIni) {
  form->resize(700, 480);
  // Reject goes through done, which writes the placement.
  form->reject();
  const std::string ini = test::readFile(folders.dataFolder() + kUserIni);
  EXPECT_NE(ini.find("[usescripting]"), std::string::npos);
  EXPECT_NE(ini.find("width=700"), std::string::npos);
  EXPECT_NE(ini.find("l.width="), std::string::npos);
  EXPECT_NE(ini.find("r.height="), std::string::npos);
  open();
  // A new form reads the stored width on its first show.
  EXPECT_EQ(form->width(), 700);
}

}  // namespace

VEL_SCREENSHOT(dialogs_scriptdebugger) {
  auto* holder = new test::FoldersHolder;
  const std::string dir = holder->folders.dataFolder() + "scripts/";
  test::writeFile(dir + "links.ols", evaluation(-40));
  test::writeFile(dir + "private/mine.ols", evaluation(20));
  auto form = CreateForm<Tfvlmolscriptdebugger>(0);
  // The holder is parented to the form, so the scoped folders live as long as the screenshot form.
  holder->setParent(form.get());
  form->SetScriptFolder(dir);
  form->FillList();
  // Row 0 is the public "links", which is listed before "private/mine".
  form->LoadScript(0);
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace vel
