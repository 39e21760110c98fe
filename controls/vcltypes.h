// Small enumerations that several controls share, with the system's names and order.
//   TAlignment   horizontal caption alignment
//   TBevelCut    look of a panel's bevel line (bvSpace: no colour of its own)
//   TBorderStyle single line frame or none
// Header only.
#pragma once

namespace vel {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNone, bsSingle };

}  // namespace vel
