/*
 * A white widget that paints a bar chart with QPainter from the bars given by SetBars. Each paint
 * finds the value range, which always includes zero. It then reserves a band below the plot for
 * the labels, turned by 90 degrees when the widest label does not fit its slot. After that it
 * draws the axis, the zero line, the two range values and the bars.
 */
#include "dialogs/settings/statisticschart.h"

#include <QPainter>
#include <algorithm>

#include "controls/uitext.h"

namespace vel {

namespace {

// Pixels of free space on every side of the chart.
constexpr int kMargin = 8;
// Pixels reserved left of the plot for the highest and lowest value texts.
constexpr int kAxisWidth = 60;

}  // namespace

TStatisticsChart::TStatisticsChart(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void TStatisticsChart::SetBars(std::vector<TStatBar> Bars, bool Marks) {
  m_bars = std::move(Bars);
  m_marks = Marks;
  // update schedules a repaint instead of painting at once.
  update();
}

void TStatisticsChart::Clear() {
  // m_marks is kept; only SetBars changes it.
  m_bars.clear();
  update();
}

void TStatisticsChart::paintEvent(QPaintEvent*) {
  // With no bars only the auto-filled white background shows.
  if (m_bars.empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QFontMetrics fm = fontMetrics();
  // Both start at 0, so the zero line always lies in the range: values 5 and 9 give bottom 0 and
  // top 9.
  int64_t top = 0, bottom = 0;
  for (const TStatBar& b : m_bars) {
    top = std::max(top, b.Value);
    bottom = std::min(bottom, b.Value);
  }
  // All values zero would make top - bottom zero and divide by zero in yOf.
  if (top == bottom) top = bottom + 1;

  // Labels below the bars, turned when they don't fit beside each other.
  const int count = static_cast<int>(m_bars.size());
  const QRect area =
      rect().adjusted(kMargin + kAxisWidth, kMargin + fm.height(), -kMargin, -kMargin);
  // Each bar gets an equal share of the width: 300 px and 4 bars give 75 px slots.
  const double slot = static_cast<double>(area.width()) / count;
  int labelWidth = 0;
  for (const TStatBar& b : m_bars)
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(ansiToQString(b.Label)));
  // A 4 px gap must remain between neighbouring labels.
  const bool turned = labelWidth > slot - 4;
  // Turned labels need their full width as height, but the band never takes more than a third of
  // the area.
  const int labelHeight = std::min(turned ? labelWidth : fm.height(), area.height() / 3);
  const QRect plot = area.adjusted(0, 0, 0, -labelHeight - 4);
  // A linear map: bottom goes to plot.bottom() and top to plot.top(); with bottom 0, top 10 and a
  // 100 px plot, value 5 lands 50 px above the bottom.
  auto yOf = [&](int64_t v) {
    return plot.bottom() - static_cast<int>(static_cast<double>(v - bottom) * plot.height() /
                                            static_cast<double>(top - bottom));
  };

  // Axis with the highest and lowest value and the zero line.
  p.setPen(palette().color(QPalette::WindowText));
  p.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
  p.drawLine(plot.left(), yOf(0), plot.right(), yOf(0));
  for (int64_t v : {top, bottom}) {
    const QString t = QString::number(v);
    p.drawText(QRect(kMargin, yOf(v) - fm.height() / 2, kAxisWidth - 4, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, t);
  }

  const QColor barColor(0x33, 0x66, 0xcc);
  for (int i = 0; i < count; ++i) {
    const TStatBar& b = m_bars[i];
    // The bar fills the middle 70% of its slot; in a 75 px slot, x0 = 11 and x1 = 63 from the slot
    // start.
    const int x0 = plot.left() + static_cast<int>(i * slot + slot * 0.15);
    const int x1 = plot.left() + static_cast<int>((i + 1) * slot - slot * 0.15);
    const int y0 = yOf(0), y1 = yOf(b.Value);
    // min and max let negative bars hang below the zero line; each bar is at least 1 px wide.
    const QRect bar(QPoint(x0, std::min(y0, y1)), QPoint(std::max(x1, x0 + 1), std::max(y0, y1)));
    p.fillRect(bar, barColor);
    if (m_marks) {
      p.setPen(palette().color(QPalette::WindowText));
      // The text box is 20 px wider than the bar on each side, so a value wider than a thin bar is
      // not clipped.
      p.drawText(QRect(x0 - 20, bar.top() - fm.height() - 1, x1 - x0 + 40, fm.height()),
                 Qt::AlignHCenter | Qt::AlignBottom, QString::number(b.Value));
    }
    // Used for turned labels, whose length is bounded by the label band height.
    const QString label = fm.elidedText(ansiToQString(b.Label), Qt::ElideRight, labelHeight);
    p.save();
    if (turned) {
      // The origin moves to the slot centre, shifted by half the ascent so the turned text is
      // centred, and the rotation makes the text run downwards.
      p.translate(plot.left() + (i + 0.5) * slot - fm.ascent() / 2.0, plot.bottom() + 4);
      p.rotate(90);
      p.drawText(QPoint(0, 0), label);
    } else {
      p.drawText(QRect(plot.left() + static_cast<int>(i * slot), plot.bottom() + 4,
                       static_cast<int>(slot), fm.height()),
                 Qt::AlignHCenter | Qt::AlignTop,
                 fm.elidedText(ansiToQString(b.Label), Qt::ElideRight, static_cast<int>(slot)));
    }
    // Undoes the translation and rotation before the next bar.
    p.restore();
  }
}

}  // namespace vel
