// Delivers mail into a folder on a thread of its own, in store batches of one transaction
// each, kept short so that the UI thread never waits long for the host lock or the store.
// Every add-in hears each ItemAdd as the batch commits. Progress is reported, and finished
// emitted, on the thread the job was made on (the UI thread); the job removes itself when
// done. Destroying it earlier stops the import after the batch in progress.
#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace mailhost {

class Host;
class MailSource;

class ImportJob final : public QObject {
  Q_OBJECT

 public:
  // paths: message files, folders of them, Maildirs, mbox files.
  ImportJob(Host& host, std::int64_t folder, std::vector<std::filesystem::path> paths,
            QObject* parent = nullptr);
  ~ImportJob() override;

  void start();
  // What was done so far (as last reported to this thread).
  int delivered() const { return m_delivered; }
  const QStringList& problems() const { return m_problems; }

  // Most messages in one batch, and the time after which a batch commits early (ms).
  static constexpr int kBatchMessages = 64;
  static constexpr int kBatchMs = 10;

 signals:
  // "Importing message 3..." while it runs, a summary at the end.
  void progress(const QString& text);
  void finished();

 private:
  struct Prepared;
  // The thread: reads, parses and delivers batch after batch.
  void run();
  // The next messages, parsed and prepared for the store outside every lock; problems are
  // added to `problems`.
  std::vector<Prepared> readBatch(int& read, QStringList& problems, bool& more);
  void deliverBatch(std::vector<Prepared>& batch, int& delivered, QStringList& problems);
  // On this object's thread: the counts so far; done ends the job.
  void report(int read, int delivered, const QStringList& problems, bool done);

  Host& m_host;
  const std::int64_t m_folder;
  const std::unique_ptr<MailSource> m_source;  // the import thread's alone once started
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  // This object's thread only:
  int m_delivered = 0;
  QStringList m_problems;
};

}  // namespace mailhost
