/*
 * Turns a form's and a control's help ids into a page file and opens it. ShowHelp builds the help
 * folder path from the program folder and gets the cached ini from openHelpIni. helpPage picks the
 * alias and records fallbacks in that ini. ShowHelp then prefers the language sub-folder's copy
 * and asks the shell, turning to the help window only when the shell refuses a file that exists.
 */
#include "dialogs/base/helpsupport.h"

#include <QFile>
#include <memory>
#include <string>

#include "controls/shellservice.h"
#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/pathutil.h"
#include "core/base/translate.h"
#include "dialogs/base/helpwindow.h"

namespace vel {

namespace {

// The help ini, opened on first use and kept (a program folder that changes opens it anew).
std::unique_ptr<TMemIniFile>& helpIni() {
  // Replaced by openHelpIni when the path differs; stays null while no ini file was found.
  static std::unique_ptr<TMemIniFile> ini;
  return ini;
}

TMemIniFile* openHelpIni(const std::string& helpFolder) {
  const std::string fileName = helpFolder + kHtmlHelpIni;
  auto& ini = helpIni();
  if (ini && ini->FileName() == fileName) return ini.get();
  ini.reset();
  // The cache stays empty here, so an ini written later is read by the next request.
  if (!FileExists(fileName)) return nullptr;
  ini = std::make_unique<TMemIniFile>(fileName);
  return ini.get();
}

std::string helpPage(TMemIniFile& ini, int32_t formId, int32_t itemId) {
  std::string page;
  // Item ids of 0 and below mean no control, e.g. (1510, 0) goes straight to form 1510's alias.
  if (itemId >= 1) page = ini.ReadString(kHelpAliasSection, std::to_string(itemId), "");
  if (page.empty()) page = ini.ReadString(kHelpAliasSection, std::to_string(formId), "");
  if (!page.empty()) return page;
  page = ini.ReadString(kHelpAliasSection, "0", "");
  if (!page.empty()) {
    // Records form id = item id, e.g. (1200, 1210) writes 1200=1210.
    ini.WriteInteger(kHelpNotFoundSection, std::to_string(formId), itemId);
    try {
      // A failed write is only logged; the page still opens.
      ini.UpdateFile();
    } catch (const EFileError&) {
      Log("ShowHelp Exception");
    }
  }
  return page;
}

}  // namespace

void ShowHelp(int32_t formId, int32_t itemId) {
  const std::string helpFolder = GetProgramFolder() + kHtmlHelpFolder;
  TMemIniFile* ini = openHelpIni(helpFolder);
  if (!ini) return;
  const std::string page = WindowsPathToPosix(helpPage(*ini, formId, itemId));
  if (page.empty()) return;
  std::string path = helpFolder + GetLanguageName() + "/" + page;
  if (GetLanguageName().empty() || !FileExists(path)) path = helpFolder + page;
  // The existence check above used the .shtml name; only the path handed on becomes .html.
  if (SameText(ExtractFileExt(path), ".shtml")) path = ChangeFileExt(path, ".html");
  const QString file = QFile::decodeName(path.c_str());
  // Nothing more happens when the shell opened the file or the file is missing; only an existing
  // file the shell refused reaches the help window.
  if (shellService().openFile(file) || !ShellService::isExistingFile(file)) return;
  // The desktop has no program for it: the program shows the page itself.
  ShowHelpWindow(QFile::decodeName(helpFolder.c_str()), file);
}

}  // namespace vel
