#include "mailhost/gui/previewheader.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

namespace mailhost {
namespace {

// The sender keeps at least this share of its row beside the date.
constexpr int kFromShareDivisor = 3;

QLabel* makeLabel(QWidget& parent, const char* name) {
  auto* label = new QLabel(&parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The label shows as much of text as its width holds.
void showCut(QLabel& label, const QString& text) {
  const int room = label.contentsRect().width();
  label.setText(room > 0 ? label.fontMetrics().elidedText(text, Qt::ElideRight, room) : text);
}

}  // namespace

PreviewHeader::PreviewHeader(QWidget* parent) : QWidget(parent) {
  setObjectName("previewheader");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->setSpacing(2);
  m_subjectLabel = makeLabel(*this, "previewsubject");
  QFont bold = m_subjectLabel->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  m_subjectLabel->setFont(bold);
  m_fromLabel = makeLabel(*this, "previewfrom");
  m_dateLabel = makeLabel(*this, "previewdate");
  // The cut labels take the room they are given, never more.
  for (QLabel* label : {m_subjectLabel, m_fromLabel})
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(m_subjectLabel);
  m_line = new QBoxLayout(QBoxLayout::LeftToRight);
  m_line->setSpacing(fontMetrics().horizontalAdvance(QStringLiteral("    ")));
  m_line->addWidget(m_fromLabel, 1);
  m_line->addWidget(m_dateLabel);
  layout->addLayout(m_line);
}

void PreviewHeader::showMessage(const QString& subject, const QString& from, const QString& date) {
  m_subject = subject;
  m_from = from;
  m_dateLabel->setText(date);
  arrange();
}

void PreviewHeader::clear() {
  showMessage({}, {}, {});
}

bool PreviewHeader::dateBelow() const {
  return m_line->direction() == QBoxLayout::TopToBottom;
}

// Puts the date beside the sender or below it for the width the header has, then cuts the
// texts to their labels.
void PreviewHeader::arrange() {
  const QString date = m_dateLabel->text();
  const int row = contentsRect().width() - layout()->contentsMargins().left() -
                  layout()->contentsMargins().right();
  const int dateWidth = m_dateLabel->fontMetrics().horizontalAdvance(date);
  const bool below =
      !date.isEmpty() && dateWidth + m_line->spacing() > row - row / kFromShareDivisor;
  const auto direction = below ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (m_line->direction() != direction) m_line->setDirection(direction);
  // Beside the sender it keeps one line; on a line of its own it wraps when that is short.
  m_dateLabel->setWordWrap(below);
  // The labels take their widths when the layout runs; they are cut at those widths.
  layout()->activate();
  showCut(*m_subjectLabel, m_subject);
  showCut(*m_fromLabel, m_from);
}

void PreviewHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void PreviewHeader::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) arrange();
}

}  // namespace mailhost
