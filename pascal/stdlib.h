// The standard declaration sets a host gives the compiler beside its own library.
#pragma once

#include "pascal/library.h"

#include <memory>
#include <vector>

namespace pascal::stdlib {

// EncodeDate, DecodeDate, EncodeTime, DecodeTime, Now, Date, Time, DayOfWeek, DateTimeToUnix,
// UnixToDateTime, FormatDateTime, DateToStr, TimeToStr, DateTimeToStr and relatives.
std::shared_ptr<const Library> dateTime();
// TPersistent and TComponent (TObject and the exception classes are always there).
std::shared_ptr<const Library> baseClasses();
// TStrings, TStringList, TStream, TMemoryStream, TFileStream with the fm* and so* constants.
std::shared_ptr<const Library> listsAndStreams();
// All three, in that order.
std::vector<std::shared_ptr<const Library>> all();

}  // namespace pascal::stdlib
