/*
 * Tests TColumnFitter through a three-column QTreeView. FittedView builds the model, the view and
 * the fitter, in that order. Each test sizes and shows the view before calling Fit(), because the
 * fitter shares out the viewport's width. Expected widths are the larger of the header's size hint
 * and the view's column size hint, which is the content width the header describes.
 */
#include "controls/columnfitter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <memory>

namespace vel {
namespace {

// A view with three columns: a short one, a long one and a short one.
struct FittedView {
  explicit FittedView(int stretch) {
    model.setHorizontalHeaderLabels({"Id", "Name", "Flag"});
    for (const char* name : {"a", "Spamhaus ZEN (SBL, XBL and PBL combined)", "b"}) {
      model.appendRow({new QStandardItem("7"), new QStandardItem(name), new QStandardItem("yes")});
    }
    view.setModel(&model);
    view.setRootIsDecorated(false);
    fitter = TColumnFitter::Install(view, *view.header(), stretch);
  }
  // The content width of a column as the fitter defines it: the wider of the title and the widest
  // cell.
  int content(int c) const {
    return std::max(view.header()->sectionSizeHint(c),
                    static_cast<const QAbstractItemView&>(view).sizeHintForColumn(c));
  }
  int width(int c) const { return view.header()->sectionSize(c); }
  int viewport() const { return view.viewport()->width(); }

  // Declared before the view, so the view is destroyed first; the fitter is a child of the view's
  // header and goes with it.
  QStandardItemModel model;
  QTreeView view;
  TColumnFitter* fitter;
};

TEST(ColumnFitter, ColumnsFitTheirContentAndTheStretchColumnTakesTheRest) {
  const struct {
    const char* name;
    int stretch;
    int viewWidth;
  } cases[] = {
      {"wide view, long column stretches", 1, 700},
      {"wide view, last column stretches", 2, 700},
      {"narrow view: content kept, view scrolls", 1, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FittedView v(c.stretch);
    v.view.resize(c.viewWidth, 200);
    v.view.show();
    v.fitter->Fit();
    int total = 0;
    for (int col = 0; col < 3; ++col) {
      EXPECT_GE(v.width(col), v.content(col)) << col;
      // Only the stretch column may be wider than its content; the others keep exactly their
      // measured width.
      if (col != c.stretch) {
        EXPECT_EQ(v.width(col), v.content(col)) << col;
      }
      total += v.width(col);
    }
    // In the 120-pixel case the columns together exceed the viewport, so the total equals
    // ContentWidth() and the view scrolls instead of shrinking a column.
    EXPECT_EQ(total, std::max(v.viewport(), v.fitter->ContentWidth()));
    // Checks that the long column really is wider than a good part of its text; otherwise the
    // narrow case would prove nothing.
    EXPECT_GT(v.content(1), v.view.fontMetrics().horizontalAdvance("Spamhaus ZEN (SBL, XBL"));
  }
}

TEST(ColumnFitter, AResizeSharesOutTheRoomAgain) {
  FittedView v(1);
  v.view.resize(700, 200);
  v.view.show();
  v.fitter->Fit();
  const int before = v.width(1);
  const int viewportBefore = v.viewport();
  v.view.resize(900, 200);
  // Lets the resize event reach the fitter's event filter before the widths are read.
  QApplication::processEvents();
  ASSERT_GT(v.viewport(), viewportBefore);
  // Nothing is measured again, so whatever the viewport gained goes entirely to the stretch
  // column.
  EXPECT_EQ(v.width(1), before + (v.viewport() - viewportBefore));
  EXPECT_EQ(v.width(0) + v.width(1) + v.width(2), v.viewport());
}

TEST(ColumnFitter, HiddenColumnsStayHiddenAndTheViewGoesFirst) {
  auto v = std::make_unique<FittedView>(1);
  v->view.header()->hideSection(2);
  v->view.resize(500, 200);
  v->view.show();
  v->fitter->Fit();
  EXPECT_TRUE(v->view.header()->isSectionHidden(2));
  // With column 2 hidden, only columns 0 and 1 share the viewport.
  EXPECT_EQ(v->width(0) + v->width(1), v->viewport());
  // Tearing down: the model is freed after the view here; nothing of the fitter runs.
  v.reset();
}

}  // namespace
}  // namespace vel
