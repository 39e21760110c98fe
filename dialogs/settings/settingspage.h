// One page of the settings dialog.
//
// A page is a widget that the dialog's page tree shows under its tab, plus the mapping of
// that widget to and from the dialog's plain data (TSettingsData). Plugging a page in is one
// row of SettingsPageSlots() (settingspagetable.h): its factory builds the widget; nothing else in
// the dialog changes.
//
// What the dialog does for a page:
// - Plain keys: a page creates each control of a plain key with a bound maker of the page
//   kit (pagekit::TBoundMakers over Context().Binder()), which binds it to its key; the
//   dialog loads and saves every bound control (settingsbindings.h). The page writes no
//   other code for it.
// - Creation: the factory runs in the dialog's CreateControls, before anything is loaded;
//   then Localize passes the page's LocalizeItems (form id 1500) through Translate.
// - LoadPage(Data): after the data was read from the files and the bound controls were
//   shown (Context().Loading() is true: handlers that ask questions must stay quiet). Fill the
//   lists, trees and check lists from Data; don't open files.
// - FillItems(Data): before the bound controls are shown, for the item lists of bound
//   drop-down lists that come from the data (the UI languages).
// - SavePage(Data): on OK (and before an edition operation changes the data), write what
//   the page shows into Data: list contents, ticks, selections. Leave entries alone that the
//   page could not show (TSettingsData keeps catalogue entries it did not offer anyway).
// - UpdateControls(): after loading, to bring enabled states up to date.
// Lists: call the TSettingsData list operations (AddEntry, DeleteEntries, MoveAutoEntry...)
// when the user edits, so the queues OK applies stay right, then redisplay from Data.
// Direct edits of user.ini (attachment-type actions, "Reset Menu"...): Data.IniEdits.
// The UI language changes on OK only: the Interface page must not reload the translation
// when the combo box changes. GUI thread only.
#pragma once

#include <QWidget>
#include <vector>

#include "dialogs/base/parentedwnd.h"
#include "dialogs/settings/settingspagecontext.h"

namespace vel {

class TSettingsPage : public QWidget {
  Q_OBJECT

 public:
  explicit TSettingsPage(TSettingsPageContext& Context, QWidget* Parent = nullptr);

  // Texts of the page's controls (translated with form id 1500).
  virtual std::vector<TLocalizeItem> LocalizeItems() { return {}; }
  virtual void FillItems(const TSettingsData& /*Data*/) {}
  virtual void LoadPage(const TSettingsData& /*Data*/) {}
  virtual void SavePage(TSettingsData& /*Data*/) {}
  virtual void UpdateControls() {}

 protected:
  TSettingsPageContext& Context() const { return m_context; }

 private:
  TSettingsPageContext& m_context;
};

}  // namespace vel
