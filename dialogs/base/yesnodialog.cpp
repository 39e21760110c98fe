/*
 * Builds the fixed-layout yes/no question dialog and the two free functions that read and store
 * answers in the [yesno] section of user.ini. CreateControls places every control at design
 * coordinates. SetQuestion then translates the texts, and FitHeight grows the form when the text
 * needs more room. AskYesNo first asks RememberedAnswer and returns any stored answer at once.
 * Otherwise it shows the dialog modally and writes the result back when the box is visible and
 * ticked. While the dialog is shown, a one-second timer keeps raising and activating it.
 */
#include "dialogs/base/yesnodialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <memory>
#include <string>

#include "controls/modalresult.h"
#include "controls/uicolors.h"
#include "core/base/atomicfile.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/userinilock.h"
#include "dialogs/base/keyboardorder.h"

namespace vel {

namespace {

// The designed layout (client area 424 x 137).
constexpr int kClientWidth = 424;
constexpr int kClientHeight = 137;
constexpr QRect kInfoRect(57, 8, 350, 69);
constexpr QRect kImageRect(17, 8, 32, 32);
constexpr int kPanelHeight = 53;
constexpr TColor kBackground = 0xE7FFFF;
constexpr TColor kPanelColor = 0xD7FFFF;
// Interval of the timer that repeatedly raises and activates the dialog while it is shown.
constexpr int kToFrontMs = 1000;

// A child widget paints no background of its own unless autoFillBackground is set, so the panel
// would otherwise keep its parent's colour.
void fillBackground(QWidget* w, TColor color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, toQColor(color));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

Tfyesnodialog::Tfyesnodialog(std::uintptr_t parentWindow) : TParentedFormBase(parentWindow) {}

void Tfyesnodialog::CreateControls() {
  setObjectName("fyesnodialog");
  setWindowFlags(windowFlags() & ~(Qt::WindowMinMaxButtonsHint));
  fillBackground(this, kBackground);
  m_image = new QLabel(this);
  m_image->setObjectName("Image1");
  m_image->setGeometry(kImageRect);
  m_image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  m_info = new QLabel(this);
  m_info->setObjectName("lbinfo");
  m_info->setGeometry(kInfoRect);
  m_info->setWordWrap(true);
  // Plain text, so a question containing markup-like characters is shown literally.
  m_info->setTextFormat(Qt::PlainText);
  m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  m_panel = new QWidget(this);
  m_panel->setObjectName("Panel1");
  fillBackground(m_panel, kPanelColor);
  // The check box and both buttons belong to the panel, so their coordinates are relative to it,
  // and moving the panel in FitHeight carries them along.
  m_dontAsk = new QCheckBox(QStringLiteral("Don't ask this question again"), m_panel);
  m_dontAsk->setObjectName("cbdontaskagain");
  m_dontAsk->setGeometry(17, 4, 390, 19);
  m_yes = new QPushButton(QStringLiteral("Yes"), m_panel);
  m_yes->setObjectName("byes");
  m_yes->setGeometry(252, 24, 75, 25);
  m_no = new QPushButton(QStringLiteral("No"), m_panel);
  m_no->setObjectName("bno");
  m_no->setGeometry(336, 24, 75, 25);
  connect(m_yes, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(m_no, &QPushButton::clicked, this, [this] { done(mrNo); });

  // The panel is placed after the size is fixed, so with the design size it starts at 137 - 53 =
  // 84 and fills the bottom edge.
  setFixedSize(kClientWidth, kClientHeight);
  m_panel->setGeometry(0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight);

  m_toFront = new QTimer(this);
  m_toFront->setInterval(kToFrontMs);
  // Started in showEvent and stopped in hideEvent, so the dialog is only pulled to the front while
  // it is on screen.
  connect(m_toFront, &QTimer::timeout, this, [this] {
    raise();
    activateWindow();
  });
}

void Tfyesnodialog::SetQuestion(int32_t id, std::string_view caption, std::string_view text,
                                bool canRemember) {
  // Each text has its own item (10 to 40) within question id's entry of group kYesNoFormId; the
  // tests show the language file section "[99000-104]" for question 104.
  setWindowTitle(TranslateText(caption, kYesNoFormId, id, 10));
  m_info->setText(TranslateText(text, kYesNoFormId, id, 20));
  m_yes->setText(TranslateText("Yes", kYesNoFormId, id, 30));
  m_no->setText(TranslateText("No", kYesNoFormId, id, 40));
  // DontAskAgain tests isHidden rather than isVisible, because it is called after ShowModal
  // returns, when the dialog and every child are no longer visible.
  m_dontAsk->setVisible(canRemember);
  ApplyKeyboardOrder(*this);
  // Must follow the text assignment, since it measures the translated text.
  FitHeight();
}

bool Tfyesnodialog::DontAskAgain() const {
  return !m_dontAsk->isHidden() && m_dontAsk->isChecked();
}

// The label width is fixed and the height bound 1 << 20 is effectively unlimited, so the bounding
// rectangle yields the full wrapped height; the form only grows, never below 137. Example: with a
// wrapped height of 100, the growth is 100 - 69 = 31, the form becomes 168 high, the image moves
// to 8 + (100 - 32) / 2 = 42, and the panel moves to 168 - 53 = 115.
void Tfyesnodialog::FitHeight() {
  const QFontMetrics fm(m_info->font());
  const int textHeight =
      fm.boundingRect(QRect(0, 0, m_info->width(), 1 << 20), Qt::TextWordWrap, m_info->text())
          .height();
  if (textHeight <= m_info->height()) return;
  const int grow = textHeight - m_info->height();
  setFixedSize(width(), height() + grow);
  m_info->resize(m_info->width(), textHeight);
  const int centred = m_info->y() + (m_info->height() - m_image->height()) / 2;
  // The image only moves down, toward the middle of a tall text, and never above its design
  // position.
  if (centred > m_image->y()) m_image->move(m_image->x(), centred);
  m_panel->move(0, height() - kPanelHeight);
}

void Tfyesnodialog::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  m_toFront->start();
}

void Tfyesnodialog::hideEvent(QHideEvent* e) {
  m_toFront->stop();
  TParentedFormBase::hideEvent(e);
}

// With a null ini, user.ini is opened here and freed by the unique_ptr on return. Any negative
// stored value collapses to -1, so callers only see 0 or more, or -1.
int32_t RememberedAnswer(int32_t id, TMemIniFile* ini) {
  std::unique_ptr<TMemIniFile> own;
  if (!ini) {
    own = OpenUserIni();
    ini = own.get();
  }
  // The tests show that a value that is not a number ("x") also ends up as -1, just like a missing
  // key.
  const int32_t remembered = ini->ReadInteger(kYesNoSection, std::to_string(id), -1);
  return remembered >= 0 ? remembered : -1;
}

int32_t AskYesNo(int32_t id, std::string_view caption, std::string_view text, bool canRemember,
                 TMemIniFile* ini) {
  std::unique_ptr<TMemIniFile> own;
  if (!ini) {
    own = OpenUserIni();
    ini = own.get();
  }
  const std::string key = std::to_string(id);
  // Passes the already open ini, so the file is not opened a second time.
  const int32_t remembered = RememberedAnswer(id, ini);
  if (remembered >= 0) return remembered;

  // The dialog is parented to the native window of the active window, or to 0 when no window is
  // active.
  QWidget* front = QApplication::activeWindow();
  auto dialog = CreateForm<Tfyesnodialog>(front ? front->winId() : 0);
  dialog->SetQuestion(id, caption, text, canRemember);
  const int32_t result = dialog->ShowModal();
  // Whatever ended the dialog is stored, so closing with Esc while the box is ticked remembers
  // mrCancel.
  if (canRemember && dialog && dialog->DontAskAgain()) {
    try {
      if (own) {
        // Onto a fresh read: others may have written user.ini while the question was open.
        const TUserIniLock iniLock;
        own = OpenUserIni();
        own->WriteInteger(kYesNoSection, key, result);
        own->UpdateFile();
      } else {
        // The caller's object is written and saved, so any unsaved edits the caller made to it are
        // saved with the answer.
        ini->WriteInteger(kYesNoSection, key, result);
        ini->UpdateFile();
      }
    } catch (const EFileError&) {
      // The answer stands; only its memory is lost.
      Log("AskYesNo Exception");
    }
  }
  // Returned even when saving the answer failed.
  return result;
}

}  // namespace vel
