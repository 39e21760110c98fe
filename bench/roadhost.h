#pragma once
// The road of the corpus benches: a mail host (a fresh profile), registered as the running
// Outlook, and a worker connected to it whose steps the bench drives. The data folder is
// whatever $XDG_DATA_HOME names when the worker starts.

#include <memory>
#include <stdexcept>
#include <string>

#include "core/mail/outlookfolders.h"
#include "mailhost/api/outlook.h"
#include "mailhost/api/rot.h"
#include "mailhost/app/hostfixture.h"
#include "pipeline/checkmessage.h"
#include "pipeline/workerthread.h"

namespace bench {

class RoadHost {
 public:
  RoadHost() {
    m_cookie = mailhost::RegisterActiveObject(mailhost::clsid::OutlookApplication, host.app());
    vel::SetOutlookAPP4folders(host.app());
  }
  ~RoadHost() {
    stopWorker();
    mailhost::RevokeActiveObject(m_cookie);
    vel::SetOutlookAPP4folders(nullptr);
  }
  RoadHost(const RoadHost&) = delete;
  RoadHost& operator=(const RoadHost&) = delete;

  // A new worker that has read user.ini and built its engines.
  void startWorker() {
    stopWorker();
    worker = vel::TWorker::Create(true, check, false);
    worker->InitOLConnection();
    // A key that names no item brings the worker to work: engines built, namespace open.
    worker->AddEntry("00//00", vel::kStampNow);
    for (int i = 0; i < 50 && worker->CurrentRunMode() != vel::TRMWaiting; ++i) worker->Step();
    if (worker->CurrentRunMode() != vel::TRMWaiting)
      throw std::runtime_error("worker did not start");
  }
  void stopWorker() {
    if (!worker) return;
    worker->ExitOLConnection();
    worker.reset();
  }
  // The worker's key of an item.
  static std::string keyOf(mailhost::OutlookItem& item) {
    return item.EntryID() + "//" + item.Parent()->StoreID();
  }

  mailhost::HostFixture host;
  std::shared_ptr<vel::TMessageCheck> check = std::make_shared<vel::TMessageCheck>();
  std::shared_ptr<vel::TWorker> worker;

 private:
  uint32_t m_cookie = 0;
};

}  // namespace bench
