/*
 * Exercises TStringAlignGrid through its public interface: column alignment fallbacks, the HTML
 * and tab-separated exports, the row count signal, fitting of sizes and sorting by column (also
 * through OnCompareItem and when the handler throws). The GridOnScreen fixture shows a small grid
 * and drives it with real mouse and key events to cover header clicks, the in-place editor's keys,
 * column moves, the editing decision, the replace editor and row selection. The helpers fill and
 * column set up a grid from rows of texts and read back one column below the fixed rows.
 */
#include "controls/StringAlignGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <stdexcept>
#include <vector>

#include "controls/inplaceeditex.h"

namespace vel {
namespace {

// A grid as the dialogs set it up: one fixed row, no fixed column.
void fill(TStringAlignGrid& g, const std::vector<std::vector<QString>>& rows) {
  g.setFixedCols(0);
  // The column count comes from the first row, so rows must not be empty, and each row is expected
  // to have as many texts as the first.
  g.setColCount(static_cast<int>(rows[0].size()));
  g.setRowcount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      g.setCells(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
}

// Collects the texts of one column from the first row after the fixed ones down to the last, so
// sort tests compare data rows only.
std::vector<QString> column(const TStringAlignGrid& g, int col) {
  std::vector<QString> r;
  for (int row = g.FixedRows(); row < g.Rowcount(); ++row) r.push_back(g.Cells(col, row));
  return r;
}

// A column's own alignment wins; unset entries and columns past the list follow the grid's
// alignment.
TEST(StringAlignGrid, ColumnAlignmentFallsBackToTheGridsOwn) {
  TStringAlignGrid g;
  EXPECT_EQ(g.GetColAlignment(3), almLeft);
  g.SetColAlignment(3, almCenter);
  // Setting column 4 after 3 grows the list again, so column 2 stays an unset entry between set
  // ones.
  g.SetColAlignment(4, almCenter);
  EXPECT_EQ(g.GetColAlignment(3), almCenter);
  EXPECT_EQ(g.GetColAlignment(2), almLeft);   // an empty entry of the grown list
  EXPECT_EQ(g.GetColAlignment(99), almLeft);  // beyond the list
  // Unset entries are resolved when asked, so changing the grid alignment later changes them while
  // column 4 keeps its own.
  g.setAlignment(almRight);
  EXPECT_EQ(g.GetColAlignment(2), almRight);
  EXPECT_EQ(g.GetColAlignment(4), almCenter);
}

// The header row is exported with td like the others, lines end in CRLF, an empty cell becomes
// &nbsp; and a CRLF inside a cell becomes <br>.
TEST(StringAlignGrid, HtmlExportEscapesMailText) {
  TStringAlignGrid g;
  fill(g, {{"Sender", "Subject"},
           {"\"Eve\" <eve@example.org>", "<script>alert('x')</script> & more"},
           {"", "line a\r\nline b"}});
  // The border style is copied verbatim into the table tag.
  g.setHTMLborderstyle("border=1");
  EXPECT_EQ(g.HTML(),
            "<table border=1>\r\n"
            " <tr>\r\n  <td>Sender</td>\r\n  <td>Subject</td>\r\n </tr>\r\n"
            " <tr>\r\n  <td>&quot;Eve&quot; &lt;eve@example.org&gt;</td>\r\n"
            "  <td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more</td>\r\n </tr>\r\n"
            " <tr>\r\n  <td>&nbsp;</td>\r\n  <td>line a<br>line b</td>\r\n </tr>\r\n"
            "</table>\r\n");
}

// With no border style the tag reads "<table >". The export asks OnGetCellColor with an empty draw
// state, even for the fixed row; a cell whose colour the handler leaves alone gets no bgcolor, a
// changed one gets it as uppercase #RRGGBB.
TEST(StringAlignGrid, HtmlExportTakesTheCellColour) {
  TStringAlignGrid g;
  fill(g, {{"a", "b"}});
  g.OnGetCellColor = [](TStringAlignGrid*, int col, int, TColor& c, TGridDrawState state) {
    EXPECT_EQ(state, 0u);
    if (col == 1) c = RGB(0xD2, 0xFF, 0x0A);
  };
  EXPECT_EQ(g.HTML(),
            "<table >\r\n <tr>\r\n  <td>a</td>\r\n  <td bgcolor=\"#D2FF0A\">b</td>\r\n"
            " </tr>\r\n</table>\r\n");
}

// Cells are joined with the separator and every row ends in CRLF; columns of width 0 are left out.
TEST(StringAlignGrid, TextExport) {
  TStringAlignGrid g;
  fill(g, {{"h1", "h2", "h3"}, {"a", "bb", "c"}});
  EXPECT_EQ(g.Text(), "h1\th2\th3\r\na\tbb\tc\r\n");
  g.setColWidths(2, 0);  // a hidden last column leaves the separator after the visible cells
  EXPECT_EQ(g.Text(), "h1\th2\t\r\na\tbb\t\r\n");
  g.setColWidths(2, 10);
  // A hidden first column leaves no leading separator.
  g.setColWidths(0, 0);
  EXPECT_EQ(g.Text(), "h2\th3\r\nbb\tc\r\n");
  g.setColWidths(0, 10);
  g.setTextsepchar(QChar(0));  // columns padded to their longest text plus one
  // Column 0's longest text "h1" has 2 characters, so its cells take 3: "h1 " and "a  "; the last
  // column gets no padding.
  EXPECT_EQ(g.Text(), "h1 h2 h3\r\na  bb c\r\n");
}

// Setting the same count raises nothing; a real change raises OnRowCountChange once.
TEST(StringAlignGrid, RowCountChangeOnlyOnChange) {
  TStringAlignGrid g;
  QSignalSpy spy(&g, &TStringAlignGrid::OnRowCountChange);
  g.setRowcount(g.Rowcount());
  EXPECT_EQ(spy.count(), 0);
  g.setRowcount(12);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(g.Rowcount(), 12);
  // The model reports 11 rows for a Rowcount of 12: the fixed row 0 is not one of its rows.
  EXPECT_EQ(g.model().rowCount(), 11);
}

TEST(StringAlignGrid, AutoSizeCells) {
  TStringAlignGrid g;
  const QString wide = "a rather wide text of a column";
  fill(g, {{"x", wide, ""}, {"", "", ""}});
  const QFontMetrics fm(g.font());
  // Widths are the text advance plus 9, capped at maxColWidth (50 here); a column of only empty
  // texts gets 0.
  g.AutoSizeCells(true, false, 50);
  EXPECT_EQ(g.ColWidths(0), fm.horizontalAdvance("x") + 9);
  EXPECT_EQ(g.ColWidths(1), 50);
  EXPECT_EQ(g.ColWidths(2), 0);  // only empty texts
  // With -1 there is no cap, so column 1 takes its full text width; rows are fitted too, each to
  // one font line plus 4.
  g.AutoSizeCells(true, true, -1);
  EXPECT_EQ(g.ColWidths(1), fm.horizontalAdvance(wide) + 9);
  EXPECT_EQ(g.RowHeights(0), fm.height() + 4);
  EXPECT_EQ(g.RowHeights(1), fm.height() + 4);
  const int scrollBar = g.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &g);
  // Column 2 is 0 wide, so the total is the scroll bar extent, 5 pixels and the two other widths.
  EXPECT_EQ(g.GetTotalWidth(), scrollBar + 3 + 2 + g.ColWidths(0) + g.ColWidths(1));
}

// Without padding the texts compare by character with the end of a text counting as 255, so "ab"
// comes before "a" and "100" before "10"; padded, the shorter texts are filled up to the longest,
// so "9" sorts first. Upper case sorts before lower case, and descending order reverses the list.
TEST(StringAlignGrid, SortingOrdersBytesWithAFinal255) {
  struct Case {
    std::vector<QString> texts;
    bool ascending, padded;
    std::vector<QString> sorted;
  } cases[] = {
      {{"b", "a", "ab"}, true, false, {"ab", "a", "b"}},
      {{"10", "100", "9"}, true, false, {"100", "10", "9"}},
      {{"10", "100", "9"}, true, true, {"9", "10", "100"}},
      {{"b", "a", "ab"}, false, false, {"b", "a", "ab"}},
      {{"B", "a", "C"}, true, false, {"B", "C", "a"}},  // case-sensitive
      {{"x"}, true, false, {"x"}},
  };
  for (const Case& c : cases) {
    TStringAlignGrid g;
    std::vector<std::vector<QString>> rows{{"head", "other"}};
    // The second column holds each text's original index, so the loop below can prove that whole
    // rows moved.
    for (size_t i = 0; i < c.texts.size(); ++i) rows.push_back({c.texts[i], QString::number(i)});
    fill(g, rows);
    g.SortByColumn(0, c.ascending, c.padded);
    // The first text is streamed to show which case failed.
    EXPECT_EQ(column(g, 0), c.sorted) << c.texts[0].toStdString();
    EXPECT_EQ(g.Cells(0, 0), "head");
    for (int r = 1; r < g.Rowcount(); ++r) {  // rows move as a whole
      const int original = g.Cells(1, r).toInt();
      EXPECT_EQ(g.Cells(0, r), c.texts[static_cast<size_t>(original)]);
    }
  }
}

// The handler turns each key into its leading number zero-padded to maxLen, so 3, 20 and 100
// compare as numbers rather than as text.
TEST(StringAlignGrid, SortingThroughOnCompareItem) {
  TStringAlignGrid g;
  fill(g, {{"h"}, {"3 kB"}, {"20 kB"}, {"100 kB"}});
  g.OnCompareItem = [](TStringAlignGrid*, int, int, int maxLen, QString& content) {
    content = content.section(' ', 0, 0).rightJustified(maxLen, '0');
  };
  g.SortByColumn(0, true, false);
  EXPECT_EQ(column(g, 0), (std::vector<QString>{"3 kB", "20 kB", "100 kB"}));
}

// An exception from OnCompareItem leaves SortByColumn, yet updates are enabled again, the override
// cursor is gone and no row is lost.
TEST(StringAlignGrid, AFailingComparisonLeavesTheGridUsable) {
  TStringAlignGrid g;
  fill(g, {{"h"}, {"b"}, {"a"}});
  g.OnCompareItem = [](TStringAlignGrid*, int, int, int, QString&) {
    throw std::runtime_error("compare");
  };
  EXPECT_THROW(g.SortByColumn(0, true, false), std::runtime_error);
  EXPECT_TRUE(g.updatesEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(g.model().rowCount(), 2);
}

// Three columns, one header row and two data rows, shown and exposed so that events reach real
// widgets.
class GridOnScreen : public testing::Test {
 protected:
  void SetUp() override {
    fill(grid, {{"h1", "h2", "h3"}, {"a", "b", "c"}, {"d", "e", "f"}});
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  // Clicks the middle of a header section in the header's viewport; sectionViewportPosition
  // already accounts for scrolling.
  void clickHeader(int col) {
    QHeaderView* h = grid.horizontalHeader();
    const int x = h->sectionViewportPosition(col) + h->sectionSize(col) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
  }
  TStringAlignGrid grid;
};

// Without goSortColumnClick every header click raises OnTopRowClick; IsOdd flips on repeated
// clicks of one column and starts again at true on another column.
TEST_F(GridOnScreen, HeaderClicksAlternateOrSort) {
  QSignalSpy spy(&grid, &TStringAlignGrid::OnTopRowClick);
  clickHeader(1);
  clickHeader(1);
  clickHeader(1);
  clickHeader(2);
  ASSERT_EQ(spy.count(), 4);
  const bool odd[] = {true, false, true, true};
  const int col[] = {1, 1, 1, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(spy[i][0].toInt(), col[i]) << i;
    EXPECT_EQ(spy[i][1].toBool(), odd[i]) << i;
  }
  // With sorting on, a header click sorts instead of raising the signal, so the count stays at 4.
  grid.setOptions2(goSortColumnClick);
  clickHeader(0);
  EXPECT_EQ(column(grid, 0), (std::vector<QString>{"a", "d"}));
  clickHeader(0);  // the same column again: reversed
  EXPECT_EQ(column(grid, 0), (std::vector<QString>{"d", "a"}));
  EXPECT_EQ(grid.Cells(0, 0), "h1");
  EXPECT_EQ(spy.count(), 4);
}

// With ExtEdit, Esc discards the typed text and the other keys store it; the current row stays 2
// in every case.
TEST_F(GridOnScreen, ExtEditCommitsOnEnterAndTabAndDiscardsOnEsc) {
  grid.setOptions(goEditing | goRangeSelect);
  grid.setExtEdit(true);
  struct Case {
    Qt::Key key;
    bool stored;
  } cases[] = {{Qt::Key_Escape, false}, {Qt::Key_Return, true}, {Qt::Key_Tab, true},
               {Qt::Key_Up, true},      {Qt::Key_Down, true},   {Qt::Key_F2, true}};
  for (const Case& c : cases) {
    grid.setCells(1, 2, "old");
    grid.setCurrentCell(1, 2);
    grid.setFocus();
    // F2 opens the in-place editor, which is found below by its object name.
    QTest::keyClick(grid.viewport(), Qt::Key_F2);
    auto* editor = grid.findChild<TInplaceEditEx*>("TInplaceEditEx");
    ASSERT_NE(editor, nullptr) << c.key;
    editor->selectAll();
    QTest::keyClicks(editor, "new");
    QTest::keyClick(editor, c.key);
    QApplication::processEvents();
    EXPECT_EQ(grid.Cells(1, 2), c.stored ? "new" : "old") << c.key;
    EXPECT_EQ(grid.Row(), 2) << "the selection stays, key " << c.key;
    // The editor is deleted after each case, so the next findChild cannot return the previous
    // case's editor.
    delete grid.findChild<TInplaceEditEx*>("TInplaceEditEx");
  }
}

// Dragging a header section moves the column's cells, alignment and width to the new grid index;
// the other columns shift left and the header goes back to showing visual index equal to grid
// index.
TEST_F(GridOnScreen, MovingAColumnMovesItsCells) {
  grid.setOptions(goColMoving);
  grid.SetColAlignment(0, almRight);
  grid.setColWidths(0, 33);
  grid.horizontalHeader()->moveSection(0, 2);  // what a drag of the header does
  EXPECT_EQ(grid.Cells(0, 0), "h2");
  EXPECT_EQ(grid.Cells(2, 0), "h1");
  EXPECT_EQ(grid.Cells(2, 2), "d");
  EXPECT_EQ(grid.GetColAlignment(2), almRight);
  EXPECT_EQ(grid.ColWidths(2), 33);
  EXPECT_EQ(grid.horizontalHeader()->visualIndex(2), 2);  // the header shows grid order
  EXPECT_EQ(grid.Text(), "h2\th3\th1\r\nb\tc\ta\r\ne\tf\td\r\n");
}

// CanEditShow needs goEditing and the handler's consent; without goEditing it is false even for a
// column the handler allows.
TEST_F(GridOnScreen, OnCanEditCellDecides) {
  grid.setOptions(goEditing);
  grid.OnCanEditCell = [](TStringAlignGrid*, int col, int, bool& can) { can = col != 0; };
  grid.setCurrentCell(0, 1);
  EXPECT_FALSE(grid.CanEditShow());
  EXPECT_FALSE(grid.CanEditCell());
  grid.setCurrentCell(2, 1);
  EXPECT_TRUE(grid.CanEditShow());
  grid.setOptions(0);
  EXPECT_FALSE(grid.CanEditShow());
}

// Setting a replace editor turns ExtEdit on and hides the widget. Entering an editable cell shows
// it with the cell's text instead of the in-place editor, and leaving the cell writes its text
// back and hides it again.
TEST_F(GridOnScreen, ReplaceEditorTakesOverAndWritesBack) {
  QWidget parent;
  QComboBox combo(&parent);
  combo.addItems({"low", "high"});
  grid.setParent(&parent);
  grid.setOptions(goEditing);
  grid.setReplaceEditor(&combo);
  EXPECT_TRUE(grid.ExtEdit());
  EXPECT_TRUE(combo.isHidden());
  parent.show();
  grid.setCells(1, 1, "high");
  grid.setCurrentCell(1, 1);
  EXPECT_FALSE(grid.CanEditShow());  // the combo box shows instead of the in-place editor
  EXPECT_TRUE(combo.isVisible());
  EXPECT_EQ(combo.currentText(), "high");
  combo.setCurrentIndex(0);
  grid.setCurrentCell(2, 2);  // leaving the cell writes the choice back
  EXPECT_FALSE(combo.isVisible());
  EXPECT_EQ(grid.Cells(1, 1), "low");
  // The grid is a fixture member; detaching it keeps the local parent from deleting it when the
  // test ends.
  grid.setParent(nullptr);
}

// With goRowSelect the current cell selects its whole row, and a repaint asks OnGetCellColor for
// the cells drawn.
TEST_F(GridOnScreen, RowSelectionAndCellColours) {
  grid.setOptions(goRowSelect);
  int asked = 0;
  grid.OnGetCellColor = [&](TStringAlignGrid*, int, int, TColor&, TGridDrawState) { ++asked; };
  grid.setCurrentCell(2, 2);
  grid.viewport()->repaint();
  EXPECT_GT(asked, 0);
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1);
}

}  // namespace
}  // namespace vel
