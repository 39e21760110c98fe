// The cells of TStringAlignGrid: a ColCount x RowCount table of texts addressed in grid
// coordinates (col, row), fixed rows and columns included. Qt's view sees the data cells
// only; the fixed row and column are the view's header texts. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace vel {

class StringGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit StringGridModel(QObject* parent = nullptr);

  int ColCount() const { return m_cols; }
  int RowCount() const { return static_cast<int>(m_cells.size()); }
  int FixedRows() const { return m_fixedRows; }
  int FixedCols() const { return m_fixedCols; }
  void resize(int cols, int rows);
  void setFixed(int fixedCols, int fixedRows);
  void setEditable(bool on) { m_editable = on; }

  QString cell(int col, int row) const;
  void setCell(int col, int row, const QString& text);
  // Exchanges two rows' entries (every column); the caller announces the layout change.
  void exchangeRows(int a, int b) { std::swap(m_cells[a], m_cells[b]); }
  // Moves a column's cells (every row) from one position to another.
  void moveColumn(int from, int to);

  // Grid coordinates of a view index and back.
  int gridCol(const QModelIndex& i) const { return i.column() + m_fixedCols; }
  int gridRow(const QModelIndex& i) const { return i.row() + m_fixedRows; }
  QModelIndex indexOf(int col, int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int m_cols = 0;
  int m_fixedCols = 0;
  int m_fixedRows = 0;
  bool m_editable = false;
  std::vector<std::vector<QString>> m_cells;  // [row][col]
};

}  // namespace vel
