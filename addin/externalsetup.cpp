#include "addin/externalsetup.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "addin/hostcodepage.h"
#include "core/base/displayenv.h"
#include "core/base/folders.h"
#include "core/base/version.h"
#include "core/mail/headerobject.h"
#include "core/mail/outlookfolders.h"
#include "dialogs/base/addindialogs.h"
#include "dialogs/base/commandbuttons.h"
#include "mailhost/api/rot.h"
#include "mailhost/app/host.h"
#include "mailhost/app/hostprogram.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/store/messagestore.h"

namespace vel {

namespace {

// A QApplication for the call, made only when the process has none.
class TQtApplicationScope {
 public:
  TQtApplicationScope() {
    if (!QCoreApplication::instance()) m_app = std::make_unique<QApplication>(s_argc, s_argv);
  }
  TQtApplicationScope(const TQtApplicationScope&) = delete;
  TQtApplicationScope& operator=(const TQtApplicationScope&) = delete;

 private:
  static inline int s_argc = 1;
  static inline char s_name[] = "velmorant";
  static inline char* s_argv[] = {s_name, nullptr};
  std::unique_ptr<QApplication> m_app;
};

class TComScope {
 public:
  TComScope() { mailhost::CoInitialize(); }
  ~TComScope() { mailhost::CoUninitialize(); }
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;
};

// "Outlook.Application" when no host runs in this process: the launcher's mail profile, or
// the default one, opened for this call only. A missing profile is a failure (no store is
// made here).
class THostClassScope {
 public:
  THostClassScope() = default;
  ~THostClassScope() {
    if (m_registered) mailhost::RevokeClassCreator(mailhost::clsid::OutlookApplication);
    if (m_host) m_host->shutdownObjects();
  }
  THostClassScope(const THostClassScope&) = delete;
  THostClassScope& operator=(const THostClassScope&) = delete;

  void Register() {
    const char* chosen = std::getenv(kSetupProfileVariable);
    const std::filesystem::path profile =
        chosen && *chosen ? std::filesystem::path(chosen) : mailhost::defaultProfileDir();
    mailhost::RegisterClassCreator(
        mailhost::clsid::OutlookApplication, mailhost::kOutlookApplicationProgId, [this, profile] {
          if (!std::filesystem::exists(profile / mailhost::MessageStore::kFileName)) {
            m_missing = "no mail profile in " + profile.string();
            throw mailhost::HostError(mailhost::E_FAIL, m_missing);
          }
          if (!m_host) {
            mailhost::Host::Options options;
            options.profileDir = profile;
            m_host = mailhost::Host::create(options);
          }
          return std::static_pointer_cast<mailhost::Unknown>(m_host->application());
        });
    m_registered = true;
  }
  // "no mail profile in <folder>" once the creation found none; empty otherwise.
  const std::string& Missing() const { return m_missing; }

 private:
  bool m_registered = false;
  std::string m_missing;
  std::shared_ptr<mailhost::Host> m_host;
};

// The folder utilities work on the Application while this lives; the cache is cleared first
// when it ends, so that nothing keeps the Application after the call.
class TFolderAppScope {
 public:
  explicit TFolderAppScope(std::shared_ptr<mailhost::Application> App) {
    SetOutlookAPP4folders(std::move(App));
  }
  ~TFolderAppScope() { SetOutlookAPP4folders(nullptr); }
  TFolderAppScope(const TFolderAppScope&) = delete;
  TFolderAppScope& operator=(const TFolderAppScope&) = delete;
};

std::shared_ptr<mailhost::Application> createApplication(THostClassScope& HostClass) {
  try {
    return mailhost::QueryInterface<mailhost::Application>(
        mailhost::CreateOleObject(mailhost::kOutlookApplicationProgId));
  } catch (const mailhost::HostError& e) {
    if (e.code() != mailhost::REGDB_E_CLASSNOTREG) throw;
  }
  HostClass.Register();
  return mailhost::QueryInterface<mailhost::Application>(
      mailhost::CreateOleObject(mailhost::kOutlookApplicationProgId));
}

void runSettings(TAddinDialogs& Dialogs) {
  // The caption names this library's version, not the calling program's.
  SetVersionFileName(GetProgramFileName());
  TComScope com;
  MapiInitGuard mapi(true);
  THostClassScope hostClass;
  std::shared_ptr<mailhost::Application> app;
  try {
    app = createApplication(hostClass);
  } catch (const std::exception& e) {
    // The object model only says it could not be made; the profile tells why.
    throw std::runtime_error(hostClass.Missing().empty() ? e.what() : hostClass.Missing());
  }
  // The settings read and write the profile's texts in its host's code page.
  TakeHostCodePage();
  TFolderAppScope folders(app);
  // F1 opens the help pages here too.
  Dialogs.SetHelpCallback();
  if (Dialogs.ShowExternalSettings(app) == kNotAvailable)
    Dialogs.ShowNotAvailable(0, CommandButtons().Button(cmdSetup).Caption);
  // Leaving: the folder cache is cleared, then the Application, the host, MAPI and COM go.
}

// Closes the modal windows of an unattended run (see the header).
std::unique_ptr<QTimer> startAutoClose() {
  const char* value = std::getenv(kAutoCloseVariable);
  if (!value || !*value || !QCoreApplication::instance()) return nullptr;
  const int ms = std::atoi(value);
  if (ms <= 0) return nullptr;
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(ms);
  QObject::connect(timer.get(), &QTimer::timeout, [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    std::cerr << "autoclose: " << modal->windowTitle().toStdString() << std::endl;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  });
  timer->start();
  return timer;
}

}  // namespace

std::string ExternalSetup(TAddinDialogs* Dialogs) noexcept {
  try {
    if (!HasDisplay()) {
      std::cerr << kExternalSetupCaption << ": " << kNoDisplayText << std::endl;
      return kNoDisplayText;
    }
    const TQtApplicationScope qt;
    std::unique_ptr<TAddinDialogs> own;
    if (!Dialogs) {
      own = std::make_unique<TAddinDialogs>();
      Dialogs = own.get();
    }
    const std::unique_ptr<QTimer> autoClose = startAutoClose();
    std::string why;
    try {
      runSettings(*Dialogs);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
      why = "unknown failure";
    }
    if (why.empty()) return why;
    std::cerr << kExternalSetupCaption << ": " << kExternalSetupFailed << std::endl;
    Dialogs->ShowMessage(0, kExternalSetupCaption, kExternalSetupFailed, false);
    return why;
  } catch (...) {
    std::cerr << kExternalSetupCaption << ": " << kExternalSetupFailed << std::endl;
    return kExternalSetupFailed;
  }
}

}  // namespace vel
