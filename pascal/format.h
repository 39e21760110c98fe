// Format and FormatFloat with Delphi's format specifiers.
#pragma once

#include "pascal/value.h"

#include <string>
#include <vector>

namespace pascal::format {

// "%[index:][-][width][.precision]type" with types d u x e f g n s and "%%"; args are Variants.
// Raises EConvertError for a bad format or an argument that does not fit it.
std::string format(const std::string& fmt, const std::vector<const Value*>& args);
// Picture formats such as "0.00", "#,##0.###", "0%" (with ';' sections for negative and zero).
std::string formatFloat(const std::string& fmt, double value);

}  // namespace pascal::format
