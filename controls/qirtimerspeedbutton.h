// TQIRTimerSpeedButton: a flat arrow button that repeats its click while held: the first
// repeat 400 ms after the press, then every 100 ms, and a last click at the release (as any
// button). It keeps the tick (vel::clock().monotonicMs()) of its last press, which the spin
// edit reads for its five-second coarse step. Draws its glyph (or a default arrow) and,
// when asked, a focus rectangle 3 pixels inside. GUI thread only.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace vel {

class TQIRTimerSpeedButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Arrow { Up, Down };
  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 100;

  explicit TQIRTimerSpeedButton(Arrow arrow, QWidget* parent = nullptr);

  bool AllowTimer() const { return m_allowTimer; }
  void setAllowTimer(bool on) { m_allowTimer = on; }
  bool FocusRect() const { return m_focusRect; }
  void setFocusRect(bool on);
  bool Flat() const { return m_flat; }
  void setFlat(bool on);
  // Glyph with NumGlyphs images side by side (up, disabled, down, held); null: the default arrow.
  void setGlyph(const QPixmap& glyph, int numGlyphs = 1);

  // The repeat timer exists from the first press on.
  bool hasRepeatTimer() const { return m_repeatTimer != nullptr; }
  int64_t lastPressTick() const { return m_pressTick; }
  QTimer* repeatTimer() const { return m_repeatTimer.get(); }
  // One tick of the repeat timer (public for tests that do not wait 400 ms).
  void repeatTick();

  QSize sizeHint() const override { return QSize(15, 17); }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  const Arrow m_arrow;
  bool m_allowTimer = false;
  bool m_focusRect = false;
  bool m_flat = false;
  QPixmap m_glyph;
  int m_numGlyphs = 1;
  std::unique_ptr<QTimer> m_repeatTimer;
  int64_t m_pressTick = 0;
};

}  // namespace vel
