/*
 * Implements TWorkerLink over the global Worker and the pipeline's free functions, and
 * MakeWorkerLink hands out that link. Each call reads Worker anew, and most calls do nothing when
 * it is empty. Caption painting wraps the host services in a painter that lives only for one call.
 * StatusLineBlastSink returns a single sink that keeps no state.
 */
#include "addin/workerlink.h"

#include <stdexcept>

#include "core/base/statusline.h"
#include "mailhost/api/hostservices.h"
#include "pipeline/workerthread.h"

namespace vel {

namespace {

// The caption-status area of the host's main window.
class THostCaptionPainter final : public TCaptionPainter {
 public:
  explicit THostCaptionPainter(mailhost::HostServices& services) : m_services(services) {}
  // Keeps only a reference; the painter never outlives the PaintCaptionStatus call that builds it.
  void PaintCaption(const std::string& Text) override { m_services.SetCaptionStatus(Text); }

 private:
  mailhost::HostServices& m_services;
};

// The BLAST thread's status texts go to the caption status line. Holds no state.
class TStatusLineSink final : public TBlastStatusSink {
 public:
  void PostStatus(const std::string& Text) override { vel::PostStatus(Text); }
  void SetFixedStatus(const std::string& Text) override { vel::SetFixedStatus(Text); }
};

class TRealWorkerLink final : public TWorkerLink {
 public:
  explicit TRealWorkerLink(TMessageCheckFactory check) : m_check(std::move(check)) {}
  // A worker whose loop ended by itself is still held by Worker: joined and freed here.
  ~TRealWorkerLink() override { vel::StopWorker(); }

  bool WorkerExists() override { return Worker.load() != nullptr; }
  void CreateWorker() override {
    // Keeps an existing worker, so a second call does not replace it.
    if (Worker.load()) return;
    // Passes true for a suspended start. The worker gets null when no check factory was given.
    Worker.store(TWorker::Create(true, m_check ? m_check() : nullptr));
  }
  void ResumeWorker() override {
    if (auto w = Worker.load()) w->Resume();
  }
  void AddEntry(const std::string& Key, int64_t Stamp) override {
    // The stamp is narrowed to 32 bits; the stamps in use are -1 and 1.
    HandOverEntry(Key, static_cast<int32_t>(Stamp));
  }
  void AddWhiteBlackEntry(const std::string& Address, int Kind) override {
    auto w = Worker.load();
    // Unlike the other calls, this one fails loudly without a worker.
    if (!w) throw std::runtime_error("no worker");
    w->AddWhiteBlackEntry(Address, static_cast<TForceAddKind>(Kind));
  }
  void AddDNSBLUnCacheIP(const std::string& Address) override {
    if (auto w = Worker.load()) w->AddDNSBLUnCacheIP(Address);
  }
  void RequestReload() override {
    if (auto w = Worker.load()) w->RequestRunMode(TRMReloadIni);
  }
  void StopWorker() override { vel::StopWorker(); }
  void PaintCaptionStatus(mailhost::HostServices* Services) override {
    // A null services pointer is passed on as a null painter.
    if (!Services) {
      vel::PaintCaptionStatus(nullptr);
      return;
    }
    THostCaptionPainter painter(*Services);
    vel::PaintCaptionStatus(&painter);
  }

 private:
  const TMessageCheckFactory m_check;
};

}  // namespace

std::unique_ptr<TWorkerLink> MakeWorkerLink(TMessageCheckFactory Check) {
  return std::make_unique<TRealWorkerLink>(std::move(Check));
}

TBlastStatusSink& StatusLineBlastSink() {
  // A function-local static, built once on the first call and shared by every caller.
  static TStatusLineSink sink;
  return sink;
}

}  // namespace vel
