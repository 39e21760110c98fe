// The page " DNSBL ": the blocklists of the shipped catalogue as a tree with a check box per
// list (the choice of [activednsbls]), the hit rules and cache times, and the editor of the
// neutral addresses. Any check change by the user raises the data's DnsblChanged.
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "dialogs/settings/settingspage.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vel {

class TztURLLabel;

class TDnsblPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TDnsblPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override;
  void LoadPage(const TSettingsData& Data) override;
  void SavePage(TSettingsData& Data) override;

  // Item data of a list node: its section name and zone.
  static constexpr int kSectionRole = Qt::UserRole;
  static constexpr int kZoneRole = Qt::UserRole + 1;

 private:
  void FillDNSBLTree(const TDnsblCatalogue& Catalogue);
  void nodeClicked(QTreeWidgetItem* Item);
  void neutralsClick();
  std::vector<QTreeWidgetItem*> listNodes() const;

  QTreeWidget* m_tree;
  TztURLLabel* m_url;
  QPushButton* m_neutrals;
  std::vector<QLabel*> m_labels;
  std::vector<std::string> m_shown;  // section and zone of every list node, for a rebuild test
};

}  // namespace vel
