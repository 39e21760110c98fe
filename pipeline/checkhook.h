// The seam between the worker loop and the message check: the worker hands every due key
// to CheckMessageItem and tells the check when the engines are released and when the
// old-spam clean-up may run. All calls come on the worker thread; the worker holds the
// hook for its whole life.
#pragma once

#include <memory>
#include <string>

namespace mailhost {
class NameSpace;
}

namespace vel {

class TWorker;

// What becomes of a key after its check.
enum class CheckOutcome {
  Finished,    // the key leaves the queue (checked, or nothing left to check)
  RetryLater,  // the results could not be saved: the key stays queued and is tried again
  NotSaved,    // (FinishMessageItem) the earlier check saved nothing: check the key
};

class TMessageCheckHook {
 public:
  virtual ~TMessageCheckHook() = default;

  // Checks one due key (markers already in the key). Worker.Config() and Worker.Engines()
  // hold the current build; Worker.NameSpace() the worker's "MAPI" namespace (may be
  // null). An exception is logged by the worker, which goes on with the next key.
  virtual CheckOutcome CheckMessageItem(TWorker& Worker, const std::string& Key) = 0;

  // A key whose check was cut short by the end of the last run after it saved its results,
  // or (SavedStamp not empty) perhaps right after: when the message carries SavedStamp (or,
  // for kDeletionStamp, is gone) the results are saved and what may still be owed is done
  // (the move of spam to the spam folder when Move), without judging or counting; otherwise
  // NotSaved.
  virtual CheckOutcome FinishMessageItem(TWorker& Worker, const std::string& Key, bool Move,
                                         const std::string& SavedStamp) {
    (void)Worker;
    (void)Key;
    (void)Move;
    (void)SavedStamp;
    return CheckOutcome::Finished;
  }

  // The engines are being released or rebuilt: drop what the check caches per build
  // (the Outbox folder). Must not throw.
  virtual void EnginesReleased(TWorker& Worker) { (void)Worker; }

  // After an idle release: the old-spam clean-up (it decides itself whether a run is due).
  virtual void RemoveOldSpam(TWorker& Worker,
                             const std::shared_ptr<mailhost::NameSpace>& NameSpace) {
    (void)Worker;
    (void)NameSpace;
  }
};

}  // namespace vel
