// The explorer's message list: rows of a MessageListModel, sorted by a click on a header. Its
// columns fit the room it has at any size: From, Received and Size are as wide as their
// content (the From of the rows in view; the widest date and size that can come) up to a
// cap, and Subject takes the rest, at least 30% of the list. A column the user resized by
// hand keeps its width. Return and Enter ask for the selected messages to be opened, as a
// double-click does for one. UI thread only.
#pragma once

#include <QTableView>
#include <array>

#include "mailhost/gui/messagelistmodel.h"

namespace mailhost {

class MessageListView final : public QTableView {
  Q_OBJECT

 public:
  explicit MessageListView(MessageListModel& model, QWidget* parent = nullptr);

  // Sets the widths of the columns the user did not resize to the room the list has now.
  void fitColumns();

 signals:
  void openRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int contentWidth(int column) const;
  void measureFixedColumns();
  void sectionResized(int column);

  // The widths of the widest Received and Size texts, in the bold of unread rows.
  std::array<int, MessageListModel::kColumnCount> m_fixedWidth{};
  std::array<bool, MessageListModel::kColumnCount> m_userSized{};
  bool m_fitting = false;
};

}  // namespace mailhost
