#include "addin/saveclipboard.h"

namespace vel {

void TSaveClipboard::clear() {
  m_hasText = m_hasRtf = false;
  m_text.clear();
  m_rtf.clear();
  m_bitmap.reset();
}

void TSaveClipboard::Save() {
  clear();
  m_saved = true;
  // A format that can't be read is not kept.
  try {
    if (m_clipboard.HasText()) {
      m_text = m_clipboard.Text();
      m_hasText = true;
    }
  } catch (...) {
    m_text.clear();
    m_hasText = false;
  }
  try {
    if (m_clipboard.HasRtf()) {
      m_rtf = m_clipboard.Rtf();
      m_hasRtf = true;
    }
  } catch (...) {
    m_rtf.clear();
    m_hasRtf = false;
  }
  try {
    m_bitmap = m_clipboard.Bitmap();
  } catch (...) {
    m_bitmap.reset();
  }
}

void TSaveClipboard::Restore() {
  if (!m_saved) return;
  m_clipboard.Clear();
  if (m_hasText) m_clipboard.SetText(m_text);
  if (m_hasRtf) m_clipboard.SetRtf(m_rtf);
  if (m_bitmap) m_clipboard.SetBitmap(m_bitmap);
}

}  // namespace vel
