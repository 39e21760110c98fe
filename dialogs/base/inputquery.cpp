/*
 * Builds a fixed-size dialog with a word-wrapped prompt, a line edit and OK and Cancel buttons.
 * They are placed by hand in dialog units measured from the dialog's font, so the layout grows
 * with the font. Texts arrive and leave as 8-bit strings. InputQueryTranslated runs the dialog
 * modally and writes the edit back only after OK.
 */
#include "dialogs/base/inputquery.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/modalresult.h"
#include "controls/uicolors.h"
#include "controls/uimath.h"
#include "controls/uitext.h"
#include "controls/windowfit.h"
#include "dialogs/base/keyboardorder.h"
#include "dialogs/base/parentedwnd.h"

namespace vel {

namespace {

constexpr TColor kBackground = 0xE7FFFF;
// Longer values are cut: a start value of 300 characters comes back as 255.
constexpr int kMaxLength = 255;

// Dialog units of a font: the average width of the 52 letters and the font's height.
struct DialogUnits {
  explicit DialogUnits(const QFontMetrics& fm)
      : cx(fm.horizontalAdvance(
               QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
           52),
        cy(fm.height()) {}
  // A horizontal unit is a quarter of cx and a vertical one an eighth of cy. With cx 6 and cy 16,
  // x(164) is 246 and y(14) is 28 pixels.
  int x(int n) const { return MulDiv(n, cx, 4); }
  int y(int n) const { return MulDiv(n, cy, 8); }
  int cx;
  int cy;
};

}  // namespace

TInputQueryDialog::TInputQueryDialog(std::string_view caption, std::string_view prompt,
                                     std::string_view value)
    : QDialog(nullptr) {
  setObjectName("InputQuery");
  setWindowTitle(DisplayText(caption));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, toQColor(kBackground));
  setPalette(pal);
  setAutoFillBackground(true);

  const QFontMetrics fm(font());
  const DialogUnits du(fm);
  m_prompt = new QLabel(DisplayText(prompt), this);
  m_prompt->setObjectName("Prompt");
  m_prompt->setTextFormat(Qt::PlainText);
  m_prompt->setWordWrap(true);
  // Measures the wrapped prompt at the edit's width with an unbounded height, so the label is as
  // tall as its text and everything below it moves down with it.
  const QRect textRect =
      fm.boundingRect(QRect(0, 0, du.x(164), 1 << 20), Qt::TextWordWrap, m_prompt->text());
  m_prompt->setGeometry(du.x(8), du.y(8), textRect.width(), textRect.height());

  m_edit = new QLineEdit(this);
  m_edit->setObjectName("Edit");
  m_edit->setMaxLength(kMaxLength);
  m_edit->setText(ansiToQString(value));
  m_edit->selectAll();
  m_edit->setGeometry(m_prompt->x(), m_prompt->y() + m_prompt->height() + 5, du.x(164),
                      m_edit->sizeHint().height());

  const int buttonTop = m_edit->y() + m_edit->height() + 15;
  auto* ok = new QPushButton(TranslateText("OK", kInputQueryFormId, 0), this);
  ok->setObjectName("OKButton");
  ok->setGeometry(du.x(38), buttonTop, du.x(50), du.y(14));
  ok->setDefault(true);
  auto* cancel = new QPushButton(TranslateText("Cancel", kInputQueryFormId, 2), this);
  cancel->setObjectName("CancelButton");
  cancel->setGeometry(du.x(92), buttonTop, du.x(50), du.y(14));
  connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  setFixedSize(du.x(180), cancel->y() + cancel->height() + 13);
  // Runs only after every child exists and is placed, since it orders tab stops and chooses
  // mnemonics from their positions and texts.
  ApplyKeyboardOrder(*this);
  m_edit->setFocus();
}

void TInputQueryDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  uikit::fitIntoScreen(*this);
}

std::string TInputQueryDialog::Value() const {
  return qStringToAnsi(m_edit->text());
}

bool InputQueryTranslated(std::string_view caption, std::string_view prompt, std::string& value) {
  TInputQueryDialog dialog(caption, prompt, value);
  // Esc and Cancel both give a code other than mrOk, leaving value untouched.
  if (dialog.exec() != mrOk) return false;
  value = dialog.Value();
  return true;
}

}  // namespace vel
