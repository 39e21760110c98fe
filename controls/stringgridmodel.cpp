/*
 * Stores a grid of strings in grid coordinates and presents it to a Qt table view: the first row
 * and column, when fixed, become the horizontal and vertical header texts, and the remaining cells
 * become model rows and columns shifted by the fixed counts. Writes through setCell choose between
 * header and data change signals, while resizing, fixing and column moves reset or relayout the
 * model.
 */
#include "controls/stringgridmodel.h"

#include <algorithm>

namespace vel {

StringGridModel::StringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void StringGridModel::resize(int cols, int rows) {
  // Negative sizes become 0; shrinking also lowers the fixed counts so they never exceed the new
  // size.
  cols = std::max(0, cols);
  rows = std::max(0, rows);
  beginResetModel();
  m_cols = cols;
  m_cells.resize(static_cast<size_t>(rows));
  for (auto& row : m_cells) row.resize(static_cast<size_t>(cols));
  m_fixedCols = std::min(m_fixedCols, m_cols);
  m_fixedRows = std::min(m_fixedRows, rows);
  endResetModel();
}

void StringGridModel::setFixed(int fixedCols, int fixedRows) {
  beginResetModel();
  // At most one fixed column and one fixed row, and none in an empty dimension: setFixed(3, 2) on
  // a 5 x 6 grid gives 1 and 1.
  m_fixedCols = std::clamp(fixedCols, 0, std::min(1, m_cols));
  m_fixedRows = std::clamp(fixedRows, 0, std::min(1, RowCount()));
  endResetModel();
}

QString StringGridModel::cell(int col, int row) const {
  if (row < 0 || row >= RowCount() || col < 0 || col >= m_cols) return QString();
  return m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void StringGridModel::setCell(int col, int row, const QString& text) {
  if (row < 0 || row >= RowCount() || col < 0 || col >= m_cols) return;
  m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  // A fixed-row cell is a horizontal header: with one fixed row and column, setCell(3, 0)
  // refreshes section 2. The corner cell (0, 0) emits nothing.
  if (row < m_fixedRows) {
    if (col >= m_fixedCols)
      emit headerDataChanged(Qt::Horizontal, col - m_fixedCols, col - m_fixedCols);
  } else if (col < m_fixedCols) {
    emit headerDataChanged(Qt::Vertical, row - m_fixedRows, row - m_fixedRows);
  } else {
    const QModelIndex i = indexOf(col, row);
    emit dataChanged(i, i);
  }
}

void StringGridModel::moveColumn(int from, int to) {
  // Out-of-range or equal positions leave the grid and the view untouched.
  if (from == to || from < 0 || to < 0 || from >= m_cols || to >= m_cols) return;
  emit layoutAboutToBeChanged();
  for (auto& row : m_cells) {
    QString moved = std::move(row[static_cast<size_t>(from)]);
    row.erase(row.begin() + from);
    row.insert(row.begin() + to, std::move(moved));
  }
  emit layoutChanged();
  // Every header section is refreshed, since a move can shift many columns at once.
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

QModelIndex StringGridModel::indexOf(int col, int row) const {
  // Subtracting the fixed counts turns grid coordinates into view coordinates; for a fixed cell
  // this gives a negative, invalid index.
  return index(row - m_fixedRows, col - m_fixedCols);
}

int StringGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount() - m_fixedRows;
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_cols - m_fixedCols;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  return cell(gridCol(index), gridRow(index));
}

bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  setCell(gridCol(index), gridRow(index), value.toString());
  return true;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  // Horizontal header text comes from row 0 and vertical header text from column 0, and only while
  // that row or column is fixed.
  if (o == Qt::Horizontal) return m_fixedRows > 0 ? cell(section + m_fixedCols, 0) : QVariant();
  return m_fixedCols > 0 ? cell(0, section + m_fixedRows) : QVariant();
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (m_editable) f |= Qt::ItemIsEditable;
  return f;
}

}  // namespace vel
