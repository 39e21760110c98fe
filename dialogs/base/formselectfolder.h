// The folder picker: a tree of every store and its folders, read lazily through the mail
// host's object model (a folder's sub-folders when it is first expanded). Single choice (the
// spam folder) or tick boxes (watched folders, folders whose senders make a list), and
// "New..." makes a mail folder under the focused one. Folder paths are written with a trailing
// "/": /Personal Folders/Inbox/Spam/. The caller sets the fields, calls FetchFolders, shows
// the dialog and, after mrOk, reads currentfoldername or the checked and preset lists.
// GUI thread only.
#pragma once

#include <QTreeWidgetItem>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogs/base/parentedwnd.h"
#include "mailhost/api/outlook.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace vel {

constexpr int kSelectFolderFormId = 1200;
// DefaultItemType of a folder that could not be read.
constexpr int kUnreadableFolderType = 64;

// One folder (or store) of the tree with what was read of it.
class TFolderNode : public QTreeWidgetItem {
 public:
  // No tick box unless the picker gives it one.
  TFolderNode() { setFlags(flags() & ~Qt::ItemIsUserCheckable); }

  std::shared_ptr<mailhost::Folders> Folders;  // its sub-folders; null when not readable
  std::string Name;
  std::string Path;
  std::string EntryID;
  std::string StoreID;
  int DefaultItemType = 0;
  bool IsStore = false;
  bool ChildrenRead = false;
};

class Tfselectfolder : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfselectfolder(std::uintptr_t parentWindow);

  // Set by the caller before FetchFolders.
  std::shared_ptr<mailhost::Application> Application;
  std::set<int> AllowedTypes{0};  // item types that can be chosen or ticked
  bool MultiSelect = false;
  // Ticked folders (parallel lists).
  std::vector<std::string> CheckedPaths;
  std::vector<std::string> CheckedEntryIDs;
  std::vector<std::string> CheckedStoreIDs;
  // Paths to start ticked; a path moves into the checked lists when its folder is first
  // shown. What stays here was "checked but not visible" and is kept by the caller.
  std::vector<std::string> PresetPaths;

  // Fills the tree with every store and focuses prefocus (when not empty) within 5 seconds.
  void FetchFolders(const std::string& prefocus);
  // The focused folder: its path, or in id mode its EntryID (+ TAB + StoreID with store).
  // Empty when nothing is focused or, unless anyType, when it is not a mail folder.
  std::string currentfoldername(bool idMode, bool anyType, bool withStore) const;
  std::string fullfoldername(const TFolderNode* node) const;

  QTreeWidget* Tree() const { return m_tree; }

 protected:
  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;

 private:
  TFolderNode* FocusedNode() const;
  bool Allowed(const TFolderNode& node) const { return AllowedTypes.count(node.DefaultItemType); }
  TFolderNode* AddStore(mailhost::Folders& stores, int index);
  void InitChildren(TFolderNode& node);
  TFolderNode* InitNode(TFolderNode& parent, int index);
  void Prefocus(const std::string& prefocus);
  void ShowUnvisibleCount();
  void UpdateOk();
  void NodeClicked(TFolderNode* node);
  void NodeChecked(TFolderNode& node);
  void NewFolder();

  QTreeWidget* m_tree = nullptr;
  QLabel* m_selectLabel = nullptr;
  QLabel* m_unvisInfo = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_new = nullptr;
  QStatusBar* m_status = nullptr;
  std::shared_ptr<mailhost::Folders> m_rootFolders;
};

}  // namespace vel
