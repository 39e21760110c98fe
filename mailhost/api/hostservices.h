// Services of the host's main window and UI loop that stand in for the desktop's: the
// caption status area, the clipboard, timers, posting work to the UI thread and ending the
// process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mailhost/api/commandbars.h"

namespace mailhost {

// The host clipboard (the system clipboard in the windowed host). Formats: text, the
// "Rich Text Format" text and a bitmap. UI thread only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool HasText() = 0;
  virtual std::string Text() = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual bool HasRtf() = 0;
  virtual std::string Rtf() = 0;
  virtual void SetRtf(const std::string& rtf) = 0;
  virtual std::shared_ptr<PictureDisp> Bitmap() = 0;
  virtual void SetBitmap(std::shared_ptr<PictureDisp> bitmap) = 0;
  virtual void Clear() = 0;
};

// Ends a HostServices::HoldStoreReads when it goes.
class StoreReadHold {
 public:
  virtual ~StoreReadHold() = default;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  // The status area of the main window: the text shown right-aligned in its caption bar.
  // The empty text clears it. UI thread only.
  virtual void SetCaptionStatus(const std::string& text) = 0;
  virtual std::string CaptionStatus() = 0;

  virtual Clipboard& GetClipboard() = 0;

  // A repeating timer on the UI loop; the callback runs on the UI thread. Returns an id
  // (never 0). Stopping an unknown id does nothing; stopping from within the callback is safe.
  virtual std::uint32_t StartTimer(int intervalMs, std::function<void()> callback) = 0;
  virtual void StopTimer(std::uint32_t id) = 0;

  // Runs fn later on the UI thread (from any thread).
  virtual void PostToUiThread(std::function<void()> fn) = 0;
  virtual bool IsUiThread() = 0;

  // Ends the host process with the exit code (tests replace this; it may return there).
  virtual void TerminateProcess(int exitCode) = 0;

  // For one short step of work that reads the store through many calls (the check of one
  // message): while the hold lives, the store's reads (of any thread) share one read
  // transaction and see the store as it was at the first of them; a change ends it (the
  // change is committed at once) and the next read begins another. Any thread. Null when the
  // host has nothing to hold.
  virtual std::unique_ptr<StoreReadHold> HoldStoreReads() { return nullptr; }
};

}  // namespace mailhost
