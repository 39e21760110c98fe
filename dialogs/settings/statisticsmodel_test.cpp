#include "dialogs/settings/statisticsmodel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "controls/StringAlignGrid.h"
#include "controls/betterspin.h"
#include "core/base/folders.h"
#include "dialogs/settings/settingspagestatistics.h"
#include "dialogs/settings/settingspagetestutil.h"
#include "dialogs/settings/statisticschart.h"

namespace vel {
namespace {

using Lines = std::vector<TStatLine>;

class StatisticsModel : public ::testing::Test {
 protected:
  void SetUp() override {
    put("2024-04.ini", "[detector]\r\nBLAST=5\r\n[day]\r\n1=2\r\n");
    put("2024-05.ini", "[detector]\r\nBLAST=120\r\nDNSBL=45\r\n[day]\r\n1=20\r\n2=31\r\n");
    put("2024-06.ini", "[Detector]\r\nBLAST=140\r\nDNSBL=38\r\nnote=x\r\n[day]\r\n1=22\r\n");
    // The sums of all months, as the merge writes them (values deliberately different).
    put("alles.ini", "[detector]\r\nBLAST=1000\r\nDNSBL=1000\r\n");
    put("readme.txt", "not a month\r\n");
  }
  void put(const std::string& name, const std::string& text) {
    test::writeFile(folder() + name, text);
  }
  std::string folder() const { return folders.dataFolder() + kStatisticsFolder; }

  test::ScopedFolders folders;
};

TEST_F(StatisticsModel, FilesAreTheSumsThenTheMonthsByName) {
  TStatisticsModel model(folder());
  model.Scan();
  EXPECT_EQ(model.Files(), (std::vector<std::string>{"Alles", "2024-04", "2024-05", "2024-06"}));
  EXPECT_EQ(model.Sections(3), (std::vector<std::string>{"Detector", "day"}));
  EXPECT_TRUE(model.Sections(9).empty());
}

TEST_F(StatisticsModel, MonthsBeforeAreAddedButNeverTheSums) {
  TStatisticsModel model(folder());
  model.Scan();
  const struct {
    int file;
    int months;
    Lines lines;
  } cases[] = {
      // One month as it stands, in file order.
      {3, 0, {{"BLAST", "140"}, {"DNSBL", "38"}, {"note", "x"}}},
      // With the month before (its section named in another case): one line per key with the
      // sum, sorted; a value that is no number stays as it is.
      {3, 1, {{"BLAST", "260"}, {"DNSBL", "83"}, {"note", "x"}}},
      // More months than there are: every earlier month, the sums of "Alles" never.
      {3, 12, {{"BLAST", "265"}, {"DNSBL", "83"}, {"note", "x"}}},
      {2, 5, {{"BLAST", "125"}, {"DNSBL", "45"}}},
      // "Alles" itself has no months before it.
      {0, 3, {{"BLAST", "1000"}, {"DNSBL", "1000"}}},
      {7, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.file) + "/" + std::to_string(c.months));
    EXPECT_EQ(model.Lines(c.file, "detector", c.months), c.lines);
  }
}

TEST_F(StatisticsModel, SortingAndBars) {
  Lines lines{{"b", "10"}, {"a", "x"}, {"c", "-3"}, {"B", "200"}};
  TStatisticsModel::SortLines(lines, 1, true);
  EXPECT_EQ(lines, (Lines{{"c", "-3"}, {"b", "10"}, {"B", "200"}, {"a", "x"}}));
  TStatisticsModel::SortLines(lines, 0, false);
  EXPECT_EQ(lines, (Lines{{"c", "-3"}, {"b", "10"}, {"a", "x"}, {"B", "200"}}));

  const struct {
    Lines lines;
    std::vector<TStatBar> bars;
  } cases[] = {
      {{{"1", "20"}, {"2", "31"}}, {{"1", 20}, {"2", 31}}},
      {{{"BLAST", "7"}, {"note", "x"}}, {{"BLAST", 7}, {"note", 0}}},
      // Neither key nor value of the first line is a number: no chart.
      {{{"note", "x"}, {"BLAST", "7"}}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TStatisticsModel::Bars(c.lines), c.bars);
  EXPECT_TRUE(TStatisticsModel::ShowMarks(Lines(8)));
  EXPECT_FALSE(TStatisticsModel::ShowMarks(Lines(9)));
}

class StatisticsPage : public test::PageTest {};

TEST_F(StatisticsPage, ChartShowsTheChosenSectionAndUpdateNowMergesTheMonths) {
  const std::string dir = data(kStatisticsFolder);
  test::writeFile(dir + "2024-05.ini", "[day]\r\n1=20\r\n2=31\r\n[detector]\r\nBLAST=120\r\n");
  test::writeFile(dir + "2024-06.ini", "[day]\r\n1=22\r\n3=30\r\n[detector]\r\nBLAST=140\r\n");
  // The month written last is shown first.
  std::filesystem::last_write_time(
      dir + "2024-05.ini",
      std::filesystem::last_write_time(dir + "2024-06.ini") - std::chrono::hours(1));
  auto form = open();
  form->ShowSheet("tsstatistics");
  auto* statistics = page<TStatisticsPage>(*form, "tsstatistics");
  ASSERT_NE(statistics, nullptr);
  test::showInner(form.get(), "tsgraphics");
  auto* files = control<QComboBox>(form.get(), "cbstatistics");
  auto* chart = control<TStatisticsChart>(form.get(), "ucstatistics");
  // No sums yet; the latest month is shown with its first section.
  EXPECT_EQ(files->count(), 2);
  EXPECT_EQ(files->currentText(), "2024-06");
  EXPECT_EQ(chart->Bars(), (std::vector<TStatBar>{{"1", 22}, {"3", 30}}));
  // The values' grid fills its width without scrolling sideways.
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  test::showInner(form.get(), "tsvalues");
  QApplication::processEvents();
  auto* grid = control<TStringAlignGrid>(form.get(), "vlestat");
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(grid->columnViewportPosition(1) + grid->columnWidth(1), grid->viewport()->width());
  test::showInner(form.get(), "tsgraphics");

  control<TBetterSpinEdit>(form.get(), "bsmonthinclode")->setValue(1);
  EXPECT_EQ(chart->Bars(), (std::vector<TStatBar>{{"1", 42}, {"2", 31}, {"3", 30}}));
  EXPECT_TRUE(chart->Marks());

  statistics->UpdateNowClick();
  ASSERT_EQ(files->itemText(0), "Alles");
  files->setCurrentIndex(0);
  EXPECT_EQ(statistics->Shown(), (Lines{{"1", "42"}, {"2", "31"}, {"3", "30"}}));
  // The sums are never counted into a month: the latest month with every month before it.
  files->setCurrentIndex(2);
  control<TBetterSpinEdit>(form.get(), "bsmonthinclode")->setValue(12);
  EXPECT_EQ(statistics->Shown(), (Lines{{"1", "42"}, {"2", "31"}, {"3", "30"}}));
  // The files are only read (the merge wrote alles.ini, nothing else changed).
  EXPECT_EQ(test::readFile(dir + "2024-06.ini"),
            "[day]\r\n1=22\r\n3=30\r\n[detector]\r\nBLAST=140\r\n");
}

}  // namespace
}  // namespace vel
