#include "mailhost/gui/importjob.h"

#include "mailhost/api/hosterror.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/host.h"

namespace mailhost {

ImportJob::ImportJob(Host& host, std::int64_t folder, std::vector<std::filesystem::path> paths,
                     QObject* parent)
    : QObject(parent), m_host(host), m_folder(folder), m_paths(std::move(paths)) {
  m_timer.setInterval(0);
  connect(&m_timer, &QTimer::timeout, this, &ImportJob::step);
}

void ImportJob::start() {
  m_timer.start();
}

void ImportJob::step() {
  if (m_next < m_paths.size()) {
    const auto& path = m_paths[m_next++];
    try {
      deliverFile(m_host, path, m_folder);
      ++m_delivered;
    } catch (const HostError& e) {
      m_problems << QString::fromStdString(path.filename().string()) + ": " +
                        QString::fromLocal8Bit(e.what());
    }
    emit progress(tr("Importing %1 of %2...").arg(m_next).arg(m_paths.size()));
    return;
  }
  m_timer.stop();
  QString summary = tr("%n message(s) imported", "", m_delivered);
  if (!m_problems.isEmpty()) summary += tr("; not imported: %1").arg(m_problems.join(tr(", ")));
  emit progress(summary);
  emit finished();
  deleteLater();
}

}  // namespace mailhost
