#include "mailhost/gui/importjob.h"

#include "mailhost/api/hosterror.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/host.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/store/mailsource.h"

namespace mailhost {

ImportJob::ImportJob(Host& host, std::int64_t folder, std::vector<std::filesystem::path> paths,
                     QObject* parent)
    : QObject(parent),
      m_host(host),
      m_folder(folder),
      m_source(std::make_unique<MailSource>(std::move(paths))) {
  m_timer.setInterval(0);
  connect(&m_timer, &QTimer::timeout, this, &ImportJob::step);
}

ImportJob::~ImportJob() = default;

void ImportJob::start() {
  m_timer.start();
}

void ImportJob::step() {
  if (auto m = m_source->next()) {
    ++m_read;
    QString problem = fromAnsi(m->problem);
    if (problem.isEmpty()) {
      try {
        deliverMessage(m_host, m->text, m_folder);
        ++m_delivered;
      } catch (const HostError& e) {
        problem = QString::fromLocal8Bit(e.what());
      }
    }
    if (!problem.isEmpty()) m_problems << QString::fromLocal8Bit(m->name.c_str()) + ": " + problem;
    emit progress(tr("Importing message %1...").arg(m_read));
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
