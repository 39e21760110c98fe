// TSaveClipboard: keeps the user's clipboard while the add-in pastes button faces through
// it. Save takes every format the host clipboard holds (text, "Rich Text Format" text,
// bitmap); Restore empties the clipboard and puts exactly those back (text byte for byte,
// also an empty text), and only after a Save. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mailhost/api/hostservices.h"

namespace vel {

class TSaveClipboard {
 public:
  explicit TSaveClipboard(mailhost::Clipboard& Clipboard) : m_clipboard(Clipboard) {}
  TSaveClipboard(const TSaveClipboard&) = delete;
  TSaveClipboard& operator=(const TSaveClipboard&) = delete;

  void Save();
  void Restore();
  bool Saved() const { return m_saved; }
  mailhost::Clipboard& Clipboard() { return m_clipboard; }

 private:
  mailhost::Clipboard& m_clipboard;
  std::optional<std::string> m_text;
  std::optional<std::string> m_rtf;
  std::shared_ptr<mailhost::PictureDisp> m_bitmap;
  bool m_saved = false;
};

}  // namespace vel
