// Text and number conversions with Delphi's rules, and the operations on Variants.
#pragma once

#include "pascal/operators.h"
#include "pascal/value.h"

#include <cstdint>
#include <string>

namespace pascal::convert {

// Decimal (optionally signed, leading blanks allowed) or $hex; false when not a number.
bool parseInt(const std::string& text, std::int64_t& out);
// Decimal number with '.' as separator and optional exponent; blanks around allowed.
bool parseFloat(const std::string& text, double& out);
// Shortest form with up to 15 significant digits ("0.1", "1E20", "-1.5E-7").
std::string floatToStr(double v);

// Variant conversions; raise EVariantTypeCastError when impossible.
std::int64_t varToInt(const Value& v);
double varToReal(const Value& v);
std::string varToStr(const Value& v);
bool varToBool(const Value& v);
const char* varTypeName(VarType t);

// An arithmetic or logical operator (not a comparison) on two Variants.
Value varBinary(Op op, const Value& a, const Value& b);
Value varNegate(const Value& v);
Value varNot(const Value& v);
// <0, 0, >0; Null compares below everything.
int varCompare(const Value& a, const Value& b);

}  // namespace pascal::convert
