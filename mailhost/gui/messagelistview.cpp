/*
 * Sizes the columns of a sortable, row-selecting message table to its viewport. Received and Size
 * get a width measured once from the model's widest texts, in bold and with the font's widest
 * digit. From gets the widest size hint among the rows in view, and Subject stretches over the
 * rest. fitColumns runs at construction, on every resize, and on model resets, layout changes and
 * row inserts; a font or style change re-measures the fixed widths first. sectionResized marks a
 * column the user dragged so that fitColumns leaves it alone, and m_fitting keeps the view's own
 * resizes from counting as the user's.
 */
#include "mailhost/gui/messagelistview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <algorithm>

namespace mailhost {
namespace {

// Subject keeps at least 30% of the list's width: the other columns share the rest, Received
// and Size (short, and read whole) first; From takes at most a quarter of the list.
constexpr double kOthersShare = 0.70;
constexpr double kFromShare = 0.25;
// From comes last, so it gets only what Received and Size leave. For example, with room 1000 the
// share is 700; Received takes 120 and Size takes 60, leaving 520; From wants 400 but is capped at
// 250, leaving 270.
constexpr int kFitted[] = {MessageListModel::kReceived, MessageListModel::kSize,
                           MessageListModel::kFrom};
// Rows measured for From when the list has no height yet.
constexpr int kRowsWithoutView = 64;

// The font's widest digit.
QChar widestDigit(const QFontMetrics& metrics) {
  // Starts at '0' and replaces it only with a strictly wider digit, so a tie keeps the lower
  // digit.
  QChar widest = '0';
  for (QChar d = '1'; d <= '9'; d = QChar(d.unicode() + 1))
    if (metrics.horizontalAdvance(d) > metrics.horizontalAdvance(widest)) widest = d;
  return widest;
}

// The width of text with every digit drawn as `digit`.
int advanceWithDigits(const QFontMetrics& metrics, QString text, QChar digit) {
  for (QChar& c : text)
    if (c.isDigit()) c = digit;
  return metrics.horizontalAdvance(text);
}

}  // namespace

MessageListView::MessageListView(MessageListModel& model, QWidget* parent) : QTableView(parent) {
  setObjectName("messages");
  setModel(&model);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(true);
  sortByColumn(MessageListModel::kReceived, Qt::DescendingOrder);
  setShowGrid(false);
  setWordWrap(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  // Row height is the font's line height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* header = horizontalHeader();
  header->setHighlightSections(false);
  header->setSectionResizeMode(MessageListModel::kSubject, QHeaderView::Stretch);
  // sectionResized also fires for resizes made in code, so sectionResized checks m_fitting to tell
  // them apart from the user's.
  connect(header, &QHeaderView::sectionResized, this,
          [this](int column, int, int) { sectionResized(column); });
  // Other rows in view: another sender may be the widest.
  connect(&model, &QAbstractItemModel::modelReset, this, &MessageListView::fitColumns);
  connect(&model, &QAbstractItemModel::layoutChanged, this, &MessageListView::fitColumns);
  connect(&model, &QAbstractItemModel::rowsInserted, this, &MessageListView::fitColumns);
  measureFixedColumns();
  fitColumns();
}

// Received and Size can show the widest text of their kind whatever mail comes: measured once,
// not row by row.
void MessageListView::measureFixedColumns() {
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const QChar digit = widestDigit(metrics);
  // Adds the focus frame's horizontal margin plus one pixel, on each side of the text.
  const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  for (int column : {MessageListModel::kReceived, MessageListModel::kSize}) {
    int text = 0;
    for (const QString& s : MessageListModel::widestTexts(column))
      text = std::max(text, advanceWithDigits(metrics, s, digit));
    m_fixedWidth[static_cast<std::size_t>(column)] = text + margin;
  }
}

int MessageListView::contentWidth(int column) const {
  int width = horizontalHeader()->sectionSizeHint(column);
  if (column != MessageListModel::kFrom)
    return std::max(width, m_fixedWidth[static_cast<std::size_t>(column)]);
  const int rows = model()->rowCount();
  const int first = std::max(0, rowAt(0));
  // rowAt gives -1 below the last row or when the viewport has no height. In that case last
  // becomes min(rows, first + 64) - 1: 9 for 10 rows, and -1 for none, so the loop is skipped and
  // the header's hint stands.
  int last = viewport()->height() > 0 ? rowAt(viewport()->height() - 1) : -1;
  if (last < 0) last = std::min(rows, first + kRowsWithoutView) - 1;
  for (int row = first; row <= last; ++row)
    width = std::max(width, sizeHintForIndex(model()->index(row, column)).width());
  return width;
}

void MessageListView::fitColumns() {
  // Sets m_fitting for the whole call and restores its old value on return, so the resizeSection
  // calls below are not taken for the user's.
  const QScopedValueRollback fitting(m_fitting, true);
  const int room = viewport()->width();
  int left = static_cast<int>(room * kOthersShare);
  for (int column : kFitted)
    if (m_userSized[static_cast<std::size_t>(column)]) left -= columnWidth(column);
  for (int column : kFitted) {
    if (m_userSized[static_cast<std::size_t>(column)]) continue;
    int want = contentWidth(column);
    if (column == MessageListModel::kFrom)
      want = std::min(want, static_cast<int>(room * kFromShare));
    // The width is held between 0 and what is left. Once the user's columns use up the share, the
    // remaining fitted columns get 0.
    const int width = std::clamp(want, 0, std::max(left, 0));
    horizontalHeader()->resizeSection(column, width);
    // Subtracts the size the header actually set, which can differ from the one asked for.
    left -= horizontalHeader()->sectionSize(column);
  }
}

void MessageListView::sectionResized(int column) {
  // Subject is never marked, since it stretches; out-of-range columns are ignored.
  if (!m_fitting && column != MessageListModel::kSubject && column >= 0 &&
      column < MessageListModel::kColumnCount)
    m_userSized[static_cast<std::size_t>(column)] = true;
}

void MessageListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  fitColumns();
}

void MessageListView::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter carries KeypadModifier, so that flag is masked out; any other modifier lets the
  // key through to QTableView.
  const bool open = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                    (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!open) {
    QTableView::keyPressEvent(event);
    return;
  }
  event->accept();
  emit openRequested();
}

void MessageListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // Both change the font metrics and the style's margin that the fixed widths were measured with.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    measureFixedColumns();
    fitColumns();
  }
}

}  // namespace mailhost
