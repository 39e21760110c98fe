// TAlignLayout: lays out a form's children by their alignment, the way the system's forms
// arrange panels: top-aligned widgets stack from the top (in the order added), bottom-aligned
// from the bottom, then left- and right-aligned ones share the rest from the sides, and the
// client-aligned widget fills what is left. A top or bottom widget keeps its height, a left or
// right one its width (setExtent changes it). Widgets without alignment stay where they are.
// TBetterSplitter works on widgets of such a layout. GUI thread only.
//   auto* l = new TAlignLayout(form);
//   l->addWidget(tree, alLeft, 150);  l->addWidget(editor, alClient);
#pragma once

#include <QLayout>
#include <QPointer>
#include <vector>

namespace vel {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TAlignLayout : public QLayout {
  Q_OBJECT

 public:
  explicit TAlignLayout(QWidget* parent = nullptr);
  ~TAlignLayout() override;

  // extent: height (top, bottom) or width (left, right); -1 takes the widget's current size.
  void addWidget(QWidget* w, TAlign align, int extent = -1);
  // Puts w directly after `after` (or appends it) with the given alignment.
  void placeAfter(QWidget* after, QWidget* w, TAlign align);
  void setAlign(QWidget* w, TAlign align);
  TAlign align(const QWidget* w) const;
  int extent(const QWidget* w) const;
  void setExtent(QWidget* w, int extent);
  // The widgets in layout order.
  std::vector<QWidget*> widgets() const;

  // The alignment of a widget in its parent's TAlignLayout (alNone without one).
  static TAlign alignOf(const QWidget* w);
  static TAlignLayout* layoutOf(const QWidget* w);

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(m_items.size()); }
  void setGeometry(const QRect& r) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;

 private:
  struct Item {
    QLayoutItem* item;  // owned
    TAlign align;
    int extent;
  };
  Item* find(const QWidget* w);
  const Item* find(const QWidget* w) const;

  std::vector<Item> m_items;
};

}  // namespace vel
