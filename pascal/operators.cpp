#include "pascal/operators.h"

namespace pascal::ops {

std::int64_t integer(Op op, std::int64_t x, std::int64_t y, int bits, const Pos& pos) {
  switch (op) {
    case Op::Add:
      return integer<Op::Add>(x, y, bits, pos);
    case Op::Sub:
      return integer<Op::Sub>(x, y, bits, pos);
    case Op::Mul:
      return integer<Op::Mul>(x, y, bits, pos);
    case Op::IntDiv:
      return integer<Op::IntDiv>(x, y, bits, pos);
    case Op::Mod:
      return integer<Op::Mod>(x, y, bits, pos);
    case Op::And:
      return integer<Op::And>(x, y, bits, pos);
    case Op::Or:
      return integer<Op::Or>(x, y, bits, pos);
    case Op::Xor:
      return integer<Op::Xor>(x, y, bits, pos);
    case Op::Shl:
      return integer<Op::Shl>(x, y, bits, pos);
    case Op::Shr:
      return integer<Op::Shr>(x, y, bits, pos);
    default:
      return 0;
  }
}

}  // namespace pascal::ops
