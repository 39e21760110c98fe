// velmorant-blasttrain: trains the BLAST word statistic of the data folder ($XDG_DATA_HOME) on
// the user's own mail. Each message is read as the add-in's check reads it (imported by the
// mail host into a scratch store, its bodies decoded by the message object) and learned
// through the BLAST thread's own learning jobs; then lsf/blast.dat is built as the daily
// maintenance builds it.
//
//   velmorant-blasttrain [--spam MAIL]... [--ham MAIL]...
//
// Exit code: 0 learned, 1 nothing learned or the word statistic not built, 2 usage.
#include <fcntl.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "addin/progressline.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/uniqueid.h"
#include "core/base/userinilock.h"
#include "core/engines/blastprocessor.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/host.h"
#include "mailhost/store/mailsource.h"
#include "mailhost/store/printable.h"
#include "pipeline/blastlearntext.h"
#include "pipeline/userinikeys.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: velmorant-blasttrain [--spam MAIL]... [--ham MAIL]...\n";
constexpr const char* kHelp =
    "\n"
    "Trains the BLAST word statistic of the data folder ($XDG_DATA_HOME/velmorant ol) on\n"
    "messages the user has judged: MAIL is a message file (.eml), a folder of .eml files, a\n"
    "Maildir (cur/ and new/) or an mbox file. Messages are read as the add-in's check reads\n"
    "them (decoded bodies) and learned as the add-in learns; then lsf/blast.dat is built.\n"
    "\n"
    "Exit code: 0 learned, 1 nothing learned or blast.dat not built, 2 usage.\n";

// A scratch profile for the mail host, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "velmorant-blasttrain-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a scratch folder");
    m_path = tmpl;
  }
  ~ScratchFolder() {
    vel::DeleteFolderContents(m_path.string(), "*", vel::dfcRecurse | vel::dfcRemoveFolders);
    vel::files().removeAt(AT_FDCWD, m_path.string(), true);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

struct Source {
  char code;  // vel::kBlastJobLearnSpam or vel::kBlastJobLearnHam
  fs::path path;
};

class Trainer {
 public:
  Trainer(mailhost::Host& host, vel::TBlastThread& blast, bool learnOnlyTextPart)
      : m_host(host),
        m_blast(blast),
        m_inbox(host.defaultFolderId(mailhost::olFolderInbox)),
        m_learnOnlyTextPart(learnOnlyTextPart),
        m_idPrefix(vel::MakeUniqueID(0)) {}

  void learn(const Source& source) {
    mailhost::MailSource messages({source.path});
    while (auto m = messages.next()) {
      if (!m->problem.empty()) {
        skipped(m->name, m->problem);
        continue;
      }
      try {
        learnOne(source.code, m->text);
      } catch (const std::exception& e) {
        skipped(m->name, e.what());
      }
      if (++m_inBatch >= kBatchSize) endBatch();
      m_progress.show("learning: " + std::to_string(m_spam) + " spam, " + std::to_string(m_ham) +
                      " ham");
    }
    endBatch();
  }

  // Ends the store batch of the scratch import. Its messages are learned already: a failed
  // commit only leaves the scratch store as it was.
  void endBatch() {
    if (!m_batch) return;
    try {
      m_batch->commit();
    } catch (const std::exception& e) {
      m_progress.clear();
      std::cerr << "velmorant-blasttrain: scratch store: " << mailhost::printableText(e.what())
                << "\n";
    }
    m_batch.reset();
    m_hostLock.reset();
    m_inBatch = 0;
    m_host.loop().processEvents();  // nobody listens; the queued events just go
  }

  int spam() const { return m_spam; }
  int ham() const { return m_ham; }
  int skippedCount() const { return m_skipped; }
  void clearProgress() { m_progress.clear(); }

 private:
  // Imported, read back as the check reads it, learned, and dropped from the scratch store.
  // The scratch store takes kBatchSize messages per transaction; the learning files of the
  // whole run are synced once by the caller.
  void learnOne(char code, const std::string& text) {
    if (!m_batch) {
      m_hostLock.emplace(m_host.lock());
      m_batch = std::make_unique<mailhost::MessageStore::Batch>(m_host.store());
    }
    const mailhost::ItemRecord rec = mailhost::deliverMessage(m_host, text, m_inbox);
    const std::string job = vel::BlastLearnText(m_host.itemById(rec.id), m_learnOnlyTextPart);
    m_host.store().deleteItem(rec.id);
    const std::string id = vel::AppendIDCounter(m_idPrefix, ++m_counter);
    if (!m_blast.AddJob(std::string(1, code) + id, job))
      throw std::runtime_error("the learning job was refused");
    while (m_blast.RunOneJobUnsynced()) {
    }
    ++(code == vel::kBlastJobLearnSpam ? m_spam : m_ham);
  }

  void skipped(const std::string& name, const std::string& why) {
    m_progress.clear();
    std::cerr << "velmorant-blasttrain: skipped " << mailhost::printableText(name) << ": "
              << mailhost::printableText(why) << "\n";
    ++m_skipped;
  }

  mailhost::Host& m_host;
  vel::TBlastThread& m_blast;
  const std::int64_t m_inbox;
  const bool m_learnOnlyTextPart;
  const std::string m_idPrefix;
  std::uint64_t m_counter = 0;
  int m_spam = 0, m_ham = 0, m_skipped = 0;
  vel::ProgressLine m_progress;
  // The open store batch, with the host lock that is taken before the store's.
  std::optional<std::unique_lock<std::recursive_mutex>> m_hostLock;
  std::unique_ptr<mailhost::MessageStore::Batch> m_batch;
  int m_inBatch = 0;
  static constexpr int kBatchSize = 64;
};

// The maintenance builds blast.dat only when it is due; training always builds it.
void makeBlastRunDue() {
  const vel::TUserIniLock iniLock;
  auto ini = vel::OpenUserIni();
  ini->WriteFloat(vel::userini::DailyrunsBlastRun.Section, vel::userini::DailyrunsBlastRun.Ident,
                  0);
  ini->UpdateFile();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<Source> sources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage << kHelp;
      return 0;
    }
    if ((a == "--spam" || a == "--ham") && i + 1 < args.size()) {
      sources.push_back(
          {a == "--spam" ? vel::kBlastJobLearnSpam : vel::kBlastJobLearnHam, args[++i]});
      continue;
    }
    std::cerr << "velmorant-blasttrain: unknown argument " << mailhost::printableText(a) << "\n"
              << kUsage;
    return 2;
  }
  if (sources.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    const bool learnOnlyTextPart =
        vel::ReadKeyBool(*vel::OpenUserIni(), vel::userini::TsalbLearnOnlyTextPart);
    ScratchFolder scratch;
    mailhost::Host::Options options;
    options.profileDir = scratch.path();
    auto host = mailhost::Host::create(options);
    vel::TBlastThread blast;  // never started: its steps are driven here
    Trainer trainer(*host, blast, learnOnlyTextPart);
    for (const auto& s : sources) trainer.learn(s);
    trainer.clearProgress();
    if (!blast.SyncLearned()) {
      std::cerr << "velmorant-blasttrain: the learned messages were not synced to the disk (see "
                   "the log)\n";
      return 1;
    }
    host->shutdownObjects();
    const int learned = trainer.spam() + trainer.ham();
    if (learned == 0) {
      std::cerr << "velmorant-blasttrain: no message learned\n";
      return 1;
    }
    makeBlastRunDue();
    blast.DailyWork();
    if (!fs::exists(vel::GetDataFolder() + vel::kBlastDat)) {
      std::cerr << "velmorant-blasttrain: the word statistic was not built (see the log)\n";
      return 1;
    }
    std::cout << "BLAST learned " << learned << " message(s): " << trainer.spam() << " spam, "
              << trainer.ham() << " ham";
    if (trainer.skippedCount()) std::cout << "; " << trainer.skippedCount() << " skipped";
    std::cout << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmorant-blasttrain: " << mailhost::printableText(e.what()) << "\n";
    return 1;
  }
}
