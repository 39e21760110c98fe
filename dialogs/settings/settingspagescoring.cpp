/*
 * Builds the Scoring page: a bound on/off check box and two bound spin edits for the spam and
 * white score limits, each in a row with its label, stacked from the top with a stretch below.
 */
#include "dialogs/settings/settingspagescoring.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

TScoringPage::TScoringPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* enabled = bound.checkBox(this, "cbenablescoring", userini::ScoringEnabled, "enabled");
  auto* limits = label(this, "Label11", "Score Limits:");
  auto* spam = label(this, "Label12", "mark as Spam if below this score");
  auto* white = label(this, "Label15", "mark as White if above this score");
  layout->addWidget(enabled);
  layout->addWidget(limits);
  row(layout, {bound.spinEdit(this, "sescorespam", userini::ScoringNegative, 80), spam, nullptr});
  row(layout, {bound.spinEdit(this, "sescorewhite", userini::ScoringPositive, 80), white, nullptr});
  layout->addStretch(1);
  // LocalizeItems returns this list, which pairs each captioned widget with its text id; the spin
  // edits have no entry.
  m_texts = {{enabled, 7010}, {limits, 7020}, {spam, 7030}, {white, 7040}};
}

}  // namespace vel
