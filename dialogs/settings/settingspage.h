// One page of the settings dialog, and the table of its pages.
//
// A page is a widget that the dialog's page tree shows under its tab, plus the mapping of
// that widget to and from the dialog's plain data (TSettingsData). Plugging a page in is one
// row of SettingsPageSlots(): its factory builds the widget; nothing else in the dialog
// changes.
//
// What the dialog does for a page:
// - Plain keys: every control named in the binding table (settingsbindings.cpp) is loaded
//   and saved by the dialog. A page creates the control with that object name (and, for a
//   spin edit, its range from the key table); it writes no code for it.
// - Creation: the factory runs in the dialog's CreateControls, before anything is loaded;
//   then Localize passes the page's LocalizeItems (form id 1500) through Translate.
// - LoadPage(Data): after the data was read from the files and the bound controls were
//   shown (Form().Loading() is true: handlers that ask questions must stay quiet). Fill the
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
#include <functional>
#include <memory>
#include <vector>

#include "controls/uicolors.h"
#include "dialogs/base/parentedwnd.h"

namespace vel {

class TBaseFormSettings;
struct TSettingsData;
struct TDnsblCatalogue;

class TSettingsPage : public QWidget {
  Q_OBJECT

 public:
  explicit TSettingsPage(TBaseFormSettings& Form, QWidget* Parent = nullptr);

  // Texts of the page's controls (translated with form id 1500).
  virtual std::vector<TLocalizeItem> LocalizeItems() { return {}; }
  virtual void FillItems(const TSettingsData& /*Data*/) {}
  virtual void LoadPage(const TSettingsData& /*Data*/) {}
  virtual void SavePage(TSettingsData& /*Data*/) {}
  virtual void UpdateControls() {}

 protected:
  TBaseFormSettings& Form() const { return m_form; }

 private:
  TBaseFormSettings& m_form;
};

using TSettingsPageFactory = std::function<std::unique_ptr<TSettingsPage>(TBaseFormSettings&)>;

// One tab of the page tree.
struct TSettingsPageSlot {
  const char* Name;     // object name of the tab sheet
  const char* Parent;   // the outer sheet's Name; "" for a top-level tab
  const char* Caption;  // design text of the tab
  int TextId;           // its translation id (form id 1500)
  int HelpId;           // 0: the enclosing sheet's
  TColor StripStart;    // the 10-pixel strip at the page's top
  TColor StripEnd;
  TSettingsPageFactory Factory;  // null: the sheet stays empty (or holds the inner tabs)
};

// The dialog's tabs, outer sheets before their inner ones, in tab order.
const std::vector<TSettingsPageSlot>& SettingsPageSlots();

}  // namespace vel
