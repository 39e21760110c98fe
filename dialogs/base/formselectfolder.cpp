/*
 * A modal folder picker. It lists the mail host's stores as top-level tree items and reads a
 * folder's subfolders only when its item is first expanded. Each TFolderNode carries the folder's
 * path ("/Store/Folder/"), its ids and its default item type; the path is what prefocus, checking
 * and the result go by. In single mode OK needs a focused folder of item type 0. With MultiSelect,
 * checked folders fill the parallel CheckedPaths, CheckedEntryIDs and CheckedStoreIDs lists, and a
 * preset path moves into them when its node is created. FetchFolders needs the controls built
 * first, and NewFolder refetches with the new folder as prefocus.
 */
#include "dialogs/base/formselectfolder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/loggingTS.h"
#include "core/mail/outlookfolders.h"
#include "dialogs/base/inputquery.h"
#include "dialogs/base/windowkit.h"
#include "mailhost/api/hosterror.h"

namespace vel {

using namespace mailhost;

namespace {

// The upper bound on time Prefocus spends walking and expanding the tree. When it runs out, the
// tree keeps no current item.
constexpr int64_t kPrefocusMs = 5000;
constexpr QSize kDesignSize(380, 440);

void trace(const std::string& line) {
  if (DebugOn(dbgDialogSelectOLFolder)) Log(line);
}

// Index of path in paths, compared without regard to case; -1 when missing.
int indexOfPath(const std::vector<std::string>& paths, const std::string& path) {
  // Paths compare case-insensitively here, while Prefocus and sortByPath compare them exactly.
  for (size_t i = 0; i < paths.size(); ++i)
    if (AnsiSameText(paths[i], path)) return static_cast<int>(i);
  return -1;
}

void sortByPath(std::vector<TFolderNode*>& nodes) {
  // The sort is stable, so folders with equal paths, such as two unreadable ones both named
  // unknown, keep the host's order.
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const TFolderNode* a, const TFolderNode* b) { return a->Path < b->Path; });
}

// The hourglass while folders are read.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Every item put into m_tree is created as a TFolderNode in AddStore or InitNode, and this
// static_cast depends on that.
TFolderNode* asNode(QTreeWidgetItem* item) {
  return static_cast<TFolderNode*>(item);
}

}  // namespace

Tfselectfolder::Tfselectfolder(std::uintptr_t parentWindow) : TParentedFormBase(parentWindow) {}

// The object names set here are what tests and lookups by name find, so renaming one breaks them.
void Tfselectfolder::CreateControls() {
  setObjectName("fselectfolder");
  setWindowTitle(QStringLiteral("Select folder"));
  SetHelpContext(this, kSelectFolderFormId);

  m_selectLabel = new QLabel(QStringLiteral("Select folder:"), this);
  m_selectLabel->setObjectName("Label1");
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName("vtnewfolderbrowser");
  m_tree->setColumnCount(1);
  m_tree->setHeaderHidden(true);
  m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
  m_tree->setSortingEnabled(false);
  m_unvisInfo = new QLabel(this);
  m_unvisInfo->setObjectName("lbunvisinfo");
  m_new = uikit::button(this, "bnew", "New...");
  const uikit::TOkCancelRow row = uikit::okCancelRow(this);
  m_ok = row.Ok;
  // OK stays disabled until UpdateOk or NodeClicked enables it.
  m_ok->setEnabled(false);
  m_cancel = row.Cancel;
  m_status = new QStatusBar(this);
  m_status->setObjectName("lbfolder");
  m_status->setSizeGripEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_new);
  buttons->addStretch();
  buttons->addWidget(row.Box);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 0);
  layout->addWidget(m_selectLabel);
  layout->addWidget(m_tree, 1);
  layout->addWidget(m_unvisInfo);
  layout->addLayout(buttons);
  layout->addWidget(m_status);
  resize(kDesignSize);

  // Children are read lazily on the first expansion. Each slot body runs inside GuardedLine with
  // its own log label.
  connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    GuardedLine("Tfselectfolder.vtnewfolderbrowserInitChildren exception",
                [this, item] { InitChildren(*asNode(item)); });
  });
  // Focus changes, by mouse or keyboard, update the status line and, in single mode, OK. A null
  // item is ignored by NodeClicked.
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    GuardedLine("Tfselectfolder.vtnewfolderbrowserClick exception",
                [this, item] { NodeClicked(asNode(item)); });
  });
  // itemChanged fires on check-box toggles but also on other item changes; NodeChecked ignores
  // items without a check box.
  connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    GuardedLine("Tfselectfolder.vtnewfolderbrowserChecked exception",
                [this, item] { NodeChecked(*asNode(item)); });
  });
  connect(m_ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_new, &QPushButton::clicked, this,
          [this] { GuardedLine("Tfselectfolder.NewFolder Exception", [this] { NewFolder(); }); });
}

void Tfselectfolder::FormCreate() {
  // Items 10 to 40 of the form's translations, for the title, the label, Cancel and New.
  Localize(kSelectFolderFormId, {{this, 10}, {m_selectLabel, 20}, {m_cancel, 30}, {m_new, 40}});
}

void Tfselectfolder::showEvent(QShowEvent* e) {
  TParentedFormBase::showEvent(e);
  // OK is decided again at show time, from MultiSelect, the checked and preset lists, and the
  // focus as they stand then.
  UpdateOk();
}

TFolderNode* Tfselectfolder::AddStore(Folders& stores, int index) {
  // A store node always shows an expand arrow and has ChildrenRead false, so its subfolders are
  // counted only when it is expanded.
  auto* node = new TFolderNode;
  node->IsStore = true;
  node->ChildrenRead = false;
  // stage records how far the host calls got, for the log. A store that fails part-way still
  // becomes a node with whatever was read, possibly an empty Name and the path "//".
  int stage = 1;
  try {
    const std::shared_ptr<MAPIFolder> store = stores.Item(index);
    stage = 2;
    node->Folders = store->Folders();
    stage = 3;
    node->Name = store->Name();
    // A store's path is "/Name/", the prefix that every folder path below it extends.
    node->Path = "/" + node->Name + "/";
    trace("Tfselectfolder.FetchFolders fm.Name=" + node->Name);
    stage = 4;
    node->EntryID = store->EntryID();
    node->StoreID = store->StoreID();
  } catch (const std::exception&) {
    Log("Tfselectfolder.FetchFolders Exception Access Folder stage=" + std::to_string(stage));
  }
  node->setText(0, ansiToQString(node->Name));
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return node;
}

void Tfselectfolder::FetchFolders(const std::string& prefocus) {
  trace("Tfselectfolder.FetchFolders in");
  // Signals stay blocked for the whole rebuild, so clear, setCurrentItem and expansions don't
  // reach NodeClicked, NodeChecked or InitChildren through the slots.
  const QSignalBlocker block(m_tree);
  try {
    if (!Application) throw HostError("no Application");
    const std::shared_ptr<Folders> stores = Application->GetNamespace("MAPI")->Folders();
    // The stores are fetched before clearing, so a failing host call leaves the old tree in place.
    m_tree->clear();
    std::vector<TFolderNode*> roots;
    const int count = stores->Count();
    // The host's collection is 1-based, hence i runs from 1 to Count.
    for (int i = 1; i <= count; ++i) roots.push_back(AddStore(*stores, i));
    sortByPath(roots);
    for (TFolderNode* node : roots) m_tree->addTopLevelItem(node);
    // Nothing focused until the prefocus or the user picks a folder (the tree would
    // otherwise focus its first store when it gets the keyboard focus).
    m_tree->setCurrentItem(nullptr);
    m_rootFolders = stores;
    if (!prefocus.empty()) {
      trace("Tfselectfolder.FetchFolders prefocus=" + prefocus);
      Prefocus(prefocus);
    }
    // Presets whose nodes were created during the prefocus walk have already left PresetPaths, so
    // the label counts only the rest.
    ShowUnvisibleCount();
  } catch (const std::exception&) {
    Log("Tfselectfolder.FetchFolders exception");
  }
  // This runs even after an exception, so the status bar and OK match whatever the tree holds.
  if (TFolderNode* node = FocusedNode())
    m_status->showMessage(ansiToQString(node->Path));
  else
    m_status->clearMessage();
  UpdateOk();
  trace("Tfselectfolder.FetchFolders out");
}

void Tfselectfolder::Prefocus(const std::string& prefocus) {
  const int64_t start = clock().monotonicMs();
  QTreeWidgetItem* item = m_tree->topLevelItem(0);
  // The walk descends only into an item whose path is a prefix of the target; the trailing slash
  // keeps "/Mail/" from matching "/Mailbox/". For "/Mail/Inbox/Sub/" it skips other stores, enters
  // "/Mail/", then "/Mail/Inbox/".
  while (item && clock().monotonicMs() - start < kPrefocusMs) {
    TFolderNode& node = *asNode(item);
    if (node.Path == prefocus) {
      // The expansions happen under FetchFolders' signal blocker, so itemExpanded does not fire.
      // Their children were already read by InitChildren on the way down.
      for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
      m_tree->setCurrentItem(item);
      item->setSelected(true);
      m_tree->scrollToItem(item);
      return;
    }
    if (!node.Path.empty() && prefocus.starts_with(node.Path)) {
      InitChildren(node);
      // child(0) is null for a folder without subfolders, which ends the walk without a match.
      item = item->child(0);
      continue;
    }
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : m_tree->indexOfTopLevelItem(item);
    // Without a next sibling the item becomes null and the walk ends; it never climbs back to the
    // parent's siblings.
    item = parent ? parent->child(index + 1) : m_tree->topLevelItem(index + 1);
  }
}

void Tfselectfolder::InitChildren(TFolderNode& node) {
  // The node is marked before reading, so even if Count throws, the folders are not read again on
  // the next expansion.
  if (node.ChildrenRead) return;
  node.ChildrenRead = true;
  const WaitCursor wait;
  // A node whose Folders could not be read counts as empty.
  const int count = node.Folders ? node.Folders->Count() : 0;
  std::vector<TFolderNode*> children;
  // InitNode takes 0-based indexes and adds one for the host's 1-based Item.
  for (int i = 0; i < count; ++i) children.push_back(InitNode(node, i));
  sortByPath(children);
  const QSignalBlocker block(m_tree);
  // The children are added with signals blocked, so signals raised by the insertion don't reach
  // the slots.
  for (TFolderNode* child : children) node.addChild(child);
  // With no subfolders the expand arrow is removed, so a store turns out to be empty only after
  // one expansion.
  if (count == 0) node.setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

TFolderNode* Tfselectfolder::InitNode(TFolderNode& parent, int index) {
  trace("Tfselectfolder.vtnewfolderbrowserInitNode in");
  auto* node = new TFolderNode;
  // These defaults stay when any host call below fails: the node still shows as "unknown" with
  // kUnreadableFolderType.
  node->Name = "unknown";
  node->DefaultItemType = kUnreadableFolderType;
  int subFolders = 0;
  try {
    const std::shared_ptr<MAPIFolder> folder = parent.Folders->Item(index + 1);
    node->Folders = folder->Folders();
    node->Name = folder->Name();
    node->EntryID = folder->EntryID();
    node->StoreID = folder->StoreID();
    node->DefaultItemType = folder->DefaultItemType();
    // Counting the subfolders now decides the arrow, while their nodes are still built only on
    // expansion.
    subFolders = node->Folders ? node->Folders->Count() : 0;
  } catch (const std::exception&) {
    // A folder the user may not read.
    Log("Tfselectfolder.vtnewfolderbrowserInitNode no ACL");
  }
  node->Path = parent.Path + node->Name + "/";
  node->setText(0, ansiToQString(node->Name));
  node->setChildIndicatorPolicy(subFolders > 0 ? QTreeWidgetItem::ShowIndicator
                                               : QTreeWidgetItem::DontShowIndicator);
  if (MultiSelect && Allowed(*node)) {
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    // A path already in CheckedPaths is ticked again, because FetchFolders does not clear the
    // checked lists on a refetch.
    bool ticked = indexOfPath(CheckedPaths, node->Path) >= 0;
    // A matching preset moves to the checked lists once, with the ids just read, and
    // ShowUnvisibleCount stops counting it.
    if (const int preset = indexOfPath(PresetPaths, node->Path); preset >= 0) {
      ticked = true;
      CheckedPaths.push_back(node->Path);
      CheckedEntryIDs.push_back(node->EntryID);
      CheckedStoreIDs.push_back(node->StoreID);
      PresetPaths.erase(PresetPaths.begin() + preset);
    }
    // The check state is set before the node is in the tree, so no itemChanged reaches
    // NodeChecked.
    node->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  }
  trace("Tfselectfolder.vtnewfolderbrowserInitNode out");
  return node;
}

void Tfselectfolder::ShowUnvisibleCount() {
  // Counts presets that no created node has matched yet, such as folders under stores never
  // expanded.
  m_unvisInfo->setText(PresetPaths.empty()
                           ? QString()
                           : QString::number(PresetPaths.size()) +
                                 QStringLiteral(" folders checked but not visible"));
}

TFolderNode* Tfselectfolder::FocusedNode() const {
  QTreeWidgetItem* item = m_tree->currentItem();
  return item ? asNode(item) : nullptr;
}

std::string Tfselectfolder::fullfoldername(const TFolderNode* node) const {
  return node ? node->Path : std::string();
}

std::string Tfselectfolder::currentfoldername(bool idMode, bool anyType, bool withStore) const {
  const TFolderNode* node = FocusedNode();
  if (!node) return {};
  // Without anyType, a folder of a type other than 0 gives an empty result, just as no focus does.
  if (!anyType && node->DefaultItemType != 0) return {};
  if (!idMode) return fullfoldername(node);
  // In id mode the result is the entry id, joined with the store id when withStore is set.
  return withStore ? JoinFolderEntry(node->EntryID, node->StoreID) : node->EntryID;
}

void Tfselectfolder::UpdateOk() {
  if (MultiSelect) {
    // In multi mode OK follows the checks, presets included, not the focus.
    m_ok->setEnabled(CheckedPaths.size() + PresetPaths.size() > 0);
    return;
  }
  const TFolderNode* node = FocusedNode();
  // Single mode needs a focused folder of type 0; when the focus moves, NodeClicked decides with
  // Allowed instead.
  m_ok->setEnabled(node && node->DefaultItemType == 0);
}

void Tfselectfolder::NodeClicked(TFolderNode* node) {
  if (!node) return;
  const bool allowed = Allowed(*node);
  m_status->showMessage(allowed ? ansiToQString(node->Path) : QStringLiteral("not a mail folder"));
  if (!MultiSelect) m_ok->setEnabled(allowed);
}

void Tfselectfolder::NodeChecked(TFolderNode& node) {
  // Items without a check box, such as stores and folders that Allowed rejected, are ignored.
  if (!(node.flags() & Qt::ItemIsUserCheckable)) return;
  // The three lists are parallel: one index names one folder in each, so every add and erase
  // touches all three.
  const int index = indexOfPath(CheckedPaths, node.Path);
  if (node.checkState(0) == Qt::Checked) {
    // Checking a path that is already listed adds nothing.
    if (index < 0) {
      CheckedPaths.push_back(node.Path);
      CheckedEntryIDs.push_back(node.EntryID);
      CheckedStoreIDs.push_back(node.StoreID);
    }
  } else if (index >= 0) {
    CheckedPaths.erase(CheckedPaths.begin() + index);
    CheckedEntryIDs.erase(CheckedEntryIDs.begin() + index);
    CheckedStoreIDs.erase(CheckedStoreIDs.begin() + index);
  }
  UpdateOk();
}

void Tfselectfolder::NewFolder() {
  std::string name;
  // Cancelling the name prompt ends here without touching the host.
  if (!InputQueryTranslated("Add new mail folder", "Foldername:", name)) return;
  std::shared_ptr<MAPIFolder> parent;
  std::string path;
  try {
    const std::shared_ptr<NameSpace> ns = Application->GetNamespace("MAPI");
    // These give the focused folder's path, of any type, and its entry id without the store id.
    path = currentfoldername(false, true, false);
    parent = ns->GetFolderFromID(currentfoldername(true, true, false));
  } catch (const std::exception&) {
    Log("Tfselectfolder.NewFolder Exception");
    // A failure to find the parent is only logged; the user sees no message.
    return;
  }
  try {
    parent->Folders()->Add(name, Variant(olFolderInbox));  // the Inbox kind: a mail folder
  } catch (const HostError& e) {
    // A name that exists gets the translated text; any other failure the host's own.
    const QString text =
        e.code() == MAPI_E_COLLISION
            ? TranslateText("A folder with that name already exists.", kSelectFolderFormId, 20, 1)
            : DisplayText(e.what());
    QMessageBox box(QMessageBox::Critical,
                    TranslateText("Creating folder failed", kSelectFolderFormId, 20, 2), text,
                    QMessageBox::Ok, this);
    box.setObjectName("newfoldererror");
    // Plain text, so a host message with markup characters shows as it is.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  // Refetching rebuilds the tree and focuses the new folder through its path, so "/Mail/Inbox/"
  // plus "News" gives "/Mail/Inbox/News/". Checked paths stay listed across the refetch.
  FetchFolders(path + name + "/");
}

}  // namespace vel
