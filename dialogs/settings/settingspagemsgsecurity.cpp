/*
 * Builds the message security page: HTML handling options bound to settings, and a sorted list of
 * attachment types, each with an action and a secure-type flag. The type list itself goes to the
 * data's ExtList in SavePage, but each type's values live in an ini section named by SectionOf.
 * Selecting a type reads its section from the data's ini into the radio group and checkbox, and
 * every change is written at once into the data's IniEdits. m_showing and signal blockers keep the
 * act of showing a type from counting as a user change. Adding refuses empty and duplicate
 * extensions.
 */
#include "dialogs/settings/settingspagemsgsecurity.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/pathutil.h"
#include "dialogs/base/inputquery.h"
#include "dialogs/base/showfolder.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

// Key names inside a type's section.
constexpr const char* kExtAction = "extaction";
constexpr const char* kExtSecureType = "securetype";
// Actions with an exported file, for which "secure type" counts.
constexpr int kActionExport = 2;
constexpr int kActionExportDelete = 3;

constexpr const char* kHtmlHint =
    "These three options increase security for HTML-mails:\r\n\r\n"
    "secure  external links: links and pictures that point to other hosts are made harmless, "
    "so opening the message loads nothing from outside.\r\n\r\n"
    "secure  ext. links more strict: the same with further rules for hidden and unusual "
    "links.\r\n\r\n"
    "convert message to text: the HTML part becomes plain text, so nothing in it is active "
    "any more.";

// The extension of an item, lower case: ".exe Program" -> ".exe".
std::string extensionOf(const std::string& item) {
  // Takes the text up to the first space, or all of it when there is none, then trims and
  // lower-cases it. Duplicates are therefore found regardless of case: ".EXE another program" and
  // ".exe Program" both give ".exe".
  return AnsiLowerCase(Trim(item.substr(0, item.find(' '))));
}

}  // namespace

TMsgSecurityPage::TMsgSecurityPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  auto* enabled = bound.checkBox(this, "cbmessagesecurity", userini::MsgsecureEnabled, "enabled");
  layout->addWidget(enabled);
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns, 1);

  auto* content = groupBox(this, "gbcontent", " Content Security ");
  auto* contentLayout = static_cast<QVBoxLayout*>(content->layout());
  auto* html = bound.radioGroup(
      content, "rghtmlhandling", userini::MsgsecureHtmlConvert, "RTF/ HTML and links in messages",
      {"don't touch, leave it as it is", "secure  external links", "secure  ext. links more strict",
       "convert message to text", "convert and secure"});
  // The hint explains only the middle three of the five choices.
  html->setToolTip(DisplayText(kHtmlHint));
  contentLayout->addWidget(html);
  auto* whites = bound.checkBox(content, "cbdontsecurewhites", userini::MsgsecureDontSecWhite,
                                "don't secure whitelisted");
  auto* autoWhites = bound.checkBox(content, "cbdontsecureautowhites",
                                    userini::MsgsecureDontSecAuto, "don't secure auto-whitelisted");
  auto* onlySpam =
      bound.checkBox(content, "chsecureonlyspam", userini::MsgsecureOnlySpam, "secure only spam");
  auto* phishing = bound.checkBox(content, "cbPhishingProtect", userini::MsgsecurePhishing,
                                  "phishing protection");
  // Hidden but still bound, so its setting is loaded and saved like the others.
  phishing->hide();  // carried without a visible control
  for (QWidget* w : {whites, autoWhites, onlySpam}) contentLayout->addWidget(w);
  contentLayout->addStretch(1);
  // The content options take what they need; the file types, whose descriptions are long,
  // the rest.
  columns->addWidget(content, 0);

  auto* files = groupBox(this, "GroupBox1", " File Security ");
  auto* filesLayout = new QHBoxLayout;
  static_cast<QVBoxLayout*>(files->layout())->addLayout(filesLayout, 1);
  auto* typeColumn = new QVBoxLayout;
  m_types = new QListWidget(files);
  m_types->setObjectName("lbextensions");
  // With sorting on, added items go straight to their sorted place.
  m_types->setSortingEnabled(true);
  typeColumn->addWidget(m_types, 1);
  auto* add = button(files, "bfsadd", "add filetype");
  auto* remove = button(files, "bfsremove", "remove filetype");
  row(typeColumn, {add, remove});
  filesLayout->addLayout(typeColumn, 1);
  auto* actionColumn = new QVBoxLayout;
  // Not bound to a setting: its value belongs to the selected type and is read and written by
  // typeSelected and actionChanged.
  m_actions = radioGroup(files, "rgextentionaction", " Action ",
                         {"none", "delete", "export", "export+delete"});
  m_secureType = bound.checkBox(files, "cbsecuretype", userini::MsgsecureSecureType, "secure type");
  auto* all = button(files, "btthistoall", "apply to all");
  auto* exports = button(files, "bopenexportfolder", "open export folder");
  actionColumn->addWidget(m_actions);
  actionColumn->addWidget(m_secureType);
  actionColumn->addStretch(1);
  actionColumn->addWidget(all);
  actionColumn->addWidget(exports);
  filesLayout->addLayout(actionColumn);
  columns->addWidget(files, 1);

  m_texts = {{enabled, 12010},  {html, 12020},      {whites, 12080},       {autoWhites, 12090},
             {onlySpam, 12100}, {phishing, 12105},  {files, 12110},        {add, 12120},
             {remove, 12130},   {m_actions, 12140}, {m_secureType, 12190}, {all, 12200},
             {exports, 12210},  {content, 12220}};
  const auto htmlItems = radios(html);
  for (size_t i = 0; i < htmlItems.size(); ++i)
    m_texts.push_back({htmlItems[i], 12030 + 10 * static_cast<int>(i)});
  const auto actionItems = radios(m_actions);
  for (size_t i = 0; i < actionItems.size(); ++i)
    m_texts.push_back({actionItems[i], 12150 + 10 * static_cast<int>(i)});

  connect(m_types, &QListWidget::currentItemChanged, this,
          [this] { guarded("lbextensionsClick", [this] { typeSelected(); }); });
  for (QRadioButton* r : actionItems)
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) guarded("rgextentionactionClick", [this] { actionChanged(); });
    });
  connect(m_secureType, &QCheckBox::toggled, this,
          [this] { guarded("cbsecuretypeClick", [this] { secureTypeChanged(); }); });
  onClick(add, "bfsaddClick", [this] { AddTypeClick(); });
  onClick(remove, "bfsremoveClick", [this] { RemoveTypeClick(); });
  onClick(all, "btthistoallClick", [this] { ApplyToAllClick(); });
  onClick(exports, "bopenexportfolderClick", [this] { OpenExportFolderClick(); });
}

std::string TMsgSecurityPage::SectionOf(const std::string& Item) {
  // Uses the first word of the item, up to its first space, with its case kept; an item with no
  // space becomes the name whole.
  return kExtSectionPrefix + Item.substr(0, Item.find(' '));
}

void TMsgSecurityPage::LoadPage(const TSettingsData& Data) {
  // Blocking the list's signals keeps the refill from changing the current item through
  // typeSelected, which would write edits during load.
  QSignalBlocker block(m_types);
  fillList(*m_types, Data.ExtList);
  m_types->sortItems();
}

void TMsgSecurityPage::SavePage(TSettingsData& Data) {
  Data.ExtList = readList(*m_types);
}

void TMsgSecurityPage::UpdateControls() {
  const int a = action();
  // Secure type matters only for the actions that export a file, indices 2 and 3. The action group
  // is usable only while a type is current.
  m_secureType->setEnabled(a == kActionExport || a == kActionExportDelete);
  m_actions->setEnabled(m_types->currentItem() != nullptr);
}

int TMsgSecurityPage::action() const {
  const auto list = radios(m_actions);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

std::string TMsgSecurityPage::selectedSection() const {
  QListWidgetItem* item = m_types->currentItem();
  return item ? SectionOf(qStringToAnsi(item->text())) : std::string();
}

void TMsgSecurityPage::typeSelected() {
  const std::string section = selectedSection();
  if (section.empty()) {
    UpdateControls();
    return;
  }
  const TMemIniFile& ini = Context().Data().Ini();
  // Clamped to 0..3 because the value indexes the four action buttons: a stored 7 shows as
  // export+delete, and -1 shows as none.
  const int a = std::clamp(ini.ReadInteger(section, kExtAction, 0), 0, 3);
  const bool secure = ini.ReadBool(section, kExtSecureType, false);
  {
    // The checkbox's signals are blocked but the radio buttons' are not. Their toggles reach
    // actionChanged, which sees m_showing and only updates the controls.
    QSignalBlocker b1(m_secureType);
    m_showing = true;
    radios(m_actions)[a]->setChecked(true);
    m_secureType->setChecked(secure);
    m_showing = false;
  }
  // Showing a type stores its values, as the controls' handlers do.
  actionChanged();
  secureTypeChanged();
}

void TMsgSecurityPage::actionChanged() {
  UpdateControls();
  // While a type is being shown or the dialog is loading, only the enabling is updated and no edit
  // is written.
  if (m_showing || Context().Loading()) return;
  const std::string section = selectedSection();
  // With no current type there is no section, so nothing is written.
  if (!section.empty()) Context().Data().IniEdits.WriteInteger(section, kExtAction, action());
}

void TMsgSecurityPage::secureTypeChanged() {
  if (Context().Loading()) return;
  const std::string section = selectedSection();
  if (!section.empty())
    Context().Data().IniEdits.WriteBool(section, kExtSecureType, m_secureType->isChecked());
}

void TMsgSecurityPage::AddTypeClick() {
  std::string answer;
  if (!InputQueryTranslated("Add a new filetype", "Filetype and description:", answer)) return;
  answer = Trim(answer);
  // A missing dot is added, so "exe" becomes ".exe". An empty or blank answer becomes ".", which
  // extensionOf keeps as "." and which is refused as empty.
  if (!answer.starts_with(".")) answer = "." + answer;
  const std::string ext = extensionOf(answer);
  bool known = false;
  for (const std::string& item : readList(*m_types))
    known = known || AnsiSameText(extensionOf(item), ext);
  if (ext == "." || known) {
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("Velmorant OL"),
        known ? TranslateText("This filetype is in the list already.", kSettingsFormId, 70300)
              : TranslateText("Please enter a filetype.", kSettingsFormId, 70310),
        QMessageBox::Ok, this);
    // Plain text format, so the translated message is never read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  // Only the item is added. No edit is queued for its section until the type is selected or apply
  // to all is used.
  m_types->addItem(ansiToQString(answer));
}

void TMsgSecurityPage::RemoveTypeClick() {
  if (AskYesNo(kRemoveTypeQuestion, "Delete Filetype", "Do you really want to delete this filetyp?",
               false) != mrYes) {
    return;
  }
  QListWidgetItem* item = m_types->currentItem();
  // The question is asked first; with no current item, the answer changes nothing.
  if (!item) return;
  // The type's section is erased in the queued edits together with its item, so the section's
  // values go too.
  Context().Data().IniEdits.EraseSection(selectedSection());
  delete m_types->takeItem(m_types->row(item));
}

void TMsgSecurityPage::ApplyToAllClick() {
  if (AskYesNo(kApplyToAllQuestion, "Apply to all",
               "Do you really want to apply this settings to all items?", false) != mrYes) {
    return;
  }
  TIniEdits& edits = Context().Data().IniEdits;
  for (const std::string& item : readList(*m_types)) {
    // Every listed type gets the action and secure flag currently shown, whichever type is
    // selected.
    edits.WriteInteger(SectionOf(item), kExtAction, action());
    edits.WriteBool(SectionOf(item), kExtSecureType, m_secureType->isChecked());
  }
}

void TMsgSecurityPage::OpenExportFolderClick() {
  const std::string folder = GetDataFolder() + kExportsFolder;
  // The folder is created first, so there is always a folder to open.
  ForceDirectories(folder);
  ShowFolder(window(), folder);
}

}  // namespace vel
