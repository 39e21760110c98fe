/*
 * Colours the entries of address lists by a mask fetched at every paint. initStyleOption asks the
 * m_mask callback for the current mask and lets EntryColor pick the colour. It then writes that
 * colour into both the normal and the highlighted text roles of the option's palette.
 */
#include "dialogs/settings/maskdelegate.h"

#include <QApplication>
#include <QPalette>

#include "controls/uitext.h"

namespace vel {

TMaskDelegate::TMaskDelegate(std::function<std::string()> Mask, QObject* parent)
    : QStyledItemDelegate(parent), m_mask(std::move(Mask)) {}

QColor TMaskDelegate::EntryColor(const QString& Entry, const QString& Mask, bool Selected) {
  // An empty mask gives an invalid colour, so the view keeps its own colours.
  if (Mask.isEmpty()) return {};
  if (Selected) return Qt::white;
  if (Entry.contains(Mask, Qt::CaseSensitive)) return Qt::red;
  return QApplication::palette().color(QPalette::WindowText);
}

void TMaskDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // A missing callback counts as an empty mask.
  const QString mask = ansiToQString(m_mask ? m_mask() : std::string());
  const bool selected = option->state & QStyle::State_Selected;
  const QColor color = EntryColor(option->text, mask, selected);
  if (!color.isValid()) return;
  option->palette.setColor(QPalette::Text, color);
  option->palette.setColor(QPalette::HighlightedText, color);
}

}  // namespace vel
