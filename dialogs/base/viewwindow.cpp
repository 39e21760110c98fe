/*
 * Builds the read-only text viewer: a memo filling the window above a right-aligned Close button,
 * opening at its design size and fitted into the screen on each show. ShowResourceText fills the
 * memo from the compiled-in texts.
 */
#include "dialogs/base/viewwindow.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "controls/windowfit.h"
#include "dialogs/base/keyboardorder.h"
#include "dialogs/base/parentedwnd.h"
#include "dialogs/base/resources.h"
#include "dialogs/base/windowkit.h"

namespace vel {

namespace {
constexpr QSize kDesignSize(520, 360);
}  // namespace

Tfurlanswer::Tfurlanswer(QWidget* parent) : QDialog(parent) {
  setObjectName("furlanswer");
  setWindowTitle(QStringLiteral("content"));
  m_content = new QPlainTextEdit(this);
  m_content->setObjectName("mcontent");
  m_content->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_content, 1);
  // Esc closes it as well; the button is there where no window manager draws one.
  auto* bar = new QHBoxLayout;
  // No top margin, so the bar sits directly under the memo.
  bar->setContentsMargins(8, 0, 8, 8);
  bar->addStretch(1);
  bar->addWidget(uikit::closeButton(this));
  layout->addLayout(bar);
  ApplyKeyboardOrder(*this);
  resize(kDesignSize);
}

void Tfurlanswer::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Runs on every show, after the base class has handled the event.
  uikit::fitIntoScreen(*this);
}

void ShowResourceText(Tfurlanswer& viewer, std::string_view name) {
  // The shipped bytes pass through DisplayText before they reach the memo.
  if (auto text = LoadResourceText(name)) viewer.mcontent()->setPlainText(DisplayText(*text));
}

}  // namespace vel
