/*
 * One process-wide state holds a bounded queue and a fixed text under one mutex. The posting
 * functions add to the queue or clear it, while PaintCaptionStatus picks the text to show and ages
 * the front entry by the monotonic clock.
 */
#include "core/base/statusline.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "core/base/clock.h"

namespace vel {

namespace {

struct StatusEntry {
  std::string Text;
  bool Painted = false;
  int64_t FirstPainted = 0;  // tick of the first painting
};

struct StatusLine {
  std::mutex Lock;
  // guarded by Lock
  std::deque<StatusEntry> Queue;
  std::string Fixed;
};

StatusLine& statusLine() {
  static StatusLine line;
  return line;
}

}  // namespace

void PostStatus(std::string_view Text, bool Clear) {
  StatusLine& s = statusLine();
  std::lock_guard g(s.Lock);
  if (Clear) s.Queue.clear();
  // Only a repeat of the last queued text is skipped, so A, B, A stays three entries; after the
  // push the oldest entries are dropped down to kMaxStatusTexts.
  if (s.Queue.empty() || s.Queue.back().Text != Text) s.Queue.push_back({std::string(Text)});
  while (s.Queue.size() > static_cast<size_t>(kMaxStatusTexts)) s.Queue.pop_front();
}

void SetFixedStatus(std::string_view Text) {
  StatusLine& s = statusLine();
  std::lock_guard g(s.Lock);
  s.Fixed = std::string(Text);
}

int StatusCount() {
  StatusLine& s = statusLine();
  std::lock_guard g(s.Lock);
  return static_cast<int>(s.Queue.size());
}

void PaintCaptionStatus(TCaptionPainter* Painter) {
  StatusLine& s = statusLine();
  // The text is chosen under the lock but painted after the lock is released, so a painter that
  // posts does not deadlock.
  std::optional<std::string> paint;
  {
    std::lock_guard g(s.Lock);
    // While a fixed text is set, the queue is left alone and does not age.
    if (!s.Fixed.empty()) {
      paint = s.Fixed;
    } else if (!s.Queue.empty()) {
      StatusEntry& first = s.Queue.front();
      paint = first.Text;
      const int64_t now = clock().monotonicMs();
      // An empty entry marks a clear: it is painted once to blank the caption and then removed.
      if (first.Text.empty()) {
        s.Queue.pop_front();
      } else if (!first.Painted) {
        first.Painted = true;
        first.FirstPainted = now;
      } else if (s.Queue.size() == 1) {
        if (now - first.FirstPainted > kStatusLastShowMs) {
          s.Queue.pop_front();
          s.Queue.push_back({std::string()});
        }
      } else if (now - first.FirstPainted > kStatusShowMs) {
        s.Queue.pop_front();
      }
    }
  }
  if (paint && Painter) Painter->PaintCaption(*paint);
}

std::vector<std::string> StatusTexts() {
  StatusLine& s = statusLine();
  std::lock_guard g(s.Lock);
  std::vector<std::string> out;
  for (const auto& e : s.Queue) out.push_back(e.Text);
  return out;
}

void ClearStatus() {
  StatusLine& s = statusLine();
  std::lock_guard g(s.Lock);
  s.Queue.clear();
  s.Fixed.clear();
}

}  // namespace vel
