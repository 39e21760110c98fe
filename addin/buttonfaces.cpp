/*
 * Turns the library's command pictures into 16 x 16 button faces, keeps enabled and disabled
 * copies in TButtonFaces, and puts them on command-bar buttons. BmpToBtn is the usual way in: it
 * asks the cache with FindBmp, otherwise makes the face with MakeFace on the current button
 * colour, stores it and its disabled copy with AddBMP, and then calls PutBitmapOnButton. That last
 * step sets the control's Picture property when it has one and old icons are off; otherwise it
 * pastes the face through the clipboard and saves and restores the clipboard's content around the
 * paste.
 */
#include "addin/buttonfaces.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <cstdlib>
#include <stdexcept>

#include "addin/saveclipboard.h"
#include "core/base/loggingTS.h"
#include "dialogs/base/resources.h"
#include "mailhost/api/hostservices.h"

namespace vel {

namespace {

// The classic button face, used where no GUI palette exists (the headless host).
constexpr std::uint32_t kDefaultButtonFace = 0xF0F0F0;
// DisabledFace paints every pixel close to the background colour with this colour.
constexpr std::uint32_t kWhite = 0xFFFFFF;

void trace(const std::string& text) {
  if (DebugOn(dbgGUIInteraction)) Log(text);
}

// Copies the pixels row by row, top row first. The mask drops the alpha byte, so each value is a
// plain 0xRRGGBB.
std::shared_ptr<mailhost::PictureDisp> toPicture(const QImage& image) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(image.width() * image.height()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
  return std::make_shared<mailhost::PictureDisp>(image.width(), image.height(), std::move(pixels));
}

}  // namespace

// Only the low 24 bits count; the top byte of Colour is ignored.
void SplitRGB(std::uint32_t Colour, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B) {
  R = static_cast<std::uint8_t>(Colour >> 16);
  G = static_cast<std::uint8_t>(Colour >> 8);
  B = static_cast<std::uint8_t>(Colour);
}

int ColorDistance(std::uint32_t A, std::uint32_t B) {
  std::uint8_t ar, ag, ab, br, bg, bb;
  SplitRGB(A, ar, ag, ab);
  SplitRGB(B, br, bg, bb);
  // The sum of the three channel differences, from 0 to 765. For example, 0xF0F0F0 against
  // 0xE8F0F0 gives 8 + 0 + 0 = 8.
  return std::abs(ar - br) + std::abs(ag - bg) + std::abs(ab - bb);
}

std::uint32_t ButtonFaceColour() {
  // Without a QGuiApplication instance (no application, or a core-only one) there is no palette to
  // read, so the fixed light grey is used.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return kDefaultButtonFace;
  return QGuiApplication::palette().button().color().rgb() & 0xFFFFFFu;
}

std::shared_ptr<mailhost::PictureDisp> TButtonFaces::FindBmp(const std::string& Name,
                                                             bool Enabled) const {
  // A linear scan over all slots; the Bitmap test skips slots that were never filled.
  for (const auto& item : m_items)
    if (item.Bitmap && item.Enabled == Enabled && item.Name == Name) return item.Bitmap;
  return nullptr;
}

bool TButtonFaces::AddBMP(const std::string& Name,
                          const std::shared_ptr<mailhost::PictureDisp>& Bitmap) {
  // A name that is cached already is left as it is, even when a different Bitmap is passed.
  if (FindBmp(Name, true)) return true;
  // A pair needs two free slots. With kCacheSize 50 and m_highMark 48, 49 < 50 lets slots 48 and
  // 49 be used; at 50 the test 51 >= 50 fails and false is returned.
  if (!Bitmap || m_highMark + 1 >= kCacheSize) return false;
  const int pair = m_highMark;
  m_highMark += 2;
  if (!m_items[pair].Bitmap) {
    // The enabled face goes to the even slot and its disabled copy to the slot after it, which is
    // the order FindBmp's callers rely on.
    m_items[pair] = TBMPItem{Bitmap, true, Name};
    m_items[pair + 1] = TBMPItem{DisabledFace(*Bitmap), false, Name};
  }
  // The number logged is the slot of the disabled copy, not the new high mark.
  trace("AddBMP routine highmark=" + std::to_string(pair + 1));
  return true;
}

std::shared_ptr<mailhost::PictureDisp> TButtonFaces::MakeFace(const std::string& ResourceName,
                                                              std::uint32_t ButtonColour) {
  // Rebuilds the colour as an opaque QRgb from the 0xRRGGBB value.
  const QRgb button = qRgb(qRed(ButtonColour), qGreen(ButtonColour), qBlue(ButtonColour));
  const QImage picture = LoadCommandFace(ResourceName, button);
  if (picture.isNull()) return nullptr;
  // Drawn at (0,0) onto the face; larger pictures are cut.
  QImage face(kFaceSize, kFaceSize, QImage::Format_RGB32);
  // Filling first means that transparent pixels, and any part not covered by a smaller picture,
  // show the button colour.
  face.fill(button);
  {
    // The painter is scoped so that it finishes drawing before the face is converted.
    QPainter painter(&face);
    painter.drawImage(0, 0, picture);
  }
  return toPicture(face);
}

std::shared_ptr<mailhost::PictureDisp> TButtonFaces::DisabledFace(
    const mailhost::PictureDisp& Face) {
  std::vector<std::uint32_t> pixels = Face.Pixels();
  if (!pixels.empty()) {
    // The top-left pixel is taken as the background. With a corner of 0xF0F0F0, a pixel of
    // 0xEAF0F0 (distance 6, below 20) turns white, while black (distance 720) stays.
    const std::uint32_t corner = pixels.front();
    for (auto& p : pixels)
      if (ColorDistance(p, corner) < kDisabledDistance) p = kWhite;
  }
  return std::make_shared<mailhost::PictureDisp>(Face.Width(), Face.Height(), std::move(pixels));
}

bool HasMember(mailhost::Dispatch& Object, const std::string& Name) {
  try {
    // Any exception from the host is turned into false, so callers fall back to the clipboard path
    // or skip the Mask.
    return Object.HasMember(Name);
  } catch (...) {
    Log("PutBitmapOnButton Outlook 2002++ Exception HasMember");
    return false;
  }
}

void PutBitmapOnButton(const std::shared_ptr<mailhost::PictureDisp>& Bitmap,
                       mailhost::CommandBarButton& Control, bool OldIcons, TSaveClipboard* Shared,
                       mailhost::Clipboard& Clipboard) {
  if (!Bitmap) return;
  if (!OldIcons && HasMember(Control, "Picture")) {
    trace("PutBitmapOnButton Outlook 2002++ routine");
    try {
      Control.SetStyle(mailhost::msoButtonIconAndCaption);
      Control.PutProperty("Picture", mailhost::Variant(Bitmap));
      // The Mask is cleared with an empty Variant, so no old mask is drawn over the new picture.
      if (HasMember(Control, "Mask")) Control.PutProperty("Mask", mailhost::Variant());
    } catch (...) {
      Log("PutBitmapOnButton Outlook 2002++ Exception");
    }
    // The function returns here even when setting the Picture failed; the clipboard path is only
    // used for controls without Picture or when old icons are on.
    return;
  }
  trace("PutBitmapOnButton Outlook 2000-- routine");
  // A saver of its own restores the clipboard as soon as this call ends. A shared saver is saved
  // only once and left for its owner to restore.
  std::unique_ptr<TSaveClipboard> own;
  TSaveClipboard* saver = Shared;
  if (!saver) {
    own = std::make_unique<TSaveClipboard>(Clipboard);
    saver = own.get();
  }
  if (!saver->Saved()) saver->Save();
  try {
    Clipboard.SetBitmap(Bitmap);
    Control.SetStyle(mailhost::msoButtonIconAndCaption);
    Control.PasteFace();
  } catch (...) {
    // The clipboard is restored before rethrowing, so the user's clipboard content comes back even
    // when the paste fails; BmpToBtn then catches and logs the error.
    if (own) own->Restore();
    throw;
  }
  if (own) own->Restore();
}

void BmpToBtn(TButtonFaces& Faces, const std::string& ResourceName, const std::string& Name,
              bool Enabled, mailhost::CommandBarButton& Control, bool OldIcons,
              mailhost::Clipboard& Clipboard) {
  try {
    std::shared_ptr<mailhost::PictureDisp> shown = Faces.FindBmp(Name, Enabled);
    if (!shown) {
      auto face = TButtonFaces::MakeFace(ResourceName, ButtonFaceColour());
      if (!face) throw std::runtime_error("no picture " + ResourceName);
      // When the cache is full, the face is used uncached and the disabled copy is computed here
      // on every call.
      if (Faces.AddBMP(Name, face))
        shown = Faces.FindBmp(Name, Enabled);
      else
        shown = Enabled ? face : TButtonFaces::DisabledFace(*face);
    }
    // A null Shared gives each button its own save and restore of the clipboard.
    PutBitmapOnButton(shown, Control, OldIcons, nullptr, Clipboard);
  } catch (...) {
    // Any failure, including a missing picture, leaves the control's face as it was.
    Log("BmpToBtn Exception");
  }
}

}  // namespace vel
