// TColumnListBox: a list (or check list) that shows its items in a fixed number of columns,
// filled top to bottom and then left to right, as the multi-column list boxes of the settings
// pages. A column is never narrower than the widest item (the list then scrolls sideways).
// GUI thread only.
#pragma once

#include <QListWidget>

namespace vel {

class TColumnListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TColumnListBox(int Columns, QWidget* parent = nullptr);

  int Columns() const { return m_columns; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  // The widest item is measured as items come and change (virtual overrides: a list being
  // torn down calls the base versions, never these).
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void reset() override;

 private:
  void measure(int first, int last);
  void fitColumns();

  const int m_columns;
  int m_widest = 0;
};

}  // namespace vel
