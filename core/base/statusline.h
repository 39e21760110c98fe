// The caption status line: a short queue of status texts that the add-in, the worker and
// the BLAST thread post, and a fixed text that is shown instead while it is set. The
// add-in's one-second timer calls PaintCaptionStatus, which shows the current text through
// the painter of the host's main window (its caption-status area) and ages the queue.
//
// Threads: every function may be called from any thread; the queue and the fixed text are
// guarded by one lock. The painter is called without that lock held, so it may post.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Shows a text in the caption-status area of the main window; the empty text clears it.
// Implemented by the host's main window.
class TCaptionPainter {
 public:
  virtual ~TCaptionPainter() = default;
  virtual void PaintCaption(const std::string& Text) = 0;
};

// Most texts that wait; the oldest are dropped first.
constexpr int kMaxStatusTexts = 15;
// A text is dropped once this long has passed since it was first shown and others wait...
constexpr int64_t kStatusShowMs = 500;
// ...and the last one after this long (then the caption is cleared).
constexpr int64_t kStatusLastShowMs = 15000;

// Queues Text unless it equals the last queued text; with Clear the queue is emptied first.
void PostStatus(std::string_view Text, bool Clear = false);
// Sets the text shown instead of the queue; the empty text removes it.
void SetFixedStatus(std::string_view Text);
// Number of queued texts (a momentary value).
int StatusCount();
// One timer step: shows the fixed text, or the first queued text, and ages the queue.
// A null painter (no main window) draws nothing; the queue still ages.
void PaintCaptionStatus(TCaptionPainter* Painter);

// The queued texts in order (for tests and diagnostics).
std::vector<std::string> StatusTexts();
// Empties the queue and removes the fixed text (start-up and tests).
void ClearStatus();

}  // namespace vel
