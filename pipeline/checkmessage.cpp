/*
 * Runs one spam check of a mail item per call of the worker's check hook: TMessageCheck builds a
 * fresh TCheckMessageItem for every key and calls Run, or Finish when a check's results were saved
 * but its move may still be owed. Run opens the item and marks it, deciding whether it needs
 * judging. It then reads its MAPI properties and transport headers and asks the duplicate database
 * and the white and black lists. Next it runs the configured detectors in order until UpdateDone
 * sets checkdone, scores, and hands the verdict to SpamActions. The steps share their verdict
 * through the TCheckMessageItem fields (msgisspam, msgiswhite, msgscore, msgspamr, spamdetector,
 * checkdone), which the lists, detectors and AddScore set and UpdateDone reads. Statistics
 * increments are only queued while checking and are counted once by countStatistics at the end,
 * with beginSave and commitSave journalling the save of the results; only the Outbox folder, the
 * profile name and the sound time outlive a call.
 */
#include "pipeline/checkmessage.h"

#include <algorithm>

#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/loggingTS.h"
#include "core/base/saturating.h"
#include "core/engines/blastprocessor.h"
#include "core/mail/headerobject.h"
#include "core/mail/internetheader.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"
#include "pipeline/blastlearntext.h"
#include "pipeline/checkflags.h"
#include "pipeline/removeoldspamu.h"
#include "pipeline/spamactions.h"
#include "pipeline/workerthread.h"

namespace vel {

namespace {

// Every reason line ends in CR LF; the stored reason text is matched exactly, so another ending
// changes what is kept on the item.
constexpr const char* kCRLF = "\r\n";

bool basics() { return DebugOn(dbgWorkerBasics); }
// The argument is still built when logging is off, so costly texts such as the formatted received
// time are guarded by basics() at the call site instead.
void logBasics(const std::string& text) {
  if (basics()) Log(text);
}

}  // namespace

// ------------------------------------------------------------------ TMessageCheck

CheckOutcome TMessageCheck::CheckMessageItem(TWorker& Worker, const std::string& Key) {
  // A new TCheckMessageItem per key: no check state carries over from one message to the next,
  // only the owner's members do.
  TCheckMessageItem check(Worker, *this, Key);
  return check.Run();
}

CheckOutcome TMessageCheck::FinishMessageItem(TWorker& Worker, const std::string& Key, bool Move,
                                              const std::string& SavedStamp) {
  // Finish starts from the same empty state; only the key, the Move flag and the saved stamp steer
  // it.
  TCheckMessageItem check(Worker, *this, Key);
  return check.Finish(Move, SavedStamp);
}

// Forgets the cached Outbox, so the next openItem fetches it again from the current namespace.
void TMessageCheck::EnginesReleased(TWorker&) { m_outbox.reset(); }

void TMessageCheck::RemoveOldSpam(TWorker&, const std::shared_ptr<mailhost::NameSpace>& NameSpace) {
  // A null namespace does nothing; otherwise this is the unforced run, which removes old spam at
  // most once a day.
  if (NameSpace) vel::RemoveOldSpam(*NameSpace, false, -1);
}

// ------------------------------------------------------------------ TCheckMessageItem

TCheckMessageItem::TCheckMessageItem(TWorker& Worker, TMessageCheck& Owner,
                                     const std::string& Key)
    : m_worker(Worker), m_owner(Owner), m_key(Key) {}

// Defined out of line because header is a unique_ptr to TInternetHeaderObject, which the class
// declaration only forward-declares; its deleter needs the complete type included here.
TCheckMessageItem::~TCheckMessageItem() = default;

TWorkerConfig& TCheckMessageItem::config() { return m_worker.Config(); }
TWorkerEngines& TCheckMessageItem::engines() { return m_worker.Engines(); }

// Without a statistics engine the increment is dropped; otherwise it is aimed at that engine's
// file.
void TCheckMessageItem::inc(const std::string& Section, const std::string& Key) {
  if (engines().Statistics) incFile(engines().Statistics->FileName(), Section, Key);
}

void TCheckMessageItem::incFile(const std::string& File, const std::string& Section,
                                const std::string& Key) {
  // Only queued: countStatistics applies the list once, so an increment made by a check that ends
  // in RetryLater never counts.
  m_increments.push_back(StatIncrement{File, Section, Key});
}

// The journal gets the key, the move flag, the stamp and the pending increments before the save
// that makes the results durable; m_save records that the save began.
void TCheckMessageItem::beginSave(bool Move, const std::string& Stamp) {
  m_worker.Journal().Begin(m_key, Move, Stamp, m_increments);
  m_save = SaveState::Begun;
}

void TCheckMessageItem::commitSave() {
  // Set before the journal write, so even when Commit throws, countStatistics treats the
  // increments as journalled and does not Record them a second time.
  m_save = SaveState::Committed;
  try {
    m_worker.Journal().Commit(m_key);
  } catch (const std::exception& e) {
    Log(std::string("TWorker.CheckMessageItem Exception WriteFile checkjournal.ent: ") + e.what());
  }
}

// Step 14, counting the check's increments first: after its results were saved, or for a
// message that was not judged (whose check saves nothing that a second check would repeat).
void TCheckMessageItem::countStatistics() {
  // Returns before applying or clearing: the increments die with this object and the retry queues
  // its own.
  if (m_outcome == CheckOutcome::RetryLater) return;  // the next try counts
  // Increments not covered by a committed save are recorded in the journal before they are
  // applied; a message that queued none, such as one skipped by its check flags, writes no journal
  // entry.
  if (m_save != SaveState::Committed && !m_increments.empty()) {
    try {
      m_worker.Journal().Record(m_key, m_increments);
    } catch (const std::exception& e) {
      Log(std::string("TWorker.CheckMessageItem Exception WriteFile checkjournal.ent: ") +
          e.what());
    }
  }
  // Applied to the worker's counters, then cleared so a second call counts nothing twice;
  // SaveResults(false) follows every count.
  m_worker.ApplyStatistics(m_increments);
  m_increments.clear();
  m_worker.SaveResults(false);
}

// Lines are appended in the order the steps find them; each caller supplies its own CR LF.
void TCheckMessageItem::addReason(const std::string& Line) { msgspamr += Line; }

CheckOutcome TCheckMessageItem::Run() {
  // One try around every step: an exception logs, skips the remaining steps, and still reaches
  // countStatistics, so what was queued before the failure is counted.
  try {
    logBasics("TWorker.CheckMessageItem in");
    // The key yields the marker mode, the optional store id, the entry id and KeepDeleted.
    keyparts = ParseMessageKey(m_key);
    // Both bodies go back to the not-loaded sentinel so a detector's first GetPlainBody or
    // GetHtmlBody reads this message, not the previous one.
    ResetBodyCache();
    if (openItem()) {
      logBasics("TWorker.CheckMessageItem size=" + IntToStr(mi->Size()));
      if (basics())
        Log("TWorker.CheckMessageItem ReceivedTime=" +
            FormatDateTime("yyyy-mm-dd hh:nn:ss", mi->ReceivedTime().value));
      const std::string cls = mi->MessageClass();
      // A case-insensitive substring test: any class containing IPM.NOTE, including one with a
      // suffix after it, is judged; every other class is only logged and counts nothing.
      if (AnsiUpperCase(cls).find("IPM.NOTE") == std::string::npos) {
        logBasics("TWorker.CheckMessageItem: not an end-user-generated mail=" + cls);
      } else {
        markAndDecide();
        if (needsprocessing) {
          readMapiProps();
          parseHeader();
          // An item flagged deleted by its IMAP store is skipped unless the key keeps deleted
          // ones; the flag is only honoured when transport headers were parsed.
          if (!keyparts.KeepDeleted && header && imapisdeleted) {
            needsprocessing = false;
            logBasics("TWorker.CheckMessageItem imapisdeleted hit");
          }
        }
        if (needsprocessing) {
          listsAndDupes();
          detectorLoop();
          // Tested again after the detectors, so scoring and actions run only while
          // needsprocessing still holds.
          if (needsprocessing) {
            finalScoring();
            SpamActions();
          }
        }
      }
      // Runs for any opened item that was neither deleted nor judged spam, skipped and non-note
      // items included, and only when the outcome is Finished.
      if (!deleted && !msgisspam && m_outcome == CheckOutcome::Finished) PlayMailSound();
    }
  } catch (const std::exception& e) {
    Log(std::string("TWorker.CheckMessageItem Exception: ") + e.what());
  }
  // Also reached after an exception or a failed open; a failed open has queued nothing.
  countStatistics();
  return m_outcome;
}

CheckOutcome TCheckMessageItem::Finish(bool Move, const std::string& SavedStamp) {
  try {
    logBasics("TWorker.CheckMessageItem finishing a check cut short by the last end: " + m_key);
    keyparts = ParseMessageKey(m_key);
    const bool found = openItem();
    // For a deletion stamp, finding the item means the deletion was not saved (NotSaved); a
    // missing item means it was.
    if (SavedStamp == kDeletionStamp)
      return found ? CheckOutcome::NotSaved : CheckOutcome::Finished;
    // A non-empty stamp must equal the item's processed property exactly; a missing item, a
    // missing property or another value means the results were not saved. An empty stamp skips
    // this comparison.
    if (!SavedStamp.empty()) {
      auto stamp = found ? mi->UserProperties()->Item(kPropProcessed) : nullptr;
      if (!stamp || stamp->Value().toString() != SavedStamp) return CheckOutcome::NotSaved;
    }
    // The owed move needs the item, the Move flag and a target folder; msgisspam is set to the
    // verdict the saved check reached.
    if (found && Move && !config().TargetFolder.empty()) {
      msgisspam = true;
      moveToSpamFolder();  // not moved when it is there already
    }
  } catch (const std::exception& e) {
    Log(std::string("TWorker.CheckMessageItem Exception: ") + e.what());
  }
  // Failures while finishing are logged and still end as Finished.
  return CheckOutcome::Finished;
}

bool TCheckMessageItem::openItem() {
  try {
    // Two stages; a failure in either resets mi and returns false, so Run does nothing further and
    // the key counts nothing.
    auto ns = m_worker.NameSpace();
    if (!ns) throw std::runtime_error("no namespace");
    mailhost::Variant store;
    // An empty store id leaves the Variant unset, which lets a key carrying only an entry id be
    // opened.
    if (!keyparts.StoreID.empty()) store = mailhost::Variant(keyparts.StoreID);
    // A found item that is not a mail item yields null and is reported like a missing one.
    mi = mailhost::QueryInterface<mailhost::MailItem>(ns->GetItemFromID(keyparts.EntryID, store));
    if (!mi) throw std::runtime_error("not a mail item");
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem Exception GetItemFromID MessageNotFound");
    mi.reset();
    return false;
  }
  try {
    // Only note items are tested against the Outbox; its folder is fetched once and cached on the
    // owner for later checks.
    if (AnsiUpperCase(mi->MessageClass()).find("IPM.NOTE") != std::string::npos) {
      if (!m_owner.m_outbox)
        m_owner.m_outbox = m_worker.NameSpace()->GetDefaultFolder(mailhost::olFolderOutbox);
      auto parent = mi->Parent();
      // Items whose parent is the Outbox are refused, so outgoing mail is never stamped or judged.
      if (parent && m_owner.m_outbox && parent->EntryID() == m_owner.m_outbox->EntryID()) {
        Log("TWorker.CheckMessageItem ERROR Checked a Message in Outbox");
        mi.reset();
        return false;
      }
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem Exception CheckOutbox");
    mi.reset();
    return false;
  }
  return true;
}

// Steps 6 to 11: the id, the user properties, the markers and the check flags.
void TCheckMessageItem::markAndDecide() {
  logBasics("TWorker.CheckMessageItem Processing...");
  // Clears the worker's LRIP left over from the previous message.
  m_worker.LRIP.clear();
  // A new id first; a valid stored id replaces it below.
  msgid = m_worker.NewMessageID();
  logBasics("TWorker.CheckMessageItem velmorantid(1)=" + msgid);
  const char mode = keyparts.Mode;
  // The user's "+" marks spam at once and forces processing; the check flags below never skip it.
  if (mode == kMarkerUserSpam) {
    msgisspam = true;
    needsprocessing = true;
    spamdetector = "USER";
    addReason(std::string("Considered as spam by user. ") + kCRLF);
    inc(kStatDetectors, "By User");
  }
  if (basics()) Log("TWorker.CheckMessageItem mi.subject=" + mi->Subject());

  props = mi->UserProperties();
  // The stamp is added empty here and gets its time with the check's results: an empty one
  // belongs to a check that never saved them (it was cut short), which is done again.
  auto processed = props->Item(kPropProcessed);
  // The stamp is added empty when it is missing.
  if (!processed) props->Add(kPropProcessed, mailhost::olText);
  // A missing or empty stamp means judge. A non-empty one, such as "old", marks the message
  // processed and leaves needsprocessing false unless a marker turns it on.
  if (!processed || processed->Value().toString().empty()) {
    needsprocessing = true;
    alreadyprocessed = false;
  } else {
    alreadyprocessed = true;
  }
  // A user property means processed and, except with "+", not judged; the re-check and requeue
  // markers below can still force a check.
  if (props->Item(kPropUser)) {
    alreadyprocessed = true;
    // The user's "+" wins over an earlier "not spam".
    if (mode != kMarkerUserSpam) needsprocessing = false;
  }
  auto idprop = props->Item(kPropID);
  // No id yet: this check's id is stored and the item saved at once, and alreadyprocessed is
  // cleared so the duplicate check runs. A failed save is only logged.
  if (!idprop) {
    idprop = props->Add(kPropID, mailhost::olText);
    idprop->SetValue(msgid);
    m_idMadeHere = true;
    alreadyprocessed = false;
    try {
      mi->Save();
    } catch (const std::exception& e) {
      Log(std::string("TWorker.CheckMessageItem Exception Save DisID: ") + e.what());
    }
  } else {
    const std::string stored = idprop->Value().toString();
    logBasics("TWorker.CheckMessageItem velmorantid reload=" + stored);
    // A valid stored id is kept, so learning files and stored copies named after it still match
    // this message.
    if (IsValidMessageID(stored)) {
      msgid = stored;
    } else {
      // The id names learning files: a foreign value is replaced by a new id.
      msgid = m_worker.NewMessageID();
      idprop->SetValue(msgid);
      m_idMadeHere = true;
      // needssave makes the replacement part of the save of the results.
      needssave = true;
    }
  }
  logBasics("TWorker.CheckMessageItem velmorantid(2)=" + msgid);
  // "!" (re-check) and "[" (requeued) force a check even after a stamp or a user property; they
  // come before the check flags, which can still skip them.
  if (mode == kMarkerRecheck || mode == kMarkerRequeued) {
    needsprocessing = true;
    logBasics("TWorker.CheckMessageItem needsprocessing=true");
  }
  logBasics("TWorker.CheckMessageItem Processing....");

  const int32_t flags = config().CheckFlags;
  // Flags apply only to a message about to be judged and never to user spam; zero flags skip
  // nothing.
  if (mode != kMarkerUserSpam && needsprocessing && flags != 0) {
    logBasics("TWorker.CheckMessageItem nocheckflags=" + IntToStr(flags));
    const bool unread = mi->UnRead();
    const int sens = mi->Sensitivity();
    const int imp = mi->Importance();
    const auto on = [flags](TCheckFlag f) { return HasCheckFlag(flags, f); };
    using C = TCheckFlag;
    // Any one matching flag skips. Example: with Unread and Read both set, every message is
    // skipped, since each is one or the other, except user spam.
    const bool skip = (on(C::Unread) && unread) || (on(C::Read) && !unread) ||
                      (on(C::Private) && sens == mailhost::olPrivate) ||
                      (on(C::Personal) && sens == mailhost::olPersonal) ||
                      (on(C::Confidential) && sens == mailhost::olConfidential) ||
                      (on(C::LowImportance) && imp == mailhost::olImportanceLow) ||
                      (on(C::NormalImportance) && imp == mailhost::olImportanceNormal) ||
                      (on(C::HighImportance) && imp == mailhost::olImportanceHigh);
    if (skip) needsprocessing = false;
    logBasics(std::string("TWorker.CheckMessageItem needsprocessing=") +
              (needsprocessing ? "1" : "0"));
    logBasics("TWorker.CheckMessageItem Processing.....");
  }
  // Only a message that is checked counts: one announced again after its check (its stamp
  // says so) is skipped and was counted already.
  if (needsprocessing) inc(kStatMessages, "Count");
}

// Step 12: the stamp, the transport headers and three MAPI properties.
void TCheckMessageItem::readMapiProps() {
  logBasics("TWorker.CheckMessageItem Processing");
  // The stamp's time is set right before the save of the results (spamactions.cpp).
  needssave = true;
  // An error anywhere here ends the reading and values read before it stay. A failure before
  // GetTransportHeaders leaves headertext empty, so no header object is built and the dupe check
  // and the From-address list check are skipped.
  try {
    auto msg = MessageOf(*mi);
    if (!msg) throw std::runtime_error("no MAPI message");
    headertext = GetTransportHeaders(*mi);
    std::unique_ptr<mailhost::SPropValue> value;
    // Only an S_OK answer with a value counts; the text is trimmed, otherwise the name stays
    // empty.
    if (mailhost::HrGetOneProp(*msg, kTagSenderEmailA, value) == mailhost::S_OK && value)
      sendername = Trim(value->bin);
    // Reset between reads so a call that leaves value untouched cannot expose the previous
    // property.
    value.reset();
    if (mailhost::HrGetOneProp(*msg, kTagAccountNameA, value) == mailhost::S_OK && value)
      accountname = Trim(value->bin);
    value.reset();
    // The named property is resolved to a tag by its numeric id in the PSETID_Common set; flags 0
    // resolves it without creating it.
    mailhost::MAPINAMEID name;
    name.lpguid = mailhost::PSETID_Common;
    name.ulKind = mailhost::MNID_ID;
    name.lID = kImapDeletedLid;
    mailhost::SPropTagArray tags;
    if (msg->GetIDsFromNames({name}, 0, tags) == mailhost::S_OK && tags.size() == 1) {
      // The resolved tag is given the PT_LONG type; exactly 1 means deleted, any other value or a
      // missing one does not.
      const uint32_t tag = mailhost::CHANGE_PROP_TYPE(tags[0], mailhost::PT_LONG);
      if (mailhost::HrGetOneProp(*msg, tag, value) == mailhost::S_OK && value) {
        logBasics("TWorker.CheckMessageItem prop($8570)=" + IntToStr(value->l));
        imapisdeleted = value->l == 1;
      }
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem: failed in getting header");
  }
}

// Step 13. The log lines are built only while they are written, and a failure in them
// never ends the check.
void TCheckMessageItem::parseHeader() {
  if (!headertext.empty()) {
    logBasics("TWorker.CheckMessageItem Enter I.O. part");
    // The log labels below name item 0 the from address and 7 the message id, which the dupe check
    // also reads.
    header = std::make_unique<TInternetHeaderObject>(headertext);
    fromaddr = header->GetItem(0);
    if (basics()) {
      try {
        Log("TWorker.CheckMessageItem: header.fromaddr=" + fromaddr);
        Log("TWorker.CheckMessageItem: header.username=" + header->GetItem(3));
        Log("TWorker.CheckMessageItem: header.subject=" + header->GetItem(2));
        Log("TWorker.CheckMessageItem: header.mid=" + header->GetItem(7));
        Log("TWorker.CheckMessageItem: header.LRIP=" + header->GetItem(6));
      } catch (const std::exception&) {
        Log("TWorker.CheckMessageItem Exception logging header items");
      }
    }
  }
  logBasics("TWorker.CheckMessageItem: msg.props.sendername=" + sendername);
  logBasics("TWorker.CheckMessageItem: msg.props.accountname=" + accountname);
}

// Steps 15 to 17.
void TCheckMessageItem::listsAndDupes() {
  logBasics("TWorker.CheckMessageItem List Init");
  // Lists are initialised before any address is looked up.
  m_worker.InitWBlists();
  // Queued forced white/black additions and DNSBL uncache requests are handled first, each only
  // when its count is above zero; their failures are logged and the check goes on.
  if (m_worker.ForceAddCount() > 0) {
    try {
      m_worker.HandleForcedWhiteBlackAdds();
    } catch (const std::exception&) {
      Log("TWorker.CheckMessageItem: exception forced add white/black failed");
    }
  }
  if (m_worker.UncacheCount() > 0) {
    try {
      m_worker.HandleDNSBLUncache();
    } catch (const std::exception&) {
      Log("TWorker.CheckMessageItem: exception forced dnsbluncache failed");
    }
  }
  if (header) {
    logBasics("TWorker.CheckMessageItem Dupe-Check");
    try {
      // Only a message not processed before and not under the "!" re-check asks the duplicate
      // database, with its message id header and its entry id.
      if (!alreadyprocessed && engines().DupeChecker && keyparts.Mode != kMarkerRecheck) {
        if (engines().DupeChecker->MsgIDInDupeDB(header->GetItem(7), mi->EntryID(), true)) {
          msgisspam = true;
          spamdetector = "Dupe";
          addReason(std::string("Dupe-Check ") + kCRLF);
          msgisdupe = true;
          // With instant deletion of duplicates, instantdel also marks the message for immediate
          // deletion.
          if (config().InstantDelDupes) {
            instantdel = true;
            logBasics("TWorker.CheckMessageItem Dupe Check Instant Delete");
          }
        }
      }
    } catch (const std::exception&) {
      Log("TWorker.CheckMessageItem: Exception in dupechecktest");
    }
    logBasics("TWorker.CheckMessageItem White-Blacklist-Check");
    // The header's From address is looked up first, then the MAPI sender address even without
    // headers; once a verdict ends the check the second lookup returns at once.
    WhiteBlackList(fromaddr);
  }
  if (!sendername.empty()) WhiteBlackList(sendername);
  // Counted once per check, whichever address matched.
  if (msgiswhite == TWBlisted || msgiswhite == TWBautolisted) inc(kStatMessages, "Whitelisted");
}

void TCheckMessageItem::detectorLoop() {
  std::vector<std::string> processlist;
  // Entries are lowercased and matched by prefix, so "DNSBLs" selects DNSBLCheck and any longer
  // token starting with a known name selects that detector.
  for (const auto& entry : config().ProcessingOrder) processlist.push_back(AnsiLowerCase(entry));
  try {
    // The first entry runs even when the lists already ended the check, because checkdone is only
    // tested after an entry.
    while (!processlist.empty()) {
      const std::string entry = processlist.front();
      logBasics("TWorker.CheckMessageItem processlist=" + entry);
      if (entry.starts_with("geoip"))
        GeoipCheck();
      else if (entry.starts_with("scripting"))
        ScriptCheck();
      else if (entry.starts_with("dnsbls"))
        DNSBLCheck();
      else if (entry.starts_with("filters"))
        FilterCheck();
      else if (entry.starts_with("languages"))
        LanguageCheck();
      else if (entry.starts_with("blast"))
        BlastCheck();
      else
        Log("TWorker.CheckMessageItem unkown processlist=" + entry + " token");
      processlist.erase(processlist.begin());
      UpdateDone();
      // The loop stops at the first detector after which UpdateDone finds the check done; an
      // unknown token only logs. An exception in any detector ends the loop, so the remaining
      // entries do not run.
      if (checkdone) break;
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem Exception processlist");
  }
}

void TCheckMessageItem::finalScoring() {
  logBasics("TWorker.CheckMessageItem Scoring...");
  const TWorkerConfig& c = config();
  // With scoring off there is no score line, no bucket count and no score verdict.
  if (!c.ScoringEnabled) return;
  // Inclusive, unlike the running tests: a score exactly at a threshold decides here.
  const bool spam = msgscore <= c.fnegativscore;
  // Example: rules worth -2 and -3 against a threshold of -5 give -5; AddScore's strict test never
  // fired, so this line names the rules behind the verdict.
  if (spam && !scorefilterhits.empty()) addReason("Spam due to Filter " + scorefilterhits + kCRLF);
  addReason("Score points: " + IntToStr(msgscore) + kCRLF);
  // Bucketed by ScoreRangeKey, one count per scored check; -50 and 0 land in different buckets.
  inc(kStatScoring, ScoreRangeKey(msgscore));
  if (spam) {
    msgisspam = true;
    spamdetector = "ScoreSpam";
    addReason(std::string("Spam due to Scoring") + kCRLF);
    logBasics("TWorker.CheckMessageItem Scored as SPAM msgscore=" + IntToStr(msgscore) +
              " fnegativscore=" + IntToStr(c.fnegativscore));
  } else if (msgscore >= c.fpositivscore) {
    msgisspam = false;
    spamdetector = "ScoreWhite";
    addReason(std::string("UnSpam due to Scoring") + kCRLF);
    logBasics("TWorker.CheckMessageItem Unscored as SPAM msgscore=" + IntToStr(msgscore) +
              " fpositivscore=" + IntToStr(c.fpositivscore));
  }
}

// ------------------------------------------------------------------ nested routines

void TCheckMessageItem::ResetBodyCache() {
  // A single NUL marks a body not yet read, distinct from a body that was read and is empty.
  plainbody.assign(1, '\0');
  htmlbody.assign(1, '\0');
}

void TCheckMessageItem::preparebody() {
  logBasics("TWorker.CheckMessageItem.preparebody Start");
  try {
    // Both bodies are read together; if reading throws, both keep the sentinel and the next Get
    // call tries again.
    TMessageBodies bodies = ReadMessageBodies(mi);
    plainbody = std::move(bodies.Plain);
    htmlbody = std::move(bodies.Html);
    logBasics("TWorker.CheckMessageItem.preparebody End");
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem.preparebody Exception");
  }
}

static bool notLoaded(const std::string& body) { return body.size() == 1 && body[0] == '\0'; }

const std::string& TCheckMessageItem::GetPlainBody() {
  // The first call for either body loads both.
  if (notLoaded(plainbody)) preparebody();
  return plainbody;
}

const std::string& TCheckMessageItem::GetHtmlBody() {
  if (notLoaded(htmlbody)) preparebody();
  return htmlbody;
}

void TCheckMessageItem::WhiteBlackList(const std::string& Address, bool AllowWhite) {
  auto& e = engines();
  // Debug output comes before the early return, so the list state is logged even for an empty
  // address.
  const bool white = DebugOn(dbgWorkerWhitelist);
  const bool black = DebugOn(dbgWorkerBlacklist);
  if (white || black) {
    Log("TWorker.CheckMessageItem.WhiteBlackList: check for address=\"" + Address + "\"");
    if (!e.fwhitelist) Log("TWorker.CheckMessageItem.WhiteBlackList: whitelist off");
    if (!e.fblacklist) Log("TWorker.CheckMessageItem.WhiteBlackList: blacklist off");
  }
  // Nothing is looked up, and UpdateDone is not called, for an empty address or a finished check.
  if (Address.empty() || checkdone) return;
  // The whitelist is asked at most once per check: only while nothing is listed, nothing is spam
  // and AllowWhite is set.
  if (AllowWhite && msgiswhite == TWBnotlisted && !msgisspam && e.fwhitelist) {
    if (white) Log("TWorker.CheckMessageItem.WhiteBlackList: white block entered");
    msgiswhite = e.fwhitelist->IsListed(Address);
    if (msgiswhite == TWBlisted)
      addReason("Whitelist-Entry " + e.fwhitelist->LastMatch() + kCRLF);
    else if (msgiswhite == TWBautolisted)
      addReason("Auto-Whitelist-Entry " + e.fwhitelist->LastMatch() + kCRLF);
    if (msgiswhite != TWBnotlisted) {
      spamdetector = "Whitelist";
      if (white)
        Log("TWorker.CheckMessageItem.WhiteBlackList: white entry for " + Address + " found.");
    }
  }
  // Skipped after spam or a white entry, which is how a whitelisted sender beats a matching
  // blacklist entry.
  if (!msgisspam && msgiswhite != TWBlisted && msgiswhite != TWBautolisted && e.fblacklist) {
    if (black) Log("TWorker.CheckMessageItem.WhiteBlackList: black check block entered");
    msgisblack = e.fblacklist->IsListed(Address);
    if (msgisblack != TWBnotlisted) {
      msgisspam = true;
      addReason("Blacklist-Entry " + e.fblacklist->LastMatch() + kCRLF);
      spamdetector = "Blacklist";
      if (black)
        Log("TWorker.CheckMessageItem.WhiteBlackList: black entry for " + Address + " found.");
    }
  }
  UpdateDone();
}

void TCheckMessageItem::UpdateDone() {
  if (filterstop) {
    checkdone = true;
  } else if (msgisspam || msgiswhite != 0) {
    // Spam or any white value ends the check unless SearchAnyway holds and the filters have not
    // run yet; filterstop ends it in every case.
    if (!(config().SearchAnyway && !filtersdone)) checkdone = true;
  }
}

void TCheckMessageItem::AddScore(int32_t Points) {
  const TWorkerConfig& c = config();
  // With scoring off points are ignored entirely, so a detector's points give no verdict.
  if (!c.ScoringEnabled) return;
  if (DebugOn(dbgWorkerScoring))
    Log("TWorker.CheckMessageItem.AddScore: current score=" + IntToStr(msgscore) + " plus " +
        IntToStr(Points));
  // Held within the 32-bit range instead of wrapping.
  msgscore = saturatingAdd(msgscore, Points);
  // Strict tests while adding: a score exactly at a threshold decides only in finalScoring.
  // Example: thresholds -5 and 3, points -2 then -4 give -6 < -5, spam at once; a total of -5
  // would wait.
  if (msgscore > c.fpositivscore) {
    msgiswhite = 1;
    addReason("Whitelisted due to " + IntToStr(msgscore) + " score points." + kCRLF);
    spamdetector = "ScoreWhite";
    if (DebugOn(dbgWorkerScoring)) Log("TWorker.CheckMessageItem.AddScore: positive score reached");
  } else if (msgscore < c.fnegativscore) {
    msgisspam = true;
    addReason("Spam due to " + IntToStr(msgscore) + " score points." + kCRLF);
    spamdetector = "ScoreBlack";
    if (DebugOn(dbgWorkerScoring)) Log("TWorker.CheckMessageItem.AddScore: negativ score reached");
    // Only this running spam verdict counts under Detectors/Scoring; the final one does not.
    inc(kStatDetectors, "Scoring");
  }
}

}  // namespace vel
