// What a settings page sees of its dialog: the data it shows, the loading flag, the store, the
// binder of its plain keys' controls, a few calls on the page tree, and the windows of other
// parts that its buttons open. The settings dialog (TBaseFormSettings) implements both
// interfaces; a page never includes the dialog. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/settings/settingsdata.h"
#include "dialogs/settings/settingsstore.h"

class QWidget;

namespace vel {

class TFilter;
class TKeyBinder;
struct TUserIniKey;

// Windows of other parts that the pages open. The edition-neutral dialog does nothing in
// each (and returns nothing); the Outlook edition opens them.
class TSettingsWindows {
 public:
  virtual ~TSettingsWindows() = default;

  // Edits the rule at Index of the rule list in the edition's filter builder.
  virtual void EditFilter(int Index) = 0;
  // A new rule from the filter builder, preset with Group (null: cancelled).
  virtual std::unique_ptr<TFilter> NewFilter(const std::string& Group) = 0;
  // The neutral addresses edited (nothing: cancelled).
  virtual std::optional<std::vector<std::string>> EditNeutrals(
      const std::vector<std::string>& Lines) = 0;
  // The BLAST word information, the GeoIP download.
  virtual void ShowBlastInfo() = 0;
  virtual void UpdateGeoipDatabase() = 0;
  // The spam folder's buttons: pick the target folder, create the default one, delete old
  // spam now; an additional folder watch.
  virtual void bselectfolderClick() = 0;
  virtual bool CreateDefaultSpamFolder() = 0;
  virtual void DeleteOldSpamNowClick() = 0;
  virtual void AddWatchFolderClick() = 0;
  // "Create whitelist file from Outlook objects" (black: the blacklist's button).
  virtual void badditionalwhitelistscreateClick(bool Black) = 0;
};

class TSettingsPageContext {
 public:
  virtual ~TSettingsPageContext() = default;

  virtual TSettingsData& Data() = 0;
  virtual const TSettingsData& Data() const = 0;
  // True while the data is being shown: handlers that ask questions stay quiet.
  virtual bool Loading() const = 0;
  virtual TSettingsStore& Store() = 0;
  // Loads and saves the controls the pages bind to plain keys.
  virtual TKeyBinder& Binder() = 0;
  // A key's value as the dialog shows it now (its control's, when the user changed it).
  virtual std::string ControlValue(const TUserIniKey& Key) = 0;
  // Changes the data: the pages' state is taken into it first and shown again afterwards.
  virtual void EditData(const std::function<void(TSettingsData&)>& Change) = 0;
  // Brings a sheet (and its outer sheet) to the front.
  virtual void ShowSheet(const std::string& Name) = 0;
  // The dialog's window, which holds every page's controls.
  virtual QWidget& Window() = 0;
  virtual TSettingsWindows& Windows() = 0;
};

}  // namespace vel
