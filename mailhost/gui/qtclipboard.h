// The host clipboard over the system's (QClipboard): text, the "Rich Text Format" text (as
// the MIME type text/rtf) and a picture. UI thread only.
#pragma once

#include "mailhost/api/hostservices.h"

namespace mailhost {

class QtClipboard final : public Clipboard {
 public:
  // Part of what other programs read: the MIME type of the "Rich Text Format" text.
  static constexpr const char* kRtfMimeType = "text/rtf";

  bool HasText() override;
  std::string Text() override;
  void SetText(const std::string& text) override;
  bool HasRtf() override;
  std::string Rtf() override;
  void SetRtf(const std::string& rtf) override;
  std::shared_ptr<PictureDisp> Bitmap() override;
  void SetBitmap(std::shared_ptr<PictureDisp> bitmap) override;
  void Clear() override;
};

}  // namespace mailhost
