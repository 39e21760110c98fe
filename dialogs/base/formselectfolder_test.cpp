/*
 * Drives the folder picker through a mail-host test fixture holding two stores, using real clicks
 * and check-state changes on its tree. The SelectFolder fixture points the shared folder helpers
 * at the fixture's application, creates the dialog and gives it the same application, and resets
 * the helpers in TearDown. Each test then calls open or FetchFolders itself before it looks at the
 * tree. Helpers find nodes by path and expand their branches on the way, because children are only
 * read on expansion. They also script the "New..." question and any error box through modal hooks
 * that are set up before the button is pressed.
 */
#include "dialogs/base/formselectfolder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <string>
#include <vector>

#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/clock.h"
#include "core/mail/outlookfolders.h"
#include "dialogs/base/dialogtestutil.h"
#include "mailhost/app/hostfixture.h"

namespace vel {
namespace {

using namespace mailhost;

// A profile with two stores: "Personal Folders" (Inbox/Spam, Inbox/Spam/Old) and "Archive".
struct TwoStores {
  TwoStores() {
    host.host().store().addStore("Archive");
    // Spam is added under the default inbox with the inbox's item type, and "Old" goes under Spam,
    // so prefocus has to read two lazily filled branches.
    auto spam = host.folder(olFolderInbox)->Folders()->Add("Spam", Variant(olFolderInbox));
    spam->Folders()->Add("Old", Variant(olFolderInbox));
  }
  std::shared_ptr<MAPIFolder> folder(const std::string& path) {
    // Turns a picker-style path into a combined entry id, then splits it back into entry and store
    // ids to open the folder directly; tests compare the dialog's ids with these.
    const std::string entry = GetFolderEntryID(path, "", true);
    return host.ns()->GetFolderFromID(EntryIDOf(entry), Variant(StoreIDOf(entry)));
  }
  HostFixture host;
};

class SelectFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is set before the dialog exists and cleared in TearDown, so a later test never sees
    // this fixture's host through the shared helpers.
    SetOutlookAPP4folders(stores.host.app());
    dialog = CreateForm<Tfselectfolder>(0);
    dialog->Application = stores.host.app();
    tree = dialog->Tree();
  }
  void TearDown() override { SetOutlookAPP4folders(nullptr); }
  // FetchFolders runs before show, as the dialog expects, and waiting for exposure makes later
  // mouse clicks land on painted items.
  void open(const std::string& prefocus = {}) {
    dialog->FetchFolders(prefocus);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  // The node of a path (its branch expanded); null when there is none.
  TFolderNode* node(const std::string& path) {
    // The walk can enter children that setExpanded adds during the loop, because the iterator only
    // works out the next item when it is advanced.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      auto* n = static_cast<TFolderNode*>(*it);
      if (n->Path == path) return n;
      // Prefix test on paths that end in a slash: for "/Personal Folders/Inbox/Spam/" it expands
      // "/Personal Folders/" and "/Personal Folders/Inbox/". A sibling such as "/Personal
      // Folders/Inboxes/" is not a prefix, so it stays closed.
      if (path.starts_with(n->Path) && !n->isExpanded()) n->setExpanded(true);
    }
    return nullptr;
  }
  void clickNode(const std::string& path) {
    TFolderNode* n = node(path);
    ASSERT_NE(n, nullptr) << path;
    // Scrolling first keeps the item's visual rectangle inside the viewport; for an item scrolled
    // out of view the click would miss.
    tree->scrollToItem(n);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
  }
  QPushButton* ok() { return test::child<QPushButton>(dialog.get(), "bok"); }
  QString status() { return test::child<QStatusBar>(dialog.get(), "lbfolder")->currentMessage(); }
  QString unvisible() { return test::child<QLabel>(dialog.get(), "lbunvisinfo")->text(); }
  // "New...": types name into the question and answers the error box, if one comes, with OK
  // (its title and text go to *error).
  void newFolder(const QString& name, QString* error = nullptr) {
    // The hooks have to be registered before the click, because the question is modal and the
    // click only returns once it is closed.
    test::whenModal([this, name, error](QWidget* ask) {
      // The error box opens while the question's OK click is being handled, so its hook is
      // installed from inside the question's handler, before that click.
      if (error)
        test::whenModal(
            [error](QWidget* box) {
              auto* message = qobject_cast<QMessageBox*>(box);
              ASSERT_NE(message, nullptr);
              *error = message->windowTitle() + "|" + message->text();
              message->accept();
            },
            ask);
      auto* edit = test::child<QLineEdit>(ask, "Edit");
      edit->setText(name);
      QTest::mouseClick(test::child<QPushButton>(ask, "OKButton"), Qt::LeftButton);
    });
    QTest::mouseClick(test::child<QPushButton>(dialog.get(), "bnew"), Qt::LeftButton);
  }
  // Returns the Name field of the direct children in tree order, so tests can check the sorting
  // without depending on paths.
  std::vector<std::string> names(QTreeWidgetItem* parent) {
    std::vector<std::string> out;
    for (int i = 0; i < parent->childCount(); ++i)
      out.push_back(static_cast<TFolderNode*>(parent->child(i))->Name);
    return out;
  }

  test::ScopedFolders folders;
  TwoStores stores;
  TFormPtr<Tfselectfolder> dialog;
  QTreeWidget* tree = nullptr;
};

// Stores come out sorted by name, so "Archive" is first although it was added after the default
// store. A store shows an expand indicator before anything is read, and only expanding it fills
// its six default folders. A folder with sub-folders (Inbox) keeps the indicator, and one without
// (Drafts) has none.
TEST_F(SelectFolder, StoresSortedAndFoldersReadWhenExpanded) {
  open();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  auto* archive = static_cast<TFolderNode*>(tree->topLevelItem(0));
  auto* personal = static_cast<TFolderNode*>(tree->topLevelItem(1));
  EXPECT_EQ(archive->Path, "/Archive/");
  EXPECT_EQ(personal->Path, "/Personal Folders/");
  EXPECT_EQ(personal->childCount(), 0) << "nothing read before it is expanded";
  EXPECT_EQ(personal->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  personal->setExpanded(true);
  EXPECT_EQ(names(personal), (std::vector<std::string>{"Contacts", "Deleted Items", "Drafts",
                                                       "Inbox", "Outbox", "Sent Items"}));
  EXPECT_EQ(node("/Personal Folders/Inbox/")->childIndicatorPolicy(),
            QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(node("/Personal Folders/Drafts/")->childIndicatorPolicy(),
            QTreeWidgetItem::DontShowIndicator);
  EXPECT_EQ(node("/Personal Folders/Contacts/")->DefaultItemType, olContactItem);
  EXPECT_EQ(unvisible(), "");
  EXPECT_FALSE(ok()->isEnabled()) << "nothing focused";
}

TEST_F(SelectFolder, PrefocusPicksTheFolderWithItsIds) {
  // Prefocus reaches the fourth level and reads each branch on the way. In id mode the same focus
  // is reported as the entry id, or with withStore as entry and store ids joined by the shared
  // helper.
  open("/Personal Folders/Inbox/Spam/Old/");
  auto target = stores.folder("/Personal Folders/Inbox/Spam/Old");
  EXPECT_TRUE(ok()->isEnabled());
  EXPECT_EQ(dialog->currentfoldername(false, false, false), "/Personal Folders/Inbox/Spam/Old/");
  EXPECT_EQ(dialog->currentfoldername(true, true, false), target->EntryID());
  EXPECT_EQ(dialog->currentfoldername(true, true, true),
            JoinFolderEntry(target->EntryID(), target->StoreID()));
  EXPECT_EQ(status(), "/Personal Folders/Inbox/Spam/Old/");
  // Clicking into the other store moves the focus to another store id, so the joined result must
  // come from the Archive folder.
  clickNode("/Archive/Inbox/");
  EXPECT_EQ(dialog->currentfoldername(true, false, true),
            JoinFolderEntry(stores.folder("/Archive/Inbox")->EntryID(),
                            stores.folder("/Archive/Inbox")->StoreID()));
  QTest::mouseClick(ok(), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), mrOk);
}

TEST_F(SelectFolder, PrefocusThatNoLongerExistsFocusesNothing) {
  // Prefocus matches exactly: a missing folder, a different letter case and a path without its
  // trailing slash all leave nothing focused and OK disabled.
  for (const char* path :
       {"/Personal Folders/Inbox/Gone/", "/personal folders/inbox/", "/Personal Folders/Inbox"}) {
    dialog->FetchFolders(path);
    EXPECT_EQ(tree->currentItem(), nullptr) << path << " (exact match only)";
    EXPECT_FALSE(ok()->isEnabled()) << path;
    EXPECT_EQ(dialog->currentfoldername(false, true, false), "") << path;
  }
}

// A clock on which every look costs two seconds.
class SlowClock : public Clock {
 public:
  TDateTime now() const override { return 0; }
  // Each reading of the monotonic clock moves it on two seconds, so after a few readings more than
  // five seconds seem to have passed. waitFor checks its predicate once and never blocks.
  int64_t monotonicMs() const override { return m_ms += 2000; }
  void sleep(int64_t) override {}
  bool waitFor(std::unique_lock<std::mutex>&, std::condition_variable&, int64_t,
               const std::function<bool()>& pred) override {
    return pred();
  }

 private:
  mutable int64_t m_ms = 0;
};

TEST_F(SelectFolder, PrefocusSearchGivesUpAfterFiveSeconds) {
  SlowClock slow;
  {
    ScopedClock use(slow);
    dialog->FetchFolders("/Personal Folders/Inbox/");
  }
  EXPECT_EQ(tree->currentItem(), nullptr);
  // With the real clock back, the same call focuses Inbox, which shows that the empty focus before
  // came from the deadline alone.
  dialog->FetchFolders("/Personal Folders/Inbox/");
  EXPECT_EQ(dialog->currentfoldername(false, false, false), "/Personal Folders/Inbox/");
}

TEST_F(SelectFolder, ContactsFolderRefusedUnlessAllowed) {
  open();
  // The contacts folder's item type is outside AllowedTypes {0}, so the status reports it, and
  // currentfoldername returns empty unless anyType is set.
  clickNode("/Personal Folders/Contacts/");
  EXPECT_EQ(status(), "not a mail folder");
  EXPECT_FALSE(ok()->isEnabled());
  EXPECT_EQ(dialog->currentfoldername(false, false, false), "");
  EXPECT_EQ(dialog->currentfoldername(false, true, false), "/Personal Folders/Contacts/");
  clickNode("/Personal Folders/Drafts/");
  EXPECT_TRUE(ok()->isEnabled());
  // AllowedTypes is read at each click, so adding type 2 lets the contacts folder pass on the next
  // click without fetching again.
  dialog->AllowedTypes = {0, 2};
  clickNode("/Personal Folders/Contacts/");
  EXPECT_EQ(status(), "/Personal Folders/Contacts/");
  EXPECT_TRUE(ok()->isEnabled());
}

TEST_F(SelectFolder, MultiSelectTicksPresetsAndKeepsUnseenOnes) {
  dialog->MultiSelect = true;
  // Presets match regardless of case: the lower-case inbox path is ticked and moved into
  // CheckedPaths with the folder's own spelling. The Archive path stays because that store is
  // never expanded.
  dialog->PresetPaths = {"/personal folders/INBOX/", "/Archive/Inbox/"};
  open();
  // Both presets count as unseen at first because no store branch has been read yet.
  EXPECT_EQ(unvisible(), "2 folders checked but not visible");
  EXPECT_TRUE(ok()->isEnabled()) << "presets alone enable OK";
  TFolderNode* inbox = node("/Personal Folders/Inbox/");
  ASSERT_NE(inbox, nullptr);
  EXPECT_EQ(inbox->checkState(0), Qt::Checked);
  EXPECT_EQ(dialog->CheckedPaths, std::vector<std::string>{"/Personal Folders/Inbox/"});
  EXPECT_EQ(dialog->CheckedEntryIDs, std::vector<std::string>{inbox->EntryID});
  EXPECT_EQ(dialog->PresetPaths, std::vector<std::string>{"/Archive/Inbox/"});
  // Stores, and folders outside AllowedTypes, get no tick box.
  EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable) << "stores: no box";
  EXPECT_FALSE(node("/Personal Folders/Contacts/")->flags() & Qt::ItemIsUserCheckable);

  // Ticking and unticking edit the parallel lists in place, so after Inbox is swapped for Drafts
  // exactly one path and one store id remain.
  node("/Personal Folders/Drafts/")->setCheckState(0, Qt::Checked);
  inbox->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(dialog->CheckedPaths, std::vector<std::string>{"/Personal Folders/Drafts/"});
  EXPECT_EQ(dialog->CheckedStoreIDs.size(), 1u);
  node("/Personal Folders/Drafts/")->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(dialog->CheckedPaths.empty());
  EXPECT_TRUE(ok()->isEnabled()) << "the unseen preset still counts";
  QTest::mouseClick(ok(), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), mrOk);
  EXPECT_EQ(dialog->PresetPaths, std::vector<std::string>{"/Archive/Inbox/"});
}

TEST_F(SelectFolder, NewFolderIsCreatedAndFocused) {
  open("/Personal Folders/Inbox/");
  newFolder("Project");
  auto inbox = stores.folder("/Personal Folders/Inbox");
  EXPECT_NO_THROW(inbox->Folders()->Item("Project"));
  EXPECT_EQ(inbox->Folders()->Item("Project")->DefaultItemType(), olMailItem);
  EXPECT_EQ(dialog->currentfoldername(false, false, false), "/Personal Folders/Inbox/Project/");
  EXPECT_TRUE(ok()->isEnabled());
}

TEST_F(SelectFolder, NewFolderFailuresShowTheRealReason) {
  open("/Personal Folders/Inbox/");
  struct Case {
    const char* name;
    QString error;
  } cases[] = {
      {"spam", "Creating folder failed|A folder with that name already exists."},
      {"", "Creating folder failed|empty folder name"},
  };
  for (const auto& c : cases) {
    QString error;
    newFolder(c.name, &error);
    EXPECT_EQ(error, c.error) << c.name;
    // Inbox holds only Spam, so a count of 1 shows that neither the clashing "spam" (the names
    // clash despite the different case) nor the empty name was created.
    EXPECT_EQ(stores.folder("/Personal Folders/Inbox")->Folders()->Count(), 1) << c.name;
    EXPECT_EQ(dialog->currentfoldername(false, false, false), "/Personal Folders/Inbox/")
        << c.name << ": the tree stays as it was";
  }
}

TEST_F(SelectFolder, TicksSurviveTheRefillAfterNewFolder) {
  dialog->MultiSelect = true;
  open();
  // The tick on Drafts must survive the refill that "New..." does, while the new folder starts
  // unticked.
  node("/Personal Folders/Drafts/")->setCheckState(0, Qt::Checked);
  clickNode("/Personal Folders/Inbox/");
  newFolder("Project");
  EXPECT_EQ(dialog->CheckedPaths, std::vector<std::string>{"/Personal Folders/Drafts/"});
  EXPECT_EQ(node("/Personal Folders/Drafts/")->checkState(0), Qt::Checked);
  EXPECT_EQ(node("/Personal Folders/Inbox/Project/")->checkState(0), Qt::Unchecked);
}

TEST_F(SelectFolder, NewFolderWithoutFocusedFolderAddsNothing) {
  open();
  // With nothing focused there is no parent folder, so nothing is created and no error box opens,
  // which is why no hook for one is passed.
  newFolder("Project");  // no folder to add to: logged, no error box
  EXPECT_EQ(stores.folder("/Personal Folders/Inbox")->Folders()->Count(), 1);
  EXPECT_EQ(tree->topLevelItemCount(), 2);
}

// The screenshot keeps its mail host alive as long as the dialog.
class HostHolder : public QObject {
 public:
  explicit HostHolder(QObject* parent) : QObject(parent) {}
  // Because the holder is parented to the dialog, Qt deletes it, and the fixture's host with it,
  // only when the dialog goes.
  TwoStores stores;
};

VEL_SCREENSHOT(dialogs_selectfolder) {
  auto dialog = CreateForm<Tfselectfolder>(0);
  auto* holder = new HostHolder(dialog.get());
  dialog->Application = holder->stores.host.app();
  dialog->FetchFolders("/Personal Folders/Inbox/Spam/");
  // release hands the dialog to the returned pointer, which from then on owns it and, through the
  // holder, the host.
  return std::unique_ptr<QWidget>(dialog.release());
}

VEL_SCREENSHOT(dialogs_selectfolder_multi) {
  auto dialog = CreateForm<Tfselectfolder>(0);
  auto* holder = new HostHolder(dialog.get());
  dialog->Application = holder->stores.host.app();
  dialog->MultiSelect = true;
  dialog->PresetPaths = {"/Personal Folders/Inbox/", "/Archive/Inbox/"};
  dialog->FetchFolders("/Personal Folders/Inbox/Spam/");
  return std::unique_ptr<QWidget>(dialog.release());
}

}  // namespace
}  // namespace vel
