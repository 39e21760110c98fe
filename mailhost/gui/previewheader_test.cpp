/*
 * Tests PreviewHeader in a pane laid out like the explorer's, at widths measured in lengths of one
 * long date. The date is never cut and moves below the sender at 1.2 date lengths or less. The
 * subject and sender are cut to their labels with an ellipsis. Widening the pane restores the
 * whole sender, and clear empties all three labels.
 */
#include "mailhost/gui/previewheader.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace mailhost;

namespace {

// A pane with the header above room for the body, as in the explorer.
struct Pane {
  QWidget widget;
  // Parented to widget, which deletes it.
  PreviewHeader* header = new PreviewHeader(&widget);
  explicit Pane(int width) {
    auto* layout = new QVBoxLayout(&widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addStretch(1);
    widget.resize(width, 400);
    widget.show();
  }
};

// The width a label's text takes on one line.
int textWidth(const QLabel& label) {
  return label.fontMetrics().horizontalAdvance(label.text());
}

}  // namespace

// However narrow the pane, the date is whole; the subject and the sender are cut (with an
// ellipsis) to their labels, and the date moves below the sender when the row gets short.
TEST(PreviewHeader, TheDateIsWholeAtAnyWidth) {
  const QString subject = "Your account statement for December is ready: please review it now";
  const QString from = "Customer Service <customer.service@international-bank.example>";
  const QString date = "Tuesday, 15 December 2026 10:15:00 Central European Standard Time";
  // Widths in lengths of the date on one line.
  const int dateWidth = QLabel().fontMetrics().horizontalAdvance(date);
  const struct {
    double dates;
    bool dateBelow;
  } cases[] = {{4, false}, {2, false}, {1.2, true}, {0.5, true}, {0.2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dates);
    Pane pane(static_cast<int>(dateWidth * c.dates));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane.widget));
    PreviewHeader& header = *pane.header;
    header.showMessage(subject, from, date);
    // Lets pending layout and resize events run before measuring.
    QCoreApplication::processEvents();
    auto* dateLabel = header.findChild<QLabel*>("previewdate");
    ASSERT_TRUE(dateLabel);
    EXPECT_EQ(dateLabel->text(), date);
    EXPECT_EQ(header.dateBelow(), c.dateBelow);
    if (c.dates >= 1) {
      EXPECT_GE(dateLabel->width(), textWidth(*dateLabel)) << "on one line";
    }
    EXPECT_LE(dateLabel->geometry().right(), header.contentsRect().right());
    // A date wrapped onto several lines must be tall enough to show all of them.
    EXPECT_GE(dateLabel->height(), dateLabel->heightForWidth(dateLabel->width()))
        << "every line of it";
    for (const char* name : {"previewsubject", "previewfrom"}) {
      auto* label = header.findChild<QLabel*>(name);
      ASSERT_TRUE(label);
      EXPECT_LE(textWidth(*label), label->contentsRect().width()) << name << " fits its label";
      EXPECT_LE(label->geometry().right(), header.contentsRect().right()) << name;
      const QString whole = label == header.findChild<QLabel*>("previewfrom") ? from : subject;
      if (label->text() != whole) {
        // U+2026 is the ellipsis that elidedText appends.
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
      }
    }
    if (c.dates <= 1) {
      // At one date length or less, the sender cannot be shown whole.
      EXPECT_NE(header.findChild<QLabel*>("previewfrom")->text(), from) << "cut";
    }
    EXPECT_EQ(header.from(), from);
    EXPECT_EQ(header.subject(), subject);
  }
}

TEST(PreviewHeader, GrowsBackAndClears) {
  const QString from = "Customer Service <customer.service@international-bank.example>";
  Pane pane(200);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane.widget));
  PreviewHeader& header = *pane.header;
  header.showMessage("Statement", from, "Tuesday, 15 December 2026 10:15");
  QCoreApplication::processEvents();
  auto* fromLabel = header.findChild<QLabel*>("previewfrom");
  EXPECT_NE(fromLabel->text(), from);
  EXPECT_TRUE(header.dateBelow());
  // The resize runs arrange again from the stored whole texts, so the sender is shown uncut.
  pane.widget.resize(1600, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(fromLabel->text(), from) << "whole again when the pane widens";
  EXPECT_FALSE(header.dateBelow());
  header.clear();
  for (const char* name : {"previewsubject", "previewfrom", "previewdate"})
    EXPECT_TRUE(header.findChild<QLabel*>(name)->text().isEmpty()) << name;
}
