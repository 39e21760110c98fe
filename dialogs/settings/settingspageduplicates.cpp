/*
 * Lays out the duplicate check's bound controls: the switch, age and granularity spin edits, and
 * the instant-delete box. It records their localization ids. The constructor also guards the
 * instant-delete box: when the user ticks it outside loading, a yes/no question follows, and any
 * answer but Yes unticks it again.
 */
#include "dialogs/settings/settingspageduplicates.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "controls/modalresult.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

TDuplicatesPage::TDuplicatesPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* enabled = bound.checkBox(this, "cbcheckdupes", userini::DupecheckerEnabled,
                                 "enable check for duplicate message IDs");
  auto* remove = label(this, "Label9", "remove IDs from tracking database after");
  auto* granularity = label(this, "Label10", "Granularity:");
  m_instantDelete = bound.checkBox(this, "cbinstantlydeletedupes", userini::DupecheckerInstantDel,
                                   "instantly and finally delete dupes");
  layout->addWidget(enabled);
  row(layout, {remove, bound.spinEdit(this, "semidage", userini::DupecheckerAge),
               label(this, "Label48", "days"), nullptr});
  row(layout, {granularity, bound.spinEdit(this, "semidgranul", userini::DupecheckerGranularity),
               label(this, "Label49", "days"), nullptr});
  layout->addWidget(m_instantDelete);
  layout->addStretch(1);
  m_texts = {{enabled, 8010}, {remove, 8020}, {granularity, 8030}, {m_instantDelete, 8040}};

  // toggled also fires when code changes the box. Unticking it below re-enters this handler with
  // on false, which returns at once, so the question is not asked twice.
  connect(m_instantDelete, &QCheckBox::toggled, this, [this](bool on) {
    if (!on || Context().Loading()) return;
    guarded("cbinstantlydeletedupesClick", [this] {
      const int answer = AskYesNo(kInstantDeleteQuestion, "instantly delete all Dupes",
                                  "This will delete every mail that Velmorant OL recognizes as "
                                  "Dupe.\r\nThis includes erroneous detected mails, too.\r\nYou "
                                  "have been warned!",
                                  false);
      // Only an explicit Yes keeps the tick; closing the question any other way clears it.
      if (answer != mrYes) m_instantDelete->setChecked(false);
    });
  });
}

}  // namespace vel
