// TStringAlignGrid: the result grid. A string grid (ColCount x RowCount cells, the first row
// and column optionally fixed, shown as headers) with per-column text alignment, a colour per
// cell (OnGetCellColor), fitting of column widths and row heights to the texts, sorting or
// OnTopRowClick by a click on the header row, an in-place editor that commits on Enter and
// discards on Esc (ExtEdit, TInplaceEditEx), an optional foreign control laid over the edited
// cell (ReplaceEditor), and export as tab-separated Text or as an HTML table.
//
// Cells are QStrings addressed (col, row) in grid coordinates, fixed row 0 included.
// Events with a var parameter are std::function members (a Qt signal returns nothing);
// notify events are Qt signals. OnGetCellColor may also set the text colour of the cell being
// drawn with setCellFontColor (as a handler sets the canvas font colour).
// The HTML export escapes &, <, >, " and ' in cell texts (they can hold mail subjects and
// addresses). GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "controls/stringgridmodel.h"
#include "controls/uicolors.h"

namespace vel {

enum TMyAlign : uint8_t { almRight, almLeft, almCenter };

enum TNewGridOption : unsigned { gomultiline = 1u, goSortColumnClick = 2u };
using TNewGridOptions = unsigned;

// The grid options the system uses.
enum TGridOption : unsigned {
  goRangeSelect = 1u << 0,
  goDrawFocusSelected = 1u << 1,
  goColSizing = 1u << 2,
  goColMoving = 1u << 3,
  goEditing = 1u << 4,
  goTabs = 1u << 5,
  goRowSelect = 1u << 6,
  goAlwaysShowEditor = 1u << 7,
};
using TGridOptions = unsigned;

enum TGridDrawStateBit : unsigned { gdSelected = 1u, gdFocused = 2u, gdFixed = 4u };
using TGridDrawState = unsigned;

class TStringAlignGrid : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kDefaultColWidth = 64;
  static constexpr int kDefaultRowHeight = 24;
  static constexpr int kGridLineWidth = 1;

  explicit TStringAlignGrid(QWidget* parent = nullptr);
  ~TStringAlignGrid() override;

  // ---- the string grid
  int ColCount() const { return m_model.ColCount(); }
  void setColCount(int n);
  int Rowcount() const { return m_model.RowCount(); }
  // Raises OnRowCountChange when the count changes.
  void setRowcount(int n);
  int FixedRows() const { return m_model.FixedRows(); }
  void setFixedRows(int n);  // 0 or 1
  int FixedCols() const { return m_model.FixedCols(); }
  void setFixedCols(int n);  // 0 or 1
  QString Cells(int col, int row) const { return m_model.cell(col, row); }
  void setCells(int col, int row, const QString& text) { m_model.setCell(col, row, text); }
  int ColWidths(int col) const;
  void setColWidths(int col, int width);
  int RowHeights(int row) const;
  void setRowHeights(int row, int height);
  int Col() const;
  int Row() const;
  void setCurrentCell(int col, int row);
  TGridOptions Options() const { return m_options; }
  void setOptions(TGridOptions o);
  bool DefaultDrawing() const { return m_defaultDrawing; }
  void setDefaultDrawing(bool on) { m_defaultDrawing = on; }
  TColor Color() const { return m_color; }
  void setColor(TColor c);

  // ---- the aligned grid
  TMyAlign Alignment() const { return m_alignment; }
  void setAlignment(TMyAlign a);
  TMyAlign GetColAlignment(int col) const;
  void SetColAlignment(int col, TMyAlign a);
  bool ExtEdit() const { return m_extEdit; }
  virtual void setExtEdit(bool on);
  QWidget* ReplaceEditor() const { return m_replaceEditor; }
  void setReplaceEditor(QWidget* w);
  TNewGridOptions Options2() const { return m_options2; }
  void setOptions2(TNewGridOptions o) { m_options2 = o; }
  QChar Textsepchar() const { return m_textSep; }
  void setTextsepchar(QChar c) { m_textSep = c; }
  QChar Paddingchar() const { return m_paddingChar; }
  void setPaddingchar(QChar c) { m_paddingChar = c; }
  QString HTMLborderstyle() const { return m_htmlBorderStyle; }
  void setHTMLborderstyle(const QString& s) { m_htmlBorderStyle = s; }

  QString Text() const;
  QString HTML() const;
  int GetTotalWidth() const;
  void AutoSizeCells(bool sizeCols, bool sizeRows, int maxColWidth);
  void SortByColumn(int col, bool ascending, bool padded);
  // Raises OnCanEditCell for the current cell (the grid itself does not call it).
  virtual bool CanEditCell();
  virtual void TopRowClick(int col);
  void setCellFontColor(TColor c) { m_cellFontColor = c; }

  std::function<void(TStringAlignGrid* Sender, int ACol, int ARow, TColor& AColor,
                     TGridDrawState AState)>
      OnGetCellColor;
  std::function<void(TStringAlignGrid* Sender, int ACol, int ARow, bool& Acanedit)> OnCanEditCell;
  std::function<void(TStringAlignGrid* Sender, int ACol, int ARow, int MaxLen, QString& content)>
      OnCompareItem;
  std::function<void(TStringAlignGrid* Sender, int ACol, int ARow, QString& Value)> OnGetEditText;

  // Draws one cell as the grid does (public for the header and the item delegate).
  void drawCell(QPainter& p, const QRect& rect, int col, int row, TGridDrawState state);
  // The editing decision for the current cell; shows the replace editor when it takes over.
  bool CanEditShow();
  // Writes an edited text into a cell (the accept flag of TInplaceEditEx decides).
  void SetEditText(int col, int row, const QString& text);
  StringGridModel& model() { return m_model; }

 signals:
  void OnTopRowClick(int ACol, bool IsOdd);
  void OnRowCountChange();

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void applySizes();
  void placeReplaceEditor();
  void hideReplaceEditor();
  void headerClicked(int logical);
  void columnMoved(int logical, int oldVisual, int newVisual);
  void sectionResized(Qt::Orientation o, int logical, int newSize);
  int textWidth(const QString& text) const;
  int textHeight(const QString& text) const;
  QString sortKey(int col, int row, int maxLen, bool padded) const;

  StringGridModel m_model;
  TGridOptions m_options = goRangeSelect;
  TNewGridOptions m_options2 = 0;
  TMyAlign m_alignment = almLeft;
  std::vector<std::optional<TMyAlign>> m_colAlignments;
  bool m_extEdit = false;
  QPointer<QWidget> m_replaceEditor;
  int m_replaceCol = -1, m_replaceRow = -1;
  int m_headerClickCol = -1;
  int m_sortedCol = -1;
  bool m_sortedAscending = true;
  QChar m_textSep = '\t';
  QChar m_paddingChar = ' ';
  QString m_htmlBorderStyle;
  bool m_defaultDrawing = true;
  TColor m_color = clWindow;
  std::optional<TColor> m_cellFontColor;
  std::vector<int> m_colWidths;
  std::vector<int> m_rowHeights;
  bool m_applyingSizes = false;
};

}  // namespace vel
