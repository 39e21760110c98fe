/*
 * Adapts the DNS blocklist check to a host mail item. Headers and bodies come from the MailItem
 * the caller sets before ShowModal, and un-cache requests go to the current worker when one is
 * loaded. OK writes the active lists to user.ini only after a change, under the user.ini lock. It
 * then queues un-cache requests for the shown addresses, asks the worker to uninitialise, and
 * always ends with mrOk.
 */
#include "dialogs/info/folcheckDNSBLstatus.h"

#include <optional>

#include <QPushButton>

#include "controls/modalresult.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/base/userinilock.h"
#include "core/mail/headerobject.h"
#include "dialogs/base/windowkit.h"
#include "pipeline/userinikeys.h"
#include "pipeline/workerthread.h"

namespace vel {

void TfOLcheckdnsblresults::AddUncacheIP(const std::string& Address) {
  // Worker may hold no worker, for example before the pipeline starts; the request is then
  // dropped.
  if (std::shared_ptr<TWorker> worker = Worker.load()) worker->AddDNSBLUnCacheIP(Address);
}

void TfOLcheckdnsblresults::InitOKButton() {
  constexpr TSlotGuard guarded{"Tfcheckdnsblresults"};
  guarded.Connect(OKButton(), &QPushButton::clicked, this, "bokClick", [this] { bokClick(); });
}

std::string TfOLcheckdnsblresults::GetHeaders() {
  // With no mail item the check sees empty headers rather than failing.
  return MailItem ? GetTransportHeaders(*MailItem) : std::string();
}

std::string TfOLcheckdnsblresults::GetBodyText() {
  if (!MailItem) return {};
  TMapiMailObject message(MailItem, true);
  // Plain body, a CRLF, then the HTML body, so the check scans both parts as one text.
  return message.getbody() + "\r\n" + message.gethtmlbody();
}

void TfOLcheckdnsblresults::bokClick() {
  if (Changed()) {
    std::optional<TUserIniLock> iniLock;
    // The lock is held only while user.ini is read, changed and written. It is released before the
    // worker is contacted.
    iniLock.emplace();
    std::unique_ptr<TMemIniFile> ini = OpenUserIni();
    // The section is erased first so lists switched off disappear. Each active list is then
    // written with its name as both key and value.
    ini->EraseSection(kActiveDnsblsSection);
    for (const std::string& section : ActiveList())
      ini->WriteString(kActiveDnsblsSection, section, section);
    ini->UpdateFile();
    iniLock.reset();
    if (std::shared_ptr<TWorker> worker = Worker.load()) {
      // Queued before the release: the rebuilt resolver drops these answers from its cache.
      for (const std::string& address : ShownAddresses()) worker->AddDNSBLUnCacheIP(address);
      worker->RequestRunMode(TRMUninit);
    }
  }
  // Reached with or without a change, so the dialog always closes with mrOk.
  done(mrOk);
}

int ShowDnsblCheck(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail) {
  auto form = CreateForm<TfOLcheckdnsblresults>(Owner);
  form->MailItem = Mail;
  return form->ShowModal();
}

}  // namespace vel
