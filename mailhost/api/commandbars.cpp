/*
 * A button face that checks its pixel count against its size and exposes Width and Height to late
 * binding.
 */
#include "mailhost/api/commandbars.h"

namespace mailhost {

PictureDisp::PictureDisp(int width, int height, std::vector<std::uint32_t> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {
  // Negative sizes are rejected before the size_t product; for example, 2x3 needs exactly 6
  // pixels.
  if (width < 0 || height < 0 ||
      m_pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw HostError(E_INVALIDARG, "picture size does not match its pixels");
}

bool PictureDisp::HasMember(std::string_view name) const {
  return SameName(name, "Width") || SameName(name, "Height");
}

Variant PictureDisp::GetProperty(std::string_view name) {
  if (SameName(name, "Width")) return m_width;
  if (SameName(name, "Height")) return m_height;
  // Any other name falls through to Dispatch, which throws DISP_E_UNKNOWNNAME.
  return Dispatch::GetProperty(name);
}

}  // namespace mailhost
