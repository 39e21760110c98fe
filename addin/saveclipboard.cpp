#include "addin/saveclipboard.h"

#include "core/base/loggingTS.h"

namespace vel {

namespace {

// One clipboard format: its content, or nothing when it is absent or can't be read.
template <class Has, class Read>
auto keepFormat(Has has, Read read) -> std::optional<decltype(read())> {
  try {
    if (has()) return read();
  } catch (...) {
    Log("TSaveClipboard.Save Exception format");
    // A format that can't be read is not kept.
  }
  return std::nullopt;
}

}  // namespace

void TSaveClipboard::Save() {
  m_saved = true;
  m_text = keepFormat([&] { return m_clipboard.HasText(); }, [&] { return m_clipboard.Text(); });
  m_rtf = keepFormat([&] { return m_clipboard.HasRtf(); }, [&] { return m_clipboard.Rtf(); });
  try {
    m_bitmap = m_clipboard.Bitmap();
  } catch (...) {
    Log("TSaveClipboard.Save Exception bitmap");
    m_bitmap.reset();
  }
}

void TSaveClipboard::Restore() {
  if (!m_saved) return;
  m_clipboard.Clear();
  if (m_text) m_clipboard.SetText(*m_text);
  if (m_rtf) m_clipboard.SetRtf(*m_rtf);
  if (m_bitmap) m_clipboard.SetBitmap(m_bitmap);
}

}  // namespace vel
