// TFormOLSettings: the settings dialog the add-in creates, with everything that needs the
// mail host's object model: choosing and creating the spam folder, the watched folders,
// deleting old spam at once, list files built from the senders of mail folders, and
// editing a rule in the filter builder. Also the first start (RunFirstStart) and the entry
// points that open the dialog from the tool bar and from the launcher.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/settings/fbasesettings.h"
#include "mailhost/api/outlook.h"

namespace vel {

class TFilter;

// Windows of other parts that the dialog opens; an empty one leaves its button without
// action.
struct TOLSettingsServices {
  // The filter builder: the edited copy of Rule (null when cancelled). Groups: the group
  // names of the rule list, each once; Preview: the mail item selected when the dialog opened.
  std::function<std::unique_ptr<TFilter>(const TFilter& Rule,
                                         const std::vector<std::string>& Groups,
                                         const std::shared_ptr<mailhost::MailItem>& Preview)>
      EditRule;
  // A new rule from the filter builder (group preset from the page; Groups as above); null
  // when cancelled.
  std::function<std::unique_ptr<TFilter>(const std::string& Group,
                                         const std::vector<std::string>& Groups,
                                         const std::shared_ptr<mailhost::MailItem>& Preview)>
      NewRule;
  // The neutral-address editor with the lines of dnsblneutrals.txt; the edited lines, or
  // nothing when cancelled.
  std::function<std::optional<std::vector<std::string>>(std::uintptr_t Owner,
                                                        const std::vector<std::string>& Lines)>
      EditNeutrals;
  // The BLAST word information and the GeoIP download, modal over the owner window.
  std::function<void(std::uintptr_t Owner)> BlastInfo;
  std::function<void(std::uintptr_t Owner)> GeoipDownload;
  // The about box over the owner window.
  std::function<void(std::uintptr_t Owner)> About;
  // Writes the senders' addresses of the folders (parallel EntryID and StoreID lists) to the
  // file Target.
  std::function<void(mailhost::Application& App, const std::string& Target,
                     const std::vector<std::string>& EntryIDs,
                     const std::vector<std::string>& StoreIDs)>
      ExportAddresses;
};

class TFormOLSettings : public TBaseFormSettings {
  Q_OBJECT

 public:
  explicit TFormOLSettings(std::uintptr_t parentWindow);
  ~TFormOLSettings() override;

  // Set by the creator after creation.
  std::shared_ptr<mailhost::Application> OutlookApp;
  std::shared_ptr<mailhost::MailItem> CurrentMailItem;
  TOLSettingsServices Services;

  void EditFilter(int Index) override;
  std::unique_ptr<TFilter> NewFilter(const std::string& Group) override;
  std::optional<std::vector<std::string>> EditNeutrals(
      const std::vector<std::string>& Lines) override;
  void ShowBlastInfo() override;
  void UpdateGeoipDatabase() override;

  // The handlers of the pages' buttons (public for the first start and the tests).
  void bselectfolderClick() override;
  // Makes "deleted Spam" below the top of the default store (the store of the Inbox) the
  // spam folder; false (logged) when the folder can't be made.
  bool CreateDefaultSpamFolder() override;
  void AddWatchFolderClick() override;
  void DeleteOldSpamNowClick() override;
  // "Create whitelist file from Outlook objects" (black: the blacklist's button).
  void badditionalwhitelistscreateClick(bool Black) override;
  void AboutClick() override;

  // A file name for an exported list: no path separator, no "..", not empty.
  static bool ValidListFileName(const std::string& Name);

 private:
  std::string DefaultStoreTop() const;
  std::vector<std::string> GroupNames() const;
};

// Result of a settings dialog opened by a command.
struct TSettingsOutcome {
  int ModalResult = 0;        // mrOk or mrCancel
  bool DnsblChanged = false;  // after OK: forget every cached blocklist answer
};

// The settings command of the tool bar and menu: the dialog over the owner window, with the
// host's Application and the selected mail item (may be null). After mrOk the caller
// re-creates its folder watchers and, with DnsblChanged, asks the worker to forget the
// cached blocklist answers.
TSettingsOutcome ShowOLSettings(const std::shared_ptr<mailhost::Application>& App,
                                std::uintptr_t Owner,
                                const std::shared_ptr<mailhost::MailItem>& CurrentMailItem,
                                const TOLSettingsServices& Services = {});
// The external setup (launcher): the dialog without owner window; nothing follows it.
int ShowExternalSettings(const std::shared_ptr<mailhost::Application>& App,
                         const TOLSettingsServices& Services = {});
// The first start: the welcome dialog and, when the user takes the default settings, a
// hidden settings dialog that writes them. Nothing is written otherwise.
void RunFirstStart(const std::shared_ptr<mailhost::Application>& App, std::uintptr_t Owner);

}  // namespace vel
