// TColumnFitter: sizes the columns of an item view to their content (the wider of the title
// and the widest cell) and gives one column, the stretch column, the room that is left in the
// viewport, never less than its own content (wider content scrolls).
//
// Fit() measures (Adopt() takes the widths the view set itself); call it after filling or
// changing the view's rows. A resize of the viewport
// shares out the measured widths again without measuring. The fitter is a Qt child of the
// view's header and lives as long as it; it never follows the model's signals, so tearing the
// view down cannot reach it. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QAbstractItemView;
class QHeaderView;

namespace vel {

class TColumnFitter final : public QObject {
  Q_OBJECT

 public:
  // A fitter for the view (its header: header); stretchColumn is a logical column.
  static TColumnFitter* Install(QAbstractItemView& view, QHeaderView& header, int stretchColumn);
  // The fitter installed on the header, or null.
  static TColumnFitter* Find(const QHeaderView& header);

  // Measures every visible column and sizes the columns.
  void Fit();
  // Takes the columns' present widths as their content, for views that size their columns
  // themselves, and stretches.
  void Adopt();
  // The measured width of all visible columns together (before stretching).
  int ContentWidth() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TColumnFitter(QAbstractItemView& view, QHeaderView& header, int stretchColumn);
  void apply();

  const QPointer<QAbstractItemView> m_view;
  const QPointer<QHeaderView> m_header;
  const int m_stretch;
  std::vector<int> m_content;  // by logical column; 0 for hidden ones
};

}  // namespace vel
