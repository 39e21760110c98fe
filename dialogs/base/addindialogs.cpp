/*
 * Implements the window factory. Each window function first asks CanShowWindows, which is true
 * only on the thread of an existing QApplication. When it is false the function answers
 * kNotAvailable, null or nothing; otherwise it calls the window's own entry point or creates the
 * form itself. Two private adapters put a wait animation and a spam information form behind the
 * header's abstract types. SettingsServices hands the settings dialog callbacks, and its About
 * callback goes through the virtual ShowAbout. ShowMessage puts up the plain-text box that
 * ShowNotAvailable and the tests rely on.
 */
#include "dialogs/base/addindialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/loggingTS.h"
#include "dialogs/base/commandbuttons.h"
#include "dialogs/base/geoipdownloader.h"
#include "dialogs/base/helpsupport.h"
#include "dialogs/base/morebuttons.h"
#include "dialogs/base/parentedwnd.h"
#include "dialogs/base/waitaniform.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/filters/filterwindows.h"
#include "dialogs/info/blastinfo.h"
#include "dialogs/info/exportaddr.h"
#include "dialogs/info/exportattachments.h"
#include "dialogs/info/fOLabout.h"
#include "dialogs/info/folcheckDNSBLstatus.h"
#include "dialogs/info/spaminfo.h"
#include "dialogs/settings/dnsblneutraledit.h"
#include "dialogs/settings/fOLsettings.h"

namespace vel {

namespace {

constexpr const char* kNotAvailableCaption = "Velmorant OL";
constexpr const char* kNotAvailableText = "This window is not available in this version.";

// Creates the animation on construction and calls Stop in the destructor. Dropping the handle is
// therefore the only way the caller ends the animation.
class TWaitAnimationHandle final : public TBusyAnimation {
 public:
  TWaitAnimationHandle() : m_animation(std::make_unique<TWaitAnimation>()) {}
  ~TWaitAnimationHandle() override { m_animation->Stop(); }
  bool Clicked() override { return m_animation->Clicked(); }

 private:
  // This pointer is const, so it is never reseated. The animation lives exactly as long as the
  // handle.
  const std::unique_ptr<TWaitAnimation> m_animation;
};

// The spam information window of one click; the owner window may free it meanwhile.
class TSpamInfoHandle final : public TSpamInfoWindow {
 public:
  // Each accessor tests m_form before it touches the form. Once the form is gone, ShowModal gives
  // mrCancel, the picks and FilterID come back empty, and Item comes back null.
  explicit TSpamInfoHandle(TFormPtr<Tfspaminfo2> form) : m_form(std::move(form)) {}
  int ShowModal() override { return m_form ? m_form->ShowModal() : mrCancel; }
  std::vector<std::string> WhitelistPicks() override {
    return m_form ? m_form->WhitelistPicks : std::vector<std::string>();
  }
  std::vector<std::string> BlacklistPicks() override {
    return m_form ? m_form->BlacklistPicks : std::vector<std::string>();
  }
  std::string FilterID() override { return m_form ? m_form->FilterID : std::string(); }
  std::shared_ptr<mailhost::MailItem> Item() override { return m_form ? m_form->Item : nullptr; }

 private:
  TFormPtr<Tfspaminfo2> m_form;
};

}  // namespace

bool TAddinDialogs::CanShowWindows() {
  // qobject_cast yields null when the instance is only a QCoreApplication or when there is no
  // instance. Either way no window can be shown.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

std::uintptr_t TAddinDialogs::ForegroundWindow() {
  // Gives 0 both when windows can't be shown and when no window is active, so callers cannot tell
  // these two cases apart.
  if (!CanShowWindows()) return 0;
  QWidget* front = QApplication::activeWindow();
  return front ? static_cast<std::uintptr_t>(front->winId()) : 0;
}

void TAddinDialogs::LoadFormIcon(const char* ResourceName) {
  if (CanShowWindows()) vel::LoadFormIcon(ResourceName);
}

void TAddinDialogs::SetHelpCallback() {
  // Unlike the other entry points this one has no CanShowWindows check, so the callback is set
  // even headless.
  vel::SetHelpCallback(&ShowHelp);
}

void TAddinDialogs::RunFirstStart(const std::shared_ptr<mailhost::Application>& App) {
  if (!CanShowWindows()) {
    Log("RunFirstStart: no window can be shown");
    return;
  }
  // The first-start dialog gets owner 0, because no host window is passed in.
  vel::RunFirstStart(App, 0);
}

int32_t TAddinDialogs::AskYesNo(int32_t Id, std::string_view Caption, std::string_view Text) {
  // With windows available, vel::AskYesNo is called with remembering allowed. No stored answer is
  // looked up here first.
  if (CanShowWindows()) return vel::AskYesNo(Id, Caption, Text, true);
  // Headless, a stored answer is the only source. A negative value means there is none, which
  // gives a log line and mrCancel.
  const int32_t remembered = RememberedAnswer(Id);
  if (remembered >= 0) return remembered;
  Log("AskYesNo " + std::to_string(Id) + " not asked: no window can be shown");
  return mrCancel;
}

int TAddinDialogs::ShowCommands(std::uintptr_t Owner, std::string& Chosen) {
  if (!CanShowWindows()) return kNotAvailable;
  auto form = CreateForm<Tfmorebuttons>(Owner);
  const int result = form->ShowModal();
  // Chosen is written only on mrOk; any other result leaves the caller's string as it was.
  if (form && result == mrOk) Chosen = form->Chosen();
  return result;
}

int TAddinDialogs::ShowDnsblCheck(std::uintptr_t Owner,
                                  const std::shared_ptr<mailhost::MailItem>& Mail) {
  if (!CanShowWindows()) return kNotAvailable;
  return vel::ShowDnsblCheck(Owner, Mail);
}

int TAddinDialogs::ShowFilterTester(std::uintptr_t Owner,
                                    const std::shared_ptr<mailhost::MailItem>& Mail,
                                    const std::string& FilterMask) {
  if (!CanShowWindows()) return kNotAvailable;
  return RunFilterTester(Owner, Mail, FilterMask);
}

int TAddinDialogs::ShowFilterBuilder(std::uintptr_t Owner,
                                     const std::shared_ptr<mailhost::MailItem>& Mail,
                                     const TFilterlist& Rules, const std::string& Expiration,
                                     std::unique_ptr<TFilter>& Rule) {
  if (!CanShowWindows()) return kNotAvailable;
  return RunFilterBuilder(Owner, Mail, Rules, Expiration, Rule);
}

int TAddinDialogs::ShowAttachments(std::uintptr_t Owner,
                                   const std::shared_ptr<mailhost::MailItem>& Mail,
                                   std::string& TargetFolder) {
  if (!CanShowWindows()) return kNotAvailable;
  return ShowAttachmentExport(Owner, Mail, TargetFolder);
}

std::unique_ptr<TSpamInfoWindow> TAddinDialogs::CreateSpamInfo(
    std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail) {
  if (!CanShowWindows()) return nullptr;
  auto form = CreateForm<Tfspaminfo2>(Owner);
  // The mail is set before the form goes into the handle. The window is not shown until the caller
  // calls ShowModal on the handle.
  form->Item = Mail;
  return std::make_unique<TSpamInfoHandle>(std::move(form));
}

int TAddinDialogs::ShowSettings(std::uintptr_t Owner,
                                const std::shared_ptr<mailhost::Application>& App,
                                const std::shared_ptr<mailhost::MailItem>& Mail,
                                bool& DnsblChanged) {
  if (!CanShowWindows()) return kNotAvailable;
  // The settings get the same services as ShowExternalSettings, so both reach the same rule and
  // about windows.
  const TSettingsOutcome outcome = ShowOLSettings(App, Owner, Mail, SettingsServices());
  // DnsblChanged is written only on this path; when windows can't be shown it keeps the caller's
  // value.
  DnsblChanged = outcome.DnsblChanged;
  return outcome.ModalResult;
}

int TAddinDialogs::ShowAbout(std::uintptr_t Owner) {
  if (!CanShowWindows()) return kNotAvailable;
  return ShowAboutBox(Owner);
}

int TAddinDialogs::ShowExternalSettings(const std::shared_ptr<mailhost::Application>& App) {
  if (!CanShowWindows()) return kNotAvailable;
  return vel::ShowExternalSettings(App, SettingsServices());
}

TOLSettingsServices TAddinDialogs::SettingsServices() {
  TOLSettingsServices services;
  services.EditRule = &EditRuleInBuilder;
  // The builder for a new rule ignores the mail it is given and uses only the group and the group
  // list.
  services.NewRule = [](const std::string& Group, const std::vector<std::string>& Groups,
                        const std::shared_ptr<mailhost::MailItem>&) {
    return NewRuleInBuilder(Group, Groups);
  };
  services.ExportAddresses = [](mailhost::Application& App, const std::string& Target,
                                const std::vector<std::string>& EntryIDs,
                                const std::vector<std::string>& StoreIDs) {
    ExportAddrToFile(App, Target, EntryIDs, StoreIDs);
  };
  services.EditNeutrals = &EditNeutralIPs;
  services.BlastInfo = &vel::ShowBlastInfo;
  services.GeoipDownload = &ShowGeoIPDownloader;
  // This captures this, so the services must not outlive this object. A subclass that overrides
  // ShowAbout also changes what the settings' About button opens.
  services.About = [this](std::uintptr_t Owner) {
    // When the about window is missing, the box names it by the About command's caption.
    if (ShowAbout(Owner) == kNotAvailable)
      ShowNotAvailable(Owner, CommandButtons().Button(cmdAbout).Caption);
  };
  return services;
}

std::unique_ptr<TBusyAnimation> TAddinDialogs::StartWaitAnimation() {
  // Headless callers get null rather than a handle, so they must check before calling Clicked.
  if (!CanShowWindows()) return nullptr;
  return std::make_unique<TWaitAnimationHandle>();
}

void TAddinDialogs::ShowNotAvailable(std::uintptr_t Owner, const std::string& Caption) {
  // The log line is written even headless, where ShowMessage then returns without a box.
  Log("\"" + Caption + "\": " + kNotAvailableText);
  ShowMessage(Owner, kNotAvailableCaption, "\"" + Caption + "\": " + kNotAvailableText, false);
}

void TAddinDialogs::ShowMessage(std::uintptr_t Owner, const std::string& Caption,
                                const std::string& Text, bool Error) {
  if (!CanShowWindows()) return;
  // Owner is a native window id. If no widget has that id, or Owner is 0, the box opens without a
  // parent.
  QWidget* owner = Owner ? QWidget::find(static_cast<WId>(Owner)) : nullptr;
  QMessageBox box(Error ? QMessageBox::Critical : QMessageBox::Information, ansiToQString(Caption),
                  DisplayText(Text), QMessageBox::Ok, owner);
  // Tests find the box by this object name.
  box.setObjectName("velmorantmessage");
  // With plain text, quotes and angle brackets in a caption show as they are instead of being read
  // as rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace vel
