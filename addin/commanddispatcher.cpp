/*
 * Handles one click on an add-in command button. OnVelmorantCMD makes a TClick for the click.
 * Collect takes the owner window and the selected mails from the button's explorer or inspector,
 * and Run resolves "More..." through the command chooser and then runs the command, followed by
 * any queued follow-ups. The spam information window uses that queue to run a DNSBL or filter
 * check and then show itself again. Mail commands reopen each selected mail from its folder entry,
 * which makes it the current mail. Commands with windows go through TAddinDialogs and may change
 * the lists, the filter file or the user ini, or ask the worker to reload. Exceptions are caught
 * and logged at each level, so the handler never lets one out.
 */
#include "addin/commanddispatcher.h"

#include <deque>
#include <set>
#include <vector>

#include "addin/addinwindows.h"
#include "addin/velmorantplugin.h"
#include "controls/modalresult.h"
#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/uniqueid.h"
#include "core/base/userinilock.h"
#include "core/engines/blastprocessor.h"
#include "core/engines/filterprocessoroutlook.h"
#include "core/engines/localeformat.h"
#include "core/engines/wblistsupport.h"
#include "core/mail/headerobject.h"
#include "core/mail/outlookfolders.h"
#include "dialogs/base/addindialogs.h"
#include "dialogs/base/commandbuttons.h"
#include "pipeline/checkmessage.h"
#include "pipeline/userinikeys.h"
#include "pipeline/workerconfig.h"
#include "pipeline/workerthread.h"

namespace vel {

namespace {

// The prefix of every log line of this handler.
constexpr const char* kCmd = "TVelmorantPlugin.OnVelmorantCMD";
// Days added to Now for the expiration date that the quick-filter builder is given.
constexpr int kQuickFilterDays = 30;

void trace(const std::string& text) {
  if (DebugOn(dbgGUIInteraction)) Log(text);
}

std::string cmdLine(const std::string& text) {
  return std::string(kCmd) + text;
}

// The command whose (stored) caption is Caption; -1 when none.
int commandOfCaption(const std::string& Caption) {
  // An empty caption is rejected first, so it can't match a command whose stored caption is empty.
  if (Caption.empty()) return -1;
  for (int i = 0; i < kCommandCount; ++i)
    if (CommandButtons().Button(i).Caption == Caption) return i;
  return -1;
}

// A sorted list of addresses handled in one run (compared without regard to case).
class THandledAddresses {
 public:
  // True the first time the address is seen.
  bool Add(const std::string& Address) { return m_seen.insert(AnsiLowerCase(Address)).second; }
  bool Contains(const std::string& Address) const {
    // Lookup uses the same lowercasing as Add.
    return m_seen.count(AnsiLowerCase(Address)) != 0;
  }

 private:
  std::set<std::string> m_seen;
};

// Puts the address on the white (or black) list: the worker's forced list changes (when
// ToWorker) and the list files.
void listAddress(TWorkerLink& Worker, const std::string& Address, bool White, bool ToWorker) {
  if (ToWorker) {
    // The address is added to one forced list and removed from the other. For White that means add
    // to white, then remove from black, so the address doesn't end up on both.
    Worker.AddWhiteBlackEntry(Address, White ? TaddWBEJaddwhite : TaddWBEJaddblack);
    Worker.AddWhiteBlackEntry(Address, White ? TaddWBEJremoveblack : TaddWBEJremovewhite);
  }
  // The list files change whatever ToWorker is.
  if (White)
    AddToWhitelist(Address);
  else
    AddToBlacklist(Address);
}

}  // namespace

bool IsInSpamFolder(const std::string& FolderPath, const std::string& SpamFolderName) {
  // Case is ignored on both sides. Trailing slashes are stripped, but one character is always
  // kept, so "/" stays "/".
  std::string spam = AnsiLowerCase(SpamFolderName);
  while (spam.size() > 1 && spam.back() == '/') spam.pop_back();
  if (spam.empty()) return false;
  const std::string path = AnsiLowerCase(FolderPath);
  if (path.compare(0, spam.size(), spam) != 0) return false;
  // Matches the folder itself or one below it. With the spam name "Inbox/Spam/" (stripped to
  // "inbox/spam"), "Inbox/Spam/Old" matches at the '/', while "Inbox/Spammer" does not.
  return path.size() == spam.size() || spam.back() == '/' || path[spam.size()] == '/';
}

// Returns -1 for an unknown key, and runCommand ignores -1.
int CommandOfKey(const std::string& Key) {
  for (int i = 0; i < kCommandCount; ++i)
    if (CommandButtons().Button(i).Key == Key) return i;
  return -1;
}

// ---- one click ---------------------------------------------------------------------------

class TCommandDispatcher::TClick {
 public:
  TClick(TVelmorantPlugin& Plugin, TAddinDialogs& Dialogs)
      : m_plugin(Plugin), m_dialogs(Dialogs), m_app(Plugin.Application()) {}
  // Closing the animation here covers the case where a command leaves through an exception.
  ~TClick() { StopWaitAnimation(); }

  // Step 2: the owner window and the selected mails of the button's window.
  void Collect(const TAddinOutlookButton& Sender);
  // Step 3: resolves and runs the command with its follow-ups.
  void Run(std::string Name, int Command);

 private:
  void runCommand(int Command);
  bool askYes(int Id, const char* Caption, const std::string& Text) {
    // Only mrYes counts as yes; a cancel or any other result counts as no.
    return m_dialogs.AskYesNo(Id, Caption, Text) == mrYes;
  }
  void notAvailable(int Command) {
    m_dialogs.ShowNotAvailable(m_owner, CommandButtons().Button(Command).Caption);
  }
  // Opens a selected mail (EntryID, TAB, StoreID); it becomes the current mail. Throws.
  std::shared_ptr<mailhost::MailItem> openMail(const std::string& Entry);
  // Makes Mail the current mail and notes the folder it lies in now.
  void setCurrent(std::shared_ptr<mailhost::MailItem> Mail);

  void StartWaitAnimation();
  bool WaitAnimationCancelled();
  void StopWaitAnimation() { m_animation.reset(); }

  void Workerreload();
  void WhiteBlackListFrom(bool White);
  void ConsiderAs(bool Spam);
  void BlacklistSender(const std::shared_ptr<mailhost::MailItem>& Mail, THandledAddresses& Handled);
  std::shared_ptr<mailhost::MailItem> NoSpamMoveBack(
      const std::shared_ptr<mailhost::MailItem>& Mail, const std::string& Tag);
  void RecheckMessages();
  void recheckthisfolder();
  void removevelmorantids();
  void addquickfilter();
  void checkDnsbls();
  void checkFilters();
  void attachments();
  void spamInformation();
  void setup();
  void about();

  TVelmorantPlugin& m_plugin;
  TAddinDialogs& m_dialogs;
  const std::shared_ptr<mailhost::Application> m_app;
  std::uintptr_t m_owner = 0;
  std::vector<std::string> m_selected;  // folder entries in selection order
  std::shared_ptr<mailhost::MailItem> m_current;
  // The folder entry (EntryID, TAB, StoreID) of the current mail when it became current:
  // "this folder" of the folder check, also when the worker has moved the mail since.
  std::string m_currentFolder;
  std::shared_ptr<mailhost::NameSpace> m_ns;
  std::deque<int> m_followUp;
  std::unique_ptr<TSpamInfoWindow> m_spamInfo;
  int64_t m_commandStart = 0;
  std::unique_ptr<TBusyAnimation> m_animation;
};

void TCommandDispatcher::TClick::Collect(const TAddinOutlookButton& Sender) {
  // The foreground window is the owner used when the button belongs to no window.
  m_owner = m_dialogs.ForegroundWindow();
  std::shared_ptr<mailhost::Explorer> explorer;
  std::shared_ptr<mailhost::Inspector> inspector;
  // The inspector wins when the button wrapper has both windows set.
  if (Sender.OwnerInspector)
    inspector =
        std::dynamic_pointer_cast<mailhost::Inspector>(Sender.OwnerInspector->DefaultInterface());
  else if (Sender.OwnerExplorer)
    explorer =
        std::dynamic_pointer_cast<mailhost::Explorer>(Sender.OwnerExplorer->DefaultInterface());
  if (inspector)
    m_owner = inspector->WindowHandle();
  else if (explorer)
    m_owner = explorer->WindowHandle();
  // The folder helpers get the Application before any folder path is looked up.
  if (m_app) SetOutlookAPP4folders(m_app);
  if (explorer) {
    try {
      auto selection = explorer->Selection();
      const int count = selection->Count();
      // Selection indexes start at 1. Non-mail items are skipped, and the current mail ends up
      // being the last selected mail.
      for (int i = 1; i <= count; ++i) {
        auto mail = std::dynamic_pointer_cast<mailhost::MailItem>(selection->Item(i));
        if (!mail) continue;
        m_selected.push_back(JoinFolderEntry(mail->EntryID(), mail->Parent()->StoreID()));
        setCurrent(mail);
        trace(cmdLine(" selectedmail.entryid=") + mail->EntryID());
      }
    } catch (...) {
      // The loop stops at the first failure, and only the mails collected before it are kept.
      Log(cmdLine(" Exception selection"));
      // What was collected stands.
    }
  }
  // The inspector's mail is used only when the explorer gave no mail.
  if (!m_current && inspector) {
    try {
      if (auto mail = std::dynamic_pointer_cast<mailhost::MailItem>(inspector->CurrentItem())) {
        m_selected.push_back(JoinFolderEntry(mail->EntryID(), mail->Parent()->StoreID()));
        setCurrent(mail);
      }
    } catch (...) {
      Log(cmdLine(" Exception inspector item"));
      // No mail in the window.
    }
  }
}

void TCommandDispatcher::TClick::Run(std::string Name, int Command) {
  // Without a chooser window, or when the chooser is cancelled, Command stays cmdMore, which
  // runCommand ignores. On OK the command is found from the chosen caption, and it is -1 when no
  // caption matches.
  if (Command == cmdMore) {
    std::string chosen;
    const int result = m_dialogs.ShowCommands(m_owner, chosen);
    if (result == kNotAvailable) {
      notAvailable(cmdMore);
    } else if (result == mrOk) {
      Name = chosen;
      Command = commandOfCaption(chosen);
    }
  }
  trace(cmdLine(" CurrentCMD=") + Name + " cmdid=" + std::to_string(Command) +
        " items=" + std::to_string(m_selected.size()));
  // The MAPI guard lasts for the whole run, follow-ups included.
  MapiInitGuard mapi(true);
  trace(cmdLine(" CheckMark1"));
  // This is caught and logged by OnVelmorantCMD.
  if (!m_app) throw mailhost::HostError(mailhost::E_POINTER, "no Application");
  m_ns = m_app->GetNamespace("MAPI");
  trace(cmdLine(" CheckMark2"));
  int next = Command;
  // Each command, follow-ups included, gets a fresh start time for the animation delay and has its
  // animation closed when it ends. A next value of 0 ends the loop.
  do {
    m_commandStart = clock().monotonicMs();
    runCommand(next);
    next = 0;
    if (!m_followUp.empty()) {
      next = m_followUp.front();
      m_followUp.pop_front();
    }
    StopWaitAnimation();
  } while (next != 0);
}

std::shared_ptr<mailhost::MailItem> TCommandDispatcher::TClick::openMail(const std::string& Entry) {
  // The entry is split into its EntryID and StoreID. A mail that is gone makes GetItemFromID
  // throw, and the caller's loop stops there.
  auto item = m_ns->GetItemFromID(EntryIDOf(Entry), mailhost::Variant(StoreIDOf(Entry)));
  setCurrent(mailhost::QueryInterface<mailhost::MailItem>(item));
  return m_current;
}

void TCommandDispatcher::TClick::setCurrent(std::shared_ptr<mailhost::MailItem> Mail) {
  // A null Mail clears the current mail but keeps the last noted folder.
  m_current = std::move(Mail);
  if (!m_current) return;
  try {
    auto folder = m_current->Parent();
    m_currentFolder = JoinFolderEntry(folder->EntryID(), folder->StoreID());
  } catch (...) {
    // The mail went away meanwhile: its folder stays as last noted.
  }
}

void TCommandDispatcher::TClick::runCommand(int Command) {
  // Selection commands need at least one selected mail and single-mail commands need a current
  // mail; setup and about run without either.
  const bool selected = !m_selected.empty();
  const bool current = m_current != nullptr;
  switch (Command) {
    case cmdWhitelistFrom:
      if (selected) WhiteBlackListFrom(true);
      break;
    case cmdBlacklistFrom:
      if (!selected) break;
      trace(cmdLine(" items=") + std::to_string(m_selected.size()));
      WhiteBlackListFrom(false);
      // The two questions are asked in turn. The folder check uses the folder noted before any
      // recheck moved the mail.
      if (askYes(kQuestionRecheckMessages, "Recheck this message",
                 "You added a user to the blacklist, shall I recheck this message(s) for Spam?"))
        RecheckMessages();
      if (askYes(kQuestionRecheckFolder, "Recheck this folder",
                 "You added a user to the blacklist, shall I recheck this folder for Spam?"))
        recheckthisfolder();
      break;
    case cmdConsiderSpam:
      if (current) ConsiderAs(true);
      break;
    case cmdNotSpam:
      if (current) ConsiderAs(false);
      break;
    case cmdCheckMessage:
      if (current) RecheckMessages();
      break;
    case cmdCheckFolder:
      if (current) recheckthisfolder();
      break;
    case cmdCheckDnsbls:
      if (current) checkDnsbls();
      break;
    case cmdCheckFilters:
      if (current) checkFilters();
      break;
    case cmdAddQuickfilter:
      if (current) addquickfilter();
      break;
    case cmdAttachments:
      if (current) attachments();
      break;
    case cmdInfo:
      if (current) spamInformation();
      break;
    case cmdSetup:
      setup();
      break;
    case cmdAbout:
      about();
      break;
    case cmdRemoveFields:
      if (current) removevelmorantids();
      break;
    default:  // "More..." and no command
      break;
  }
}

// ---- wait animation ----------------------------------------------------------------------

void TCommandDispatcher::TClick::StartWaitAnimation() {
  // The animation starts only after kWaitAnimationDelayMs of one command, and only once per
  // command.
  if (m_animation || clock().monotonicMs() - m_commandStart <= kWaitAnimationDelayMs) return;
  m_animation = m_dialogs.StartWaitAnimation();
}

// Polled from the command loops: the first poll after the delay starts the animation, and the
// result is true only after the user clicked it.
bool TCommandDispatcher::TClick::WaitAnimationCancelled() {
  StartWaitAnimation();
  return m_animation && m_animation->Clicked();
}

// ---- commands on mails ---------------------------------------------------------------------

void TCommandDispatcher::TClick::Workerreload() {
  trace(cmdLine(" initing Workerreload"));
  m_plugin.WorkerLink().RequestReload();
}

void TCommandDispatcher::TClick::WhiteBlackListFrom(bool White) {
  trace(cmdLine(" WhiteBlackListFrom in"));
  TWorkerLink& worker = m_plugin.WorkerLink();
  THandledAddresses handled;
  // Each mail becomes current in turn. An openMail that throws ends the loop, and the mails after
  // it are not handled.
  for (const auto& entry : m_selected) {
    auto mail = openMail(entry);
    std::string address;
    {
      TMapiMailObject message(mail, false);
      // Header item 0 serves as the address; only text containing '@' is treated as one.
      address = message.getheaditem(0);
    }
    if (address.find('@') != std::string::npos && !handled.Contains(address)) {
      // Without a worker, neither the worker nor the list files change, but the address is still
      // marked as handled.
      if (worker.WorkerExists()) listAddress(worker, address, White, true);
      handled.Add(address);
    }
    if (WaitAnimationCancelled()) break;
  }
  trace(cmdLine(" WhiteBlackListFrom out"));
}

void TCommandDispatcher::TClick::BlacklistSender(const std::shared_ptr<mailhost::MailItem>& Mail,
                                                 THandledAddresses& Handled) {
  std::string address;
  {
    TMapiMailObject message(Mail, false);
    address = message.getheaditem(0);
  }
  // Handled.Add is false on a repeat, so each sender is handled once per run.
  if (address.find('@') == std::string::npos || !Handled.Add(address)) return;
  // Only the whitelist is touched here: the address comes off the whitelist file and off the
  // worker's forced white list.
  RemoveFromWhitelist(address);
  TWorkerLink& worker = m_plugin.WorkerLink();
  if (worker.WorkerExists()) worker.AddWhiteBlackEntry(address, TaddWBEJremovewhite);
}

std::shared_ptr<mailhost::MailItem> TCommandDispatcher::TClick::NoSpamMoveBack(
    const std::shared_ptr<mailhost::MailItem>& Mail, const std::string& Tag) {
  const std::string subject = Mail->Subject();
  // The tag as the worker writes it (with its blank), else as the settings hold it.
  int p = duplicatesubjectmodifycheck(subject, MakeSubjectTag(Tag));
  if (p == 0) p = duplicatesubjectmodifycheck(subject, Tag);
  if (p > 0) {
    Mail->SetSubject(subject.substr(static_cast<size_t>(p - 1)));
    Mail->Save();
  }
  try {
    auto props = Mail->UserProperties();
    auto prop = props->Find(kPropUser);
    // kNoSpamText is written only when the property is missing or empty; a value that is there
    // already is kept.
    if (!prop || prop->Value().toString().empty()) {
      if (!prop) prop = props->Add(kPropUser, mailhost::olText);
      prop->SetValue(mailhost::Variant(kNoSpamText));
      Mail->Save();
    }
  } catch (...) {
    Log(cmdLine(" Exception \"") + kNoSpamText + "\"");
  }
  try {
    auto inbox =
        Mail->Application()->GetNamespace("MAPI")->GetDefaultFolder(mailhost::olFolderInbox);
    // The moved mail has a new identity: the rest of the command goes on with it.
    auto moved = mailhost::QueryInterface<mailhost::MailItem>(Mail->Move(inbox));
    // setCurrent also notes the inbox as the mail's folder from now on.
    setCurrent(moved);
    return moved;
  } catch (...) {
    Log(cmdLine(" Exception ConsiderAs NoSpam Moveback"));
  }
  // When the move fails, the command goes on with the mail where it lies.
  return Mail;
}

void TCommandDispatcher::TClick::ConsiderAs(bool Spam) {
  // Each question is asked only for its own direction, because && skips the call.
  const bool marking =
      Spam && askYes(kQuestionMarkSpam, "Consider as Spam",
                     "Shall this message be marked as Spam, too?\r\n\r\nOtherwise it is only added "
                     "to the BLAST-database to recognize Spam better.");
  const bool movingBack =
      !Spam && askYes(kQuestionMoveBack, "This is not Spam",
                      "Shall the subject prefix be removed and the message move back to the "
                      "inbox, too?\r\n\r\nOtherwise it is only added to the BLAST-database to "
                      "recognize Non-Spam better.");
  std::string tag;
  // The subject tag is read only when mails are moving back.
  if (movingBack) tag = ReadKeyString(*OpenUserIni(), userini::UsermainSpamId);
  const std::string spamFolder = m_plugin.SpamFolderName();
  // The blast thread is read once; when it is null, no learning jobs are queued.
  auto blast = BlastThread.load();
  THandledAddresses handled;

  for (size_t i = 0; i < m_selected.size(); ++i) {
    auto mail = openMail(m_selected[i]);
    std::string id;
    try {
      if (marking) BlacklistSender(mail, handled);
      if (movingBack) {
        auto parent = mail->Parent();
        const std::string path =
            getfolderpathname(JoinFolderEntry(parent->EntryID(), parent->StoreID()));
        trace(cmdLine(" msgfolder=") + path);
        trace(cmdLine(" fspamfoldername=") + spamFolder);
        // Only mails lying in the spam folder or below it are moved back.
        if (IsInSpamFolder(path, spamFolder)) mail = NoSpamMoveBack(mail, tag);
      }
      try {
        auto props = mail->UserProperties();
        if (auto prop = props->Find(kPropID)) id = prop->Value().toString();
        // A mail without an ID gets one made from its index in the selection. The ID is saved so
        // that later jobs for the same mail name the same ID.
        if (id.empty()) {
          id = MakeUniqueID(i);
          auto prop = props->Find(kPropID);
          if (!prop) prop = props->Add(kPropID, mailhost::olText);
          prop->SetValue(mailhost::Variant(id));
          mail->Save();
        }
      } catch (...) {
        Log(cmdLine(" Exception PrepBlast"));
      }
    } catch (...) {
      Log(cmdLine(" Exception ConsiderAs"));
    }
    if (blast) {
      // Both forget jobs come before the learn job, so a mail learned again doesn't stay counted
      // in the other class. id stays empty when the ID step failed.
      blast->AddJob(std::string(1, kBlastJobForgetSpam) + id, "");
      blast->AddJob(std::string(1, kBlastJobForgetHam) + id, "");
      try {
        TMapiMailObject message(mail, false);
        const std::string text = message.getbody() + message.gethtmlbody();
        blast->AddJob(std::string(1, Spam ? kBlastJobLearnSpam : kBlastJobLearnHam) + id, text);
      } catch (...) {
        Log(cmdLine(" Exception SpamIt"));
      }
    }
    if (WaitAnimationCancelled()) break;
  }
  // The thread is resumed once, after all jobs are queued.
  if (blast) blast->Resume();

  if (marking) {
    // Marking is a second pass that reopens every selected mail.
    for (const auto& entry : m_selected) {
      auto mail = openMail(entry);
      try {
        m_plugin.ItemAdder(mail, kMarkedSpamPrefix);
      } catch (...) {
        Log(cmdLine(" Exception SpamIt"));
      }
      if (WaitAnimationCancelled()) break;
    }
  }
}

void TCommandDispatcher::TClick::RecheckMessages() {
  trace(cmdLine(" items=") + std::to_string(m_selected.size()));
  for (const auto& entry : m_selected) {
    // An openMail that throws ends the loop and leaves this function.
    m_plugin.ItemAdder(openMail(entry), kRecheckPrefix);
    if (WaitAnimationCancelled()) break;
  }
}

void TCommandDispatcher::TClick::recheckthisfolder() {
  try {
    // The folder the mail was in when it became current: a check of the mail just before
    // (Blacklist this FROM, Yes to both questions) may have had it moved to the spam folder.
    if (m_currentFolder.empty()) throw mailhost::HostError(mailhost::E_POINTER, "no folder");
    auto folder = m_ns->GetFolderFromID(EntryIDOf(m_currentFolder),
                                        mailhost::Variant(StoreIDOf(m_currentFolder)));
    auto items = folder->Items();
    trace(cmdLine(" items=") + std::to_string(items->Count()));
    const std::string storeId = folder->StoreID();
    // The entries are listed first and opened afterwards, so rechecks that move mails don't change
    // the list being walked.
    std::vector<std::string> entries;
    for (int i = 1; i <= items->Count(); ++i) {
      if (auto mail = std::dynamic_pointer_cast<mailhost::MailItem>(items->Item(i)))
        entries.push_back(JoinFolderEntry(mail->EntryID(), storeId));
      if (WaitAnimationCancelled()) break;
    }
    for (const auto& entry : entries) {
      std::shared_ptr<mailhost::MailItem> mail;
      try {
        mail = openMail(entry);
      } catch (const mailhost::HostError&) {
        // Moved or deleted since the folder was listed: no longer in this folder.
        Log(cmdLine(" recheckthisfolder mail gone: ") + EntryIDOf(entry));
      }
      if (mail) m_plugin.ItemAdder(mail, kRecheckPrefix);
      if (WaitAnimationCancelled()) break;
    }
  } catch (...) {
    Log(cmdLine(" Exception recheckthisfolder"));
    m_dialogs.ShowMessage(m_owner, CommandButtons().Button(cmdCheckFolder).Caption,
                          "The folder could not be checked again.", true);
  }
}

void TCommandDispatcher::TClick::removevelmorantids() {
  if (!askYes(kQuestionRemoveIds, "Remove Velmorant-IDs",
              "This will remove all \"user defined fields\" from the selected messages."))
    return;
  trace(cmdLine(" removevelmorantids"));
  // step records how far the last mail got, and it is logged on a failure.
  int step = 0;
  for (const auto& entry : m_selected) {
    try {
      auto mail = openMail(entry);
      step = 1;
      auto props = mail->UserProperties();
      step = 2;
      bool changed = false;
      // The loop runs backwards because Remove shifts the indexes that follow; indexes start at 1.
      for (int i = props->Count(); i >= 1; --i) {
        // rfind with position 0 tests whether the name starts with the prefix.
        if (props->Item(i)->Name().rfind(kPropPrefix, 0) == 0) {
          props->Remove(i);
          changed = true;
        }
      }
      step = 3;
      if (changed) mail->Save();
      step = 4;
    } catch (...) {
      Log(cmdLine(" removevelmorantids Exception at ") + std::to_string(step));
    }
    if (WaitAnimationCancelled()) break;
  }
}

// ---- commands with windows -----------------------------------------------------------------

void TCommandDispatcher::TClick::addquickfilter() {
  trace(cmdLine(".addquickfilter in"));
  try {
    const std::string file = GetDataFolder() + "filter.dat";
    TOutlookFilterProcessor processor(file, nullptr, true, true, false);
    std::unique_ptr<TFilter> rule;
    const int result = m_dialogs.ShowFilterBuilder(m_owner, m_current, processor.Filters,
                                                   ShortDateText(Now() + kQuickFilterDays), rule);
    if (result == kNotAvailable) {
      notAvailable(cmdAddQuickfilter);
    } else if (result == mrOk && rule) {
      processor.Filters.Add(std::move(rule));
      // A failed save keeps the old file: the user is told, the worker keeps its rules.
      if (processor.Filters.savetofile(file))
        Workerreload();
      else
        m_dialogs.ShowMessage(m_owner, CommandButtons().Button(cmdAddQuickfilter).Caption,
                              "The filters could not be saved to this file:\n" + file, true);
    }
  } catch (...) {
    Log(cmdLine(".addquickfilter Exception"));
  }
  trace(cmdLine(".addquickfilter out"));
}

void TCommandDispatcher::TClick::checkDnsbls() {
  try {
    const int result = m_dialogs.ShowDnsblCheck(m_owner, m_current);
    if (result == kNotAvailable)
      notAvailable(cmdCheckDnsbls);
    else if (result == mrOk)
      Workerreload();
  } catch (...) {
    Log(cmdLine(" Exception 06"));
  }
}

void TCommandDispatcher::TClick::checkFilters() {
  try {
    std::string mask;
    // m_spamInfo exists only when this click showed the information window earlier, which is the
    // filter-check follow-up after its No; its FilterID then becomes the tester's mask.
    if (m_spamInfo) {
      try {
        mask = m_spamInfo->FilterID();
      } catch (...) {
        Log(cmdLine(" Exception FilterID"));
        mask.clear();
      }
    }
    const int result = m_dialogs.ShowFilterTester(m_owner, m_current, mask);
    if (result == kNotAvailable)
      notAvailable(cmdCheckFilters);
    else if (result == mrOk)
      Workerreload();
  } catch (...) {
    Log(cmdLine(" Exception 07"));
  }
}

void TCommandDispatcher::TClick::attachments() {
  try {
    MapiInitGuard mapi(true);
    // The current export folder is offered as the starting value.
    std::string target = ReadKeyString(*OpenUserIni(), userini::ExportManFolder);
    const int result = m_dialogs.ShowAttachments(m_owner, m_current, target);
    if (result == kNotAvailable) {
      notAvailable(cmdAttachments);
    } else if (result == mrOk) {
      // Written onto a fresh read: keys others wrote while the window was open stay.
      const TUserIniLock iniLock;
      auto ini = OpenUserIni();
      ini->WriteString(userini::ExportManFolder.Section, userini::ExportManFolder.Ident, target);
      ini->UpdateFile();
    }
  } catch (...) {
    Log(cmdLine(" Exception 09"));
  }
}

void TCommandDispatcher::TClick::spamInformation() {
  try {
    // One window is created per click and reused by the follow-ups that show it again.
    if (!m_spamInfo) m_spamInfo = m_dialogs.CreateSpamInfo(m_owner, m_current);
    if (!m_spamInfo) {
      notAvailable(cmdInfo);
      return;
    }
    const int result = m_spamInfo->ShowModal();
    // On OK the picks are applied and the window is released. Other results, such as a cancel,
    // queue nothing, so the run ends.
    if (result == mrOk) {
      try {
        TWorkerLink& worker = m_plugin.WorkerLink();
        const bool hasWorker = worker.WorkerExists();
        for (const auto& address : m_spamInfo->WhitelistPicks())
          listAddress(worker, address, true, hasWorker);
        for (const auto& address : m_spamInfo->BlacklistPicks())
          listAddress(worker, address, false, hasWorker);
      } catch (...) {
        Log(cmdLine(" Exception 10 WBList"));
      }
      m_spamInfo.reset();
    } else if (result == mrYes || result == mrNo) {
      // The check runs on the mail the window shows now (Next up and Next down change it).
      if (auto shown = m_spamInfo->Item()) setCurrent(shown);
      // Yes queues the DNSBL check and No the filter test, each followed by the window again; for
      // No the queue becomes [cmdCheckFilters, cmdInfo].
      m_followUp.push_back(result == mrYes ? cmdCheckDnsbls : cmdCheckFilters);
      m_followUp.push_back(cmdInfo);
    }
  } catch (...) {
    Log(cmdLine(" Exception 10"));
  }
}

void TCommandDispatcher::TClick::setup() {
  trace(cmdLine(" setup init"));
  bool dnsblChanged = false;
  trace(cmdLine(" setup show"));
  const int result = m_dialogs.ShowSettings(m_owner, m_app, m_current, dnsblChanged);
  if (result == kNotAvailable) {
    notAvailable(cmdSetup);
  } else if (result == mrOk) {
    // The watchers are removed and made again so that they follow the saved settings.
    m_plugin.RemoveEventWatchers();
    m_plugin.CreateEventWatchers();
    if (dnsblChanged) m_plugin.WorkerLink().AddDNSBLUnCacheIP(kUncacheAll);
    // The next message is judged with what the user saved, not after the idle release.
    Workerreload();
  }
  // The command settings are read again after every result, a cancel included.
  m_plugin.ReadCommandSettings();
}

void TCommandDispatcher::TClick::about() {
  if (m_dialogs.ShowAbout(m_owner) == kNotAvailable) notAvailable(cmdAbout);
}

// ---- the click handler ---------------------------------------------------------------------

void TCommandDispatcher::OnVelmorantCMD(TVelmorantPlugin& Plugin, TAddinOutlookButton& Sender,
                                        const std::shared_ptr<mailhost::CommandBarButton>& Ctrl,
                                        bool&) noexcept {
  // Each stage has its own try so that one failure doesn't stop the next, and nothing leaves this
  // noexcept function.
  try {
    if (DebugOn(dbgGUIInteraction) && Ctrl) trace(cmdLine(" in cmd=") + Ctrl->Caption());
  } catch (...) {
    Log(cmdLine(" Exception trace"));
    // Only the trace line is lost.
  }
  try {
    TClick click(Plugin, m_dialogs);
    // What the click needs of its button is taken now: a window may close while a dialog
    // of this click is open, and its button wrappers go with it.
    const std::string key = Sender.Key;
    try {
      // A failed Collect is logged, and Run still goes ahead with whatever was collected.
      click.Collect(Sender);
    } catch (...) {
      Log(cmdLine(" Exception1"));
    }
    try {
      // The caption, or else the tooltip, is only the name used in the trace; the command itself
      // comes from the copied key.
      std::string name = Ctrl ? Ctrl->Caption() : std::string();
      if (name.empty() && Ctrl) name = Ctrl->TooltipText();
      click.Run(name, CommandOfKey(key));
    } catch (...) {
      Log(cmdLine(" Exception2"));
    }
  } catch (...) {
    // This outer catch also covers the building and ending of the TClick.
    Log(cmdLine(" Exception2"));
  }
}

}  // namespace vel
