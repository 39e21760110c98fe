// Button faces of the add-in's controls: made from the library's pictures (16 x 16, the
// picture's background in the button colour), kept in a small cache of enabled and disabled
// faces by caption, and put on a control through its Picture property or, for controls
// without one and with old icons on, pasted through the clipboard. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "mailhost/api/commandbars.h"

namespace mailhost {
class Clipboard;
}

namespace vel {

class TSaveClipboard;

struct TBMPItem {
  std::shared_ptr<mailhost::PictureDisp> Bitmap;  // 16 x 16
  bool Enabled = false;
  std::string Name;  // the command caption shown on the control
};

class TButtonFaces {
 public:
  static constexpr int kCacheSize = 50;  // pairs: the enabled face, then the disabled one
  static constexpr int kFaceSize = 16;
  // Pixels this close to the background become white in the disabled face.
  static constexpr int kDisabledDistance = 20;

  // The cached face of Name in that state; null when none.
  std::shared_ptr<mailhost::PictureDisp> FindBmp(const std::string& Name, bool Enabled) const;
  // Caches Bitmap and its disabled copy under Name unless Name has faces already. False when
  // the cache is full (the faces are then made again each time they are needed).
  bool AddBMP(const std::string& Name, const std::shared_ptr<mailhost::PictureDisp>& Bitmap);
  // The next free pair.
  int HighMark() const { return m_highMark; }

  // The face of the picture ResourceName (16 x 16, background in ButtonColour); null when
  // the library has no such picture.
  static std::shared_ptr<mailhost::PictureDisp> MakeFace(const std::string& ResourceName,
                                                         std::uint32_t ButtonColour);
  // The disabled copy: every pixel close to the top-left pixel's colour becomes white.
  static std::shared_ptr<mailhost::PictureDisp> DisabledFace(const mailhost::PictureDisp& Face);

 private:
  std::array<TBMPItem, kCacheSize> m_items;
  int m_highMark = 0;
};

// The red, green and blue bytes of a 0xRRGGBB colour.
void SplitRGB(std::uint32_t Colour, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B);
int ColorDistance(std::uint32_t A, std::uint32_t B);
// The colour of buttons (the GUI's palette; a light grey without a GUI).
std::uint32_t ButtonFaceColour();

// True when the object knows the member (false, with its log line, when asking fails).
bool HasMember(mailhost::Dispatch& Object, const std::string& Name);

// Puts the face on the control: through its "Picture" property unless OldIcons is on or the
// control has none, else pasted from the clipboard (Shared: one saver for several pastes,
// saved once and restored by its owner; null: a saver of its own, restored at once).
void PutBitmapOnButton(const std::shared_ptr<mailhost::PictureDisp>& Bitmap,
                       mailhost::CommandBarButton& Control, bool OldIcons, TSaveClipboard* Shared,
                       mailhost::Clipboard& Clipboard);

// Makes the face of ResourceName for the caption Name, caches it and puts the face of the
// state Enabled on the control. A face that can't be made leaves the control without one.
void BmpToBtn(TButtonFaces& Faces, const std::string& ResourceName, const std::string& Name,
              bool Enabled, mailhost::CommandBarButton& Control, bool OldIcons,
              mailhost::Clipboard& Clipboard);

}  // namespace vel
