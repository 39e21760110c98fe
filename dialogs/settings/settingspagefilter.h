// The page " Searchfilter ": the rule list of filter.dat as the dialog holds it (the data's
// RuleList), by group (a tree with tri-state group boxes, rules moved between groups by drag
// and drop) or by execution order (a check list with moves), with the information panel of
// the chosen rule and the buttons that add, copy, edit, delete, import and export rules.
// New and changed rules come from the filter builder through the dialog (NewFilter,
// EditFilter); with "only show active" each row or node still acts on the rule it shows.
// Every change stays in the data until OK. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "dialogs/settings/settingspage.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vel {

class TFilter;
class TFilterlist;

class TFilterPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TFilterPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override;
  void LoadPage(const TSettingsData& Data) override;

  // Rebuilds the shown view from the rule list; both texts may be empty.
  void DisplayRulelist(const std::string& GroupToSelect, const std::string& NameToSelect);
  // Fills the information panel (empties it without a rule).
  void ShowFilterInfo(const TFilter* Rule);

  // The buttons and menu items (public for the tests).
  void AddClick();
  void CopyClick();
  void EditClick();
  void DeleteClick();
  void MoveClick(bool Up);
  void RemoveExpiredClick();
  void ImportClick();
  void ExportClick();
  void ContactWebsiteClick();
  void ImportSpamPalClick();
  void MergeDefaultsClick();
  // Drag and drop in the group view: the rule of RuleNode joins the group of Target.
  bool DropRule(QTreeWidgetItem* RuleNode, QTreeWidgetItem* Target);

  bool ByGroup() const;
  // The merge mode of imports: 2 while "Append non-existing" is ticked, else 1.
  int32_t MergeMode() const;
  // The rule index a tree node or an execution row stands for (-1: a group node or none).
  static int RuleOf(const QTreeWidgetItem* Node);
  int RuleOfRow(int Row) const;

  // Item data of a tree node: the rule's index in the list (-1 for a group node).
  static constexpr int kRuleRole = Qt::UserRole;
  static constexpr const char* kUnsortedCaption = "unsorted";
  static constexpr int kDeleteQuestion = 1006;
  static constexpr int kDeleteGroupQuestion = 1007;

 private:
  TFilterlist& rules() const;
  int focusedRule() const;
  void fillTree(const std::string& GroupToSelect, const std::string& NameToSelect);
  void fillList(const std::string& NameToSelect);
  void treeChanged(QTreeWidgetItem* Item, int Column);
  void rowChanged(QListWidgetItem* Item);
  void setAllActive(bool Active);
  void deleteInTree();
  void deleteInList();

  QCheckBox* m_enabled;
  QTabWidget* m_views;
  QWidget* m_byGroup;
  QWidget* m_byExecution;
  QTreeWidget* m_tree;
  QListWidget* m_list;
  QToolButton* m_up;
  QToolButton* m_down;
  QCheckBox* m_all;
  QCheckBox* m_none;
  QLabel* m_allLabel;
  QCheckBox* m_onlyActive;
  QLabel* m_crc;
  QLabel* m_expression;
  QLabel* m_headItem;
  QLabel* m_info;
  QLabel* m_comment;
  QPushButton* m_add;
  QPushButton* m_copy;
  QPushButton* m_edit;
  QPushButton* m_delete;
  QPushButton* m_removeExpired;
  QToolButton* m_import;
  QPushButton* m_export;
  QPushButton* m_tools;
  QCheckBox* m_logUsage;
  QAction* m_mergeNew;
  QAction* m_overwrite;
  QAction* m_appendAll;
  std::vector<int> m_rowRules;  // execution view: the rule index of each row
  bool m_filling = false;
  int m_importFilter = 1;
};

}  // namespace vel
