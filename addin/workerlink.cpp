#include "addin/workerlink.h"

namespace vel {

namespace {

// Stands in until the worker is part of the library: no worker is ever created, so new mail
// is not queued and sent mail feeds only the list files.
class TNoWorkerLink final : public TWorkerLink {
 public:
  bool WorkerExists() override { return false; }
  void CreateWorker() override {}
  void ResumeWorker() override {}
  void AddEntry(const std::string&, int64_t) override {}
  void AddWhiteBlackEntry(const std::string&, int) override {}
  void StopWorker() override {}
  void PaintCaptionStatus(mailhost::HostServices*) override {}
};

}  // namespace

std::unique_ptr<TWorkerLink> MakeWorkerLink() { return std::make_unique<TNoWorkerLink>(); }

}  // namespace vel
