// The message check: TMessageCheck is the worker's check hook; for every due key it runs
// one TCheckMessageItem, which opens the item, decides whether it needs a check, marks it
// with the program's user properties, asks the duplicate database, the white and black
// lists and the detectors (detectorchecks.cpp), scores, and acts on the verdict
// (spamactions.cpp).
//
// Threads: everything runs on the worker thread. TMessageCheck keeps what lives as long as
// the worker (the Outbox folder of a build, the profile name, the time of the last sound);
// a TCheckMessageItem lives for one call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/datetime.h"
#include "pipeline/checkhook.h"
#include "pipeline/checkjournal.h"
#include "pipeline/messagekey.h"

namespace mailhost {
class MailItem;
class MAPIFolder;
class UserProperties;
}  // namespace mailhost

namespace vel {

class TInternetHeaderObject;
class TMemIniFile;
class TWorker;
struct TWorkerConfig;
struct TWorkerEngines;

// The program's user properties of a message.
constexpr const char* kPropProcessed = "velmorant-processed";
constexpr const char* kPropID = "velmorant-ID";
constexpr const char* kPropUser = "velmorant-user";
constexpr const char* kPropSpamReason = "velmorant-spamreason";

// MAPI properties read by fixed tag.
constexpr uint32_t kTagSenderEmailA = 0x0C1F001E;
constexpr uint32_t kTagAccountNameA = 0x8128001E;
constexpr uint32_t kTagProfileNameA = 0x3D12001E;
// Named property (PSETID_Common) that an IMAP store sets to 1 for a deleted message.
constexpr int32_t kImapDeletedLid = 0x8570;

// Longest detector name and text of a language.
constexpr size_t kMaxShortText = 30;
// DNS blocklist answers are awaited at most this long per message.
constexpr int64_t kDnsblWaitMs = 100000;
constexpr int64_t kDnsblPollMs = 10;
// Pause between the tries for the BLAST data lock before a learning file is written.
constexpr int64_t kBlastLockPollMs = 50;
// The new-mail sound plays at most once in this time.
constexpr double kSoundPauseDays = 5.0 / 1440.0;

class TMessageCheck final : public TMessageCheckHook {
 public:
  TMessageCheck() = default;

  CheckOutcome CheckMessageItem(TWorker& Worker, const std::string& Key) override;
  CheckOutcome FinishMessageItem(TWorker& Worker, const std::string& Key, bool Move,
                                 const std::string& SavedStamp) override;
  void EnginesReleased(TWorker& Worker) override;
  void RemoveOldSpam(TWorker& Worker,
                     const std::shared_ptr<mailhost::NameSpace>& NameSpace) override;

  // Plays a sound file without waiting (tests replace it; failures are ignored). The
  // default does nothing: the mail host has no sound service.
  std::function<void(const std::string&)> PlaySound;

 private:
  friend class TCheckMessageItem;
  std::shared_ptr<mailhost::MAPIFolder> m_outbox;  // of the current build
  std::string m_profileName;
  bool m_profileFetched = false;
  bool m_soundPlayed = false;
  TDateTime m_lastSound = 0;
};

// One call of the check: the check state and its nested steps.
class TCheckMessageItem {
 public:
  TCheckMessageItem(TWorker& Worker, TMessageCheck& Owner, const std::string& Key);
  ~TCheckMessageItem();
  TCheckMessageItem(const TCheckMessageItem&) = delete;
  TCheckMessageItem& operator=(const TCheckMessageItem&) = delete;

  // The whole check; RetryLater when its results could not be saved.
  CheckOutcome Run();
  // Only the move that a check whose results were saved may still owe (see
  // TMessageCheckHook::FinishMessageItem).
  CheckOutcome Finish(bool Move, const std::string& SavedStamp);

 private:
  // Steps of the check.
  bool openItem();
  void markAndDecide();
  void readMapiProps();
  void parseHeader();
  void listsAndDupes();
  void detectorLoop();
  void finalScoring();

  // Nested routines.
  void ResetBodyCache();
  void preparebody();
  const std::string& GetPlainBody();
  const std::string& GetHtmlBody();
  // AllowWhite false: the address is tested against the blacklist only.
  void WhiteBlackList(const std::string& Address, bool AllowWhite = true);
  void UpdateDone();
  void AddScore(int32_t Points);
  void addReason(const std::string& Line);

  // Detectors (detectorchecks.cpp).
  void GeoipCheck();
  void ScriptCheck();
  void DNSBLCheck();
  void FilterCheck();
  void LanguageCheck();
  void BlastCheck();

  // Actions (spamactions.cpp).
  void SpamActions();
  void PlayMailSound();
  void learn();
  // One pause while the BLAST data is locked by another holder; false once the worker stops.
  bool waitForBlastData();
  void secureBody();
  void appendReason();
  // The subject tag as this message gets it, placeholders filled in.
  std::string SpamTag();
  std::string BuildSpamSubject();
  void SetSubjectViaMapi(const std::string& Subject);
  void getprofilename();
  std::shared_ptr<mailhost::MAPIFolder> GetMoveFolder();
  void moveToSpamFolder();

  // Statistics: a check's increments are collected and counted once its results are saved
  // (or, for a message that is not judged, at its end).
  void inc(const std::string& Section, const std::string& Key);
  void incFile(const std::string& File, const std::string& Section, const std::string& Key);
  // Before the save that makes the check's results durable (Stamp: what it writes), and
  // after it.
  void beginSave(bool Move, const std::string& Stamp);
  void commitSave();
  void countStatistics();
  TWorkerConfig& config();
  TWorkerEngines& engines();

  TWorker& m_worker;
  TMessageCheck& m_owner;
  const std::string m_key;

  // The check state.
  TMessageKey keyparts;
  std::shared_ptr<mailhost::MailItem> mi;
  std::shared_ptr<mailhost::UserProperties> props;
  std::string msgid;
  // msgid was made by this check: no stored copy of an earlier check bears its name.
  bool m_idMadeHere = false;
  bool needsprocessing = false;
  bool alreadyprocessed = false;
  bool msgisspam = false;
  uint8_t msgiswhite = 0;
  uint8_t msgisblack = 0;
  bool msgisdupe = false;
  int32_t msgscore = 0;
  std::string msgspamr;
  std::string spamdetector;
  bool checkdone = false;
  bool filterstop = false;
  bool filtersdone = false;
  // The rule processor's hits when its points joined msgscore without a filter line naming
  // them; a spam verdict by the final score names them.
  std::string scorefilterhits;
  bool instantdel = false;
  bool securemsg = false;
  uint8_t dnsblresult = 0;
  int bodykind = 4;
  bool needssave = false;
  bool deleted = false;
  // The check's statistics increments; how far the save of its results got.
  std::vector<StatIncrement> m_increments;
  enum class SaveState { None, Begun, Committed } m_save = SaveState::None;
  CheckOutcome m_outcome = CheckOutcome::Finished;
  std::string fromaddr;
  std::string sendername;
  std::string accountname;
  bool imapisdeleted = false;
  std::string headertext;
  std::unique_ptr<TInternetHeaderObject> header;
  std::string plainbody;
  std::string htmlbody;
};

}  // namespace vel
