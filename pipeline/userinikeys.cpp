/*
 * Turns the key table of userinikeys.h into lookups and typed reads. The full key list and the
 * worker's and dialog's subsets are each built once, on first call, as function-local statics.
 * Each ReadKey* call asks the TMemIniFile for a key and passes the chosen reader's default as the
 * fallback. NormalizeDialogValue and SameKeyValue interpret texts by the key's type; Text keys are
 * passed through and compared as plain strings.
 */
#include "pipeline/userinikeys.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"

namespace vel {

namespace {

// Filters AllUserIniKeys by one reader bit, keeping table order; a key with several reader bits
// appears in every matching subset.
std::vector<const TUserIniKey*> keysWith(uint16_t reader) {
  std::vector<const TUserIniKey*> keys;
  for (const TUserIniKey* k : AllUserIniKeys())
    if (k->Readers & reader) keys.push_back(k);
  return keys;
}

// Any integer counts as a boolean, nonzero meaning true ("2" gives true); a text that is not an
// integer, such as "yes", fails and leaves value untouched.
bool parseBool(const std::string& text, bool& value) {
  int64_t n;
  if (!TryStrToInt64(text, n)) return false;
  value = n != 0;
  return true;
}

}  // namespace

const std::vector<const TUserIniKey*>& AllUserIniKeys() {
  static const std::vector<const TUserIniKey*> keys(std::begin(userini::kAllKeys),
                                                    std::end(userini::kAllKeys));
  return keys;
}

const std::vector<const TUserIniKey*>& WorkerIniKeys() {
  static const std::vector<const TUserIniKey*> keys = keysWith(irWorker);
  return keys;
}

const std::vector<const TUserIniKey*>& DialogIniKeys() {
  static const std::vector<const TUserIniKey*> keys = keysWith(irDialog);
  return keys;
}

// A null default becomes "". Only a leading marker is expanded: "<data>scripts/" gives the data
// folder followed by "scripts/".
std::string KeyDefault(const TUserIniKey& Key, TIniReader Reader) {
  const char* text = Reader == TIniReader::Dialog ? Key.DialogDefault : Key.WorkerDefault;
  std::string def = text ? text : "";
  const size_t n = std::strlen(kDataFolderDefault);
  if (def.compare(0, n, kDataFolderDefault) == 0) def = GetDataFolder() + def.substr(n);
  return def;
}

bool ReadKeyBool(const TMemIniFile& Ini, const TUserIniKey& Key, TIniReader Reader) {
  // The default text is converted to a number here, so a default that is not numeric falls back to
  // 0, or false for booleans.
  return Ini.ReadBool(Key.Section, Key.Ident, StrToIntDef(KeyDefault(Key, Reader), 0) != 0);
}

int32_t ReadKeyInt(const TMemIniFile& Ini, const TUserIniKey& Key, TIniReader Reader) {
  return Ini.ReadInteger(Key.Section, Key.Ident, StrToIntDef(KeyDefault(Key, Reader), 0));
}

double ReadKeyFloat(const TMemIniFile& Ini, const TUserIniKey& Key, TIniReader Reader) {
  return Ini.ReadFloat(Key.Section, Key.Ident, StrToFloatDef(KeyDefault(Key, Reader), 0));
}

std::string ReadKeyString(const TMemIniFile& Ini, const TUserIniKey& Key, TIniReader Reader) {
  return Ini.ReadString(Key.Section, Key.Ident, KeyDefault(Key, Reader));
}

std::string NormalizeDialogValue(const TUserIniKey& Key, const std::string& Text) {
  switch (Key.Type) {
    case TIniType::Bool: {
      bool b;
      return parseBool(Text, b) ? (b ? "1" : "0") : KeyDefault(Key, TIniReader::Dialog);
    }
    case TIniType::Int: {
      int64_t n;
      // The 32-bit bounds are checked before clamping, so "99999999999" gives the dialog default
      // rather than the range's maximum. Only after that is an in-range value clamped, e.g. thread
      // priority "7" becomes "5".
      if (!TryStrToInt64(Text, n) || n < INT32_MIN || n > INT32_MAX)
        return KeyDefault(Key, TIniReader::Dialog);
      if (Key.HasRange()) n = std::clamp<int64_t>(n, Key.Min, Key.Max);
      return IntToStr(n);
    }
    case TIniType::Float: {
      double d;
      // A float outside the range is replaced by the default rather than clamped: grahamspam
      // "1.01" gives "0.9".
      if (!TryStrToFloat(Text, d) || (Key.HasRange() && (d < Key.Min || d > Key.Max)))
        return KeyDefault(Key, TIniReader::Dialog);
      return FloatToStr(d);
    }
    case TIniType::Text:
      break;
  }
  return Text;
}

// If either text fails to parse, the values count as different even when both texts are identical,
// e.g. "yes" against "yes" for a Bool key.
bool SameKeyValue(const TUserIniKey& Key, const std::string& A, const std::string& B) {
  switch (Key.Type) {
    case TIniType::Bool: {
      bool a, b;
      return parseBool(A, a) && parseBool(B, b) && a == b;
    }
    case TIniType::Int: {
      int64_t a, b;
      return TryStrToInt64(A, a) && TryStrToInt64(B, b) && a == b;
    }
    case TIniType::Float: {
      double a, b;
      return TryStrToFloat(A, a) && TryStrToFloat(B, b) && a == b;
    }
    case TIniType::Text:
      break;
  }
  return A == B;
}

}  // namespace vel
