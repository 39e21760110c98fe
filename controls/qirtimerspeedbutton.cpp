/*
 * An arrow button, optionally flat, painted in the system button colours. When its timer is
 * allowed, it repeats its clicked signal while held: a press starts one timer at the first-repeat
 * interval, each tick switches it to the steady interval and emits clicked, and the release stops
 * it. Qt's own auto-repeat stays off, so only this timer repeats.
 */
#include "controls/qirtimerspeedbutton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

#include "controls/frame3d.h"
#include "controls/uicolors.h"
#include "core/base/clock.h"

namespace vel {

TQIRTimerSpeedButton::TQIRTimerSpeedButton(Arrow arrow, QWidget* parent)
    : QAbstractButton(parent), m_arrow(arrow) {
  setFocusPolicy(Qt::NoFocus);
  // Qt's auto-repeat would release and press the button on each step; this button repeats with its
  // own timer instead.
  setAutoRepeat(false);
}

void TQIRTimerSpeedButton::setFocusRect(bool on) {
  if (on == m_focusRect) return;
  m_focusRect = on;
  update();
}

void TQIRTimerSpeedButton::setFlat(bool on) {
  m_flat = on;
  update();
}

void TQIRTimerSpeedButton::setGlyph(const QPixmap& glyph, int numGlyphs) {
  m_glyph = glyph;
  // Limited to between 1 and 4 images laid side by side; 0 or a negative count becomes 1.
  m_numGlyphs = std::clamp(numGlyphs, 1, 4);
  update();
}

void TQIRTimerSpeedButton::mousePressEvent(QMouseEvent* e) {
  QAbstractButton::mousePressEvent(e);
  // A press that left the button up starts no repetition.
  if (!m_allowTimer || !isDown()) return;
  if (!m_repeatTimer) {
    // Created on the first press and reused afterwards, so the connection is made only once.
    m_repeatTimer = std::make_unique<QTimer>();
    connect(m_repeatTimer.get(), &QTimer::timeout, this, &TQIRTimerSpeedButton::repeatTick);
  }
  m_repeatTimer->setInterval(kFirstRepeatMs);
  m_repeatTimer->start();
  m_pressTick = clock().monotonicMs();
}

void TQIRTimerSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
  // Stopped before the base handler runs, so no tick arrives after the release.
  if (m_repeatTimer) m_repeatTimer->stop();
  QAbstractButton::mouseReleaseEvent(e);
}

void TQIRTimerSpeedButton::repeatTick() {
  if (m_repeatTimer) m_repeatTimer->setInterval(kRepeatMs);
  // When dragged off while held, the button is up; the timer keeps ticking but emits nothing until
  // the button is down again.
  if (!isDown()) return;
  // click() would release the button; a held button only repeats its click signal.
  emit clicked(false);
}

void TQIRTimerSpeedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const bool down = isDown();
  p.fillRect(r, toQColor(clBtnFace));
  // Flat buttons draw their edge only under the mouse or while down. Being down swaps the colours,
  // so the edge looks sunken.
  if (!m_flat || underMouse() || down) {
    drawFrame3D(p, r, toQColor(down ? clBtnShadow : clBtnHighlight),
                toQColor(down ? clBtnHighlight : cl3DDkShadow));
  }
  // While down, the glyph and the focus rectangle shift one pixel right and down.
  const int shift = down ? 1 : 0;
  if (!m_glyph.isNull()) {
    // The glyph strip holds m_numGlyphs equal images: index 0 normal, 1 disabled, 2 down. For
    // example, a 48-wide strip of 3 gives 16-wide images, and a down button shows x 32 to 47.
    const int w = m_glyph.width() / m_numGlyphs;
    int index = 0;
    if (!isEnabled() && m_numGlyphs > 1)
      index = 1;
    else if (down && m_numGlyphs > 2)
      index = 2;
    const QRect src(index * w, 0, w, m_glyph.height());
    const QPoint at((r.width() - w) / 2 + shift, (r.height() - m_glyph.height()) / 2 + shift);
    p.drawPixmap(at, m_glyph, src);
  } else {
    // The default arrow: a small filled triangle.
    const int s = std::max(2, std::min(r.width(), r.height()) / 4);
    const QPoint c = r.center() + QPoint(shift, shift);
    QPolygon tri;
    if (m_arrow == Arrow::Up) {
      tri << QPoint(c.x() - s, c.y() + s / 2) << QPoint(c.x() + s, c.y() + s / 2)
          << QPoint(c.x(), c.y() - s / 2 - 1);
    } else {
      tri << QPoint(c.x() - s, c.y() - s / 2) << QPoint(c.x() + s, c.y() - s / 2)
          << QPoint(c.x(), c.y() + s / 2 + 1);
    }
    const QColor ink = isEnabled() ? toQColor(clBtnText) : toQColor(clGrayText);
    p.setPen(ink);
    p.setBrush(ink);
    p.drawPolygon(tri);
  }
  if (m_focusRect) {
    QPen dots(toQColor(clBtnText), 1, Qt::DotLine);
    p.setPen(dots);
    p.setBrush(Qt::NoBrush);
    // The dotted rectangle sits inside the edge, offset by the same one-pixel shift as the glyph
    // while down.
    p.drawRect(r.adjusted(3 + shift, 3 + shift, -4 + shift, -4 + shift));
  }
}

}  // namespace vel
