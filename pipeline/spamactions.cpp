// What the message check does once the verdict is final, and the helpers of those actions.
#include "pipeline/spamactions.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/engines/blastlock.h"
#include "core/engines/blastprocessor.h"
#include "core/mail/exmailattach.h"
#include "core/mail/headerobject.h"
#include "core/mail/internetheader.h"
#include "core/mail/messagesecurity.h"
#include "core/mail/outlookfolders.h"
#include "core/mail/rtftohtml.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"
#include "pipeline/blastlearntext.h"
#include "pipeline/checkmessage.h"
#include "pipeline/workerthread.h"

namespace vel {

namespace {

// Line end that SpamTag cuts msgspamr at, so only the first line of the reason goes into the tag.
constexpr const char* kCRLF = "\r\n";
constexpr uint32_t kTagBodyA = 0x1000001E;
constexpr uint32_t kTagRtfCompressed = 0x10090102;

// Each verbose trace in this file is gated on this debug flag, so the long diagnostics cost
// nothing when it is off.
bool basics() { return DebugOn(dbgWorkerBasics); }
void logBasics(const std::string& text) {
  if (basics()) Log(text);
}
// Renders a flag as a single character for the security trace lines in SpamActions.
const char* digit(bool b) { return b ? "1" : "0"; }

// A body too large to read whole is left as it is: rewriting a part would lose the rest.
void logTooLargeToSecure() {
  // Shared by both branches of secureBody that read the body whole, so the limit named in the log
  // is the same kWholeBodyBytes passed to the reader.
  Log("TWorker.CheckMessageItem: body larger than " + std::to_string(kWholeBodyBytes) +
      " bytes, not secured");
}

}  // namespace

// ------------------------------------------------------------------ helpers

void IncStatistic(TMemIniFile& Ini, std::string_view Section, std::string_view Key) {
  // A missing key reads as 0, so the first call writes 1 and each later call adds one to the
  // stored value.
  Ini.WriteInteger(Section, Key, int64_t(Ini.ReadInteger(Section, Key, 0)) + 1);
}

// Maps a score to a 100-point statistics bucket; the arithmetic runs in 64 bits because the upper
// bound can leave the 32-bit range, e.g. INT32_MAX gives a = 2147483600 and a bound of 2147483699.
std::string ScoreRangeKey(int32_t Score) {
  // Floor division: negative scores get buckets of their own (-1 lies in -100 to -1).
  const int64_t s = Score;
  // For negatives, rounding up the magnitude gives the floor: -101 becomes -((101 + 99) / 100) =
  // -2, so a = -200.
  const int64_t a = (s >= 0 ? s / 100 : -((-s + 99) / 100)) * 100;
  return "Points from " + IntToStr(a) + " to " + IntToStr(a + 99);
}

// Replaces Old by New in Text; matching runs on upper-cased copies when rfIgnoreCase is set, while
// the pieces copied out come from the original Text, so unmatched text keeps its case.
std::string WideStringReplace(std::string_view Text, std::string_view Old, std::string_view New,
                              int Flags) {
  // An empty Old would be found at every position without advancing, so the text is returned
  // unchanged.
  if (Old.empty()) return std::string(Text);
  const bool ignoreCase = (Flags & rfIgnoreCase) != 0;
  const std::string hay = ignoreCase ? AnsiUpperCase(Text) : std::string(Text);
  const std::string needle = ignoreCase ? AnsiUpperCase(Old) : std::string(Old);
  std::string out;
  size_t from = 0;
  while (true) {
    const size_t at = hay.find(needle, from);
    if (at == std::string::npos) break;
    // Copies the text between the previous match and this one, then the replacement.
    out.append(Text.substr(from, at - from));
    out.append(New);
    from = at + Old.size();
    // Without rfReplaceAll only the first match is replaced and the rest is appended as it is
    // below.
    if (!(Flags & rfReplaceAll)) break;
  }
  out.append(Text.substr(from));
  return out;
}

std::string TwoDigits(int N) { return (N < 10 ? "0" : "") + IntToStr(N); }

// Weeks are counted from the Thursday of the date's own week, so the year of that Thursday may
// differ from the year of the date.
int IsoWeekNumber(TDateTime Date) {
  // The week belongs to the year of its Thursday.
  const int dow = (DayOfWeek(Date) + 5) % 7;  // Monday 0 .. Sunday 6
  // Steps back to Monday, then on three days to Thursday; DateOf drops the time so the division
  // below counts whole days.
  const TDateTime thursday = DateOf(Date) - dow + 3;
  int y, m, d;
  DecodeDate(thursday, y, m, d);
  const TDateTime jan1 = EncodeDate(y, 1, 1);
  // A Thursday within the first seven days of its year gives 0 / 7 + 1 = 1; one on day eight gives
  // 7 / 7 + 1 = 2.
  return int((thursday - jan1) / 7) + 1;
}

std::string WeekdayName(TDateTime Date) {
  static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  // DayOfWeek counts from 1 for Sunday, so adding 6 modulo 7 maps Sunday to index 0 of the table.
  return names[(DayOfWeek(Date) + 6) % 7];
}

// Builds the spam-folder path; the year always uses four digits and the month, day and week use
// two, through TwoDigits.
std::string MoveFolderPath(const std::string& Target, int32_t Distribution, int32_t DistriType,
                           bool IncludeProfile, const std::string& Profile, TDateTime Now) {
  // Separator between the date parts: "/" makes nested folders, a space or nothing keeps them in
  // one folder name.
  const std::string s = DistriType == 0 ? "/" : DistriType == 1 ? " " : "";
  // The profile name, when included, comes before the date parts and is joined with the same
  // separator.
  const std::string pre = IncludeProfile ? Profile + s : "";
  int y, m, d;
  DecodeDate(Now, y, m, d);
  const std::string yyyy = IntToStr(y);
  switch (Distribution) {
    case 0:
      // Without distribution the profile is always joined with "/", whatever the separator type.
      return IncludeProfile ? Target + "/" + Profile : Target;
    case 1:
      return Target + "/" + pre + yyyy + s + TwoDigits(m) + s + TwoDigits(d);
    case 2:
      return Target + "/" + pre + yyyy + s + TwoDigits(IsoWeekNumber(Now));
    case 3:
      return Target + "/" + pre + yyyy + s + TwoDigits(m);
    default:
      // An empty path tells GetMoveFolder that no folder can be chosen, and it returns null.
      return {};
  }
}

// Wraps the HTML text in the RTF head from htmlRtfHead; the closing brace appended below ends the
// group that head opens.
std::string HtmlInRtf(std::string_view Html) {
  std::string out = htmlRtfHead();
  // The extra room covers a few escape backslashes before the string has to grow.
  out.reserve(out.size() + Html.size() + 16);
  for (char c : Html) {
    // Backslash and braces are RTF control characters, so each gets a backslash in front and stays
    // literal text.
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  out += '}';
  return out;
}

// Text before the first "+", the whole text when there is none, and empty for empty input.
std::string BlocklistName(std::string_view HitDNSBLs) {
  const size_t plus = HitDNSBLs.find('+');
  return std::string(plus == std::string_view::npos ? HitDNSBLs : HitDNSBLs.substr(0, plus));
}

// ------------------------------------------------------------------ the actions

void TCheckMessageItem::SpamActions() {
  // Steps run in a fixed order: the stored copy, then deletion, whitelisting, spam marks,
  // learning, body security, the reason and attachments all come before the single save, and the
  // copy removal and move come only after that save succeeds.
  const TWorkerConfig& c = config();
  auto& e = engines();
  // An empty OrgMsgsFolder turns off both storing the copy in step 1 and removing it in step 11.
  const std::string copyName =
      c.OrgMsgsFolder.empty() ? std::string() : c.OrgMsgsFolder + msgid + kStoredCopyEnding;
  // 1. The stored copy.
  if (msgisspam && !copyName.empty() && !std::filesystem::exists(copyName)) {
    // The copy is written only when none exists yet, so a later check never overwrites the first
    // copy; a failed write is logged and the check goes on.
    try {
      SaveMessageToFile(*mi, copyName);
    } catch (const std::exception& ex) {
      Log(std::string("TWorker.CheckMessageItem SaveMessageToFile for restoring failed. E:") +
          ex.what());
    }
  }
  // 2. Instant deletion (the deletion is what makes the check's result durable).
  if (msgisspam && (instantdel || c.InstantDelete)) {
    try {
      // Deletion is bracketed by beginSave and commitSave like the save in step 10, with a fixed
      // stamp instead of the processing time.
      beginSave(false, kDeletionStamp);
      mi->Delete();
      // Set only after Delete returns; when Delete throws, this block leaves deleted unset and the
      // remaining steps go on with the item.
      deleted = true;
      commitSave();
    } catch (const std::exception& e) {
      Log(std::string("TWorker.CheckMessageItem Exception MI.delete failed: ") + e.what());
    }
    if (deleted) return;
  }
  // 3. Automatic-whitelist candidates.
  logBasics("TWorker.CheckMessageItem Whitelisting candidate...");
  // Only mail judged not spam and with msgiswhite 0 offers its sender, and none is offered once
  // the worker is stopping.
  if (e.fwhitelist && !m_worker.Stopping() && !msgisspam && msgiswhite == 0) {
    e.fwhitelist->AddAutoWhiteCandidate(fromaddr);
    // The sender name is offered as well when it is present and differs from the address.
    if (!sendername.empty() && sendername != fromaddr)
      e.fwhitelist->AddAutoWhiteCandidate(sendername);
  }
  // 4. Spam: statistics, feedback, subject, read mark.
  logBasics("TWorker.CheckMessageItem Spamming...");
  if (msgisspam) {
    // One timestamp serves both the day and the weekday keys, so the two agree for the same
    // message.
    const TDateTime now = Now();
    inc(kStatMessages, "Spam");
    const size_t at = fromaddr.find('@');
    // The domain is counted only when at least one character follows the "@".
    if (at != std::string::npos && at + 1 < fromaddr.size())
      inc(kStatFromDomains, fromaddr.substr(at + 1));
    inc(kStatSpamByDay, FormatDateTime("yyyy-mm-dd", now));
    inc(kStatSpamByWeekday, WeekdayName(now));
    inc(kStatSpamFromAccount, accountname);
    // LRIP is read from the header only while the worker holds none, so a value once set stays for
    // later messages.
    if (m_worker.LRIP.empty() && header) m_worker.LRIP = header->GetItem(6);
    // Feedback goes to the resolver only for mail not blacklisted, with a known address, and whose
    // DNSBL lookup did not already report it listed.
    if (e.Resolver && c.Feedback && msgisblack == 0 && !m_worker.LRIP.empty() &&
        dnsblresult != THostResolverThread::kListed) {
      std::string name = "F:" + spamdetector;
      // The name is cut to 32 characters, so a 40-character detector name keeps "F:" and its first
      // 30 characters.
      if (name.size() > 32) name.resize(32);
      e.Resolver->AddResult(true, m_worker.LRIP, name);
    }
    logBasics("TWorker.CheckMessageItem Subject changing...");
    try {
      // Tagged already when the subject begins with the tag as this message gets it (a
      // subject of its own such as "**NEW** ..." is no tag), or, on a message checked before,
      // with the tag an earlier check wrote (its placeholders may have been filled otherwise).
      const std::string subject = mi->Subject();
      const bool tagged =
          subject.starts_with(SpamTag()) ||
          (alreadyprocessed && duplicatesubjectmodifycheck(subject, c.SubjectTag) > 0);
      // An empty SubjectTag turns tagging off, and a subject counted as tagged is left alone so
      // repeated checks do not stack tags.
      if (!c.SubjectTag.empty() && !tagged) {
        const std::string tagged = BuildSpamSubject();
        // Private items get their subject written through the MAPI object; all others through the
        // item's own setter.
        if (mi->Sensitivity() == mailhost::olPrivate)
          SetSubjectViaMapi(tagged);
        else
          mi->SetSubject(tagged);
        needssave = true;
      }
    } catch (const std::exception&) {
      Log("TWorker.CheckMessageItem: Exception in subject change");
    }
    // Each change here only sets needssave; nothing is written until step 10.
    if (c.MarkRead) {
      try {
        mi->SetUnRead(false);
        needssave = true;
      } catch (const std::exception&) {
        Log("TWorker.CheckMessageItem: Exception in unread change");
      }
    }
  }
  // 5. Body kind and the security settings.
  bodykind = 4;
  // bodykind 4, set just above, marks the body kind as not yet known; secureBody asks getbodytype
  // only while it is still 4.
  if (basics()) {
    Log(std::string("TWorker.CheckMessageItem: fdomsgsecurity=") + IntToStr(c.fdomsgsecurity));
    Log(std::string("TWorker.CheckMessageItem: fdontsecwhite=") + digit(c.fdontsecwhite));
    Log(std::string("TWorker.CheckMessageItem: fdontsecautowhite=") + digit(c.fdontsecautowhite));
    Log("TWorker.CheckMessageItem: msgiswhite=" + IntToStr(msgiswhite));
    Log(std::string("TWorker.CheckMessageItem: (msgiswhite=TWBnotlisted)=") +
        digit(msgiswhite == TWBnotlisted));
    Log(std::string("TWorker.CheckMessageItem: ( (not fdontsecwhite) and (msgiswhite=TWBlisted) )=") +
        digit(!c.fdontsecwhite && msgiswhite == TWBlisted));
    Log(std::string("TWorker.CheckMessageItem: ( (not fdontsecautowhite) and "
                    "(msgiswhite=TWBautolisted) )=") +
        digit(!c.fdontsecautowhite && msgiswhite == TWBautolisted));
  }
  // 6. BLAST learning.
  if (c.BlastEnabled) learn();
  // 7. Message security.
  secureBody();
  // 8. The reason.
  appendReason();
  // 9. Attachments.
  try {
    // Attachment failures are logged and do not stop the save that follows.
    HandleMailAttachment(mi);
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem Exception HandleMailAttachment");
  }
  // 10. Save, with the time of processing in the stamp: once saved, the check's results are
  // durable, and only then does its key leave the queue (and its statistics count). When the
  // save fails, nothing further happens and the key is tried again later.
  if (needssave) {
    try {
      // The processed property is created as text on first use and overwritten on each later
      // check.
      auto processed = props->Item(kPropProcessed);
      if (!processed) processed = props->Add(kPropProcessed, mailhost::olText);
      const std::string stamp = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
      processed->SetValue(stamp);
      // The first argument is true only for spam that step 12 will move.
      beginSave(msgisspam && !c.TargetFolder.empty(), stamp);
      mi->Save();
      needssave = false;
      commitSave();
    } catch (const std::exception& e) {
      Log(std::string("TWorker.CheckMessageItem Exception MI.save failed: ") + e.what());
      // Returning here skips the copy removal and the move, so a failed save leaves the stored
      // copy and the folder as they were.
      m_outcome = CheckOutcome::RetryLater;
      return;
    }
  }
  // 11. The stored copy of mail that is not spam goes (a message whose id this check made
  // has none: step 1 stores copies of spam only).
  if (!msgisspam && !copyName.empty() && !m_idMadeHere) {
    // Only a copy that exists and stays is a failure; most good mail never had one.
    try {
      // Runs whether or not step 10 saved, as long as it did not fail.
      RemovePath(copyName);
    } catch (const std::filesystem::filesystem_error&) {
      Log("TWorker.CheckMessageItem SaveMessageToFile deleting nospam failed.");
    }
  }
  // 12. Move.
  if (msgisspam && !c.TargetFolder.empty()) moveToSpamFolder();
}

// Poll callback for the BLAST data lock: sleeps one interval and ends the wait once the worker is
// stopping.
bool TCheckMessageItem::waitForBlastData() {
  std::this_thread::sleep_for(std::chrono::milliseconds(kBlastLockPollMs));
  return !m_worker.Stopping();
}

// Two paths: when the rater still holds this message, its data is written straight to a folder;
// otherwise the body is queued as a job on the BLAST thread.
void TCheckMessageItem::learn() {
  const TWorkerConfig& c = config();
  auto& rater = engines().fBlastGraham;
  // The rater's message must carry this msgid; data left from another message falls through to the
  // queued job.
  if (rater && rater->msg.ID == msgid) {
    try {
      if (DebugOn(dbgWorkerBasics))
        Log("TWorker.CheckMessageItem saveblastdirect fBlastGraham.msg.ID=\"" + rater->msg.ID +
            "\"");
      // StopLearning and an invalid message id both skip the write, but the function still returns
      // without queueing a job.
      if (!c.StopLearning && IsValidMessageID(msgid)) {
        // The settings hold the BLAST data lock while they delete or rebuild the data: the
        // file waits for them, so that a delete never leaves a file written during it.
        TBlastDataLock lock(GetDataFolder());
        // The write is abandoned only when the lock failed and the worker is stopping.
        if (!lock.Lock([this] { return waitForBlastData(); }) && m_worker.Stopping()) {
          Log("TWorker.CheckMessageItem saveblastdirect skipped: the worker stops");
          return;
        }
        auto& msg = rater->msg;
        // The learned file carries the time of learning, not the time of the rating.
        msg.Date = Now();
        // After the rating the message holds word records: back to counts.
        msg.SetMode(kBlastModeSpam);
        // Spam goes to the rotten folder and other mail to the food folder, each file named after
        // msgid and recorded in LearnedFiles.
        if (msgisspam) {
          msg.SaveToFile(GetDataFolder() + kRottenFolder + msgid, &m_worker.LearnedFiles());
        } else {
          msg.SetMode(kBlastModeHam);
          msg.SaveToFile(GetDataFolder() + kFoodFolder + msgid, &m_worker.LearnedFiles());
        }
      }
    } catch (const std::exception&) {
      Log("TWorker.CheckMessageItem: Exception Tsalb-Postprozessor 1");
    }
    return;
  }
  // The queued path ends here too when learning is stopped.
  if (c.StopLearning) return;
  try {
    const std::string body = BlastBodyText(GetPlainBody(), GetHtmlBody(), c.LearnOnlyTextPart);
    // The job name starts with "A" for spam that is not a duplicate and with "H" for all other
    // mail, followed by msgid.
    const std::string job = (msgisspam && !msgisdupe ? "A" : "H") + msgid;
    // No job is queued while no BLAST thread is set.
    if (auto thread = BlastThread.load()) thread->AddJob(job, MakeBlastJobText(headertext, body));
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem: Exception Tsalb-Postprozessor 2");
  }
}

void TCheckMessageItem::secureBody() {
  const TWorkerConfig& c = config();
  const int mode = c.fdomsgsecurity;
  // A negative mode turns message security off.
  if (mode < 0) return;
  // White-listed senders are secured only when the matching "don't secure" setting is off;
  // unlisted senders always pass this test.
  const bool whiteOk = msgiswhite == TWBnotlisted ||
                       (msgiswhite == TWBlisted && !c.fdontsecwhite) ||
                       (msgiswhite == TWBautolisted && !c.fdontsecautowhite);
  // securemsg forces securing; otherwise the message must pass the white test, and also be spam
  // when SecureOnlySpam is set.
  if (!(securemsg || ((!c.SecureOnlySpam || msgisspam) && whiteOk))) return;
  try {
    if (bodykind == 4) bodykind = getbodytype(*mi, false);
    // Plain text and RTF bodies are both read as text and written back as text, so an RTF body
    // becomes plain text.
    if (bodykind == btPlainText || bodykind == btRTF) {
      // The message's own text, so its line breaks and angle brackets survive.
      std::string body;
      bool cut = false;
      {
        TMapiMailObject mo(mi, false);
        // The block ends the reader object's life before setbody writes to the item.
        body = mo.getbody(kWholeBodyBytes, &cut);
      }
      // A body cut at the limit is left untouched; an empty body or one DoModifyHTMLBody leaves
      // unchanged is not written either.
      if (cut) {
        logTooLargeToSecure();
      } else if (!body.empty() && DoModifyHTMLBody(body, mode, false)) {
        setbody(*mi, false, body, kTagBodyA);
        needssave = true;
        if (bodykind == btPlainText)
          logBasics("TWorker.CheckMessageItem: bodyassign=text");
        else
          logBasics(mode >= 3 ? "TWorker.CheckMessageItem: bodyassign=rtf->text"
                              : "TWorker.CheckMessageItem: bodyassign=rtf");
      }
    } else if (bodykind == btHTML) {
      // Read whole: the check's copy holds only the part that was judged.
      bool cut = false;
      std::string body;
      {
        TMapiMailObject mo(mi, false);
        // The HTML is read from the item itself, whole up to kWholeBodyBytes.
        body = mo.gethtmlbody(kWholeBodyBytes, &cut);
      }
      if (cut) {
        logTooLargeToSecure();
      } else if (!body.empty() && DoModifyHTMLBody(body, mode, true)) {
        // Mode 3 and above stores the result as text; lower modes keep HTML by wrapping it in RTF
        // under the other property tag.
        if (mode >= 3) {
          setbody(*mi, false, body, kTagBodyA);
          logBasics("TWorker.CheckMessageItem: bodyassign=html->text");
        } else {
          setbody(*mi, false, HtmlInRtf(body), kTagRtfCompressed);
        }
        needssave = true;
        logBasics("TWorker.CheckMessageItem: bodyassign=html");
      }
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem: Exception setting body");
  }
}

// Adds this check's reason to the item's reason property; an empty reason changes nothing.
void TCheckMessageItem::appendReason() {
  if (msgspamr.empty()) return;
  // Every line keeps its closing CR LF, so the reason of a later check starts a line.
  const std::string& reason = msgspamr;
  try {
    auto prop = props->Item(kPropSpamReason);
    if (!prop) {
      prop = props->Add(kPropSpamReason, mailhost::olText);
      prop->SetValue(reason);
    } else {
      // An existing value is kept and the new reason appended, so the property holds the reasons
      // of all checks in order.
      prop->SetValue(prop->Value().toString() + reason);
    }
    needssave = true;
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem Exception spamreason");
  }
}

// Fills the placeholders of SubjectTag; tags without "$" are returned as they stand.
std::string TCheckMessageItem::SpamTag() {
  std::string result = config().SubjectTag;
  if (result.find('$') != std::string::npos) {
    const size_t eol = msgspamr.find(kCRLF);
    // Only the first line of the reason is used, trimmed; a reason "X\r\nY" gives "X".
    const std::string reason = Trim(msgspamr.substr(0, eol));
    // Every occurrence of each placeholder is replaced, in any letter case.
    result = WideStringReplace(result, kSpamReasonTag, reason, rfReplaceAll | rfIgnoreCase);
    result = WideStringReplace(result, kSpamDetectorTag, spamdetector, rfReplaceAll | rfIgnoreCase);
  }
  return result;
}

// The tag goes before the current subject, so it is what SpamActions then finds with starts_with.
std::string TCheckMessageItem::BuildSpamSubject() { return SpamTag() + mi->Subject(); }

void TCheckMessageItem::SetSubjectViaMapi(const std::string& Subject) {
  TMapiMailObject mo(mi, true);
  mo.SetSubject(Subject);
}

// Reads the profile name from the global profile section; any failing step throws to the fallback
// below.
void TCheckMessageItem::getprofilename() {
  // Marked fetched first, so a lookup that fails is not tried again on later messages.
  m_owner.m_profileFetched = true;
  try {
    auto app = m_worker.Application();
    if (!app) throw std::runtime_error("no application");
    auto session = mailhost::QueryInterface<mailhost::MAPISession>(app->Session()->MAPIOBJECT());
    if (!session) throw std::runtime_error("no session");
    std::shared_ptr<mailhost::ProfSect> section;
    if (session->OpenProfileSection(mailhost::GlobalProfileSection, nullptr, mailhost::MAPI_MODIFY,
                                    section) != mailhost::S_OK ||
        !section)
      throw std::runtime_error("no profile section");
    std::unique_ptr<mailhost::SPropValue> value;
    if (mailhost::HrGetOneProp(*section, kTagProfileNameA, value) != mailhost::S_OK || !value)
      throw std::runtime_error("no profile name");
    m_owner.m_profileName = value->bin;
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem.getprofilename: failed. Set default.");
    // The fallback name keeps folder paths that include the profile name buildable.
    m_owner.m_profileName = "Outlook";
  }
}

// Resolves the target folder for this message and date; every failure is logged and gives null,
// which makes the move a no-op.
std::shared_ptr<mailhost::MAPIFolder> TCheckMessageItem::GetMoveFolder() {
  const TWorkerConfig& c = config();
  try {
    // The profile name is looked up at most once per owner, and only when the path needs it.
    if (c.IncludeProfileName && !m_owner.m_profileFetched) getprofilename();
    const std::string path = MoveFolderPath(c.TargetFolder, c.Distribution, c.DistriType,
                                            c.IncludeProfileName, m_owner.m_profileName, Now());
    logBasics("TWorker.GetMoveFolder cfoldername=" + path);
    if (path.empty()) return nullptr;
    // Finds the folder first, creates it when missing, then looks once more before giving up.
    std::string entry = GetFolderEntryID(path, c.TargetFolderId, true);
    if (entry.empty()) entry = forcecreatefolder(path, true);
    if (entry.empty()) {
      Log("TWorker.CheckMessageItem GetMoveFolder can't find folder=" + path);
      entry = GetFolderEntryID(path, c.TargetFolderId, true);
      if (entry.empty()) {
        Log("TWorker.CheckMessageItem GetMoveFolder again can't find folder=" + path);
        return nullptr;
      }
    }
    try {
      mailhost::Variant store;
      // The store id is passed only when the entry carries one; otherwise the variant stays empty.
      if (!StoreIDOf(entry).empty()) store = mailhost::Variant(StoreIDOf(entry));
      return m_worker.NameSpace()->GetFolderFromID(EntryIDOf(entry), store);
    } catch (const std::exception&) {
      Log("TWorker.CheckMessageItem GetMoveFolder critical: GetFolderFromID failed");
      return nullptr;
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem Exception GetMoveFolder Basic");
    return nullptr;
  }
}

// Moves the item to the spam folder unless it is already there, compared by the folders' entry
// ids.
void TCheckMessageItem::moveToSpamFolder() {
  try {
    auto target = GetMoveFolder();
    auto parent = mi->Parent();
    if (target && parent && parent->EntryID() != target->EntryID()) {
      logBasics("TWorker.CheckMessageItem before move foldername=" + parent->Name());
      try {
        // Move gives back the item in its new folder; that item is saved and mi is pointed at it,
        // so later uses of mi refer to the moved item.
        auto moved = mi->Move(target);
        logBasics("TWorker.CheckMessageItem: moving...");
        if (moved) {
          moved->Save();
          mi = mailhost::QueryInterface<mailhost::MailItem>(moved);
          if (basics() && mi) Log("TWorker.CheckMessageItem after move foldername=" + mi->Parent()->Name());
        }
      } catch (const std::exception& e) {
        Log(std::string("TWorker.CheckMessageItem: Exception moving+saving moved item: ") +
            e.what());
      }
    } else {
      logBasics("TWorker.CheckMessageItem: not moved...");
    }
  } catch (const std::exception& e) {
    Log(std::string("TWorker.CheckMessageItem Exception MI.move failed: ") + e.what());
  }
}

// Plays the configured sound at most once per kSoundPauseDays, a span in TDateTime days, with its
// state kept on the owner and shared by all checks.
void TCheckMessageItem::PlayMailSound() {
  const std::string& sound = config().MailSound;
  if (sound.empty()) return;
  const TDateTime now = Now();
  // The first call always plays, because m_soundPlayed starts the pause only once it is set.
  if (m_owner.m_soundPlayed && now - m_owner.m_lastSound <= kSoundPauseDays) return;
  m_owner.m_soundPlayed = true;
  m_owner.m_lastSound = now;
  // The pause restarts even when the file is missing or no player is set, so those calls also hold
  // back the next sound.
  if (std::filesystem::exists(sound) && m_owner.PlaySound) {
    try {
      m_owner.PlaySound(sound);
    } catch (const std::exception&) {
      // A sound that cannot be played is no reason to stop.
    }
  }
}

}  // namespace vel
