// TColumnListBox: a list (or check list) that shows its items in a fixed number of columns,
// filled top to bottom and then left to right, as the multi-column list boxes of the settings
// pages. GUI thread only.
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

 private:
  void fitColumns();

  const int m_columns;
};

}  // namespace vel
