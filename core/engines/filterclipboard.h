// The clipboard text form of one rule: the rule's INI form under the section "Filter" (its
// sub-rules under "Filter.0", "Filter.1", ...), as ini text with CR LF line ends.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

class TFilter;

// Section the rule is written to.
inline constexpr const char* kClipboardSection = "Filter";
// Longest clipboard text that is read as a rule.
inline constexpr size_t kMaxClipboardText = 1 << 20;

std::string FilterToClipboardText(const TFilter& Rule);
// The rule of the text's first section; none when the text is not a rule (its first non-blank
// line does not begin with "[") or is longer than kMaxClipboardText.
std::unique_ptr<TFilter> FilterFromClipboardText(std::string_view Text);

}  // namespace vel
