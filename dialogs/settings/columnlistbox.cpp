/*
 * Turns a QListWidget into a column list by wrapping it top to bottom and setting a grid cell
 * width. The cell width is the viewport width split by the column count, but never under the
 * widest item plus a gap or 40 pixels; the widest width grows as rows are inserted or changed,
 * starts over on a model reset, and any change or resize sets the grid again. One column leaves a
 * plain list.
 */
#include "dialogs/settings/columnlistbox.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace vel {

namespace {

// Room beside an item's own width inside its column.
constexpr int kColumnGap = 8;

}  // namespace

TColumnListBox::TColumnListBox(int Columns, QWidget* parent)
    : QListWidget(parent), m_columns(std::max(Columns, 1)) {
  if (m_columns > 1) {
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
}

void TColumnListBox::resizeEvent(QResizeEvent* e) {
  QListWidget::resizeEvent(e);
  fitColumns();
}

void TColumnListBox::rowsInserted(const QModelIndex& parent, int start, int end) {
  QListWidget::rowsInserted(parent, start, end);
  measure(start, end);
}

void TColumnListBox::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
  QListWidget::dataChanged(topLeft, bottomRight, roles);
  if (topLeft.isValid() && bottomRight.isValid()) measure(topLeft.row(), bottomRight.row());
}

void TColumnListBox::reset() {
  QListWidget::reset();
  m_widest = 0;
  measure(0, count() - 1);
}

void TColumnListBox::measure(int first, int last) {
  if (m_columns <= 1) return;
  int widest = m_widest;
  for (int r = std::max(first, 0); r <= last && r < count(); ++r)
    widest = std::max(widest, sizeHintForIndex(model()->index(r, 0)).width());
  if (widest == m_widest) return;
  m_widest = widest;
  fitColumns();
}

void TColumnListBox::fitColumns() {
  if (m_columns <= 1) return;
  // E.g. 600 pixels, 3 columns and a widest item of 250 give max(200, 258, 40) = 258.
  const int width = std::max({viewport()->width() / m_columns, m_widest + kColumnGap, 40});
  const int height = fontMetrics().height() + 4;
  if (gridSize() != QSize(width, height)) setGridSize(QSize(width, height));
}

}  // namespace vel
