/*
 * Gives the worker an Application: the object registered as running under the Outlook class when
 * there is one, or a new one created only when nothing is registered. A connect and disconnect
 * counter spans the whole process; the count rises on every connect, failed ones included, so
 * paired calls return it to zero. A nonzero count is logged when the static counter is destroyed.
 */
#include "pipeline/connect2outlook.h"

#include <atomic>
#include <exception>

#include "core/base/ansitext.h"
#include "core/base/loggingTS.h"
#include "mailhost/api/outlook.h"
#include "mailhost/api/rot.h"

namespace vel {

namespace {

struct ConnectionCounter {
  std::atomic<int> count{0};
  ~ConnectionCounter() {
    if (count != 0)
      Log("connect2outlook.OutlookConnector unhandled connections=" + IntToStr(count.load()));
  }
};

ConnectionCounter& counter() {
  static ConnectionCounter c;
  return c;
}

}  // namespace

void OutlookConnector(std::shared_ptr<mailhost::Application>& Application) {
  try {
    Application.reset();
    std::shared_ptr<mailhost::Unknown> running;
    const mailhost::HRESULT r =
        mailhost::GetActiveObject(mailhost::clsid::OutlookApplication, running);
    // Only "unavailable" leads to creating an Application. Any other result takes the running
    // branch, where a failed cast resets Application and is logged on its own line.
    if (r == mailhost::MK_E_UNAVAILABLE) {
      std::shared_ptr<mailhost::Unknown> created;
      const mailhost::HRESULT c =
          mailhost::CoCreateInstance(mailhost::clsid::OutlookApplication, created);
      if (mailhost::Failed(c)) throw mailhost::HostError(c, "can't create the Application");
      Application = mailhost::QueryInterface<mailhost::Application>(created);
      Log("connect2outlook.OutlookConnector CoOutlookApplication.Create OK");
    } else {
      try {
        Application = mailhost::QueryInterface<mailhost::Application>(running);
        Log("connect2outlook.OutlookConnector QueryInterface OK");
      } catch (...) {
        Application.reset();
        Log("connect2outlook.OutlookConnector Exception in CoCreate-Part");
      }
    }
  } catch (...) {
    Application.reset();
    Log("connect2outlook.OutlookConnector Exception");
  }
  // Outside the try blocks, so a failed connect is counted too and the matching disconnect evens
  // it out.
  ++counter().count;
}

void OutlookDisconnector(std::shared_ptr<mailhost::Application>& Application) {
  try {
    --counter().count;
    Application.reset();
  } catch (...) {
    Log("connect2outlook.OutlookConnector Exception");
  }
}

int OutlookConnections() { return counter().count.load(); }

}  // namespace vel
