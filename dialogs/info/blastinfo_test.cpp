/*
 * Tests the BLAST word dialog against databases written into a scoped data folder. writeDatabase
 * builds a database-mode blast base from word and count triples and saves it where the dialog
 * reads it. The fixture's open() shows a form and waits for its delayed Filled signal, and
 * column() reads the data cells of one grid column. The cases cover which side a word goes to and
 * in what order, a database without ham, the row cap, a missing database, column widths, copying
 * and closing, and translation. A screenshot entry fills a form directly.
 */
#include "dialogs/info/blastinfo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <utility>
#include <vector>

#include "controls/StringAlignGrid.h"
#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/folders.h"
#include "core/base/testutil.h"
#include "core/engines/blastbase.h"
#include "dialogs/base/dialogtestutil.h"

namespace vel {
namespace {

struct Word {
  std::string text;
  int32_t spam;
  int32_t ham;
};

// Writes lsf/blast.dat of the data folder with the words (spam and ham counts).
void writeDatabase(const test::ScopedFolders& folders, const std::vector<Word>& words,
                   int32_t spamMessages, int32_t hamMessages) {
  // The lsf folder must exist before SaveToFile writes blast.dat into it.
  std::filesystem::create_directories(folders.dataFolder() + kLsfFolder);
  TSimpleBlastBase db;
  db.SetMode(kBlastModeDatabase);
  std::vector<TBlastWord> items;
  for (const Word& w : words) {
    TBlastWord item;
    item.Text = w.text;
    item.Record.SpamCount = w.spam;
    item.Record.HamCount = w.ham;
    items.push_back(item);
  }
  // The words are handed to Assign ordered by text.
  std::sort(items.begin(), items.end(),
            [](const TBlastWord& a, const TBlastWord& b) { return a.Text < b.Text; });
  db.Words.Assign(std::move(items), true);
  db.SpamMessages = spamMessages;
  db.HamMessages = hamMessages;
  // The total is the sum of the spam and ham message counts, which the label then shows first.
  db.MessageCount = spamMessages + hamMessages;
  ASSERT_TRUE(db.SaveToFile(folders.dataFolder() + kBlastDat));
}

class BlastInfo : public ::testing::Test {
 protected:
  // Opens the window and waits for its delayed fill.
  void open() {
    form = CreateForm<Tfblastinfo>(0);
    // The spy is attached before show(), so a Filled emitted by the delayed tick cannot be missed.
    // The wait gives up after five seconds.
    QSignalSpy filled(form.get(), &Tfblastinfo::Filled);
    form->show();
    EXPECT_TRUE(filled.wait(5000));
  }
  QStringList column(int col) {
    QStringList out;
    // Reads rows from 1 down until the first empty cell, so the result is the filled part of one
    // side.
    for (int r = 1; r < grid()->Rowcount() && !grid()->Cells(col, r).isEmpty(); ++r)
      out << grid()->Cells(col, r);
    return out;
  }
  TStringAlignGrid* grid() { return form->sgdata(); }

  test::ScopedFolders folders;
  TFormPtr<Tfblastinfo> form;
};

TEST_F(BlastInfo, ListsSpamAndHamWordsByInterest) {
  // With 100 messages of each kind, "middle" (0.75) falls between the thresholds. The ham side
  // comes out by interest: hamword 0.01 (0.49 from 0.5), then rare 0.2 (0.3), then moderate 0.33
  // (0.17).
  writeDatabase(folders,
                {{"spamword", 100, 0},
                 {"spamish", 95, 2},
                 {"middle", 60, 10},  // 0.75: on neither side
                 {"hamword", 0, 100},
                 {"moderate", 20, 20},  // 0.33
                 {"rare", 1, 1}},       // seen too seldom: 0.2
                100, 100);
  open();
  EXPECT_EQ(form->lbbinfo()->text(),
            "200 messages in BLAST, 100 considered as Spam, 100 considered as Ham.");
  EXPECT_EQ(grid()->Rowcount(), kBlastInfoRows + 1);
  EXPECT_EQ(grid()->Cells(0, 0), "Rank");
  EXPECT_EQ(grid()->Cells(1, 0), "Top Spam Words");
  EXPECT_EQ(grid()->Cells(3, 0), "Top Ham Words");
  EXPECT_EQ(column(1), (QStringList{"spamword", "spamish"}));
  EXPECT_EQ(column(3), (QStringList{"hamword", "rare", "moderate"}));
  EXPECT_EQ(column(0)[0], "0.9900");
  EXPECT_EQ(column(2).mid(0, 2), (QStringList{"0.0100", "0.2000"}));
}

TEST_F(BlastInfo, ADatabaseWithoutHamGivesNeutralFiniteValues) {
  // With no ham messages, every word's probability is 0.5. That is below 0.6, so all three words
  // go to the ham side as "0.5000" and none reaches 0.9.
  writeDatabase(folders, {{"alpha", 40, 0}, {"beta", 7, 0}, {"gamma", 1, 0}}, 50, 0);
  open();
  EXPECT_EQ(form->lbbinfo()->text(),
            "50 messages in BLAST, 50 considered as Spam, 0 considered as Ham.");
  EXPECT_TRUE(column(1).isEmpty()) << "no word speaks for spam without ham to compare";
  EXPECT_EQ(column(3).size(), 3);
  for (const QString& value : column(2)) EXPECT_EQ(value, "0.5000");
}

TEST_F(BlastInfo, EachSideStopsAtAThousandWords) {
  std::vector<Word> words;
  // 1100 spam words against one ham word checks that the spam side stops at kBlastInfoRows rows
  // and that the loop still reaches the ham word.
  for (int i = 0; i < kBlastInfoRows + 100; ++i) words.push_back({"s" + std::to_string(i), 100, 0});
  words.push_back({"lastham", 0, 90});
  writeDatabase(folders, words, 100, 100);
  open();
  EXPECT_EQ(column(1).size(), kBlastInfoRows);
  EXPECT_EQ(column(3), QStringList{"lastham"}) << "ham words are still taken";
  EXPECT_EQ(grid()->Rowcount(), kBlastInfoRows + 1);
}

TEST_F(BlastInfo, AMissingDatabaseShowsZeroCounts) {
  // No database is written, so the label shows zero counts while the headers are still set.
  open();
  EXPECT_EQ(form->lbbinfo()->text(),
            "0 messages in BLAST, 0 considered as Spam, 0 considered as Ham.");
  EXPECT_TRUE(column(1).isEmpty());
  EXPECT_TRUE(column(3).isEmpty());
  EXPECT_EQ(grid()->Cells(1, 0), "Top Spam Words");
}

TEST_F(BlastInfo, TitlesAndWordsShowWholeAndTheColumnsFillTheGrid) {
  writeDatabase(folders, {{"unsubscribe", 100, 1}, {"quarterly", 1, 100}}, 100, 100);
  open();
  const QFontMetrics metrics(grid()->font());
  int total = 0;
  for (int col = 0; col < 4; ++col) {
    // Rows 0 to 2 are the header and the two data rows, whose texts must fit whole in each column.
    for (int row = 0; row < 3; ++row)
      EXPECT_GE(grid()->columnWidth(col), metrics.horizontalAdvance(grid()->Cells(col, row)))
          << col << "/" << row;
    total += grid()->columnWidth(col);
  }
  EXPECT_EQ(total, grid()->viewport()->width()) << "the last column takes the room left";
}

TEST_F(BlastInfo, CopyAndClose) {
  writeDatabase(folders, {{"spamword", 100, 0}, {"hamword", 0, 100}}, 100, 100);
  open();
  grid()->findChild<QAction*>("CopytoClipboard1")->trigger();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("Rank\tTop Spam Words\tRank\tTop Ham Words"))
      << copied.toStdString();
  EXPECT_TRUE(copied.contains("0.9900\tspamword\t0.0100\thamword")) << copied.toStdString();
  // A second form is shown modally. whenModal clicks its Close button once the modal loop runs, so
  // ShowModal returns the mrOk that Close passes to done().
  auto modal = CreateForm<Tfblastinfo>(0);
  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(test::child<QPushButton>(w, "bclose"), Qt::LeftButton); });
  EXPECT_EQ(modal->ShowModal(), mrOk);
}

TEST_F(BlastInfo, Translated) {
  // Only items 10, 1010 and 1030 are translated. The other texts stay in English, which the mixed
  // label text checks.
  test::ScopedLanguage lang(folders,
                            "[3000-10]\r\n0=BLAST-Woerter\r\n[3000-1010]\r\n0=Spamwoerter\r\n"
                            "[3000-1030]\r\n0=Nachrichten,\r\n");
  open();
  EXPECT_EQ(form->windowTitle(), "BLAST-Woerter");
  EXPECT_EQ(grid()->Cells(1, 0), "Spamwoerter");
  EXPECT_TRUE(form->lbbinfo()->text().startsWith("0 Nachrichten, 0 considered as Spam,"));
}

}  // namespace

VEL_SCREENSHOT(dialogs_blastinfo) {
  auto* holder = new test::FoldersHolder;
  // The holder owns the scoped folders and is parented to the form, so the database folder lives
  // as long as the form.
  writeDatabase(holder->folders,
                {{"viagra", 120, 0},
                 {"unsubscribe", 90, 3},
                 {"winner", 70, 1},
                 {"meeting", 0, 80},
                 {"agenda", 2, 60},
                 {"regards", 10, 70},
                 {"invoice", 30, 20}},
                150, 120);
  auto form = CreateForm<Tfblastinfo>(0);
  holder->setParent(form.get());
  // Fill is called directly, without showing the window or waiting for the timer.
  form->Fill();
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace vel
