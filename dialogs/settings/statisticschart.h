// TStatisticsChart: the bar chart of the statistics page, drawn with QPainter: one bar per
// value in order, labelled with its key below (turned when they do not fit), with the values
// on the bars when marks are on; no legend, no title. GUI thread only.
#pragma once

#include <QWidget>
#include <vector>

#include "dialogs/settings/statisticsmodel.h"

namespace vel {

class TStatisticsChart : public QWidget {
  Q_OBJECT

 public:
  explicit TStatisticsChart(QWidget* parent = nullptr);

  void SetBars(std::vector<TStatBar> Bars, bool Marks);
  void Clear();
  const std::vector<TStatBar>& Bars() const { return m_bars; }
  bool Marks() const { return m_marks; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::vector<TStatBar> m_bars;
  bool m_marks = false;
};

}  // namespace vel
