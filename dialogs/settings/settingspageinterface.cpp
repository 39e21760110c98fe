/*
 * Builds the Interface page: a language combo bound to its key as combo text, a label showing the
 * system locale's two-letter language code with an abbreviation from the translation layer, two
 * translator buttons, and three bound host switches. FillItems puts the UI language names into the
 * combo once. Both buttons free the loaded language and load it again, the zap button truncating
 * translate.txt in between. The buttons are made visible only if that file exists when the page is
 * built.
 */
#include "dialogs/settings/settingspageinterface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "controls/uitext.h"
#include "core/base/atomicfile.h"
#include "core/base/folders.h"
#include "core/base/translate.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

std::string translateTxt() {
  return GetProgramFolder() + kTranslateTxt;
}

}  // namespace

TInterfacePage::TInterfacePage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* language = label(this, "Label25", "Language");
  m_languages = bound.bind(new QComboBox(this), userini::ExtraoptionLanguage, TBindKind::ComboText);
  m_languages->setObjectName("cblanguages");
  m_languages->setMinimumWidth(200);
  const QLocale locale = QLocale::system();
  auto* langId = label(this, "lblangid", "");
  langId->setText(
      "LanguageID: " + QLocale::languageToCode(locale.language(), QLocale::ISO639Part1) +
      " Name: " + ansiToQString(LocaleLanguageAbbreviation()));
  row(layout, {language, m_languages, langId, nullptr});
  auto* flush = button(this, "bforcetranslation", "flush translations");
  auto* zap = button(this, "bzaptranslatetxt", "zap translate.txt");
  row(layout, {flush, zap, nullptr});
  std::error_code ec;
  // The error_code overload does not throw; on an error it returns false, and the buttons stay
  // hidden.
  const bool translating = std::filesystem::exists(translateTxt(), ec);
  flush->setVisible(translating);
  zap->setVisible(translating);
  auto* caption = bound.checkBox(this, "cbdisablecapsupport", userini::ExtraoptionDisCaption,
                                 "Disable Outlook Caption Info Support");
  auto* pulldown = bound.checkBox(this, "cbdisablepulldown", userini::ExtraoptionDisPullDown,
                                  "Disable Pulldownmenu");
  auto* toolbar =
      bound.checkBox(this, "cbdisabletoolbar", userini::ExtraoptionDisToolBar, "Disable Toolbar ");
  for (QWidget* w : {caption, pulldown, toolbar}) layout->addWidget(w);
  layout->addStretch(1);
  // Only these five controls get text ids; the zap button, the combo and the locale label keep the
  // texts given here.
  m_texts = {
      {language, 13010}, {flush, 13020}, {caption, 13070}, {pulldown, 13280}, {toolbar, 13290}};
  onClick(flush, "bforcetranslationClick", [this] { FlushTranslationsClick(); });
  onClick(zap, "bzaptranslatetxtClick", [this] { ZapTranslateTxtClick(); });
}

void TInterfacePage::FillItems(const TSettingsData& Data) {
  // Filled only once: a combo that already has items means an earlier call ran, and a later call
  // keeps the items and the user's pick.
  if (m_languages->count() > 0) return;
  // Signals are held while the items are added and index 0 is picked, so this filling reports no
  // change.
  QSignalBlocker block(m_languages);
  for (const std::string& name : Data.UiLanguages) m_languages->addItem(ansiToQString(name));
  m_languages->setCurrentIndex(0);
}

void TInterfacePage::FlushTranslationsClick() {
  FreeLanguage();
  // The store's loaded language is freed and loaded again, so the language in use stays the same.
  InitLanguage(Context().Store().LoadedLanguage());
}

void TInterfacePage::ZapTranslateTxtClick() {
  FreeLanguage();
  // The file is emptied between freeing and reloading, so the reload starts from an empty
  // translate.txt.
  WriteFileAtomic(translateTxt(), "");
  InitLanguage(Context().Store().LoadedLanguage());
}

}  // namespace vel
