// The windows the add-in opens from its tool bar, its menus, its start-up and the external
// setup entry, behind one small factory. The command dispatcher (addin/commanddispatcher)
// does everything around a window (worker requests, list files, user.ini, follow-up
// commands); a window only takes its inputs, runs modally and hands back its results.
//
// How a window plugs in: every window has exactly one virtual function below. When the
// window lands, its developer replaces that function's body in addindialogs.cpp: create the
// window with CreateForm<T>(Owner, ...), hand it the inputs, ShowModal, copy the outputs into
// the out-parameters (only when the window still lives, see TFormPtr) and return the modal
// result. Nothing else has to change. Until then the function returns kNotAvailable and the
// dispatcher takes the "not available" path (ShowNotAvailable: a log line and, when windows
// can be shown, an information box); nothing crashes.
//
//   command                     function              window
//   6  "Check DNSBLs"           ShowDnsblCheck        TfOLcheckdnsblresults
//   7  "Check Filters"          ShowFilterTester      TFOLExpressionTester
//   8  "Add Quickfilter"        ShowFilterBuilder     TOLExpressiondesigner
//   9  "Attachments"            ShowAttachments       Tfexportattachments
//   10 "Info about Message"     CreateSpamInfo        Tfspaminfo2 (kept across follow-ups)
//   11 "More..."                ShowCommands          Tfmorebuttons
//   12 "Setup..."               ShowSettings          TFormOLSettings
//   13 "About..."               ShowAbout             TOLformabout
//   first start                 RunFirstStart         Tffirsttimeuser + hidden TFormOLSettings
//   ExternlSetupCall            ShowExternalSettings  TFormOLSettings without owner window
//
// The settings dialog opens three windows of its own through TOLSettingsServices (see
// SettingsServices): its About button goes to ShowAbout, EditRule to the filter builder and
// ExportAddresses to the address export.
//
// Windows need a QApplication on the calling thread: without one (the headless mail host)
// every window function returns kNotAvailable, questions are answered from their [yesno]
// memory only, and no box is shown. Tests replace the factory by a subclass.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mailhost {
class Application;
class MailItem;
}  // namespace mailhost

namespace vel {

struct TOLSettingsServices;
class TFilter;
class TFilterlist;

// The modal result of a window that does not exist yet.
constexpr int kNotAvailable = -1;

// The spam information window of one click: it lives across the follow-up commands of the
// click (10, then 6 or 7, then 10 again shows the same window).
class TSpamInfoWindow {
 public:
  virtual ~TSpamInfoWindow() = default;
  // mrOk, mrYes (run the DNS blocklist check, then show this window again), mrNo (the filter
  // tester, then again) or another result.
  virtual int ShowModal() = 0;
  // Addresses the user picked for the white and the black list.
  virtual std::vector<std::string> WhitelistPicks() = 0;
  virtual std::vector<std::string> BlacklistPicks() = 0;
  // The identifier of the rule shown (the filter tester's mask); empty when none.
  virtual std::string FilterID() = 0;
  // The mail it shows now (Next up and Next down change it); the DNS blocklist check and the
  // filter tester it asks for run on this mail.
  virtual std::shared_ptr<mailhost::MailItem> Item() = 0;
};

// The busy animation of a command that works through many messages; destroying it stops it.
class TBusyAnimation {
 public:
  virtual ~TBusyAnimation() = default;
  // Lets pending events through; true once the user clicked the animation.
  virtual bool Clicked() = 0;
};

class TAddinDialogs {
 public:
  virtual ~TAddinDialogs() = default;

  // True when windows can be shown: a QApplication exists and this is its thread.
  virtual bool CanShowWindows();
  // The window in front (the owner of a dialog when no other is known); 0 when none.
  virtual std::uintptr_t ForegroundWindow();

  // Start-up: the dialogs' icon and the help routine.
  virtual void LoadFormIcon(const char* ResourceName);
  virtual void SetHelpCallback();
  // The first-start dialog (no owner window).
  virtual void RunFirstStart(const std::shared_ptr<mailhost::Application>& App);

  // Question `Id` with remembering allowed: mrYes, mrNo or mrCancel (also when it could not
  // be asked).
  virtual int32_t AskYesNo(int32_t Id, std::string_view Caption, std::string_view Text);

  // The commands dialog; on mrOk Chosen is the caption of the command picked there.
  virtual int ShowCommands(std::uintptr_t Owner, std::string& Chosen);
  // The DNS blocklist check of the mail.
  virtual int ShowDnsblCheck(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail);
  // The filter tester on the mail; FilterMask goes into its field edfilmask when not empty.
  virtual int ShowFilterTester(std::uintptr_t Owner,
                               const std::shared_ptr<mailhost::MailItem>& Mail,
                               const std::string& FilterMask);
  // The filter builder for a new rule: cleared, its groups from Rules, the mail for the
  // preview, Expiration in edexpiration. On mrOk Rule is the new rule (GetFilter).
  virtual int ShowFilterBuilder(std::uintptr_t Owner,
                                const std::shared_ptr<mailhost::MailItem>& Mail,
                                const TFilterlist& Rules, const std::string& Expiration,
                                std::unique_ptr<TFilter>& Rule);
  // The attachments of the mail; TargetFolder is edtargetfolder in and out.
  virtual int ShowAttachments(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail,
                              std::string& TargetFolder);
  // The spam information window of the mail (not shown yet); null when not available.
  virtual std::unique_ptr<TSpamInfoWindow> CreateSpamInfo(
      std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail);
  // The settings over the mail client (OutlookApp, CurrentMailItem); DnsblChanged tells
  // whether the choice of DNS blocklists changed.
  virtual int ShowSettings(std::uintptr_t Owner, const std::shared_ptr<mailhost::Application>& App,
                           const std::shared_ptr<mailhost::MailItem>& Mail, bool& DnsblChanged);
  virtual int ShowAbout(std::uintptr_t Owner);
  // The settings opened from outside the mail client, without owner window.
  virtual int ShowExternalSettings(const std::shared_ptr<mailhost::Application>& App);

  // The busy animation, shown at once; null when windows can't be shown.
  virtual std::unique_ptr<TBusyAnimation> StartWaitAnimation();

  // A command whose window is not available: logged, and told in a box when possible.
  virtual void ShowNotAvailable(std::uintptr_t Owner, const std::string& Caption);
  // A message box with the information icon (Error false) or the error icon.
  virtual void ShowMessage(std::uintptr_t Owner, const std::string& Caption,
                           const std::string& Text, bool Error);

 protected:
  // The windows the settings dialog opens itself (its About button, the filter builder for
  // a rule, the address export): filled from the functions above, so a window that lands
  // serves the settings too.
  TOLSettingsServices SettingsServices();
};

}  // namespace vel
