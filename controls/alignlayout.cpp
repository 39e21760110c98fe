/*
 * Implements TAlignLayout over one list of items, each an owned QLayoutItem with an alignment and
 * an extent. addWidget and placeAfter register widgets, setAlign and setExtent change an entry and
 * invalidate the layout, and QLayout's own addItem, itemAt and takeAt work on the same list.
 * setGeometry carves the rectangle in a fixed pass order (top, bottom, left, right) in list order
 * within each pass, then gives client widgets what remains. The static helpers find the layout
 * through a widget's parent.
 */
#include "controls/alignlayout.h"

#include <QWidget>
#include <algorithm>

namespace vel {

// No margins or spacing, so aligned panels touch each other and the parent's edges.
TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

// Deletes only the item wrappers; a QWidgetItem does not own its widget, and items taken with
// takeAt are no longer in the list.
TAlignLayout::~TAlignLayout() {
  for (Item& i : m_items) delete i.item;
}

// Linear search by widget; a null widget would match an item without a widget, such as one added
// through addItem.
TAlignLayout::Item* TAlignLayout::find(const QWidget* w) {
  for (Item& i : m_items)
    if (i.item->widget() == w) return &i;
  return nullptr;
}

const TAlignLayout::Item* TAlignLayout::find(const QWidget* w) const {
  for (const Item& i : m_items)
    if (i.item->widget() == w) return &i;
  return nullptr;
}

// A null or already listed widget is ignored. Any negative extent takes the current size: the
// height for top or bottom, otherwise the width.
void TAlignLayout::addWidget(QWidget* w, TAlign align, int extent) {
  if (!w || find(w)) return;
  addChildWidget(w);
  if (extent < 0) extent = align == alTop || align == alBottom ? w->height() : w->width();
  m_items.push_back({new QWidgetItem(w), align, extent});
  invalidate();
}

// A listed widget keeps its item and extent and is only moved; a new one takes its current size.
// If `after` is not found, or is w itself (already erased), w is appended.
void TAlignLayout::placeAfter(QWidget* after, QWidget* w, TAlign align) {
  if (!w) return;
  int extent = align == alTop || align == alBottom ? w->height() : w->width();
  QLayoutItem* item = nullptr;
  auto it = std::find_if(m_items.begin(), m_items.end(),
                         [w](const Item& i) { return i.item->widget() == w; });
  if (it != m_items.end()) {
    item = it->item;
    extent = it->extent;
    m_items.erase(it);
  } else {
    addChildWidget(w);
    item = new QWidgetItem(w);
  }
  // Searched after the erase, so the iterator stays valid for the insert.
  auto pos = std::find_if(m_items.begin(), m_items.end(),
                          [after](const Item& i) { return i.item->widget() == after; });
  m_items.insert(pos == m_items.end() ? m_items.end() : pos + 1, {item, align, extent});
  invalidate();
}

// Invalidates only when the alignment really changes.
void TAlignLayout::setAlign(QWidget* w, TAlign align) {
  if (Item* i = find(w); i && i->align != align) {
    i->align = align;
    invalidate();
  }
}

TAlign TAlignLayout::align(const QWidget* w) const {
  const Item* i = find(w);
  return i ? i->align : alNone;
}

int TAlignLayout::extent(const QWidget* w) const {
  const Item* i = find(w);
  return i ? i->extent : 0;
}

// Clamped to at least 0, and applied at once over the parent's contents rectangle instead of
// waiting for the next layout pass.
void TAlignLayout::setExtent(QWidget* w, int extent) {
  if (Item* i = find(w)) {
    i->extent = std::max(0, extent);
    invalidate();
    if (parentWidget()) setGeometry(parentWidget()->contentsRect());
  }
}

std::vector<QWidget*> TAlignLayout::widgets() const {
  std::vector<QWidget*> r;
  for (const Item& i : m_items) r.push_back(i.item->widget());
  return r;
}

// Null when the parent has no layout or one of another type.
TAlignLayout* TAlignLayout::layoutOf(const QWidget* w) {
  if (!w || !w->parentWidget()) return nullptr;
  return qobject_cast<TAlignLayout*>(w->parentWidget()->layout());
}

TAlign TAlignLayout::alignOf(const QWidget* w) {
  const TAlignLayout* l = layoutOf(w);
  return l ? l->align(w) : alNone;
}

// Items added this way get alNone, so setGeometry never places them.
void TAlignLayout::addItem(QLayoutItem* item) {
  m_items.push_back({item, alNone, 0});
}

QLayoutItem* TAlignLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? m_items[static_cast<size_t>(index)].item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = m_items[static_cast<size_t>(index)].item;
  m_items.erase(m_items.begin() + index);
  return item;
}

// Each extent is clamped to what is left, so later widgets get zero size instead of a negative
// one: with 200 pixels of height and top extents 150 and 100, the second gets 50. Hidden widgets
// take no space; QRect's bottom and right are inclusive, hence the +1.
void TAlignLayout::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  QRect rest = r;
  auto place = [](const Item& i, const QRect& g) {
    // Geometry is set only when it differs, avoiding needless move and resize events.
    if (i.item->widget() && i.item->widget()->geometry() != g) i.item->widget()->setGeometry(g);
  };
  auto visible = [](const Item& i) { return i.item->widget() && !i.item->widget()->isHidden(); };
  for (const TAlign a : {alTop, alBottom, alLeft, alRight}) {
    for (const Item& i : m_items) {
      if (i.align != a || !visible(i)) continue;
      switch (a) {
        case alTop: {
          const int h = std::min(i.extent, std::max(0, rest.height()));
          place(i, QRect(rest.left(), rest.top(), rest.width(), h));
          rest.setTop(rest.top() + h);
          break;
        }
        case alBottom: {
          const int h = std::min(i.extent, std::max(0, rest.height()));
          place(i, QRect(rest.left(), rest.bottom() + 1 - h, rest.width(), h));
          rest.setBottom(rest.bottom() - h);
          break;
        }
        case alLeft: {
          const int w = std::min(i.extent, std::max(0, rest.width()));
          place(i, QRect(rest.left(), rest.top(), w, rest.height()));
          rest.setLeft(rest.left() + w);
          break;
        }
        case alRight: {
          const int w = std::min(i.extent, std::max(0, rest.width()));
          place(i, QRect(rest.right() + 1 - w, rest.top(), w, rest.height()));
          rest.setRight(rest.right() - w);
          break;
        }
        default:
          break;
      }
    }
  }
  // Every visible client widget gets the same remaining rectangle.
  for (const Item& i : m_items)
    if (i.align == alClient && visible(i)) place(i, rest);
}

// Sums extents, hidden widgets included, plus 100, with at least 200 by 150: one left panel of 150
// gives a width of 250.
QSize TAlignLayout::sizeHint() const {
  int w = 0, h = 0;
  for (const Item& i : m_items) {
    if (i.align == alTop || i.align == alBottom) h += i.extent;
    if (i.align == alLeft || i.align == alRight) w += i.extent;
  }
  return QSize(std::max(w + 100, 200), std::max(h + 100, 150));
}

// Zero, so the parent can shrink freely; setGeometry's clamping copes with any size.
QSize TAlignLayout::minimumSize() const {
  return QSize(0, 0);
}

}  // namespace vel
