/*
 * Converts between TDateTime day numbers and Qt dates and times. Values that are not finite or lie
 * outside the encodable days become invalid Qt values. Invalid Qt values, or dates that fail to
 * encode, become 0.
 */
#include "controls/uidates.h"

#include <cmath>

namespace vel {

namespace {
// Day numbers of 0001-01-01 and 9999-12-31, the range the system's dates can encode.
constexpr double kMinDay = -693593;
constexpr double kMaxDay = 2958465;
}  // namespace

QDate toQDate(TDateTime dt) {
  // The upper bound is exclusive at kMaxDay + 1, so any time during the last day still converts.
  if (!std::isfinite(dt) || dt < kMinDay || dt >= kMaxDay + 1) return QDate();
  int y = 0, m = 0, d = 0;
  DecodeDate(dt, y, m, d);
  return QDate(y, m, d);
}

QDateTime toQDateTime(TDateTime dt) {
  QDate day = toQDate(dt);
  if (!day.isValid()) return QDateTime();
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(dt, h, n, s, ms);
  // The decoded date and time are taken as local time.
  return QDateTime(day, QTime(h, n, s, ms), Qt::LocalTime);
}

TDateTime fromQDate(const QDate& d) {
  if (!d.isValid()) return 0;
  TDateTime r = 0;
  return TryEncodeDate(d.year(), d.month(), d.day(), r) ? r : 0;
}

TDateTime fromQDateTime(const QDateTime& dt) {
  if (!dt.isValid()) return 0;
  // The value is converted to local time first, so that it round-trips with toQDateTime.
  QDateTime local = dt.toLocalTime();
  QTime t = local.time();
  TDateTime day = fromQDate(local.date());
  TDateTime time = EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
  // Before day 0 the time is subtracted, so the fraction moves away from zero just as the negative
  // day number does.
  return day >= 0 ? day + time : day - time;
}

}  // namespace vel
