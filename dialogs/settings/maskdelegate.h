// Draws the entries of the address lists: with a mask set, an entry that contains the mask
// (case-sensitive, anywhere) in red, a selected entry in white on the selection colour, the
// others in the window text colour. GUI thread only.
#pragma once

#include <QStyledItemDelegate>
#include <functional>
#include <string>

namespace vel {

class TMaskDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Mask gives the mask to use at drawing time.
  TMaskDelegate(std::function<std::string()> Mask, QObject* parent);

  // The text colour of an entry (invalid: the view's own).
  static QColor EntryColor(const QString& Entry, const QString& Mask, bool Selected);

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  std::function<std::string()> m_mask;
};

}  // namespace vel
