// TDateTime (core/base/datetime: days since 1899-12-30, local time) to and from Qt's types.
//   toQDate(dt)          the day of dt (time part dropped); invalid QDate for dt outside 1..9999
//   toQDateTime(dt)      local QDateTime to the millisecond
//   fromQDate(d)         whole day; 0 (no date) for an invalid QDate
//   fromQDateTime(dt)    local time of dt; 0 for an invalid one
// Pure functions; thread-safe.
#pragma once

#include <QDate>
#include <QDateTime>

#include "core/base/datetime.h"

namespace vel {

QDate toQDate(TDateTime dt);
QDateTime toQDateTime(TDateTime dt);
TDateTime fromQDate(const QDate& d);
TDateTime fromQDateTime(const QDateTime& dt);

}  // namespace vel
