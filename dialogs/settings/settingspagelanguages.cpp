/*
 * Builds the Languages page: a bound enable switch, a five-column check list of languages, and a
 * bound spin edit for the score per hit with its note. LoadPage ticks each language of the data
 * that also appears in the spam list. SavePage rebuilds the spam list from the ticked entries,
 * whose texts are the language names unchanged. LocalizeItems returns the four text ids set in the
 * constructor.
 */
#include "dialogs/settings/settingspagelanguages.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/betterspin.h"
#include "core/base/ansitext.h"
#include "dialogs/settings/columnlistbox.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

TLanguagesPage::TLanguagesPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* enabled = bound.checkBox(this, "cblcenabled", userini::LanguagecheckEnabled, "enabled");
  auto* always =
      label(this, "Label17", "Messages in this language are always Spam (if score is zero):");
  m_languages = new TColumnListBox(5, this);
  m_languages->setObjectName("clblanguages");
  auto* score = label(this, "Label20", "Score per hit:");
  auto* note =
      label(this, "Label23", "(if unequals 0, hit is not Spam but counted as score points only)");
  layout->addWidget(enabled);
  layout->addWidget(always);
  layout->addWidget(m_languages, 1);
  row(layout,
      {score, bound.spinEdit(this, "fslanguagescore", userini::LanguagecheckScore), note, nullptr});
  m_texts = {{enabled, 5010}, {always, 5020}, {score, 5030}, {note, 5040}};
}

std::vector<TLocalizeItem> TLanguagesPage::LocalizeItems() {
  return m_texts;
}

void TLanguagesPage::LoadPage(const TSettingsData& Data) {
  TCheckList entries;
  for (const std::string& name : Data.Languages)
    entries.push_back({name, ContainsText(Data.SpamLanguages, name)});
  fillCheckList(*m_languages, entries);
}

void TLanguagesPage::SavePage(TSettingsData& Data) {
  // Cleared first, so after saving the list holds exactly the ticked names.
  Data.SpamLanguages.clear();
  for (const TCheckEntry& e : readCheckList(*m_languages))
    if (e.Checked) Data.SpamLanguages.push_back(e.Text);
}

}  // namespace vel
