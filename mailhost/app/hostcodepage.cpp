/*
 * Picks the profile's 8-bit code page and applies it. A number in the profile's code-page file
 * wins; otherwise the page comes from the environment's locale. useCodePage then sets it both as
 * the core library's ANSI code page and through SetACP.
 */
#include "mailhost/app/hostcodepage.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "core/base/ansicodepage.h"
#include "core/base/ansitext.h"
#include "core/base/localecodepage.h"
#include "mailhost/api/codepage.h"
#include "mailhost/api/hosterror.h"

namespace mailhost {
namespace {

// The profile's setting, when it has one.
std::optional<unsigned int> profileSetting(const std::filesystem::path& profileDir) {
  const std::filesystem::path file = profileDir / kCodePageFileName;
  std::ifstream in(file);
  // A missing or unreadable file means there is no setting, so the locale decides.
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int64_t number = 0;
  // Clamping keeps the cast to int in range: "4294968547" becomes 65535 and fails the lookup,
  // where plain truncation would wrap it to 1251, a page the host knows.
  if (!vel::TryStrToInt64(vel::Trim(text), number) ||
      !vel::FindAnsiCodePage(static_cast<int>(std::clamp<int64_t>(number, 0, 65535))))
    throw HostError(E_INVALIDARG, file.string() + ": \"" + vel::Trim(text) +
                                      "\" is not a code page the host knows (874, 1250 to 1258)");
  return static_cast<unsigned int>(number);
}

}  // namespace

unsigned int chooseCodePage(const std::filesystem::path& profileDir) {
  if (auto setting = profileSetting(profileDir)) return *setting;
  return static_cast<unsigned int>(vel::CodePageOfEnvironment());
}

void useCodePage(unsigned int codePage) {
  vel::SetAnsiCodePage(static_cast<int>(codePage));
  SetACP(codePage);
}

}  // namespace mailhost
