/*
 * A list widget that, for more than one column, lets its items flow top to bottom and wrap into
 * further columns. On each resize it sets the grid width to the viewport width divided by the
 * column count.
 */
#include "dialogs/columnlistbox.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace vel {

// The count is clamped to at least 1; with a single column the widget stays an ordinary list.
TColumnListBox::TColumnListBox(int Columns, QWidget* parent)
    : QListWidget(parent), m_columns(std::max(Columns, 1)) {
  if (m_columns > 1) {
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
}

void TColumnListBox::resizeEvent(QResizeEvent* e) {
  QListWidget::resizeEvent(e);
  fitColumns();
}

void TColumnListBox::fitColumns() {
  if (m_columns <= 1) return;
  // Example: a 300 px viewport with 3 columns gives 100 px cells, but never less than 40 px.
  const int width = std::max(viewport()->width() / m_columns, 40);
  const int height = fontMetrics().height() + 4;
  setGridSize(QSize(width, height));
}

}  // namespace vel
