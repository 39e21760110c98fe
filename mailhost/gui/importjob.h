// Delivers mail into a folder a message per turn of the UI loop, so the windows stay live and
// every add-in hears each ItemAdd as it comes. Removes itself when done. UI thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <memory>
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
  int delivered() const { return m_delivered; }
  const QStringList& problems() const { return m_problems; }

 signals:
  // "Importing message 3..." while it runs, a summary at the end.
  void progress(const QString& text);
  void finished();

 private:
  void step();

  Host& m_host;
  const std::int64_t m_folder;
  const std::unique_ptr<MailSource> m_source;
  int m_read = 0;
  int m_delivered = 0;
  QStringList m_problems;
  QTimer m_timer;
};

}  // namespace mailhost
