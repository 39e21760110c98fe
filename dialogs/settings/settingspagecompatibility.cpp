/*
 * Builds the Compatibility page in one pass. There are three host switches, a grid of three delay
 * rows (caption, spin edit, unit) and a group box with three thread-priority lists. Every control
 * comes from the binder's makers, so the dialog loads and saves them. The constructor ends by
 * recording which widgets take which localization ids. Nothing here reacts to changes; the page
 * only lays out bound controls.
 */
#include "dialogs/settings/settingspagecompatibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

// The priority names, index = stored value - 1.
constexpr const char* kPriorityNames[] = {"Lowest", "Lower", "Normal", "Higher", "Highest"};

// Adds the five names in array order, so item i is kPriorityNames[i]. This is why the binding
// below can map a stored value of 1 to 5 onto items 0 to 4.
QComboBox* priorityList(QWidget* parent, const char* name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  for (const char* p : kPriorityNames) combo->addItem(text(p));
  return combo;
}

}  // namespace

TCompatibilityPage::TCompatibilityPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* clipboard =
      bound.checkBox(this, "cbdisableclipboard", userini::ExtraoptionDisClipboard,
                     "Disable Clipboard manipulation (needed for icons in menubuttons)");
  auto* icons = bound.checkBox(this, "cbuseol2kinOLXP", userini::ExtraoptionOldIcons,
                               "use OL2k icon management in OLXP");
  auto* rude = bound.checkBox(this, "cbrudetermination", userini::ExtraoptionRudeKill,
                              "disable rude Outlook process termination attempt");
  for (QWidget* w : {clipboard, icons, rude}) layout->addWidget(w);

  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  auto* delayed = label(this, "Label34", "Delayed Message Checking Startup:");
  auto* startup = label(this, "Label35", "Delayed Startup at Outlookstart:");
  auto* discard = label(this, "Label36", "Discard memory every:");
  // Each row of this table becomes one grid row: the caption in column 0, a bound spin edit in
  // column 1 and the unit label in column 2. The key member is a reference, so the userini key
  // objects it names must outlive the loop.
  const struct {
    QLabel* caption;
    const char* spin;
    const TUserIniKey& key;
    const char* unit;
  } rows[] = {{delayed, "fsedelayedchecking", userini::ExtraoptionCheckDelay, "sec."},
              {startup, "fsedelaystartup", userini::ExtraoptionStartupDelay, "sec."},
              {discard, "sememorydiscard", userini::ExtraoptionMemoryDiscard, "min."}};
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(row.caption, r, 0);
    grid->addWidget(bound.spinEdit(this, row.spin, row.key), r, 1);
    // The unit labels get an empty object name and no localization entry.
    grid->addWidget(label(this, "", row.unit), r, 2);
    ++r;
  }
  // Column 3 is empty and takes all spare width, so the three used columns keep their natural
  // widths at the left.
  grid->setColumnStretch(3, 1);

  auto* prios = new QGroupBox(text(" Thread Priorities "), this);
  prios->setObjectName("gbthreadprios");
  auto* prioGrid = new QGridLayout(prios);
  // Each caption stands over its list, so it names the list below it.
  auto* worker = label(prios, "Label40", "Worker:");
  // Same table-driven layout as the rows above, but laid out as columns of the priority box:
  // captions in row 0 and the lists under them in row 1.
  const struct {
    QLabel* caption;
    const char* list;
    const TUserIniKey& key;
  } columns[] = {
      {worker, "cbthreadprioworker", userini::ThreadpriosWorker},
      {label(prios, "Label41", "BLASTing:"), "cbthreadprioblaster", userini::ThreadpriosBlaster},
      {label(prios, "Label39", "DNSBL-Hostresolver:"), "cbthreadprioresolver",
       userini::ThreadpriosResolver}};
  int c = 0;
  for (const auto& column : columns) {
    // Item index = priority - 1.
    QWidget* list =
        bound.bind(priorityList(prios, column.list), column.key, TBindKind::ComboIndex, 1);
    // The buddy lets a caption's mnemonic move focus to its list.
    column.caption->setBuddy(list);
    prioGrid->addWidget(column.caption, 0, c);
    prioGrid->addWidget(list, 1, c);
    ++c;
  }
  layout->addWidget(prios);
  layout->addStretch(1);

  // Only the Worker caption of the three priority captions is listed here. The BLASTing and DNSBL
  // captions, the unit labels and the group box title get no id from this page.
  m_texts = {{clipboard, 13080}, {icons, 13300},   {rude, 13230},  {delayed, 13090},
             {startup, 13100},   {discard, 13310}, {worker, 13320}};
}

}  // namespace vel
