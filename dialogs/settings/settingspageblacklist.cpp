/*
 * Builds the blacklist page. A bound check box enables the feature. Below it are two tabs: one
 * holds the blacklist's check list with add, edit, delete and mask buttons, the other the list of
 * additional blacklist files. The list buttons call the handlers inherited from TListsPage with
 * TAddressList::Blacklist. m_texts pairs each translatable widget with its text id for
 * LocalizeItems.
 */
#include "dialogs/settings/settingspageblacklist.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/base/parentedwnd.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

TBlacklistPage::TBlacklistPage(TSettingsPageContext& context) : TListsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* enabled = bound.checkBox(this, "cbblenabled", userini::BlacklistEnabled, "enabled");
  auto* hint = label(this, "Label2",
                     "Enter mail adresses or domains (optional add a leading or trailing *):");
  layout->addWidget(enabled);
  layout->addWidget(hint);
  auto* pages = new QTabWidget(this);
  pages->setObjectName("pcblacklist");
  layout->addWidget(pages, 1);

  auto* black = new QWidget;
  black->setObjectName("tsblacklists");
  SetHelpContext(black, 1540);
  auto* blackLayout = new QVBoxLayout(black);
  blackLayout->addWidget(addressList(black, "cbblacklist", TAddressList::Blacklist, 4, true), 1);
  auto* add = button(black, "bbladd", "Add");
  auto* edit = button(black, "bbledit", "Edit");
  auto* del = button(black, "bbldelete", "Delete");
  auto* mask = button(black, "bmaskentries2", "Mask items");
  // The three editing buttons carry tag 4, the same number passed to addressList for the list
  // above.
  for (QPushButton* b : {add, edit, del}) b->setProperty("tag", 4);
  row(blackLayout, {nullptr, add, edit, del, mask});
  pages->addTab(black, text(" blacklist "));

  auto* additional = new QWidget;
  additional->setObjectName("tsblacklistsadditional");
  SetHelpContext(additional, 1542);
  auto* addLayout = new QVBoxLayout(additional);
  addLayout->addWidget(fileList(additional, "lbadditionalblacklists", true), 1);
  auto* create = button(additional, "badditionalblacklistscreate",
                        "Create blacklist file from Outlook objects");
  auto* deleteFile = button(additional, "badditionalblacklistsdelete", "Delete");
  auto* view = button(additional, "badditionalblacklistsview", "View");
  row(addLayout, {create, deleteFile, nullptr, view});
  onClick(create, "badditionalblacklistscreate",
          [this] { Context().Windows().badditionalwhitelistscreateClick(true); });
  pages->addTab(additional, text(" additional blacklists "));

  // The view button and the blacklist tab widget have no entry here, so LocalizeItems does not
  // hand them on for translation.
  m_texts = {{enabled, 11010},    {hint, 11020},   {add, 11030},
             {edit, 11040},       {del, 11050},    {mask, 11070},
             {additional, 11080}, {create, 11090}, {deleteFile, 11100}};

  onClick(add, "bbladdClick", [this] { AddEntryClick(TAddressList::Blacklist); });
  onClick(edit, "bbleditClick", [this] { EditEntryClick(TAddressList::Blacklist); });
  // kDeleteQuestion is the question number the blacklist passes to the shared delete handler.
  onClick(del, "bbldeleteClick",
          [this] { DeleteEntriesClick(TAddressList::Blacklist, kDeleteQuestion); });
  onClick(mask, "bmaskentries2Click", [this] { MaskItemsClick(); });
  // Passes true, as the create button's handler does for the blacklist side.
  onClick(deleteFile, "badditionalblacklistsdeleteClick", [this] { DeleteListFileClick(true); });
}

}  // namespace vel
