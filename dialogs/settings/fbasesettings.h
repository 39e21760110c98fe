// TBaseFormSettings: the settings dialog's shell, edition-neutral. It builds the page tree
// (SettingsPageSlots: nested tabs, each page under a coloured strip) and the bottom bar
// (OK, Cancel, About), reads the data (TSettingsStore) into its pages, and on OK writes the
// pages' state back into the data and the data into the files. It is the pages' context
// (TSettingsPageContext); the Outlook edition (TFormOLSettings) supplies the windows the
// pages open (TSettingsWindows) and the About box.
//
// Creation: CreateForm<edition>(owner window). Loading happens at creation; ShowModal gives
// mrOk after a successful save, mrCancel otherwise. A save that fails shows its error and
// keeps the dialog open. The window placement ([setupdlg]) is stored on every close of a
// shown dialog. After OK the caller reads DnsblChanged. GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/base/parentedwnd.h"
#include "dialogs/settings/settingsbindings.h"
#include "dialogs/settings/settingsdata.h"
#include "dialogs/settings/settingspagecontext.h"
#include "dialogs/settings/settingspagetable.h"
#include "dialogs/settings/settingsstore.h"

class QPushButton;
class QTabWidget;

namespace vel {

class TBaseFormSettings : public TParentedFormBase,
                          public TSettingsPageContext,
                          public TSettingsWindows {
  Q_OBJECT

 public:
  // The designed size.
  static constexpr int kDesignWidth = 783;
  static constexpr int kDesignHeight = 554;

  explicit TBaseFormSettings(std::uintptr_t parentWindow);
  ~TBaseFormSettings() override;

  // Reads the files into the data and shows it on every page.
  void LoadSettings();
  // Takes every page's state into the data and writes it (see TSettingsStore::Save); raises
  // ESettingsSaveError. Returns notes for the user.
  std::vector<std::string> SaveSettings();

  bool Loading() const override { return m_loading; }
  bool DnsblChanged() const { return m_data.DnsblChanged; }
  TSettingsData& Data() override { return m_data; }
  const TSettingsData& Data() const override { return m_data; }
  TSettingsStore& Store() override { return m_store; }
  TKeyBinder& Binder() override { return m_binder; }
  QWidget& Window() override { return *this; }
  TSettingsWindows& Windows() override { return *this; }

  std::string ControlValue(const TUserIniKey& Key) override;
  // Sets a key's value and shows it.
  void SetValue(const TUserIniKey& Key, const std::string& Value);
  void SetBool(const TUserIniKey& Key, bool Value) { SetValue(Key, Value ? "1" : "0"); }
  void EditData(const std::function<void(TSettingsData&)>& Change) override;

  // The page tree: the outer tab control, a tab sheet by name, a plugged-in page by name.
  QTabWidget* PageControl() const { return m_pcmain; }
  QWidget* Sheet(const std::string& Name) const;
  TSettingsPage* Page(const std::string& Name) const;
  void ShowSheet(const std::string& Name) override;

  // The windows the pages open (TSettingsWindows): nothing in the base but EditFilter.
  std::unique_ptr<TFilter> NewFilter(const std::string& /*Group*/) override { return nullptr; }
  std::optional<std::vector<std::string>> EditNeutrals(
      const std::vector<std::string>& /*Lines*/) override {
    return std::nullopt;
  }
  void ShowBlastInfo() override {}
  void UpdateGeoipDatabase() override {}
  void bselectfolderClick() override {}
  bool CreateDefaultSpamFolder() override { return false; }
  void DeleteOldSpamNowClick() override {}
  void AddWatchFolderClick() override {}
  void badditionalwhitelistscreateClick(bool /*Black*/) override {}
  // The About box of the bottom bar's "About" (nothing in the base).
  virtual void AboutClick() {}

  // The OK button's work: save, then the after-OK steps; false (dialog stays open, the
  // error shown) when saving failed.
  bool bokClick();

 protected:
  // The page tree to build (SettingsPageSlots()).
  virtual const std::vector<TSettingsPageSlot>& PageSlots() const { return SettingsPageSlots(); }

  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void CreateSheet(QTabWidget& Tabs, const TSettingsPageSlot& Slot);
  void LocalizeForm();
  void ActivateDefaultPages();
  void SavePages();
  void LoadPages();
  void AfterOk();
  void ShowMessage(const std::string& Text);

  TSettingsData m_data;
  TSettingsStore m_store;
  TKeyBinder m_binder;
  bool m_loading = false;
  bool m_placed = false;
  QSize m_defaultSize{kDesignWidth, kDesignHeight};

  QTabWidget* m_pcmain = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_about = nullptr;
  std::map<std::string, QWidget*> m_sheets;
  std::map<std::string, TSettingsPage*> m_pages;
};

}  // namespace vel
