/*
 * Builds the frameless about box: a painted banner, the program icon, a version line read from the
 * program file and two link labels. CreateControls lays out fixed rectangles and installs the form
 * as event filter on both pictures, so a left-button release on either closes the box with mrOk.
 * The contact link also closes it. FormCreate writes into m_version, so it depends on
 * CreateControls having run. The edition text comes from the subclass through the virtual
 * GetEdition.
 */
#include "dialogs/info/fabout.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "controls/ztURLLabel.h"
#include "core/base/folders.h"
#include "core/base/version.h"
#include "dialogs/base/resources.h"

namespace vel {

namespace {

// The designed layout.
constexpr int kWidth = 203;
constexpr int kHeight = 379;
constexpr QRect kBannerRect(1, 1, 201, 170);
constexpr QRect kLogoRect(69, 184, 64, 64);
constexpr QRect kVersionRect(1, 262, 201, 20);
constexpr QRect kHomeRect(1, 306, 201, 18);
constexpr QRect kContactRect(1, 330, 201, 18);
const QColor kFrameColor(0, 0, 255);

// The product's name on a blue gradient.
QPixmap bannerPicture() {
  // The pixmap is sized like the banner label and filled completely by the gradient, dark blue at
  // the top to light blue at the bottom.
  QPixmap picture(kBannerRect.size());
  QPainter p(&picture);
  QLinearGradient gradient(0, 0, 0, picture.height());
  gradient.setColorAt(0, QColor(0, 32, 128));
  gradient.setColorAt(1, QColor(96, 160, 230));
  p.fillRect(picture.rect(), gradient);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(26);
  p.setFont(font);
  // The two lines are centred in fixed bands: y 40 to 80 for the name at 26 px and y 82 to 132 for
  // the edition at 40 px.
  p.drawText(QRect(0, 40, picture.width(), 40), Qt::AlignCenter, QStringLiteral("Velmorant"));
  font.setPixelSize(40);
  p.setFont(font);
  p.drawText(QRect(0, 82, picture.width(), 50), Qt::AlignCenter, QStringLiteral("OL"));
  return picture;
}

QPixmap logoPicture() {
  const QImage icon = LoadResourceBitmap("mainicon");
  // A missing resource gives an empty pixmap, so the logo label shows nothing.
  if (icon.isNull()) return {};
  // The icon is scaled to fit 64 by 64 and keeps its aspect ratio; the label's centred alignment
  // balances any margin a non-square icon leaves.
  return QPixmap::fromImage(
      icon.scaled(kLogoRect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

Tformabout::Tformabout(std::uintptr_t parentWindow) : TParentedFormBase(parentWindow) {}

void Tformabout::CreateControls() {
  setObjectName("formabout");
  // No frame comes from the window system; paintEvent draws the blue border itself.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(kWidth, kHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  // Without autoFillBackground the white Window colour of the palette would not be painted.
  setAutoFillBackground(true);

  m_banner = new QLabel(this);
  m_banner->setObjectName("Image1");
  m_banner->setGeometry(kBannerRect);
  m_banner->setPixmap(bannerPicture());
  // The form filters the picture's events so that eventFilter can close the box on a click.
  m_banner->installEventFilter(this);

  m_logo = new QLabel(this);
  m_logo->setObjectName("Image2");
  m_logo->setGeometry(kLogoRect);
  m_logo->setAlignment(Qt::AlignCenter);
  m_logo->setPixmap(logoPicture());
  m_logo->installEventFilter(this);

  m_version = new QLabel(this);
  m_version->setObjectName("lbversion");
  m_version->setGeometry(kVersionRect);
  m_version->setAlignment(Qt::AlignCenter);
  // Plain text shows the version string exactly as built.
  m_version->setTextFormat(Qt::PlainText);

  m_home = new TztURLLabel(this);
  m_home->setObjectName("lbhome");
  m_home->setURL(QString::fromLatin1(kHomePageUrl));
  m_home->setCaption(QStringLiteral("Velmorant Home"));
  m_home->setGeometry(kHomeRect);
  m_home->setAlignment(Qt::AlignCenter);

  m_contact = new TztURLLabel(this);
  m_contact->setObjectName("lbcontact");
  m_contact->setURL(QString::fromLatin1(kAuthorMailUrl));
  m_contact->setCaption(QStringLiteral("Contact Author"));
  m_contact->setGeometry(kContactRect);
  m_contact->setAlignment(Qt::AlignCenter);
  // The box closes first; the label then opens its link.
  connect(m_contact, &TztURLLabel::OnClick, this, [this] { done(mrOk); });
}

void Tformabout::FormCreate() {
  // The version source is set to the running program's file just before the version is read below.
  SetVersionFileName(GetProgramFileName());
  // The line is "V ", then the edition from GetEdition, a space and the file version string.
  m_version->setText(ansiToQString("V " + GetEdition() + " " + GetFileVersionString()));
}

void Tformabout::paintEvent(QPaintEvent* e) {
  TParentedFormBase::paintEvent(e);
  QPainter p(this);
  p.setPen(kFrameColor);
  // The adjustment keeps the one-pixel outline inside the widget. For the 203 by 379 box the
  // rectangle becomes 202 by 378, and the pen covers x 0 to 202 and y 0 to 378.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool Tformabout::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == m_banner || watched == m_logo) && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    done(mrOk);
    return true;
  }
  return TParentedFormBase::eventFilter(watched, e);
}

}  // namespace vel
