/*
 * Sizes the sections of an item view's header to their content and gives any spare viewport width
 * to one stretch column. Install creates the fitter as a child of the header and filters viewport
 * events; Find gets it back from the header's direct children. Fit measures each visible column
 * from its size hints, while Adopt takes the current section sizes as content widths. Both store
 * the widths and call apply. Viewport resizes re-run apply only once one of them has filled the
 * stored widths.
 */
#include "controls/columnfitter.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <algorithm>
#include <numeric>

namespace vel {

TColumnFitter* TColumnFitter::Install(QAbstractItemView& view, QHeaderView& header,
                                      int stretchColumn) {
  // Parented to the header, so it is destroyed with it.
  auto* fitter = new TColumnFitter(view, header, stretchColumn);
  view.viewport()->installEventFilter(fitter);
  return fitter;
}

TColumnFitter* TColumnFitter::Find(const QHeaderView& header) {
  return header.findChild<TColumnFitter*>(QString(), Qt::FindDirectChildrenOnly);
}

TColumnFitter::TColumnFitter(QAbstractItemView& view, QHeaderView& header, int stretchColumn)
    : QObject(&header), m_view(&view), m_header(&header), m_stretch(stretchColumn) {
  setObjectName(QStringLiteral("columnfitter"));
  // Last-section stretching would fight the widths apply sets.
  header.setStretchLastSection(false);
}

void TColumnFitter::Fit() {
  if (!m_view || !m_header) return;
  const int count = m_header->count();
  // Hidden columns keep width 0, so they add nothing to ContentWidth.
  m_content.assign(static_cast<size_t>(count), 0);
  for (int c = 0; c < count; ++c) {
    if (m_header->isSectionHidden(c)) continue;
    // Interactive mode lets resizeSection take effect and the user drag the column.
    m_header->setSectionResizeMode(c, QHeaderView::Interactive);
    m_content[static_cast<size_t>(c)] =
        std::max(m_header->sectionSizeHint(c), m_view->sizeHintForColumn(c));
  }
  apply();
}

void TColumnFitter::Adopt() {
  if (!m_view || !m_header) return;
  const int count = m_header->count();
  m_content.assign(static_cast<size_t>(count), 0);
  for (int c = 0; c < count; ++c)
    if (!m_header->isSectionHidden(c)) m_content[static_cast<size_t>(c)] = m_header->sectionSize(c);
  apply();
}

int TColumnFitter::ContentWidth() const {
  return std::accumulate(m_content.begin(), m_content.end(), 0);
}

void TColumnFitter::apply() {
  if (!m_view || !m_header) return;
  const int count = std::min(m_header->count(), static_cast<int>(m_content.size()));
  // For a viewport 500 wide with content 420, the stretch column gains 80. When the content is
  // wider, spare is negative and no column shrinks below its content; a stretch index outside the
  // columns gives the spare to none.
  const int spare = m_view->viewport()->width() - ContentWidth();
  for (int c = 0; c < count; ++c) {
    if (m_header->isSectionHidden(c)) continue;
    int width = m_content[static_cast<size_t>(c)];
    if (c == m_stretch && spare > 0) width += spare;
    if (m_header->sectionSize(c) != width) m_header->resizeSection(c, width);
  }
}

bool TColumnFitter::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize && m_view && watched == m_view->viewport() &&
      !m_content.empty())
    apply();
  // Returns false so the viewport still gets its resize event.
  return false;
}

}  // namespace vel
