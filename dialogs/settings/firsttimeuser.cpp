/*
 * Builds the first-start welcome dialog and runs its countdown. CreateControls places an icon, an
 * info text, two choice buttons with explanation labels and an empty countdown line at fixed pixel
 * positions. FormCreate uses those controls, so it must run after CreateControls; it swaps in
 * translated texts and grows any label that needs more room. showEvent centres the dialog, reveals
 * the icon and starts the one-second timer, and after kTicks ticks the timer ends the dialog with
 * mrCancel. Every ending, by button or by timer, passes through done, which stops the timer first.
 */
#include "dialogs/settings/firsttimeuser.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <string>

#include "controls/modalresult.h"
#include "controls/uicolors.h"
#include "controls/uitext.h"
#include "core/base/version.h"
#include "dialogs/base/resources.h"

namespace vel {

namespace {

constexpr TColor kBackground = 15204351;
constexpr const char* kInfoText =
    "Welcome!\r\n\r\nThis is the first time you start Velmorant OL, so it could need a little "
    "configuration to do it's job best.\r\n\r\nFor a quick start choose the first option, you "
    "can enter setup anytime later.";
constexpr const char* kButton1Text =
    "This means: a folder is created, default spam detectors will be active and incoming spam "
    "will be moved into that folder. Nothing is deleted.";

// Word wrap is what lets FitTextHeights ask heightForWidth for the height a longer text needs, and
// plain text keeps translated strings from being read as markup.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& r) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(r);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

}  // namespace

Tffirsttimeuser::Tffirsttimeuser(std::uintptr_t parentWindow) : TParentedFormBase(parentWindow) {}

void Tffirsttimeuser::CreateControls() {
  setObjectName("ffirsttimeuser");
  SetHelpContext(this, kFirstTimeUserFormId);
  setWindowFlags(windowFlags() & ~Qt::WindowMinMaxButtonsHint);
  QPalette p = palette();
  p.setColor(QPalette::Window, toQColor(kBackground));
  setPalette(p);
  // Without auto-fill the palette's Window colour would not be painted behind the controls.
  setAutoFillBackground(true);
  setFixedSize(kClientWidth, kClientHeight);

  m_image = new QLabel(this);
  m_image->setObjectName("Image1");
  m_image->setGeometry(8, 8, 64, 64);
  m_image->setPixmap(QPixmap::fromImage(LoadResourceBitmap("mainicon")));
  m_image->setVisible(false);
  m_info = makeLabel(this, "lbinfo", QRect(80, 8, 410, 110));
  QFont verdana(QStringLiteral("Verdana"));
  verdana.setPixelSize(13);
  m_info->setFont(verdana);
  m_info->setText(DisplayText(kInfoText));

  m_defaultStart = new QPushButton(QStringLiteral("Start working with default settings"), this);
  m_defaultStart->setObjectName("bdefaultstart");
  m_defaultStart->setGeometry(8, 128, 482, 27);
  m_button1 = makeLabel(this, "lbbutton1", QRect(16, 158, 474, 36));
  m_button1->setText(DisplayText(kButton1Text));
  m_config = new QPushButton(QStringLiteral("Go into the setup and let me confige it."), this);
  m_config->setObjectName("bconfig");
  m_config->setGeometry(8, 200, 482, 27);
  m_button2 = makeLabel(this, "lbbutton2", QRect(16, 230, 474, 20));
  m_button2->setText(QStringLiteral("This means: Velmorant OL is disabled."));
  // Stays empty until the first tick writes the remaining seconds into it.
  m_infoClose = makeLabel(this, "lbinfoclose", QRect(8, 268, 482, 20));

  m_timer = new QTimer(this);
  m_timer->setObjectName("tcloseticker");
  m_timer->setInterval(kTickMs);
  connect(m_timer, &QTimer::timeout, this, [this] { tcloseticker(); });
  // These call the overridden done, so a button press also stops the timer.
  connect(m_defaultStart, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(m_config, &QPushButton::clicked, this, [this] { done(mrNo); });
}

void Tffirsttimeuser::FormCreate() {
  setWindowTitle(QStringLiteral("Velmorant OL ") + ansiToQString(GetFileVersionString()));
  const int f = kFirstTimeUserFormId;
  // 100 to 140 are the ids of these texts within the form's translation group. The button texts
  // and the second label's text are read back from the controls, so their source is the literal
  // set in CreateControls.
  m_info->setText(TranslateText(kInfoText, f, 100));
  m_defaultStart->setText(TranslateText(qStringToAnsi(m_defaultStart->text()), f, 110));
  m_button1->setText(TranslateText(kButton1Text, f, 120));
  m_config->setText(TranslateText(qStringToAnsi(m_config->text()), f, 130));
  m_button2->setText(TranslateText(qStringToAnsi(m_button2->text()), f, 140));
  FitTextHeights();
}

void Tffirsttimeuser::FitTextHeights() {
  int grown = 0;
  for (QLabel* text : {m_info, m_button1, m_button2}) {
    // Example: m_info needs 130 px at width 410 but is 110 high, so extra is 20. Its bottom is y
    // 117, so every direct child that starts lower moves down 20 (the first button goes to y 148),
    // while the image beside it stays, and the window ends 20 px taller. Each later label reads
    // its geometry after the earlier moves, so the shifts add up.
    const int extra = text->heightForWidth(text->width()) - text->height();
    if (extra <= 0) continue;
    const int below = text->geometry().bottom();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->y() > below) w->move(w->x(), w->y() + extra);
    text->resize(text->width(), text->height() + extra);
    grown += extra;
  }
  if (grown > 0) setFixedSize(width(), height() + grown);
}

void Tffirsttimeuser::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // On a 1920x1080 screen at the origin, the 498x297 dialog lands at (711, 391); with no primary
    // screen it stays where it is.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  m_image->setVisible(true);
  m_timer->start();
}

void Tffirsttimeuser::tcloseticker() {
  // Repeated every second so the dialog stays in front during the countdown.
  raise();
  activateWindow();
  ++m_ticks;
  // The first tick shows 59 seconds, and the sixtieth shows 0 and closes the dialog.
  m_infoClose->setText(
      QStringLiteral("This window will close in %1 seconds.").arg(kTicks - m_ticks));
  if (m_ticks >= kTicks) done(mrCancel);
}

bool Tffirsttimeuser::TimerActive() const {
  return m_timer->isActive();
}

void Tffirsttimeuser::done(int r) {
  // Stopped before the base ends the dialog, so no later tick can call done again with mrCancel.
  m_timer->stop();
  TParentedFormBase::done(r);
}

}  // namespace vel
