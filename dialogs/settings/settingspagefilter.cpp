/*
 * Edits the filter rules held in the dialog's data (Data().RuleList) through two views: a tree of
 * groups and a list in execution order. Only the current tab's view is filled. Tree nodes map back
 * to rule indexes through kRuleRole, list rows through m_rowRules. Every action changes the rule
 * list directly, then calls DisplayRulelist to refill the view, naming a group and rule to select.
 * m_filling keeps the check-change handlers from writing while a view is being filled. New and
 * edited rules come from the edition's windows; import, export and merges go through the rule
 * exchange functions.
 */
#include "dialogs/settings/settingspagefilter.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "controls/modalresult.h"
#include "controls/shellservice.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/folders.h"
#include "core/engines/filter.h"
#include "core/engines/filterlist.h"
#include "dialogs/base/filechooser.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/ruleexchange.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

// Where new rules are offered.
constexpr const char* kRulesWebPage = "https://www.velmorant.org/rules/";

// The flag texts of the information panel, for the action bits 0 to 10.
constexpr const char* kFlagTexts[] = {"Hit is Spam, ",      "Hit is Score, ", "Mark White, ",
                                      "Stopp processing, ", "Negate, ",       "AND next, ",
                                      "Remove White, ",     "Reset Score, ",  "Negate Score, ",
                                      "Mimedecoded, ",      "Case sensitiv, "};

// The group tree: only rule nodes are dragged, only top-level nodes take a drop, and the
// drop is the page's (no item is moved by the view itself).
class TRuleTree : public QTreeWidget {
 public:
  explicit TRuleTree(QWidget* parent) : QTreeWidget(parent) {}
  // Set by the page's constructor, which routes it to DropRule.
  std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* target)> OnDrop;

 protected:
  // A drop is allowed only onto a top-level group node, and only while the current item is a rule
  // node. Group nodes store -1 as their rule index, so they never count as dragged rules.
  bool accepts(QDropEvent* e) const {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    QTreeWidgetItem* dragged = currentItem();
    return target && !target->parent() && dragged && TFilterPage::RuleOf(dragged) >= 0;
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (accepts(e)) {
      e->setDropAction(Qt::MoveAction);
      e->accept();
    } else {
      e->ignore();
    }
  }
  // The event is accepted but with IgnoreAction, so the InternalMove view does not move or remove
  // the item itself; the page's DropRule moves the node instead. accepts() runs before the drop
  // action changes.
  void dropEvent(QDropEvent* e) override {
    const bool ok = accepts(e);
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    QTreeWidgetItem* dragged = currentItem();
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (ok && OnDrop) OnDrop(dragged, target);
  }
};

// The info labels wrap and stick to the top, so long expressions and comments stay inside the
// 210-pixel panel.
QLabel* infoLabel(QWidget* parent, const char* name) {
  QLabel* l = label(parent, name, "");
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

QToolButton* arrowButton(QWidget* parent, const char* name, Qt::ArrowType arrow) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setArrowType(arrow);
  return b;
}

}  // namespace

TFilterPage::TFilterPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  m_enabled = bound.checkBox(this, "cbsearchexpr", userini::SearchexpreEnabled, "enabled");
  layout->addWidget(m_enabled);

  // The tab widget takes the row's spare width, and the info panel keeps its fixed width beside
  // it.
  auto* middle = new QHBoxLayout;
  layout->addLayout(middle, 1);
  m_views = new QTabWidget(this);
  m_views->setObjectName("pcexpressionlistpage");
  middle->addWidget(m_views, 1);

  m_byGroup = new QWidget;
  m_byGroup->setObjectName("tsbygroup");
  auto* groupLayout = new QVBoxLayout(m_byGroup);
  auto* tree = new TRuleTree(m_byGroup);
  m_tree = tree;
  m_tree->setObjectName("vtvexpressions");
  m_tree->setHeaderHidden(true);
  // The drag and drop mode lets rule nodes be dragged, but TRuleTree overrides the drop, so only
  // DropRule changes the tree.
  m_tree->setDragDropMode(QAbstractItemView::InternalMove);
  m_tree->setDefaultDropAction(Qt::MoveAction);
  groupLayout->addWidget(m_tree);
  m_views->addTab(m_byGroup, text(" Show by group "));

  m_byExecution = new QWidget;
  m_byExecution->setObjectName("tsbyexecution");
  auto* execLayout = new QHBoxLayout(m_byExecution);
  m_list = new QListWidget(m_byExecution);
  m_list->setObjectName("clrulelist");
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  execLayout->addWidget(m_list, 1);
  auto* side = new QVBoxLayout;
  m_up = arrowButton(m_byExecution, "sbmoveregexprup", Qt::UpArrow);
  m_down = arrowButton(m_byExecution, "sbmoveregexprdown", Qt::DownArrow);
  // The box has no text; its caption is the separate label m_allLabel, which gets localization id
  // 4130. It starts ticked, as setAllActive leaves it.
  m_all = checkBox(m_byExecution, "cball", "");
  m_all->setChecked(true);
  m_allLabel = label(m_byExecution, "Label26", "all");
  m_none = checkBox(m_byExecution, "cbnone", "none");
  side->addWidget(m_up);
  side->addWidget(m_down);
  side->addStretch(1);
  auto* allRow = new QHBoxLayout;
  allRow->addWidget(m_all);
  allRow->addWidget(m_allLabel);
  allRow->addStretch(1);
  side->addLayout(allRow);
  side->addWidget(m_none);
  execLayout->addLayout(side);
  m_views->addTab(m_byExecution, text(" Show by execution order "));

  auto* panel = new QWidget(this);
  panel->setObjectName("pnfilterinfo");
  panel->setFixedWidth(210);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  m_onlyActive = checkBox(panel, "cbonlyshowactive", "only show active");
  panelLayout->addWidget(m_onlyActive);
  m_crc = infoLabel(panel, "lbcrc");
  m_expression = infoLabel(panel, "lbexpression");
  m_headItem = infoLabel(panel, "lbheaditem");
  m_info = infoLabel(panel, "lbinfo");
  m_comment = infoLabel(panel, "lbcomment");
  for (QLabel* l : {m_crc, m_expression, m_headItem, m_info, m_comment}) panelLayout->addWidget(l);
  panelLayout->addStretch(1);
  middle->addWidget(panel);

  m_add = button(this, "baddregexpr", "Add");
  m_copy = button(this, "bcopy", "Copy");
  m_edit = button(this, "beditregexpr", "Edit");
  m_delete = button(this, "bdeleteregexpr", "Delete");
  m_removeExpired = button(this, "bremoveexpired", "remove Expired");
  m_import = new QToolButton(this);
  m_import->setObjectName("bimportregexpr");
  m_import->setText(text("Import"));
  // The button's main part runs ImportClick, and its arrow opens the merge style menu.
  m_import->setPopupMode(QToolButton::MenuButtonPopup);
  auto* styles = new QMenu(m_import);
  styles->setObjectName("pmmergstyle");
  auto* group = new QActionGroup(styles);
  m_mergeNew = styles->addAction(text("Append non-existing"));
  m_mergeNew->setObjectName("Mergenew1");
  m_overwrite = styles->addAction(text("Overwrite existing, append non-existing"));
  m_overwrite->setObjectName("Overwriteexisting1");
  m_appendAll = styles->addAction(text("Append all (might creates duplicates)"));
  m_appendAll->setObjectName("Append1");
  // Only these two actions are checkable and in the exclusive group, so exactly one of them is
  // ticked; MergeMode reads only m_mergeNew.
  for (QAction* a : {m_mergeNew, m_overwrite}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  m_mergeNew->setChecked(true);
  m_import->setMenu(styles);
  m_export = button(this, "bexportregexpr", "Export");
  m_tools = button(this, "btools", "Tools");
  auto* tools = new QMenu(m_tools);
  tools->setObjectName("pmtools");
  QAction* website = tools->addAction(text("Contact Velmorant Website for new Filter Rules"));
  website->setObjectName("Contactwebsite1");
  QAction* spampal = tools->addAction(text("Import SpamPal/RegEx Filter"));
  spampal->setObjectName("ImportSpamPal1");
  QAction* merge = tools->addAction(text("Merge new default filters"));
  merge->setObjectName("Mergenewdefaults1");
  m_tools->setMenu(tools);
  m_logUsage =
      bound.checkBox(this, "cblogfilterusage", userini::SearchexpreLogUsage, "log filter usage");
  row(layout, {m_add, m_copy, m_edit, m_delete, m_removeExpired, m_import, m_export, m_tools,
               nullptr, m_logUsage});

  tree->OnDrop = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    guarded("vtvexpressionsDragDrop", [&] { DropRule(dragged, target); });
  };
  connect(m_tree, &QTreeWidget::itemChanged, this, &TFilterPage::treeChanged);
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Both the tree and the list show the info of the newly current rule, or clear the panel when
    // the node is a group or the index is out of range.
    const int r = RuleOf(item);
    ShowFilterInfo(r >= 0 && r < rules().Count() ? rules()[r] : nullptr);
  });
  connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Double-clicking a group node does nothing; only rule nodes open the editor.
    if (RuleOf(item) >= 0) guarded("vtvexpressionsDblClick", [this] { EditClick(); });
  });
  connect(m_list, &QListWidget::itemChanged, this, &TFilterPage::rowChanged);
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    const int r = RuleOfRow(row);
    ShowFilterInfo(r >= 0 ? rules()[r] : nullptr);
  });
  connect(m_list, &QListWidget::itemDoubleClicked, this,
          [this] { guarded("clrulelistDblClick", [this] { EditClick(); }); });
  // Only the visible view is filled, so switching tabs fills the newly shown one, with nothing to
  // select.
  connect(m_views, &QTabWidget::currentChanged, this, [this] { DisplayRulelist({}, {}); });
  onClick(m_onlyActive, "cbonlyshowactiveClick", [this] { DisplayRulelist({}, {}); });
  // Both boxes act as buttons: each click sets every rule, and setAllActive resets the boxes
  // afterwards.
  onClick(m_all, "cballClick", [this] { setAllActive(true); });
  onClick(m_none, "cbnoneClick", [this] { setAllActive(false); });
  onClick(m_up, "sbmoveregexprupClick", [this] { MoveClick(true); });
  onClick(m_down, "sbmoveregexprdownClick", [this] { MoveClick(false); });
  onClick(m_add, "baddregexprClick", [this] { AddClick(); });
  onClick(m_copy, "bcopyClick", [this] { CopyClick(); });
  onClick(m_edit, "beditregexprClick", [this] { EditClick(); });
  onClick(m_delete, "bdeleteregexprClick", [this] { DeleteClick(); });
  onClick(m_removeExpired, "bremoveexpiredClick", [this] { RemoveExpiredClick(); });
  onClick(m_import, "bimportregexprClick", [this] { ImportClick(); });
  onClick(m_export, "bexportregexprClick", [this] { ExportClick(); });
  connect(website, &QAction::triggered, this,
          [this] { guarded("Contactwebsite1Click", [this] { ContactWebsiteClick(); }); });
  connect(spampal, &QAction::triggered, this,
          [this] { guarded("ImportSpamPal1Click", [this] { ImportSpamPalClick(); }); });
  connect(merge, &QAction::triggered, this,
          [this] { guarded("Mergenewdefaults1Click", [this] { MergeDefaultsClick(); }); });
}

std::vector<TLocalizeItem> TFilterPage::LocalizeItems() {
  return {{m_add, 4000},      {m_byGroup, 4030},   {m_byExecution, 4040}, {m_enabled, 4050},
          {m_copy, 4060},     {m_edit, 4070},      {m_delete, 4080},      {m_removeExpired, 4090},
          {m_import, 4100},   {m_export, 4110},    {m_allLabel, 4130},    {m_onlyActive, 4140},
          {m_logUsage, 4150}, {m_mergeNew, 10140}, {m_overwrite, 10150},  {m_appendAll, 10160}};
}

// RuleList must be set whenever the page works with rules; the pointer is dereferenced without a
// test.
TFilterlist& TFilterPage::rules() const {
  return *Context().Data().RuleList;
}

void TFilterPage::LoadPage(const TSettingsData& Data) {
  DisplayRulelist(Data.RuleToSelect.first, Data.RuleToSelect.second);
}

bool TFilterPage::ByGroup() const {
  return m_views->currentWidget() == m_byGroup;
}

// Any state but "Append non-existing" gives the replace mode.
int32_t TFilterPage::MergeMode() const {
  return m_mergeNew->isChecked() ? kMergeAppendNew : kMergeReplace;
}

int TFilterPage::RuleOf(const QTreeWidgetItem* Node) {
  return Node ? Node->data(0, kRuleRole).toInt() : -1;
}

// Rows outside the last fill's mapping give -1.
int TFilterPage::RuleOfRow(int Row) const {
  return Row >= 0 && Row < static_cast<int>(m_rowRules.size()) ? m_rowRules[Row] : -1;
}

int TFilterPage::focusedRule() const {
  if (ByGroup()) return RuleOf(m_tree->currentItem());
  QListWidgetItem* item = m_list->currentItem();
  // In the list, the current item can be unselected, for example after Ctrl-clicking it away. Such
  // an item counts as no rule.
  return item && item->isSelected() ? RuleOfRow(m_list->row(item)) : -1;
}

void TFilterPage::DisplayRulelist(const std::string& GroupToSelect,
                                  const std::string& NameToSelect) {
  // The fill functions also block the views' signals. The flag additionally covers handlers
  // reached while a fill is running.
  m_filling = true;
  if (ByGroup())
    fillTree(GroupToSelect, NameToSelect);
  else
    fillList(NameToSelect);
  m_filling = false;
}

// Group nodes appear in the order their first rule appears, and rules keep list order inside each
// group. For example, rules A(g1), B(no group), C(g1) give g1 [A, C] and then the unsorted node
// [B]. Group nodes are auto-tristate drop targets that cannot be dragged; rule nodes are draggable
// but never drop targets.
void TFilterPage::fillTree(const std::string& GroupToSelect, const std::string& NameToSelect) {
  QSignalBlocker block(m_tree);
  m_tree->setUpdatesEnabled(false);
  m_tree->clear();
  const bool onlyActive = m_onlyActive->isChecked();
  QTreeWidgetItem* unsorted = nullptr;
  auto groupNode = [this](const QString& caption) {
    auto* node = new QTreeWidgetItem(m_tree, {caption});
    node->setData(0, kRuleRole, -1);
    node->setFlags(
        (node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate | Qt::ItemIsDropEnabled) &
        ~Qt::ItemIsDragEnabled);
    node->setCheckState(0, Qt::Unchecked);
    return node;
  };
  const TFilterlist& list = rules();
  for (int i = 0; i < list.Count(); ++i) {
    const TFilter& rule = *list[i];
    if (onlyActive && !rule.Active) continue;
    QTreeWidgetItem* parent = nullptr;
    if (rule.GroupName.empty()) {
      // The unsorted node is made only when some shown rule has no group.
      if (!unsorted) unsorted = groupNode(text(kUnsortedCaption));
      parent = unsorted;
    } else {
      const QString caption = ansiToQString(rule.GroupName);
      // The unsorted node is skipped in this search, so a group whose name equals its caption
      // still gets a node of its own.
      for (int g = 0; g < m_tree->topLevelItemCount() && !parent; ++g) {
        QTreeWidgetItem* top = m_tree->topLevelItem(g);
        if (top != unsorted && top->text(0) == caption) parent = top;
      }
      if (!parent) parent = groupNode(caption);
    }
    auto* node = new QTreeWidgetItem(parent, {ansiToQString(rule.FilterName)});
    node->setData(0, kRuleRole, i);
    node->setFlags((node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) &
                   ~Qt::ItemIsDropEnabled);
    node->setCheckState(0, rule.Active ? Qt::Checked : Qt::Unchecked);
  }
  m_tree->setUpdatesEnabled(true);
  // Without a group to select, the refilled tree has no current item.
  if (GroupToSelect.empty()) return;
  const QString group = ansiToQString(GroupToSelect);
  // The matching group node becomes current first. The first child whose rule has the wanted name
  // then replaces it; if no child matches, the group node stays current.
  for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
    QTreeWidgetItem* top = m_tree->topLevelItem(g);
    if (top->text(0) != group) continue;
    top->setExpanded(true);
    m_tree->setCurrentItem(top);
    m_tree->setFocus();
    for (int c = 0; c < top->childCount(); ++c) {
      const int r = RuleOf(top->child(c));
      if (r >= 0 && list[r]->FilterName == NameToSelect) {
        m_tree->setCurrentItem(top->child(c));
        break;
      }
    }
    break;
  }
  // The tree's signals were blocked during the fill, so the info panel is updated here by hand.
  const int r = RuleOf(m_tree->currentItem());
  ShowFilterInfo(r >= 0 ? list[r] : nullptr);
}

// Rows map to rule indexes through m_rowRules. With "only show active", inactive rules get no row,
// so a row differs from its index. For example, rules 0 and 2 active and rule 1 inactive give
// m_rowRules [0, 2]. The first rule with the wanted name is selected.
void TFilterPage::fillList(const std::string& NameToSelect) {
  QSignalBlocker block(m_list);
  m_list->setUpdatesEnabled(false);
  m_list->clear();
  m_rowRules.clear();
  const bool onlyActive = m_onlyActive->isChecked();
  const TFilterlist& list = rules();
  int select = -1;
  for (int i = 0; i < list.Count(); ++i) {
    const TFilter& rule = *list[i];
    if (onlyActive && !rule.Active) continue;
    auto* item =
        new QListWidgetItem(ansiToQString(rule.FilterName + " ID:" + rule.GetFilterID()), m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(rule.Active ? Qt::Checked : Qt::Unchecked);
    // select is taken before the push, so it is the row this rule is about to get.
    if (select < 0 && !NameToSelect.empty() && rule.FilterName == NameToSelect)
      select = static_cast<int>(m_rowRules.size());
    m_rowRules.push_back(i);
  }
  m_list->setUpdatesEnabled(true);
  if (select >= 0) m_list->setCurrentRow(select);
}

void TFilterPage::ShowFilterInfo(const TFilter* Rule) {
  if (!Rule) {
    for (QLabel* l : {m_crc, m_expression, m_headItem, m_info, m_comment}) l->clear();
    return;
  }
  m_expression->setText(ansiToQString("Expression: " + Rule->Expression));
  m_headItem->setText(ansiToQString("Headitem: " + Rule->HeadItem));
  m_comment->setText(ansiToQString("Comment: " + Rule->Comment));
  m_crc->setText(ansiToQString("ID: " + Rule->GetFilterID()));
  std::string flags = "Flags: ";
  if (Rule->IsRegExpr) flags += "Regular Expression, ";
  // Bit b of the actions adds kFlagTexts[b], so the array needs one entry per bit up to
  // TFilterFlag::IgnoreCase.
  for (int bit = 0; bit <= static_cast<int>(TFilterFlag::IgnoreCase); ++bit)
    if (Rule->Actions.contains(static_cast<TFilterFlag>(bit))) flags += kFlagTexts[bit];
  // A zero score is not shown.
  if (Rule->Score != 0) flags += "Score=" + std::to_string(Rule->Score) + " ";
  m_info->setText(ansiToQString(flags));
}

void TFilterPage::treeChanged(QTreeWidgetItem* Item, int Column) {
  // Only the check column counts. Changes during a fill are the view's own, not the user's.
  if (m_filling || Column != 0) return;
  const int r = RuleOf(Item);
  // A group node's own change is ignored because its index is -1; with auto-tristate, its
  // children's check changes arrive as their own items.
  if (r >= 0 && r < rules().Count()) rules()[r]->Active = Item->checkState(0) == Qt::Checked;
}

void TFilterPage::rowChanged(QListWidgetItem* Item) {
  if (m_filling || !Item) return;
  const int r = RuleOfRow(m_list->row(Item));
  // The row is mapped through m_rowRules, so a filtered list still changes the right rule.
  if (r >= 0) rules()[r]->Active = Item->checkState() == Qt::Checked;
}

void TFilterPage::setAllActive(bool Active) {
  TFilterlist& list = rules();
  // Hidden inactive rules are set too, not only the rows shown.
  for (int i = 0; i < list.Count(); ++i) list[i]->Active = Active;
  DisplayRulelist({}, {});
  // "all" is ticked again even after "none", so both boxes keep working as one-shot actions.
  m_all->setChecked(true);
  m_none->setChecked(false);
}

void TFilterPage::AddClick() {
  std::string group;
  if (ByGroup()) {
    if (QTreeWidgetItem* node = m_tree->currentItem()) {
      const int r = RuleOf(node);
      // The new rule is preset with the current rule's group, or with the caption of a selected
      // group node. In the list view, or with nothing current, the preset is empty.
      group = r >= 0 ? rules()[r]->GroupName : qStringToAnsi(node->text(0));
    }
  }
  std::unique_ptr<TFilter> rule = Context().Windows().NewFilter(group);
  if (!rule) return;
  // An empty group is shown under the unsorted node, so its caption is what DisplayRulelist must
  // look for.
  const std::string g = rule->GroupName.empty() ? kUnsortedCaption : rule->GroupName;
  const std::string name = rule->FilterName;
  // The name is read before the move, since rule is empty afterwards.
  rules().Add(std::move(rule));
  DisplayRulelist(g, name);
}

void TFilterPage::CopyClick() {
  const int r = focusedRule();
  if (r < 0 || r >= rules().Count()) return;
  const TFilter& source = *rules()[r];
  // Add returns the new rule's index. The copy is selected and then opened in the editor by that
  // index.
  const int index = rules().Add(source.Clone());
  const TFilter& copy = *rules()[index];
  DisplayRulelist(copy.GroupName.empty() ? kUnsortedCaption : copy.GroupName, copy.FilterName);
  Context().Windows().EditFilter(index);
}

void TFilterPage::EditClick() {
  const int r = focusedRule();
  if (r >= 0 && r < rules().Count()) Context().Windows().EditFilter(r);
}

void TFilterPage::DeleteClick() {
  if (ByGroup())
    deleteInTree();
  else
    deleteInList();
}

void TFilterPage::deleteInList() {
  std::vector<int> doomed;
  // Selected rows are mapped to rule indexes; rows without a rule are skipped.
  for (int row : selectedRows(*m_list))
    if (RuleOfRow(row) >= 0) doomed.push_back(RuleOfRow(row));
  if (doomed.empty()) return;
  if (AskYesNo(kDeleteQuestion, "Delete filter", "Do you really want to delete this filter?",
               true) != mrYes) {
    return;
  }
  // Deleting from the highest index down keeps the lower indexes valid. For example, [2, 5]
  // deletes 5 and then 2; in ascending order, deleting 2 would shift rule 5 to 4.
  std::sort(doomed.begin(), doomed.end(), std::greater<>());
  for (int r : doomed) rules().Delete(r);
  DisplayRulelist({}, {});
  // After a delete, the first row becomes current.
  if (m_list->count() > 0) m_list->setCurrentRow(0);
}

void TFilterPage::deleteInTree() {
  QTreeWidgetItem* node = m_tree->currentItem();
  if (!node) return;
  const int r = RuleOf(node);
  std::vector<int> doomed;
  if (r >= 0) {
    if (AskYesNo(kDeleteQuestion, "Delete filter", "Do you really want to delete this filter?",
                 true) != mrYes) {
      return;
    }
    doomed.push_back(r);
  } else {
    // A group node without children has nothing to delete.
    if (node->childCount() == 0) return;
    if (AskYesNo(kDeleteGroupQuestion, "Delete filter group",
                 "Do you really want to delete the entire filter group?", true) != mrYes) {
      return;
    }
    // Every rule of the group, those hidden by "only show active" too.
    const std::string group = rules()[RuleOf(node->child(0))]->GroupName;
    for (int i = 0; i < rules().Count(); ++i)
      if (rules()[i]->GroupName == group) doomed.push_back(i);
  }
  // The node selected afterwards: the next sibling, else the previous one.
  QTreeWidgetItem* parent = node->parent();
  const int index = parent ? parent->indexOfChild(node) : m_tree->indexOfTopLevelItem(node);
  const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
  auto sibling = [&](int i) { return parent ? parent->child(i) : m_tree->topLevelItem(i); };
  // For example, deleting child 2 of 3 gives index + 1 = 3, which is not below 3, so child 1 is
  // selected. The only node of a level gives no selection.
  QTreeWidgetItem* next =
      index + 1 < count ? sibling(index + 1) : (index > 0 ? sibling(index - 1) : nullptr);
  // The group and name to select are read before any Delete, while RuleOf(next) still points at
  // the right rule.
  std::string group, name;
  if (next) {
    if (parent) {
      group = qStringToAnsi(parent->text(0));
      name = rules()[RuleOf(next)]->FilterName;
    } else {
      group = qStringToAnsi(next->text(0));
    }
  }
  std::sort(doomed.begin(), doomed.end(), std::greater<>());
  for (int i : doomed) rules().Delete(i);
  DisplayRulelist(group, name);
}

void TFilterPage::MoveClick(bool Up) {
  // Moving is only possible in the execution-order list.
  if (ByGroup()) return;
  const int row = m_list->currentRow();
  const int other = Up ? row - 1 : row + 1;
  if (row < 0 || other < 0 || other >= static_cast<int>(m_rowRules.size())) return;
  // The rules of two adjacent rows are swapped. With "only show active" these may not be adjacent
  // in the rule list: rows [0, 2] and moving row 1 up swaps rules 2 and 0 around inactive rule 1.
  rules().Exchange(m_rowRules[row], m_rowRules[other]);
  DisplayRulelist({}, {});
  // The selection follows the moved rule to its new row.
  m_list->setCurrentRow(other);
}

bool TFilterPage::DropRule(QTreeWidgetItem* RuleNode, QTreeWidgetItem* Target) {
  const int r = RuleOf(RuleNode);
  // The checks repeat TRuleTree::accepts, so a direct call with a group node or a nested target
  // changes nothing and returns false.
  if (r < 0 || !Target || Target->parent() || r >= rules().Count()) return false;
  // The target's caption becomes the rule's group name.
  rules()[r]->GroupName = qStringToAnsi(Target->text(0));
  QSignalBlocker block(m_tree);
  QTreeWidgetItem* from = RuleNode->parent();
  // The node is moved by hand instead of refilling, with signals blocked so the move does not run
  // treeChanged.
  from->removeChild(RuleNode);
  Target->addChild(RuleNode);
  // A group emptied by the drop loses its node, as a refill would show it.
  if (from->childCount() == 0) delete from;
  m_tree->setCurrentItem(RuleNode);
  return true;
}

void TFilterPage::RemoveExpiredClick() {
  // Expiry is judged against the current time from Now().
  RemoveExpiredRules(rules(), Now());
  DisplayRulelist({}, {});
}

void TFilterPage::ImportClick() {
  FileRequest request;
  request.filters = text(kRuleFileFilters);
  // The filter chosen in the last import is offered again while the page lives.
  request.filterIndex = m_importFilter;
  auto choice = fileChooser().chooseFile(this, request);
  if (!choice) return;
  m_importFilter = choice->filterIndex;
  // The merge style ticked in the Import menu decides how imported rules meet existing ones.
  ImportRules(rules(), qStringToAnsi(choice->path), choice->filterIndex, MergeMode());
  DisplayRulelist({}, {});
}

void TFilterPage::ExportClick() {
  FileRequest request;
  request.save = true;
  request.filters = text(kRuleFileFilters);
  // Export always preselects the rfRecord filter; the chosen filter is passed on as the format.
  request.filterIndex = rfRecord;
  auto choice = fileChooser().chooseFile(this, request);
  if (!choice) return;
  ExportRules(rules(), qStringToAnsi(choice->path), choice->filterIndex);
}

void TFilterPage::ContactWebsiteClick() {
  shellService().openUrl(QString::fromLatin1(kRulesWebPage));
}

void TFilterPage::ImportSpamPalClick() {
  // The rule file of that program lies in a Windows program folder, which this system has
  // not: the import dialog opens.
  ImportClick();
}

void TFilterPage::MergeDefaultsClick() {
  // The default rules are read from the program folder's kFilterDat and merged in the style ticked
  // in the Import menu.
  MergeDefaultRules(rules(), GetProgramFolder() + kFilterDat, MergeMode());
  DisplayRulelist({}, {});
}

}  // namespace vel
