/*
 * Builds the Scripting page: a bound switch, a bound line edit for the script folder and a button
 * that creates the folder when it is missing and then opens it. The click reads the folder through
 * Context().ControlValue, which is the field's value in the dialog.
 */
#include "dialogs/settings/settingspagescripting.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "controls/uitext.h"
#include "dialogs/base/showfolder.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace fs = std::filesystem;

TScriptingPage::TScriptingPage(TSettingsPageContext& context) : TSettingsPage(context) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      bound.checkBox(this, "cbscriptingenabled", userini::UsescriptingEnabled, "enabled"));
  auto* folder = bound.lineEdit(this, "edscriptfolder", userini::UsescriptingFolder);
  auto* explore = button(this, "bexplorescriptfolder", "Explore Script Folder");
  auto* h = row(layout, {label(this, "Label47", "Script Folder:"), folder, explore});
  // Stretch factor 1 on index 1 (the line edit) lets the folder field take the row's spare width,
  // while the label and the button keep their size.
  h->setStretch(1, 1);
  layout->addStretch(1);
  onClick(explore, "bexplorescriptfolderClick", [this] { ExploreScriptFolderClick(); });
}

bool TScriptingPage::ExploreScriptFolderClick() {
  const std::string folder = Context().ControlValue(userini::UsescriptingFolder);
  // An empty field returns false without creating or opening anything.
  if (folder.empty()) return false;
  // The error_code overloads keep filesystem failures from throwing; a failed check or creation is
  // not reported here.
  std::error_code ec;
  // Made when missing; anything else than a folder (a file, a link to one) is not opened.
  if (!fs::exists(fs::symlink_status(folder, ec))) fs::create_directories(folder, ec);
  return ShowFolder(window(), folder);
}

}  // namespace vel
