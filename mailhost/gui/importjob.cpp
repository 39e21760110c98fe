/*
 * Imports mail on a worker thread. run alternates readBatch, which parses messages outside every
 * lock, with deliverBatch, which stores them under the host lock in short store transactions.
 * After each round it posts the counts to the job's own thread. There report updates the counts
 * and emits progress; on the last round it emits the summary and finished, then deletes the job.
 * m_stop, set by the destructor, ends the loop between batches.
 */
#include "mailhost/gui/importjob.h"

#include <chrono>
#include <mutex>

#include "mailhost/api/hosterror.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/host.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/store/mailsource.h"
#include "mailhost/store/messagestore.h"
#include "mailhost/store/mimeimport.h"

namespace mailhost {
namespace {

using Clock = std::chrono::steady_clock;

// A problem line is the message's name from the source, then the reason.
QString problemText(const std::string& name, const QString& why) {
  return QString::fromLocal8Bit(name.c_str()) + ": " + why;
}

}  // namespace

struct ImportJob::Prepared {
  std::string name;
  PreparedMessage message;
};

ImportJob::ImportJob(Host& host, std::int64_t folder, std::vector<std::filesystem::path> paths,
                     QObject* parent)
    : QObject(parent),
      m_host(host),
      m_folder(folder),
      m_source(std::make_unique<MailSource>(std::move(paths))) {}

ImportJob::~ImportJob() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void ImportJob::start() {
  if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
}

void ImportJob::run() {
  int read = 0, delivered = 0;
  QStringList problems;
  bool more = true;
  while (more && !m_stop) {
    std::vector<Prepared> batch;
    try {
      batch = readBatch(read, problems, more);
      deliverBatch(batch, delivered, problems);
    } catch (const std::exception& e) {
      // the source itself failed: nothing more can be read
      problems << tr("import stopped: %1").arg(QString::fromLocal8Bit(e.what()));
      more = false;
    }
    // Counts and problems are copied into the queued call, because the thread keeps changing them.
    // done is fixed here, so only the report posted after the source ran out or a stop was asked
    // ends the job.
    QMetaObject::invokeMethod(
        this,
        [this, read, delivered, problems, done = !more || m_stop.load()] {
          report(read, delivered, problems, done);
        },
        Qt::QueuedConnection);
  }
}

std::vector<ImportJob::Prepared> ImportJob::readBatch(int& read, QStringList& problems,
                                                      bool& more) {
  std::vector<Prepared> batch;
  const auto until = Clock::now() + std::chrono::milliseconds(kBatchMs);
  // A batch ends at kBatchMessages messages, after kBatchMs, or on a stop. A message the source
  // could not read is counted as read and reported, but not prepared.
  while (static_cast<int>(batch.size()) < kBatchMessages && Clock::now() < until && !m_stop) {
    auto m = m_source->next();
    if (!m) {
      more = false;
      break;
    }
    ++read;
    if (!m->problem.empty()) {
      problems << problemText(m->name, fromAnsi(m->problem));
      continue;
    }
    batch.push_back({m->name, prepareMessage(parseMimeMessage(m->text))});
  }
  return batch;
}

void ImportJob::deliverBatch(std::vector<Prepared>& batch, int& delivered, QStringList& problems) {
  std::size_t next = 0;
  while (next < batch.size()) {
    const std::size_t first = next;
    try {
      std::lock_guard hostLock(m_host.lock());
      MessageStore::Batch storeBatch(m_host.store());
      const auto until = Clock::now() + std::chrono::milliseconds(kBatchMs);
      int inBatch = 0;
      // Past the time limit the transaction still goes on until one message is stored, so each
      // round advances.
      while (next < batch.size() && (inBatch == 0 || Clock::now() < until)) {
        try {
          storePrepared(m_host, std::move(batch[next].message), m_folder);
          ++inBatch;
        } catch (const HostError& e) {
          problems << problemText(batch[next].name, QString::fromLocal8Bit(e.what()));
        }
        ++next;
      }
      storeBatch.commit();
      delivered += inBatch;
      // The folder hears of each message only after the commit, so nothing a failed transaction
      // undoes is announced.
      for (int i = 0; i < inBatch; ++i) m_host.deliveredTo(m_folder);
    } catch (const std::exception& e) {
      // the batch was undone: none of its messages came in
      for (std::size_t i = first; i < next; ++i)
        problems << problemText(batch[i].name, QString::fromLocal8Bit(e.what()));
    }
  }
}

// This runs on the job's thread. The problems list is cumulative, so each report replaces the
// last.
void ImportJob::report(int read, int delivered, const QStringList& problems, bool done) {
  m_delivered = delivered;
  m_problems = problems;
  if (!done) {
    emit progress(tr("Importing message %1...").arg(read));
    return;
  }
  QString summary = tr("%n message(s) imported", "", m_delivered);
  if (!m_problems.isEmpty()) summary += tr("; not imported: %1").arg(m_problems.join(tr(", ")));
  emit progress(summary);
  emit finished();
  deleteLater();
}

}  // namespace mailhost
