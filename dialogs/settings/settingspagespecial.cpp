/*
 * Builds the Special settings page in two columns. The left column holds a grid of check boxes,
 * each bound to one bit of the special check flags, and a list of processing-order lines with up,
 * down and reset buttons. The right column holds bound switches for the search filter, a spin edit
 * for dropping slow DNSBLs and a feedback-loop switch. The list widget itself is bound to the
 * order setting, so the buttons only rearrange or refill its items. m_texts collects the captioned
 * widgets with their text ids for LocalizeItems.
 */
#include "dialogs/settings/settingspagespecial.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "dialogs/settings/settingspagekit.h"
#include "pipeline/checkflags.h"

namespace vel {

using namespace pagekit;

TSpecialPage::TSpecialPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);

  auto* skip = new QGroupBox(text(" Don't check messages that are "), this);
  skip->setObjectName("GroupBox2");
  auto* grid = new QGridLayout(skip);
  // Each entry ties a check box's object name to the flag it toggles, its caption and its text id;
  // the table order fills the grid row by row.
  const struct {
    const char* name;
    TCheckFlag flag;
    const char* caption;
    int id;
  } flags[] = {{"cbnocheckUnread", TCheckFlag::Unread, "unread", 9020},
               {"cbnocheckRead", TCheckFlag::Read, "read", 9080},
               {"cbnocheckPrivate", TCheckFlag::Private, "private", 9030},
               {"cbnocheckPersonal", TCheckFlag::Personal, "personal", 9090},
               {"cbnocheckConfidence", TCheckFlag::Confidential, "confidential", 9040},
               {"cbnocheckHighImp", TCheckFlag::HighImportance, "high importance", 9050},
               {"cbnocheckLowImp", TCheckFlag::LowImportance, "low importance", 9060},
               {"cbnocheckNormalImp", TCheckFlag::NormalImportance, "normal importance", 9070}};
  m_texts.push_back({skip, 9010});
  int i = 0;
  for (const auto& f : flags) {
    QCheckBox* box =
        bound.bitBox(skip, f.name, userini::SpecialCheckFlags, static_cast<int>(f.flag), f.caption);
    // i/2 and i%2 place two boxes per row: entry 0 goes to (0,0), entry 1 to (0,1) and entry 2 to
    // (1,0), so the eight boxes fill four rows.
    grid->addWidget(box, i / 2, i % 2);
    m_texts.push_back({box, f.id});
    ++i;
  }
  left->addWidget(skip);

  auto* order = new QGroupBox(text(" Processing  order "), this);
  order->setObjectName("gbprocessingorder");
  auto* orderLayout = new QHBoxLayout(order);
  // Bound as TBindKind::Lines, so the list's items are the setting's value, one item per line.
  // m_order is kept for the move and reset handlers.
  m_order = bound.bind(new QListWidget(order), userini::SpecialProcessingOrder, TBindKind::Lines);
  m_order->setObjectName("lbprocessorder");
  orderLayout->addWidget(m_order, 1);
  auto* buttons = new QVBoxLayout;
  auto* up = new QToolButton(order);
  up->setObjectName("sbprocessup");
  up->setArrowType(Qt::UpArrow);
  auto* down = new QToolButton(order);
  down->setObjectName("sbprocessdown");
  down->setArrowType(Qt::DownArrow);
  auto* reset = button(order, "bprocessingdefault", "Reset to Default");
  buttons->addWidget(up);
  buttons->addWidget(down);
  buttons->addStretch(1);
  buttons->addWidget(reset);
  orderLayout->addLayout(buttons);
  left->addWidget(order, 1);
  m_texts.push_back({order, 9100});
  m_texts.push_back({reset, 9110});

  auto* filters = groupBox(this, "gbspecialsearchf", " special settings for Searchfilter ");
  auto* anyway = bound.checkBox(filters, "cbprocessfilternayway", userini::SearchexpreAnyway,
                                "always process filters (even if already SPAM/BLACK/WHITE)");
  auto* kill = bound.checkBox(filters, "cbfiltercandeletemail", userini::SearchexpreCanKill,
                              "Filter can delete mail");
  filters->layout()->addWidget(anyway);
  filters->layout()->addWidget(kill);
  right->addWidget(filters);
  m_texts.push_back({filters, 9120});
  m_texts.push_back({anyway, 4010});
  m_texts.push_back({kill, 9130});

  auto* dnsbl = groupBox(this, "gbdnsblspecials", " DNSBL specials ");
  // The cast relies on groupBox having given the box a QVBoxLayout.
  auto* dnsblLayout = static_cast<QVBoxLayout*>(dnsbl->layout());
  dnsblLayout->addWidget(label(dnsbl, "Label50", "Drop slow answering DNSBLs "));
  row(dnsblLayout, {label(dnsbl, "Label51", "after"),
                    bound.spinEdit(dnsbl, "fsedropslowdnsbls", userini::DnsblDropSlow, 60),
                    label(dnsbl, "Label52", "sec."), nullptr});
  right->addWidget(dnsbl);

  auto* feedback = groupBox(this, "gbfeedbackloop", " Feedback loop for detected spamming IPs ");
  feedback->layout()->addWidget(bound.checkBox(feedback, "cbfeedbackloop",
                                               userini::FeedbackloopEnabled,
                                               "feed the IPs into the DNSBL blacklist"));
  right->addWidget(feedback);
  right->addStretch(1);

  onClick(up, "sbprocessupClick", [this] { MoveClick(true); });
  onClick(down, "sbprocessdownClick", [this] { MoveClick(false); });
  onClick(reset, "bprocessingdefaultClick", [this] { ResetOrderClick(); });
}

// Swaps the texts of the current item and its neighbour above (Up) or below, instead of moving the
// items themselves.
void TSpecialPage::MoveClick(bool Up) {
  const int row = m_order->currentRow();
  const int other = Up ? row - 1 : row + 1;
  // With no selection (row -1), at the top moving up, or at the bottom moving down, nothing
  // changes. For example, in a 5-line list, row 4 moving down gives other = 5 >= count, so the
  // method returns.
  if (row < 0 || other < 0 || other >= m_order->count()) return;
  const QString a = m_order->item(row)->text();
  m_order->item(row)->setText(m_order->item(other)->text());
  m_order->item(other)->setText(a);
  // The selection stays at its position.
  m_order->setCurrentRow(row);
}

// Refills the list from the setting's DialogDefault, whose entries are separated by '#'. A default
// of "A#B#C" gives three lines, A, B and C, in that order.
void TSpecialPage::ResetOrderClick() {
  // Clearing first keeps the earlier items from staying ahead of the defaults.
  m_order->clear();
  for (const std::string& part : SplitString(userini::SpecialProcessingOrder.DialogDefault, '#'))
    m_order->addItem(ansiToQString(part));
}

}  // namespace vel
