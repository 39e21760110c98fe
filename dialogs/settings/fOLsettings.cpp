/*
 * Carries the part of the settings dialog that needs the mail host's object model, plus the entry
 * points that open the dialog. The creator sets OutlookApp, CurrentMailItem and Services on a
 * TFormOLSettings before showing it. Handlers read unsaved control values through ControlValue,
 * change settings through SetValue or EditData, and reach other windows only through the Services
 * callbacks; an empty callback does nothing. RunFirstStart takes a hidden instance through
 * LoadSettings, the first-start values, CreateDefaultSpamFolder and SaveSettings, while
 * ShowOLSettings and ShowExternalSettings show the dialog modally and report its result.
 */
#include "dialogs/settings/fOLsettings.h"

#include <QPushButton>
#include <filesystem>
#include <memory>

#include "controls/modalresult.h"
#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/base/translate.h"
#include "core/engines/filter.h"
#include "core/mail/outlookfolders.h"
#include "dialogs/base/formselectfolder.h"
#include "dialogs/base/inputquery.h"
#include "dialogs/base/messagebox.h"
#include "dialogs/base/waitaniform.h"
#include "dialogs/base/windowkit.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/firsttimeuser.h"
#include "pipeline/firststart.h"
#include "pipeline/removeoldspamu.h"

namespace vel {

namespace {

// Folder item types whose senders make a list: mail and contacts.
constexpr int kMailItems = 0;
constexpr int kContactItems = 2;
constexpr int kFileExistsQuestion = 1260;

// Writes only while the settings-dialog debug category is on, so the trace calls below log nothing
// otherwise.
void debugLog(const char* line) {
  if (DebugOn(dbgDialogSettingsOutlook)) Log(line);
}

// The wait animation for the length of a scope.
class WaitAnimation {
 public:
  WaitAnimation() : m_animation(std::make_unique<TWaitAnimation>()) {}
  // Stopping in the destructor ends the animation however the scope is left, including by an
  // exception from the work it covers.
  ~WaitAnimation() { m_animation->Stop(); }
  WaitAnimation(const WaitAnimation&) = delete;
  WaitAnimation& operator=(const WaitAnimation&) = delete;

 private:
  std::unique_ptr<TWaitAnimation> m_animation;
};

}  // namespace

TFormOLSettings::TFormOLSettings(std::uintptr_t parentWindow) : TBaseFormSettings(parentWindow) {}

// Releases the host objects inside a try, since an exception leaving a destructor would end the
// program; a failure is only logged.
TFormOLSettings::~TFormOLSettings() {
  try {
    OutlookApp.reset();
    CurrentMailItem.reset();
  } catch (...) {
    Log("TFormSettings.FormDestroy Exception II");
  }
}

void TFormOLSettings::bselectfolderClick() {
  debugLog("TFormSettings.bselectfolderClick in");
  // The picker starts at the folder now in the control, read through ControlValue so an unsaved
  // edit counts.
  auto picker = CreateForm<Tfselectfolder>(ParentWindow());
  picker->Application = OutlookApp;
  debugLog("TFormSettings.bselectfolderClick fetchfolders call");
  picker->FetchFolders(ControlValue(userini::UsermainTargetFolder));
  debugLog("TFormSettings.bselectfolderClick inittree done");
  if (picker->ShowModal() == mrOk && picker) {
    // The first name is the display path, stored as the target folder; the second is the form
    // stored under the folder id key. An empty path leaves both settings as they were.
    const std::string path = picker->currentfoldername(false, false, false);
    const std::string entry = picker->currentfoldername(true, false, true);
    if (!path.empty()) {
      SetValue(userini::UsermainTargetFolder, path);
      SetValue(userini::UsermainTargetFolderId, entry);
    }
  }
  debugLog("TFormSettings.bselectfolderClick out");
}

// Climbs from the default Inbox through its parents until a parent is no folder (the cast yields
// null). The result is the name of the store's top folder, or empty when there is no Inbox.
std::string TFormOLSettings::DefaultStoreTop() const {
  auto ns = OutlookApp->GetNamespace("MAPI");
  std::shared_ptr<mailhost::MAPIFolder> top = ns->GetDefaultFolder(mailhost::olFolderInbox);
  while (top) {
    auto parent = std::dynamic_pointer_cast<mailhost::MAPIFolder>(top->Parent());
    if (!parent) break;
    top = parent;
  }
  return top ? top->Name() : std::string();
}

bool TFormOLSettings::CreateDefaultSpamFolder() {
  if (!OutlookApp) return false;
  // The folder helpers below work on the application set here, so this must come before
  // forcecreatefolder and getfolderpathname.
  SetOutlookAPP4folders(OutlookApp);
  const std::string name = Translate("deleted Spam", kSettingsFormId, 70000);
  std::string top;
  try {
    // A failure to find the top is logged and leaves top empty, which leads to the false return
    // below.
    top = DefaultStoreTop();
  } catch (const std::exception& e) {
    Log(std::string("TFormSettings.CreateDefaultSpamFolder Exception ") + e.what());
  }
  // An explicit path below the store's top: a bare name would reach no folder.
  const std::string entry =
      top.empty() ? std::string() : forcecreatefolder("/" + top + "/" + name, true);
  // E.g. top "Personal Folders" gives "/Personal Folders/deleted Spam". A second call finds that
  // folder again instead of making another, as the tests check by counting subfolders.
  if (entry.empty()) {
    Log("TFormSettings.CreateDefaultSpamFolder no folder");
    return false;
  }
  // The id is stored first and the display path is derived from it, so both keys name the same
  // folder.
  SetValue(userini::UsermainTargetFolderId, entry);
  SetValue(userini::UsermainTargetFolder, getfolderpathname(entry));
  return true;
}

void TFormOLSettings::AddWatchFolderClick() {
  // Done inside EditData, so page edits are saved into the data first and the pages reload the new
  // list afterwards; a cancelled picker still goes through that round trip.
  EditData([this](TSettingsData& data) {
    auto picker = CreateForm<Tfselectfolder>(ParentWindow());
    picker->Application = OutlookApp;
    picker->MultiSelect = true;
    // The existing watchers preset the picker. Whatever it leaves in PresetPaths is appended after
    // the checked paths, which keeps watched folders the picker never showed.
    picker->PresetPaths = data.ExtraWatchers;
    picker->FetchFolders({});
    if (picker->ShowModal() != mrOk || !picker) return;
    std::vector<std::string> folders = picker->CheckedPaths;
    folders.insert(folders.end(), picker->PresetPaths.begin(), picker->PresetPaths.end());
    data.ExtraWatchers = folders;
  });
}

void TFormOLSettings::DeleteOldSpamNowClick() {
  if (!OutlookApp) return;
  // Falls back to 10 days when the control holds no number.
  const int32_t days = StrToIntDef(ControlValue(userini::UsermainAutoDeleteValue), 10);
  WaitAnimation wait;
  SetOutlookAPP4folders(OutlookApp);
  auto ns = OutlookApp->GetNamespace("MAPI");
  RemoveOldSpam(*ns, true, days);
}

// E.g. "x..txt" is refused for its "..", and "  " because it trims to empty; "friends.txt" passes.
bool TFormOLSettings::ValidListFileName(const std::string& Name) {
  return !Trim(Name).empty() && Name.find('/') == std::string::npos &&
         Name.find('\\') == std::string::npos && Name.find("..") == std::string::npos;
}

void TFormOLSettings::badditionalwhitelistscreateClick(bool Black) {
  try {
    auto picker = CreateForm<Tfselectfolder>(ParentWindow());
    picker->Application = OutlookApp;
    picker->MultiSelect = true;
    // Only mail and contact folders can be ticked, the ones whose senders make a list.
    picker->AllowedTypes = {kMailItems, kContactItems};
    picker->FetchFolders({});
    std::string name = FormatDateTime("yyyy-mm-dd hh-nn-ss", Now()) + ".txt";
    if (picker->ShowModal() == mrOk && picker &&
        InputQueryTranslated("Filename", "Filename for saved items:", name)) {
      // The target joins the data folder, the black- or whitelist files folder chosen by Black,
      // and the name; a path part in the name would leave that folder.
      const std::string target =
          GetDataFolder() + (Black ? kBlacklistFilesFolder : kWhitelistFilesFolder) + name;
      bool go = true;
      // An invalid name shows a warning and skips the export; an existing file is overwritten only
      // after a yes.
      if (!ValidListFileName(name)) {
        go = false;
        ShowWarning(this, TranslateText("Filename", kSettingsFormId, 70250),
                    TranslateText("The file name must not hold a folder (\"/\", \"\\\" or "
                                  "\"..\").",
                                  kSettingsFormId, 70251));
      } else if (std::filesystem::exists(target)) {
        go = AskYesNo(kFileExistsQuestion, "File exists",
                      "The file \"" + target +
                          "\" already exists.\r\nProceeding will overwrite "
                          "the content.\r\nDo you really want this?",
                      false) == mrYes;
      }
      // The export runs only when the service is set and an application exists; otherwise nothing
      // is written.
      if (go && Services.ExportAddresses && OutlookApp) {
        WaitAnimation wait;
        Services.ExportAddresses(*OutlookApp, target, picker->CheckedEntryIDs,
                                 picker->CheckedStoreIDs);
      }
    }
  } catch (const std::exception&) {
    Log("Tfselectfolder.badditionalwhitelistscreateClick exception");
  }
  // Runs on every path, including cancel and a caught exception, so the pages reread the list
  // files and show a newly written one.
  EditData([](TSettingsData& data) { TSettingsStore::ReadAdditionalLists(data); });
}

void TFormOLSettings::AboutClick() {
  if (Services.About) Services.About(ParentWindow());
}

std::vector<std::string> TFormOLSettings::GroupNames() const {
  // Collects each non-empty group once, in first-seen order. Per the tests ContainsText ignores
  // case, so groups B, empty, a, b give {B, a}.
  const TFilterlist& rules = *Data().RuleList;
  std::vector<std::string> groups;
  for (int i = 0; i < rules.Count(); ++i) {
    const std::string& g = rules[i]->GroupName;
    if (!g.empty() && !ContainsText(groups, g)) groups.push_back(g);
  }
  return groups;
}

std::unique_ptr<TFilter> TFormOLSettings::NewFilter(const std::string& Group) {
  if (!Services.NewRule) return nullptr;
  // Null when no builder is set. The builder gets the current group list and, as preview, the mail
  // item selected when the dialog opened.
  return Services.NewRule(Group, GroupNames(), CurrentMailItem);
}

std::optional<std::vector<std::string>> TFormOLSettings::EditNeutrals(
    const std::vector<std::string>& Lines) {
  if (!Services.EditNeutrals) return std::nullopt;
  return Services.EditNeutrals(ParentWindow(), Lines);
}

void TFormOLSettings::ShowBlastInfo() {
  if (Services.BlastInfo) Services.BlastInfo(ParentWindow());
}

void TFormOLSettings::UpdateGeoipDatabase() {
  if (Services.GeoipDownload) Services.GeoipDownload(ParentWindow());
}

void TFormOLSettings::EditFilter(int Index) {
  TFilterlist& rules = *Data().RuleList;
  // An out-of-range index and a missing builder do nothing, and so does a cancelled builder (null
  // result).
  if (!Services.EditRule || Index < 0 || Index >= rules.Count()) return;
  std::unique_ptr<TFilter> edited = Services.EditRule(*rules[Index], GroupNames(), CurrentMailItem);
  if (!edited) return;
  EditData([&](TSettingsData& data) {
    // RuleToSelect is taken before Replace moves edited into the list. E.g. editing a rule of
    // group a to the name edited selects {a, edited}.
    data.RuleToSelect = {edited->GroupName, edited->FilterName};
    data.RuleList->Replace(Index, std::move(edited));
  });
}

TSettingsOutcome ShowOLSettings(const std::shared_ptr<mailhost::Application>& App,
                                std::uintptr_t Owner,
                                const std::shared_ptr<mailhost::MailItem>& CurrentMailItem,
                                const TOLSettingsServices& Services) {
  auto form = CreateForm<TFormOLSettings>(Owner);
  form->OutlookApp = App;
  form->CurrentMailItem = CurrentMailItem;
  form->Services = Services;
  TSettingsOutcome outcome;
  outcome.ModalResult = form->ShowModal();
  // DnsblChanged is reported only after OK; a cancelled dialog reports false.
  outcome.DnsblChanged = form && outcome.ModalResult == mrOk && form->DnsblChanged();
  return outcome;
}

int ShowExternalSettings(const std::shared_ptr<mailhost::Application>& App,
                         const TOLSettingsServices& Services) {
  return ShowOLSettings(App, 0, nullptr, Services).ModalResult;
}

void RunFirstStart(const std::shared_ptr<mailhost::Application>& App, std::uintptr_t Owner) {
  try {
    {
      auto welcome = CreateForm<Tffirsttimeuser>(Owner);
      if (welcome->ShowModal() != mrYes) return;
    }
    auto form = CreateForm<TFormOLSettings>(0);
    form->OutlookApp = App;
    // The existing settings are loaded first, so only the first-start keys below change.
    form->LoadSettings();
    // What a first start switches on and sets; everything else keeps the dialog's defaults.
    for (const TIniSetting& s : FirstStartSettings()) form->SetValue(*s.Key, s.Value);
    // Saving follows whatever this returns; without a folder the other first-start values are
    // still written.
    form->CreateDefaultSpamFolder();
    form->SaveSettings();
  } catch (const std::exception& e) {
    // Errors are logged and not passed on to the caller.
    Log(std::string("RunFirstStart Exception ") + e.what());
  }
}

}  // namespace vel
