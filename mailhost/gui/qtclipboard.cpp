/*
 * Implements the host Clipboard on the application's QClipboard. Each setter goes through change,
 * which copies every format already held into a new QMimeData, adds or replaces one, and hands the
 * result to the clipboard, so text, RTF and a picture sit side by side. Text goes through toAnsi
 * and fromAnsi, RTF goes as raw bytes under text/rtf, and pictures go through toImage and
 * toPicture.
 */
#include "mailhost/gui/qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "mailhost/gui/guitext.h"

namespace mailhost {
namespace {

QClipboard& board() {
  return *QGuiApplication::clipboard();
}

// Keeps what the clipboard holds and adds or replaces one format: the Windows clipboard kept text,
// RTF and a picture side by side.
template <class F>
void change(F&& f) {
  auto data = std::make_unique<QMimeData>();
  // mimeData can be null, and then the new data starts empty.
  if (const QMimeData* old = board().mimeData())
    for (const QString& format : old->formats()) data->setData(format, old->data(format));
  f(*data);
  // setMimeData takes ownership, hence release.
  board().setMimeData(data.release());
}

}  // namespace

bool QtClipboard::HasText() {
  const QMimeData* d = board().mimeData();
  return d && d->hasText();
}

std::string QtClipboard::Text() {
  return toAnsi(board().text());
}

void QtClipboard::SetText(const std::string& text) {
  change([&](QMimeData& d) { d.setText(fromAnsi(text)); });
}

bool QtClipboard::HasRtf() {
  const QMimeData* d = board().mimeData();
  return d && d->hasFormat(kRtfMimeType);
}

std::string QtClipboard::Rtf() {
  const QMimeData* d = board().mimeData();
  // Without RTF, data() gives empty bytes, so the result is an empty string.
  return d ? d->data(kRtfMimeType).toStdString() : std::string();
}

void QtClipboard::SetRtf(const std::string& rtf) {
  change([&](QMimeData& d) {
    d.setData(kRtfMimeType, QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  });
}

std::shared_ptr<PictureDisp> QtClipboard::Bitmap() {
  const QImage image = board().image();
  // A null image means no picture, reported as nullptr.
  return image.isNull() ? nullptr : toPicture(image);
}

void QtClipboard::SetBitmap(std::shared_ptr<PictureDisp> bitmap) {
  if (!bitmap) {
    change([](QMimeData& d) {
      // A null bitmap removes only the image formats; text, RTF and the rest stay.
      for (const QString& format : d.formats())
        if (format.startsWith("image/") || format == "application/x-qt-image")
          d.removeFormat(format);
    });
    return;
  }
  const QImage image = toImage(*bitmap);
  change([&](QMimeData& d) { d.setImageData(image); });
}

void QtClipboard::Clear() {
  board().clear();
}

}  // namespace mailhost
