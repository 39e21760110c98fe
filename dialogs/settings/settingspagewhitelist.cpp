/*
 * Builds the Whitelist settings page: a checkbox and hint, a tab widget with five pages
 * (whitelist, never-add, auto whitelisted, candidates, additional files), and a shared
 * Add/Edit/Delete/Mask button bar below the tabs. Each list page holds one address list;
 * TargetList maps the visible tab to the list the shared buttons act on, and pageChanged enables
 * or hides the bar per tab. The auto-whitelist settings panel is one widget that pageChanged
 * reparents between the auto and candidates pages, so only one copy exists. The auto and
 * candidates lists share one context menu whose actions read the current tab to pick their source
 * list.
 */
#include "dialogs/settings/settingspagewhitelist.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "controls/modalresult.h"
#include "dialogs/base/parentedwnd.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

// Creates one tab page with a vertical layout already installed, so callers can use page->layout()
// directly. The caption goes through text() before it is shown, and the help number is attached
// with SetHelpContext.
QWidget* innerPage(QTabWidget* tabs, const char* name, const char* caption, int help) {
  auto* page = new QWidget;
  page->setObjectName(name);
  new QVBoxLayout(page);
  SetHelpContext(page, help);
  tabs->addTab(page, text(caption));
  return page;
}

}  // namespace

// Pages and lists are built before the button bar and the connections, and pageChanged runs last,
// so the enabled state of the buttons matches the first tab from the start.
TWhitelistPage::TWhitelistPage(TSettingsPageContext& context) : TListsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* enabled = bound.checkBox(this, "cbwlenabled", userini::WhitelistEnabled, "enabled");
  auto* hint = label(this, "Label1",
                     "Enter mail addresses or domains (optional add a leading or trailing *):");
  layout->addWidget(enabled);
  layout->addWidget(hint);

  m_pages = new QTabWidget(this);
  m_pages->setObjectName("pcautowhiter");
  layout->addWidget(m_pages, 1);
  // The first four tabs pass the same help context number; only the additional-files tab passes a
  // different one.
  m_white = innerPage(m_pages, "tswhitelist", " whitelist ", 1530);
  m_never = innerPage(m_pages, "tsneverwhitelist", " never add to auto whitelist ", 1530);
  m_auto = innerPage(m_pages, "tsautowhitelisted", " auto whitelisted ", 1530);
  m_candidates = innerPage(m_pages, "tsautowhitecandidates", " auto whitelist candidates", 1530);
  m_additional = innerPage(m_pages, "tsadditionalwhitelists", " additional whitelists ", 1532);
  m_white->layout()->addWidget(
      addressList(m_white, "cbwhitelist", TAddressList::Whitelist, 4, true));
  m_never->layout()->addWidget(
      addressList(m_never, "clbneverwhitelist", TAddressList::NeverWhitelist, 4, true));
  QListWidget* autoList =
      addressList(m_auto, "lbautowhitelist", TAddressList::AutoWhitelist, 4, true);
  m_auto->layout()->addWidget(autoList);
  // The candidates list is the only one created with false as the last argument; the other three
  // pass true.
  QListWidget* candidates =
      addressList(m_candidates, "lbautowhitecandidate", TAddressList::AutoCandidates, 4, false);
  m_candidates->layout()->addWidget(candidates);

  // The settings of the automatic whitelisting.
  m_autoPanel = new QWidget(m_auto);
  // Created on the auto page to start with; pageChanged may later move it onto the candidates
  // page.
  m_autoPanel->setObjectName("pnautowhite");
  auto* panel = new QVBoxLayout(m_autoPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  auto* after = bound.checkBox(m_autoPanel, "cbautowhitelist", userini::WhitelistDoAutoWhite,
                               "auto-whitelist after");
  auto* expires = label(m_autoPanel, "Label4", "and expires after");
  auto* days = label(m_autoPanel, "Label3", "days");
  // One row: the checkbox, the days-until-whitelisted spin box, "and expires after", the cleanup
  // spin box and "days".
  row(panel,
      {after, bound.spinEdit(m_autoPanel, "seautowhitelist", userini::WhitelistAutoWhite), expires,
       bound.spinEdit(m_autoPanel, "secleanup", userini::WhitelistCleanAuto), days, nullptr});
  panel->addWidget(bound.checkBox(m_autoPanel, "cbautowhitesendaddr",
                                  userini::WhitelistAutoWhiteSend,
                                  "auto-white addresses you send mail to"));
  m_auto->layout()->addWidget(m_autoPanel);

  // The pop-up menu of the automatic lists.
  auto* toWhite = new QAction(text("move to whitelist"), this);
  toWhite->setObjectName("movetowhitelist1");
  auto* toBlack = new QAction(text("move to blacklist"), this);
  toBlack->setObjectName("movetoblacklist1");
  // A plain QAction set as a separator only draws a divider line in the menu; it has no text and
  // no handler.
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  auto* deleteAll = new QAction(text("delete all"), this);
  deleteAll->setObjectName("deleteallcandidates1");
  // The same four QAction objects go on both lists, so a click reaches one handler whichever list
  // opened the menu. Those handlers use the current tab, not the clicked list, to choose the
  // source.
  for (QListWidget* list : {autoList, candidates}) {
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    list->addActions({toWhite, toBlack, separator, deleteAll});
  }

  auto* files = fileList(m_additional, "lbadditionalwhitelists", false);
  m_additional->layout()->addWidget(files);
  auto* create = button(m_additional, "badditionalwhitelistscreate",
                        "Create whitelist file from Outlook objects");
  auto* deleteFile = button(m_additional, "badditionalwhitelistsdelete", "Delete");
  auto* view = button(m_additional, "badditionalwhitelistsview", "View");
  row(static_cast<QVBoxLayout*>(m_additional->layout()), {create, deleteFile, nullptr, view});
  // The false argument here matches the false passed to DeleteListFileClick below, so both buttons
  // act on the whitelist side of the additional files.
  onClick(create, "badditionalwhitelistscreate",
          [this] { Context().Windows().badditionalwhitelistscreateClick(false); });

  m_buttons = new QWidget(this);
  m_buttons->setObjectName("pnwlbuttons");
  auto* bar = new QHBoxLayout(m_buttons);
  bar->setContentsMargins(0, 0, 0, 0);
  auto* info = label(m_buttons, "lblistinfo", "");
  m_add = button(m_buttons, "bwladd", "Add");
  m_edit = button(m_buttons, "bwledit", "Edit");
  m_delete = button(m_buttons, "bwldelete", "Delete");
  auto* mask = button(m_buttons, "bmaskentries", "Mask items");
  // Only Add, Edit and Delete get the tag property; Mask items does not.
  for (QPushButton* b : {m_add, m_edit, m_delete}) b->setProperty("tag", 2);
  // The info label gets stretch 1, so it takes the spare width and pushes the four buttons to the
  // right.
  bar->addWidget(info, 1);
  for (QWidget* w : {static_cast<QWidget*>(m_add), static_cast<QWidget*>(m_edit),
                     static_cast<QWidget*>(m_delete), static_cast<QWidget*>(mask)})
    bar->addWidget(w);
  layout->addWidget(m_buttons);

  // LocalizeItems returns these pairs: each widget or action is paired with its own number. The
  // button bar container and the buttons of the additional-files row that are not listed here keep
  // the text they were created with.
  m_texts = {{enabled, 10010},      {hint, 10020},         {m_white, 10030},   {m_never, 10040},
             {m_auto, 10050},       {m_candidates, 10060}, {m_add, 10070},     {m_edit, 10080},
             {m_delete, 10090},     {after, 10100},        {expires, 10110},   {days, 10120},
             {mask, 10130},         {toWhite, 10170},      {toBlack, 10180},   {deleteAll, 10190},
             {m_additional, 10200}, {create, 10210},       {deleteFile, 10220}};

  connect(m_pages, &QTabWidget::currentChanged, this, [this] { pageChanged(); });
  // Add, Edit and Delete call TargetList when clicked, not when connected, so they act on
  // whichever tab is showing at that moment.
  onClick(m_add, "bwladdClick", [this] { AddEntryClick(TargetList()); });
  onClick(m_edit, "bwleditClick", [this] { EditEntryClick(TargetList()); });
  onClick(m_delete, "bwldeleteClick",
          [this] { DeleteEntriesClick(TargetList(), kDeleteQuestion); });
  onClick(mask, "bmaskentriesClick", [this] { MaskItemsClick(); });
  onClick(deleteFile, "badditionalwhitelistsdeleteClick", [this] { DeleteListFileClick(false); });
  connect(toWhite, &QAction::triggered, this,
          [this] { guarded("movetowhitelist1Click", [this] { MoveAutoClick(true); }); });
  connect(toBlack, &QAction::triggered, this,
          [this] { guarded("movetoblacklist1Click", [this] { MoveAutoClick(false); }); });
  connect(deleteAll, &QAction::triggered, this,
          [this] { guarded("deleteallcandidates1Click", [this] { DeleteAllAutoClick(); }); });
  pageChanged();
}

// The candidates and additional tabs also fall through to NeverWhitelist. This only matters if the
// buttons are usable there, and pageChanged disables Add/Edit/Delete on candidates and hides the
// bar on the additional tab.
TAddressList TWhitelistPage::TargetList() const {
  QWidget* page = m_pages->currentWidget();
  if (page == m_white) return TAddressList::Whitelist;
  if (page == m_auto) return TAddressList::AutoWhitelist;
  return TAddressList::NeverWhitelist;
}

void TWhitelistPage::UpdateControls() {
  pageChanged();
}

// Add and Edit work only on whitelist and never-add. Delete also works on the auto whitelist. On
// candidates all three are disabled, and on the additional tab the bar is hidden.
void TWhitelistPage::pageChanged() {
  QWidget* page = m_pages->currentWidget();
  const bool editable = page == m_white || page == m_never;
  m_add->setEnabled(editable);
  m_edit->setEnabled(editable);
  m_delete->setEnabled(editable || page == m_auto);
  m_buttons->setVisible(page != m_additional);
  // The panel of the automatic whitelisting goes with the page shown.
  QWidget* host = page == m_candidates ? m_candidates : m_auto;
  // Reparenting only when the host changes avoids moving the panel on every tab switch between
  // pages that keep it on m_auto.
  if (m_autoPanel->parentWidget() != host) {
    m_autoPanel->setParent(host);
    host->layout()->addWidget(m_autoPanel);
    // setParent hides a widget, so the panel must be shown again after each move.
    m_autoPanel->show();
  }
}

void TWhitelistPage::MoveAutoClick(bool ToWhitelist) {
  const TAddressList source = m_pages->currentWidget() == m_auto ? TAddressList::AutoWhitelist
                                                                 : TAddressList::AutoCandidates;
  QListWidget* list = ListWidget(source);
  // The current row alone is not enough: the current item must also be selected, so a row that was
  // deselected is not moved. An empty list has row -1 and returns here.
  if (!list || list->currentRow() < 0 || !list->currentItem()->isSelected()) return;
  const int row = list->currentRow();
  // The row index is captured by reference into EditData's callback and is passed to MoveAutoEntry
  // on the settings data, not applied to the widget directly.
  Context().EditData([&](TSettingsData& data) { data.MoveAutoEntry(source, row, ToWhitelist); });
}

// Does nothing unless the auto or candidates tab is current. Each branch asks its own question and
// defaults to No. Only on Yes does it clear that list in the data and redisplay it.
void TWhitelistPage::DeleteAllAutoClick() {
  if (m_pages->currentWidget() == m_auto) {
    if (AskYesNo(kDeleteAutoQuestion, "Delete all autowhite entries",
                 "Do you really want to delete all entries?", false) != mrYes) {
      return;
    }
    Context().Data().ClearAutoList(TAddressList::AutoWhitelist);
    showList(TAddressList::AutoWhitelist);
  } else if (m_pages->currentWidget() == m_candidates) {
    if (AskYesNo(kDeleteCandidatesQuestion, "Delete all autowhite candidate entries",
                 "Do you really want to delete all entries?", false) != mrYes) {
      return;
    }
    Context().Data().ClearAutoList(TAddressList::AutoCandidates);
    showList(TAddressList::AutoCandidates);
  }
}

}  // namespace vel
