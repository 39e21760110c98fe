/*
 * Shared base of the list pages. Derived pages create their widgets through addressList and
 * fileList, which record them so LoadPage, the handlers and syncTicks can find them by list kind.
 * Every edit follows one order: syncTicks copies the widgets' ticks into the data, then the data's
 * AddEntry, EditEntry or DeleteEntries changes the list, then showList refills the widget from the
 * data. The highlight mask lives in the data and each list's delegate reads it at paint time, so
 * MaskItemsClick only stores it and repaints.
 */
#include "dialogs/settings/settingspagelists.h"

#include <QLabel>
#include <QListWidget>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "dialogs/base/inputquery.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/columnlistbox.h"
#include "dialogs/settings/maskdelegate.h"
#include "dialogs/settings/settingspagekit.h"
#include "dialogs/settings/settingsstore.h"

namespace vel {

using namespace pagekit;

namespace {

// Object names of the lists MaskItemsClick repaints. They are looked up in the whole window, so
// lists on other pages are repainted too, and a name that is not found is skipped.
constexpr const char* kMaskedLists[] = {"cbwhitelist", "clbneverwhitelist", "lbautowhitelist",
                                        "cbblacklist"};

}  // namespace

TListsPage::TListsPage(TSettingsPageContext& context) : TSettingsPage(context) {}

QListWidget* TListsPage::addressList(QWidget* Parent, const char* Name, TAddressList List,
                                     int Columns, bool Multi) {
  // Columns goes straight to the list box. Multi chooses extended selection, which is what lets
  // DeleteEntriesClick delete several rows at once.
  auto* list = new TColumnListBox(Columns, Parent);
  list->setObjectName(Name);
  list->setSelectionMode(Multi ? QAbstractItemView::ExtendedSelection
                               : QAbstractItemView::SingleSelection);
  // The delegate gets a function rather than the mask itself, so it reads the current
  // HighlightMask every time it paints.
  list->setItemDelegate(new TMaskDelegate([this] { return Context().Data().HighlightMask; }, list));
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // The info label is searched for by name in the whole window; if no such label exists, the
    // click changes nothing.
    if (auto* info = Context().Window().findChild<QLabel*>("lblistinfo"))
      info->setText("Item: " + item->text());
  });
  // Registering the widget is what makes LoadPage, syncTicks and the handlers see it. A second
  // call for the same list replaces the earlier widget in the map.
  m_lists[List] = list;
  return list;
}

QListWidget* TListsPage::fileList(QWidget* Parent, const char* Name, bool Black) {
  // A page holds only one file list; a later call replaces both m_files and m_black.
  m_files = new TColumnListBox(2, Parent);
  m_files->setObjectName(Name);
  m_black = Black;
  return m_files;
}

QListWidget* TListsPage::ListWidget(TAddressList List) const {
  auto it = m_lists.find(List);
  return it != m_lists.end() ? it->second : nullptr;
}

void TListsPage::LoadPage(const TSettingsData&) {
  // The Data argument is not used, because showList reads Context().Data().
  for (const auto& [list, widget] : m_lists) showList(list);
  showFiles();
}

void TListsPage::SavePage(TSettingsData&) {
  // Each handler puts its entries into the data as soon as it runs. Only the ticks, which still
  // live in the widgets, are left to copy.
  syncTicks();
}

void TListsPage::showList(TAddressList List) {
  QListWidget* widget = ListWidget(List);
  if (!widget) return;
  const TSettingsData& data = Context().Data();
  // A list with ticks is shown from its check list, and otherwise from the automatic list. If the
  // data has neither, the widget keeps what it already shows.
  if (const TCheckList* checks = data.CheckList(List))
    fillCheckList(*widget, *checks);
  else if (const auto* plain = data.AutoList(List))
    fillList(*widget, *plain);
}

void TListsPage::showFiles() {
  if (!m_files) return;
  const TSettingsData& data = Context().Data();
  // m_black, set in fileList, picks which of the two additional-list sets is shown.
  fillList(*m_files, m_black ? data.AdditionalBlacklists : data.AdditionalWhitelists);
}

void TListsPage::syncTicks() {
  TSettingsData& data = Context().Data();
  for (const auto& [list, widget] : m_lists) {
    TCheckList* checks = data.CheckList(list);
    if (!checks) continue;
    // Ticks are copied by position: row i of the widget goes to entry i of the data. Copying stops
    // at the shorter of the two, so a widget out of step with the data never writes past the end.
    const TCheckList shown = readCheckList(*widget);
    for (size_t i = 0; i < shown.size() && i < checks->size(); ++i)
      (*checks)[i].Checked = shown[i].Checked;
  }
}

void TListsPage::AddEntryClick(TAddressList List) {
  std::string entry;
  if (!InputQueryTranslated("Add entry", "Mask:", entry)) return;
  // This runs before the data changes because showList below refills the widget from the data, and
  // any tick not yet copied would be lost.
  syncTicks();
  Context().Data().AddEntry(List, entry);
  showList(List);
}

void TListsPage::EditEntryClick(TAddressList List) {
  QListWidget* widget = ListWidget(List);
  // Needs a current row that is also selected. A current item left over after the selection was
  // cleared does not count.
  if (!widget || widget->currentRow() < 0 || !widget->currentItem()->isSelected()) return;
  const int row = widget->currentRow();
  std::string entry = qStringToAnsi(widget->item(row)->text());
  if (!InputQueryTranslated("Modify entry", "Mask:", entry)) return;
  syncTicks();
  // The widget row is passed as the index into the data's list, so the widget must show the list
  // in the data's order.
  Context().Data().EditEntry(List, row, entry);
  showList(List);
}

void TListsPage::DeleteEntriesClick(TAddressList List, int Question) {
  QListWidget* widget = ListWidget(List);
  if (!widget) return;
  // The question comes before the selection is read. If no row is selected, the user is still
  // asked, and then nothing happens.
  if (AskYesNo(Question, "Delete Entry(s)", "Do you really want to delete this entry(s)?", true) !=
      mrYes) {
    return;
  }
  const std::vector<int> rows = selectedRows(*widget);
  if (rows.empty()) return;
  syncTicks();
  Context().Data().DeleteEntries(List, rows);
  showList(List);
}

void TListsPage::MaskItemsClick() {
  std::string mask = Context().Data().HighlightMask;
  if (!InputQueryTranslated("visible Mask",
                            "Enter Mask to display special adresses, no * allowed:", mask)) {
    // Cancelling the dialog clears the mask rather than keeping the old one, so no addresses stay
    // highlighted.
    mask.clear();
  }
  Context().Data().HighlightMask = mask;
  for (const char* name : kMaskedLists)
    if (auto* list = Context().Window().findChild<QListWidget*>(name)) list->viewport()->update();
}

void TListsPage::DeleteListFileClick(bool Black) {
  if (!m_files || !m_files->currentItem() || !m_files->currentItem()->isSelected()) return;
  const std::string name = qStringToAnsi(m_files->currentItem()->text());
  if (AskYesNo(kDeleteFileQuestion, "Delete file",
               "This will delete the file \"" + name +
                   "\" finally and unrecoverable.\r\nDo you really want this?\r\nYou have been "
                   "warned!",
               false) != mrYes) {
    return;
  }
  // Black picks the folder the file is deleted from. Afterwards all additional lists are read
  // again into the data, and the file list is refilled from it.
  TSettingsStore::DeleteAdditionalList(Black, name);
  TSettingsStore::ReadAdditionalLists(Context().Data());
  showFiles();
}

}  // namespace vel
