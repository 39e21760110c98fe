/*
 * Shows the DNSBL settings: the enabled switch, a three-level tree of blocklists (root, group,
 * list) with a check box per list, hit and cache rows, and the neutrals editor. LoadPage rebuilds
 * the tree only when the catalogue's signature changed, then sets ticks from ActiveDnsbls.
 * SavePage writes the checked lists' section names back. While not loading, a check change in
 * column 0 by the user raises DnsblChanged. The neutrals button saves through the store at once
 * instead of through the data.
 */
#include "dialogs/settings/settingspagednsbl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "controls/columnfitter.h"
#include "controls/uitext.h"
#include "controls/ztURLLabel.h"
#include "dialogs/settings/dnsbltree.h"
#include "dialogs/settings/settingspagekit.h"
#include "dialogs/settings/settingsstore.h"

namespace vel {

using namespace pagekit;

namespace {

// The signature lists, per list, section, type, zone, name, web and visibility joined by "|", then
// one "key=value" per grouping. For example, a visible list gives "s|t|z|n|w|1". Comparing two
// signatures as vectors detects a change of any field or of the order.
std::vector<std::string> signature(const TDnsblCatalogue& c) {
  std::vector<std::string> s;
  for (const auto& e : c.Lists) {
    s.push_back(e.Section + "|" + e.Type + "|" + e.Zone + "|" + e.Name + "|" + e.Web +
                (e.Visible ? "|1" : "|0"));
  }
  for (const auto& [k, v] : c.Groupings) s.push_back(k + "=" + v);
  return s;
}

}  // namespace

TDnsblPage::TDnsblPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bound.checkBox(this, "cbdnsblenabled", userini::DnsblEnabled, "enabled"));

  m_tree = new QTreeWidget(this);
  m_tree->setObjectName("cldnsblstree");
  // Column 0 holds the long name and the check box, column 1 the section, column 2 "yes"/"no" for
  // visibility and column 3 the web address that nodeClicked reads.
  m_tree->setColumnCount(4);
  m_tree->setHeaderLabels({"long name", "short name", "show it", "web address"});
  m_tree->headerItem()->setTextAlignment(2, Qt::AlignCenter);
  m_tree->header()->setSectionsMovable(true);
  // Column 0 is the one passed to the fitter. FillDNSBLTree asks the fitter to fit again after
  // every rebuild.
  TColumnFitter::Install(*m_tree, *m_tree->header(), 0);
  m_tree->setUniformRowHeights(true);
  layout->addWidget(m_tree, 1);

  auto* needs = label(this, "Label13", "Needs at least ");
  auto* hits = label(this, "Label14", "hits to be Spam");
  auto* score = label(this, "Label16", "Score per hit:");
  m_url = new TztURLLabel(this);
  m_url->setObjectName("lbswitchurl");
  // The link stays hidden until a list node is clicked.
  m_url->hide();
  row(layout,
      {needs, bound.spinEdit(this, "fsdnsblhitminimum", userini::DnsblHitMinimum, 60), hits, score,
       bound.spinEdit(this, "fsdnsblscore", userini::DnsblScorePerHit, 60), m_url, nullptr});

  auto* cache = label(this, "Label5", "Cache hits for");
  auto* misses = label(this, "Label6", "and misses for");
  auto* minutes = label(this, "Label7", "minutes");
  m_neutrals = button(this, "bneutralips", "Neutrals");
  row(layout, {cache, bound.spinEdit(this, "sednsblhitage", userini::DnsblHitAge), misses,
               bound.spinEdit(this, "sednsblmissage", userini::DnsblMissAge), minutes,
               bound.checkBox(this, "cbprogressivcache", userini::DnsblProgressiveCache,
                              "progressive hit cache"),
               nullptr, m_neutrals});
  // Carried without a visible control.
  bound.checkBox(this, "cbcheckallfortest", userini::DnsblTestAll, "check all for test")->hide();
  // The order must match the five ids in LocalizeItems: needs 3060, hits 3070, score 3080, cache
  // 3090, misses 3100.
  m_labels = {needs, hits, score, cache, misses};

  connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    // Fills and LoadPage block the tree's signals. The Loading test additionally keeps any change
    // made while the data is shown from counting as the user's.
    if (column == 0 && !Context().Loading()) Context().Data().DnsblChanged = true;
  });
  connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    guarded("cldnsblstreeClick", [&] { nodeClicked(item); });
  });
  onClick(m_neutrals, "bneutralipsClick", [this] { neutralsClick(); });
}

std::vector<TLocalizeItem> TDnsblPage::LocalizeItems() {
  std::vector<TLocalizeItem> items = {{findChild<QCheckBox*>("cbdnsblenabled"), 3010}};
  // One entry per header column: ids 3020, 3030, 3040 and 3050, with the column index as the third
  // field.
  for (int c = 0; c < 4; ++c) items.push_back({m_tree, 3020 + 10 * c, c});
  const int ids[] = {3060, 3070, 3080, 3090, 3100};
  // ids has exactly five entries, one per label in m_labels; adding a label without an id would
  // read past the array.
  for (size_t i = 0; i < m_labels.size(); ++i) items.push_back({m_labels[i], ids[i]});
  items.push_back({findChild<QCheckBox*>("cbcheckallfortest"), 3120});
  items.push_back({findChild<QCheckBox*>("cbprogressivcache"), 3130});
  items.push_back({m_neutrals, 3140});
  return items;
}

void TDnsblPage::FillDNSBLTree(const TDnsblCatalogue& Catalogue) {
  // Blocking signals keeps clear() and the new items from raising DnsblChanged. Updates stay off
  // until the rebuild ends.
  QSignalBlocker block(m_tree);
  m_tree->setUpdatesEnabled(false);
  m_tree->clear();
  for (const TDnsblTreeRoot& root : BuildDnsblTree(Catalogue)) {
    auto* rootNode = new QTreeWidgetItem(m_tree, {ansiToQString(root.Caption)});
    for (const TDnsblTreeGroup& group : root.Groups) {
      auto* groupNode = new QTreeWidgetItem(rootNode, {ansiToQString(group.Caption)});
      for (const TDnsblEntry* e : group.Lists) {
        // Only these leaf nodes are checkable and carry the section and zone roles. Root and group
        // nodes have no section data, which is how nodeClicked tells them apart.
        auto* node = new QTreeWidgetItem(
            groupNode,
            {ansiToQString(e->Name), ansiToQString(e->Section),
             e->Visible ? QStringLiteral("yes") : QStringLiteral("no"), ansiToQString(e->Web)});
        node->setTextAlignment(2, Qt::AlignCenter);
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        // Every list starts unticked; LoadPage sets the real ticks right after a rebuild.
        node->setCheckState(0, Qt::Unchecked);
        node->setData(0, kSectionRole, ansiToQString(e->Section));
        node->setData(0, kZoneRole, ansiToQString(e->Zone));
      }
      groupNode->setExpanded(true);
    }
    rootNode->setExpanded(true);
  }
  m_tree->setUpdatesEnabled(true);
  // Find returns null if no fitter was installed on this header, and the fit is then skipped.
  if (TColumnFitter* fitter = TColumnFitter::Find(*m_tree->header())) fitter->Fit();
  // Remembers which catalogue the tree shows, so the next LoadPage can skip the rebuild.
  m_shown = signature(Catalogue);
}

// Walks root, group, list in the same order FillDNSBLTree created the nodes. LoadPage relies on
// this order matching DnsblTreeOrder position by position.
std::vector<QTreeWidgetItem*> TDnsblPage::listNodes() const {
  std::vector<QTreeWidgetItem*> nodes;
  for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = m_tree->topLevelItem(r);
    for (int g = 0; g < root->childCount(); ++g)
      for (int l = 0; l < root->child(g)->childCount(); ++l)
        nodes.push_back(root->child(g)->child(l));
  }
  return nodes;
}

void TDnsblPage::LoadPage(const TSettingsData& Data) {
  // The empty-tree test forces the first fill even when the signature happens to match the initial
  // m_shown.
  if (signature(Data.Dnsbls) != m_shown || m_tree->topLevelItemCount() == 0)
    FillDNSBLTree(Data.Dnsbls);
  QSignalBlocker block(m_tree);
  const auto tree = BuildDnsblTree(Data.Dnsbls);
  // The tree is built again here, rather than taken from the widget, so the ticks and the order
  // come from the same catalogue as the nodes.
  const auto ticks = DnsblTicks(tree, Data.Dnsbls, Data.ActiveDnsbls);
  const auto order = DnsblTreeOrder(tree);
  const auto nodes = listNodes();
  // Node i stands for order[i], and it is ticked when that entry is among the ticks. If the two
  // lengths differ, the extra nodes or entries are left as they are.
  for (size_t i = 0; i < nodes.size() && i < order.size(); ++i) {
    const bool on = std::find(ticks.begin(), ticks.end(), order[i]) != ticks.end();
    nodes[i]->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
}

void TDnsblPage::SavePage(TSettingsData& Data) {
  // The choice is rebuilt from scratch in tree order, so a list removed from the catalogue drops
  // out of ActiveDnsbls.
  Data.ActiveDnsbls.clear();
  for (QTreeWidgetItem* node : listNodes())
    if (node->checkState(0) == Qt::Checked)
      Data.ActiveDnsbls.push_back(qStringToAnsi(node->data(0, kSectionRole).toString()));
}

void TDnsblPage::nodeClicked(QTreeWidgetItem* Item) {
  // Clicks on root and group nodes, or with no item, leave the link as it is.
  if (!Item || Item->data(0, kSectionRole).isNull()) return;
  const QString web = Item->text(3);
  // The web address serves as both the link target and its visible text.
  m_url->setURL(web);
  m_url->setCaption(web);
  m_url->setVisible(true);
}

void TDnsblPage::neutralsClick() {
  // A cancelled editor returns nothing and changes neither the file nor the flag. Otherwise the
  // neutrals are written at once, before and regardless of the dialog's OK.
  auto lines = Context().Windows().EditNeutrals(TSettingsStore::ReadNeutrals());
  if (!lines) return;
  TSettingsStore::SaveNeutrals(*lines);
  Context().Data().DnsblChanged = true;
}

}  // namespace vel
