// TfOLcheckdnsblresults: the DNS blocklist check the add-in opens for a mail item of the
// host. It reads the item's transport headers and bodies, asks the worker to forget its
// cached answers for the addresses shown, and on OK after a change writes the lists switched
// on to [activednsbls] of user.ini and asks the worker to release its engines (so it builds
// them with the new choice). The worker's cache files stay the worker's: the dialog only
// queues un-cache requests. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/info/checkDNSBLstatus.h"
#include "mailhost/api/outlook.h"

namespace vel {

class TfOLcheckdnsblresults : public Tfcheckdnsblresults {
  Q_OBJECT

 public:
  explicit TfOLcheckdnsblresults(std::uintptr_t parentWindow) : Tfcheckdnsblresults(parentWindow) {}

  // Set by the caller before showing.
  std::shared_ptr<mailhost::MailItem> MailItem;

  void bokClick();

 protected:
  void AddUncacheIP(const std::string& Address) override;
  void InitOKButton() override;
  std::string GetHeaders() override;
  std::string GetBodyText() override;
};

// The command "Check DNSBLs" for the mail over the owner window; its modal result (after
// mrOk the caller asks the worker to reload its configuration).
int ShowDnsblCheck(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail);

}  // namespace vel
