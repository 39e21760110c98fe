// What the pages " Whitelist " and " Blacklist " share: address lists shown from the data
// (check lists of .on/.off files, the automatic lists), their Add, Edit and Delete, the
// highlight mask, the "Item: " line, and the list files of the additional-lists pages with
// their deletion. Every change goes through the data's list operations (which queue what OK
// applies to the files) and is shown again from the data. GUI thread only.
#pragma once

#include <map>
#include <string>

#include "dialogs/settings/settingsdata.h"
#include "dialogs/settings/settingspage.h"

class QLabel;
class QListWidget;

namespace vel {

class TListsPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TListsPage(TSettingsPageContext& Context);

  void LoadPage(const TSettingsData& Data) override;
  void SavePage(TSettingsData& Data) override;

  // The widget of an address list (null when this page does not show it).
  QListWidget* ListWidget(TAddressList List) const;

  // The handlers (public for the tests). Question: the number of the delete question.
  void AddEntryClick(TAddressList List);
  void EditEntryClick(TAddressList List);
  void DeleteEntriesClick(TAddressList List, int Question);
  void MaskItemsClick();
  // Deletes the chosen file of whitelistfiles/ (Black: blacklistfiles/) after the question.
  void DeleteListFileClick(bool Black);

  static constexpr int kDeleteFileQuestion = 1240;

 protected:
  QListWidget* addressList(QWidget* Parent, const char* Name, TAddressList List, int Columns,
                           bool Multi);
  QListWidget* fileList(QWidget* Parent, const char* Name, bool Black);
  void showList(TAddressList List);
  void showFiles();
  void syncTicks();

 private:
  std::map<TAddressList, QListWidget*> m_lists;
  QListWidget* m_files = nullptr;
  bool m_black = false;
};

}  // namespace vel
