/*
 * Implements the list procedures as read-change-write cycles on whole files. Each cycle takes the
 * TWBListFilesLock of the file's base, reads the lines (none when the file is absent), edits them,
 * and writes them back with writeTextLines. The public procedures chain these cycles: adding to
 * one list removes the entry from the other, removing from the white list also clears the
 * automatic files, and MakeAutoWhite clears the black-list files before writing automatic entries.
 * Each cycle holds only its own lock, never one across a whole procedure.
 */
#include "core/engines/wblistsupport.h"

#include <algorithm>
#include <filesystem>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/engines/listfiles.h"
#include "core/engines/wblistlock.h"

namespace vel {

namespace {

std::string dataFile(const char* name) { return GetDataFolder() + name; }

// The lines of a file; none when it does not exist. Raises when it exists but can't be read.
std::vector<std::string> readIfExists(const std::string& file, bool& exists) {
  exists = std::filesystem::exists(file);
  if (!exists) return {};
  auto lines = readTextLines(file);
  if (!lines) throw EFileError("can't read " + file);
  return std::move(*lines);
}

// Erases every copy that matches without regard to case. Returns true when at least one was
// erased.
bool eraseEqual(std::vector<std::string>& lines, const std::string& line) {
  return std::erase_if(lines, [&line](const std::string& l) { return AnsiSameText(l, line); }) >
         0;
}

// Deletes the lines of every address ("address|day", the address lower-cased).
void eraseAddresses(std::vector<std::string>& lines, const std::vector<std::string>& addresses) {
  for (const auto& a : addresses) {
    const std::string prefix = AnsiLowerCase(a) + "|";
    std::erase_if(lines, [&prefix](const std::string& l) { return l.starts_with(prefix); });
  }
}

void AddToListFile(const std::string& entry, bool black) {
  AddLineToFile(dataFile(black ? kBlacklistOn : kWhitelistOn), entry);
}

void RemoveFromWhitelistFiles(const std::string& entry) {
  RemoveLineFromFile(dataFile(kWhitelistOn), entry);
  RemoveLineFromFile(dataFile(kWhitelistOff), entry);
}

void RemoveFromBlacklistFiles(const std::string& entry) {
  RemoveLineFromFile(dataFile(kBlacklistOn), entry);
  RemoveLineFromFile(dataFile(kBlacklistOff), entry);
}

void RemoveLinesFromBlacklistFiles(const std::vector<std::string>& lines) {
  RemoveLinesFromFile(dataFile(kBlacklistOn), lines);
  RemoveLinesFromFile(dataFile(kBlacklistOff), lines);
}

// lists.wbd and lists.wbc share one lock base, so one lock covers both files for the whole loop.
void RemoveFromAutoFiles(const std::string& entry) {
  const TWBListFilesLock lock(dataFile(kListsBase));
  for (const char* name : {kListsWbd, kListsWbc}) {
    const std::string file = dataFile(name);
    bool exists;
    std::vector<std::string> lines = readIfExists(file, exists);
    if (!exists) continue;
    eraseAddresses(lines, {entry});
    writeTextLines(file, lines);
  }
}

void AddAutoEntries(const std::vector<std::string>& addresses) {
  const TWBListFilesLock lock(dataFile(kListsBase));
  const std::string file = dataFile(kListsWbd);
  bool exists;
  std::vector<std::string> lines = readIfExists(file, exists);
  if (!exists) return;
  eraseAddresses(lines, addresses);
  const std::string today = std::to_string(DayNumber(Now()));
  for (const auto& a : addresses) lines.push_back(AnsiLowerCase(a) + "|" + today);
  writeTextLines(file, lines);
}

}  // namespace

// A missing file is created holding just this line.
void AddLineToFile(const std::string& file, const std::string& line) {
  // The settings may save the same list meanwhile: no other writer from read to write.
  const TWBListFilesLock lock(ListFileLockBase(file));
  bool exists;
  std::vector<std::string> lines = readIfExists(file, exists);
  if (ContainsText(lines, line)) return;
  lines.push_back(line);
  writeTextLines(file, lines);
}

void RemoveLineFromFile(const std::string& file, const std::string& line) {
  RemoveLinesFromFile(file, {line});
}

// Writes only when a line was erased, so an absent file is not created and an unchanged file is
// not rewritten.
void RemoveLinesFromFile(const std::string& file, const std::vector<std::string>& remove) {
  const TWBListFilesLock lock(ListFileLockBase(file));
  bool exists;
  std::vector<std::string> lines = readIfExists(file, exists);
  bool changed = false;
  // `|=` rather than `||`, so every entry is processed even after an earlier one matched.
  for (const auto& r : remove) changed |= eraseEqual(lines, r);
  if (changed) writeTextLines(file, lines);
}

void AddToWhitelist(const std::string& entry) {
  AddToListFile(entry, false);
  RemoveFromBlacklist(entry);
}

void AddToBlacklist(const std::string& entry) {
  AddToListFile(entry, true);
  RemoveFromWhitelist(entry);
}

void RemoveFromWhitelist(const std::string& entry) {
  RemoveFromWhitelistFiles(entry);
  RemoveFromAutoFiles(entry);
}

void RemoveFromAutoWhitelist(const std::string& entry) { RemoveFromAutoFiles(entry); }

void RemoveFromBlacklist(const std::string& entry) { RemoveFromBlacklistFiles(entry); }

// The entries leave the black-list files before they are written as automatic entries.
void MakeAutoWhite(const std::vector<std::string>& addresses) {
  RemoveLinesFromBlacklistFiles(addresses);
  AddAutoEntries(addresses);
}

}  // namespace vel
