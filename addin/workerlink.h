// The add-in's narrow view of the worker thread and of the caption status line: create the
// worker suspended, hand it message keys and automatic-whitelist candidates, wake it, ask it
// to exit, and paint the status. The plugin reaches the worker only through this link, so
// its tests run with a fake worker.
//
// Threads: called on the host's UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/engines/blastprocessor.h"
#include "pipeline/checkhook.h"

namespace mailhost {
class HostServices;
}

namespace vel {

class TWorkerLink {
 public:
  virtual ~TWorkerLink() = default;
  // True while the global Worker exists.
  virtual bool WorkerExists() = 0;
  // Creates the worker, suspended, when none exists.
  virtual void CreateWorker() = 0;
  // Starts the worker when it is still suspended; nothing otherwise (also without worker).
  virtual void ResumeWorker() = 0;
  // TWorker.AddEntry: -1 stamps new mail (due after the check delay), 1 is due at once.
  // Without a running worker the key is kept in pending.ent for the next one.
  virtual void AddEntry(const std::string& Key, int64_t Stamp) = 0;
  // TWorker.AddWhiteBlackEntry with a TForceAddKind; throws when there is no worker.
  virtual void AddWhiteBlackEntry(const std::string& Address, int Kind) = 0;
  // TWorker.AddDNSBLUnCacheIP (an address, or "**all**"); nothing without a worker.
  virtual void AddDNSBLUnCacheIP(const std::string& Address) = 0;
  // Asks the worker to re-read its configuration (RunModeRequest TRMReloadIni) and resumes
  // it; nothing without a worker.
  virtual void RequestReload() = 0;
  // Asks the worker to exit (stop flag, exit request, terminate, resume) and clears Worker;
  // entries still queued stay in pending.ent for the next start.
  virtual void StopWorker() = 0;
  // One step of the caption status line, painted into the host's main window (null: none).
  virtual void PaintCaptionStatus(mailhost::HostServices* Services) = 0;
};

// Makes the message check the worker hands its due keys to.
using TMessageCheckFactory = std::function<std::shared_ptr<TMessageCheckHook>()>;

// The link to the real worker (the global Worker); without a check the worker drops its keys
// with a log line.
std::unique_ptr<TWorkerLink> MakeWorkerLink(TMessageCheckFactory Check = nullptr);

// Status texts of the BLAST thread into the caption status line (lives as long as the library).
TBlastStatusSink& StatusLineBlastSink();

}  // namespace vel
