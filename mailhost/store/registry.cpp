/*
 * Keeps the registry as an in-memory tree of keys mirrored in a single REGEDIT4-style text file.
 * Each public call takes the mutex and first calls refreshLocked, which reloads the file through
 * Parser when its write time or size differ from those of the last load or save. Changes are made
 * on a copy of the root, written with saveLocked and adopted as m_root only after the write
 * succeeds, so a failed write leaves memory unchanged. splitKey checks key paths; names match
 * without case through vel::SameText, and ensureKey inserts new subkeys in vel::CompareText order.
 */
#include "mailhost/store/registry.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"

namespace mailhost {

namespace fs = std::filesystem;

namespace {

// The allowed first names of a key path, compared without regard to case.
constexpr std::array<std::string_view, 5> kRoots = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                    "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                                    "HKEY_CURRENT_CONFIG"};

// Splits a key path into its names; none when the path is not a valid key.
std::optional<std::vector<std::string_view>> splitKey(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  // Nothing is left after trimming the outer backslashes, so "" and "\" are invalid.
  if (key.empty()) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto slash = key.find('\\', start);
    const std::string_view part =
        key.substr(start, slash == std::string_view::npos ? key.npos : slash - start);
    // An empty part comes from a doubled backslash, as in "HKEY_LOCAL_MACHINE\\x".
    if (part.empty() || part.size() > Registry::kMaxKeyNameLength) return std::nullopt;
    // Control characters are refused, so no name can carry a line break into the file.
    if (std::any_of(part.begin(), part.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return std::nullopt;
    parts.push_back(part);
    // The depth count includes the root name and is checked for each part, so an overlong path
    // stops early.
    if (parts.size() > Registry::kMaxDepth) return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The first part must name a root; a root key keeps the spelling of the path that first created
  // it.
  if (std::none_of(kRoots.begin(), kRoots.end(),
                   [&](std::string_view r) { return vel::SameText(r, parts[0]); }))
    return std::nullopt;
  return parts;
}

// The throwing form used by the changing calls; reading calls use splitKey and treat an invalid
// path as missing.
std::vector<std::string_view> requireKey(std::string_view key) {
  auto parts = splitKey(key);
  if (!parts) throw RegistryError("invalid registry key \"" + std::string(key) + "\"");
  return *parts;
}

void requireValueName(std::string_view name) {
  if (name.size() > Registry::kMaxValueNameLength)
    throw RegistryError("registry value name too long");
}

using Key = Registry::Key;

// A linear search without regard to case; the key keeps the spelling it was created with.
Key* findChild(Key& parent, std::string_view name) {
  for (auto& k : parent.subkeys)
    if (vel::SameText(k.name, name)) return &k;
  return nullptr;
}

Key* findKey(Key& root, const std::vector<std::string_view>& parts) {
  Key* k = &root;
  for (auto p : parts) {
    k = findChild(*k, p);
    if (!k) return nullptr;
  }
  return k;
}

// Walks the path and creates missing keys, each inserted before the first sibling that CompareText
// orders after it; Parser also builds keys through here, which keeps subkey lists sorted.
Key& ensureKey(Key& root, const std::vector<std::string_view>& parts) {
  Key* k = &root;
  for (auto p : parts) {
    Key* child = findChild(*k, p);
    if (!child) {
      auto at = std::find_if(k->subkeys.begin(), k->subkeys.end(),
                             [&](const Key& s) { return vel::CompareText(s.name, p) > 0; });
      // The insert may reallocate k->subkeys, but child is taken from the iterator it returns and
      // k points at the parent, which does not live in that vector.
      child = &*k->subkeys.insert(at, Key{std::string(p), {}, {}});
    }
    k = child;
  }
  return *k;
}

Registry::Value* findValue(Key& key, std::string_view name) {
  for (auto& v : key.values)
    if (vel::SameText(v.name, name)) return &v;
  return nullptr;
}

// --- file format -----------------------------------------------------------------

void appendQuoted(std::string& out, std::string_view s) {
  // Escapes exactly the five characters that Parser::quoted decodes: backslash, quote, CR, LF and
  // NUL. All other bytes, 8-bit ones included, are copied unchanged.
  out.push_back('"');
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
}

void writeKey(std::string& out, const Key& key, const std::string& path) {
  out += "[" + path + "]\n";
  for (const auto& v : key.values) {
    // The empty name is the default value and is written as @.
    if (v.name.empty())
      out.push_back('@');
    else
      appendQuoted(out, v.name);
    out.push_back('=');
    if (v.data.type == RegistryValue::Type::Dword) {
      char buf[16];
      // Eight lower-case hex digits; the parser accepts one to eight digits of either case.
      std::snprintf(buf, sizeof buf, "dword:%08x", v.data.dword);
      out += buf;
    } else {
      appendQuoted(out, v.data.text);
    }
    out.push_back('\n');
  }
  out.push_back('\n');
  // Depth first: a key's values come before its subkeys, and each subkey's path is the parent's
  // path plus its name.
  for (const auto& s : key.subkeys) writeKey(out, s, path + "\\" + s.name);
}

std::string serialize(const Key& root) {
  // The header and a blank line, then the keys; the nameless root has no section of its own.
  std::string out(Registry::kHeader);
  out += "\n\n";
  for (const auto& s : root.subkeys) writeKey(out, s, s.name);
  return out;
}

class Parser {
 public:
  Parser(const fs::path& file, std::string_view text) : m_file(file), m_text(text) {}

  Key parse() {
    Key root;
    Key* current = nullptr;
    bool headerSeen = false;
    std::size_t pos = 0;
    // Skips a UTF-8 byte order mark.
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < m_text.size()) {
      auto eol = m_text.find('\n', pos);
      if (eol == std::string_view::npos) eol = m_text.size();
      std::string_view line = m_text.substr(pos, eol - pos);
      pos = eol + 1;
      // Counts every line, blank ones included, so error messages give the line as an editor
      // numbers it.
      ++m_line;
      // Drops trailing CR, spaces and tabs, so files with CRLF endings and padded lines parse.
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
      if (line.empty()) continue;
      if (!headerSeen) {
        // The first non-empty line must be exactly the header; even a comment before it fails.
        if (line != Registry::kHeader) fail("missing REGEDIT4 header");
        headerSeen = true;
        continue;
      }
      if (line.front() == ';') continue;
      if (line.front() == '[') {
        if (line.back() != ']') fail("unterminated key name");
        const std::string_view path = line.substr(1, line.size() - 2);
        // A key line starting with "[-" is refused with an error.
        if (!path.empty() && path.front() == '-') fail("key deletion lines are not supported");
        const auto parts = splitKey(path);
        if (!parts) fail("invalid key name");
        // A key may have several sections; each later section reopens the same key, whatever its
        // case.
        current = &ensureKey(root, *parts);
        continue;
      }
      if (!current) fail("value outside a key");
      parseValue(*current, line);
    }
    // Non-empty text made only of blank lines has no header and fails, while an empty file is an
    // empty registry.
    if (!headerSeen && !m_text.empty()) fail("missing REGEDIT4 header");
    return root;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw RegistryError("registry file " + m_file.string() + " is corrupt at line " +
                        std::to_string(m_line) + ": " + why);
  }

  // Reads a quoted string starting at line[at] == '"'; returns the position after it.
  std::size_t quoted(std::string_view line, std::size_t at, std::string& out) const {
    // Decodes the five escapes that appendQuoted writes. Any other character after a backslash
    // fails, and a backslash at the end of the line leads to the unterminated error.
    if (at >= line.size() || line[at] != '"') fail("expected a quoted text");
    for (std::size_t i = at + 1; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') return i + 1;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (++i >= line.size()) break;
      switch (line[i]) {
        case '\\':
          out.push_back('\\');
          break;
        case '"':
          out.push_back('"');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case '0':
          out.push_back('\0');
          break;
        default:
          fail("unknown escape in a quoted text");
      }
    }
    // Reached when the line holds no closing quote, so a text cannot span lines.
    fail("unterminated quoted text");
  }

  void parseValue(Key& key, std::string_view line) const {
    std::string name;
    std::size_t at = 0;
    // @ gives the empty name, so @ and "" name the same default value.
    if (line.front() == '@')
      at = 1;
    else
      at = quoted(line, 0, name);
    if (name.size() > Registry::kMaxValueNameLength) fail("value name too long");
    if (at >= line.size() || line[at] != '=') fail("expected \"=\" after the value name");
    ++at;
    RegistryValue data;
    const std::string_view rest = line.substr(at);
    if (rest.substr(0, 6) == "dword:") {
      const std::string_view hex = rest.substr(6);
      // One to eight hex digits always fit 32 bits, so stoul cannot throw; "123456789" has nine
      // digits and fails.
      if (hex.empty() || hex.size() > 8 || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
          }))
        fail("invalid dword value");
      data.type = RegistryValue::Type::Dword;
      data.dword = static_cast<std::uint32_t>(std::stoul(std::string(hex), nullptr, 16));
    } else if (!rest.empty() && rest.front() == '"') {
      const std::size_t end = quoted(line, at, data.text);
      // Only whitespace, already trimmed, may follow the closing quote.
      if (end != line.size()) fail("text after the value");
    } else {
      fail("unsupported value type");
    }
    // A repeated value name replaces the earlier data but keeps the earlier position and spelling
    // of the name.
    if (Registry::Value* v = findValue(key, name))
      v->data = std::move(data);
    else
      key.values.push_back({std::move(name), std::move(data)});
  }

  // Refers to the caller's path; in loadLocked the Parser is a temporary that lives only for the
  // parse.
  const fs::path& m_file;
  const std::string_view m_text;
  int m_line = 0;
};

}  // namespace

// Loads under the lock, so an unreadable or corrupt file throws from the constructor.
Registry::Registry(fs::path file) : m_file(std::move(file)) {
  std::lock_guard lock(m_mutex);
  refreshLocked();
}

fs::path Registry::defaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // An empty or relative XDG_CONFIG_HOME is ignored; without HOME the base becomes /.config.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : "/") / ".config";
  }
  return base / "mailhost" / kFileName;
}

void Registry::refreshLocked() {
  std::error_code ec;
  const auto st = fs::status(m_file, ec);
  // A missing file, or a non-folder in its path, means an empty registry and clears the stamps, so
  // the file is read when it appears; any other status error throws.
  if (ec || !fs::exists(st)) {
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      throw RegistryError("cannot read registry file " + m_file.string() + ": " + ec.message());
    m_root = Key{};
    m_loadedTime.reset();
    m_loadedSize = 0;
    return;
  }
  const auto time = fs::last_write_time(m_file, ec);
  const auto size = fs::file_size(m_file, ec);
  // Same write time and size as at the last load or save: the tree is kept. If a query fails, the
  // file is read again.
  if (!ec && m_loadedTime && *m_loadedTime == time && m_loadedSize == size) return;
  loadLocked();
}

void Registry::loadLocked() {
  std::error_code ec;
  // Checks the size before reading to bound memory; the text is cut to what was actually read, and
  // that length becomes m_loadedSize.
  const auto size = fs::file_size(m_file, ec);
  if (ec) throw RegistryError("cannot read registry file " + m_file.string() + ": " + ec.message());
  if (size > kMaxFileSize)
    throw RegistryError("registry file " + m_file.string() + " is too large");
  const auto time = fs::last_write_time(m_file, ec);
  std::ifstream in(m_file, std::ios::binary);
  if (!in) throw RegistryError("cannot read registry file " + m_file.string());
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  // Parses into a local first, so a parse error throws before m_root or the stamps change.
  Key root = Parser(m_file, text).parse();
  m_root = std::move(root);
  m_loadedTime = time;
  m_loadedSize = text.size();
}

void Registry::saveLocked(const Key& root) {
  const std::string text = serialize(root);
  std::error_code ec;
  // Parent folders are created on the first write; a plain file in the way makes this fail.
  fs::create_directories(m_file.parent_path(), ec);
  if (ec)
    throw RegistryError("cannot create folder " + m_file.parent_path().string() + ": " +
                        ec.message());
  try {
    // Written atomically; the message gives strerror of the error code when there is one,
    // otherwise the exception's text.
    vel::WriteFileAtomic(m_file.string(), text);
  } catch (const vel::EFileError& e) {
    throw RegistryError("cannot write registry file " + m_file.string() + ": " +
                        (e.error() ? std::strerror(e.error()) : e.what()));
  }
  // Stamps after writing, so the next refresh does not reread the file this process just wrote; if
  // the time cannot be read, the stamp is cleared and the next call reloads.
  m_loadedTime = fs::last_write_time(m_file, ec);
  m_loadedSize = text.size();
  if (ec) m_loadedTime.reset();
}

bool Registry::keyExists(std::string_view key) {
  std::lock_guard lock(m_mutex);
  refreshLocked();
  const auto parts = splitKey(key);
  return parts && findKey(m_root, *parts) != nullptr;
}

void Registry::createKey(std::string_view key) {
  const auto parts = requireKey(key);
  std::lock_guard lock(m_mutex);
  refreshLocked();
  // An existing key is left as it is, and nothing is written.
  if (findKey(m_root, parts)) return;
  Key copy = m_root;
  ensureKey(copy, parts);
  saveLocked(copy);
  m_root = std::move(copy);
}

bool Registry::deleteKey(std::string_view key) {
  const auto parts = splitKey(key);
  // A one-part path is a root and cannot be deleted; an invalid path counts as not found.
  if (!parts || parts->size() < 2) return false;
  std::lock_guard lock(m_mutex);
  refreshLocked();
  Key copy = m_root;
  // The parent's path is every part but the last.
  Key* parent = findKey(copy, std::vector<std::string_view>(parts->begin(), parts->end() - 1));
  if (!parent) return false;
  const auto it = std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                               [&](const Key& k) { return vel::SameText(k.name, parts->back()); });
  if (it == parent->subkeys.end()) return false;
  parent->subkeys.erase(it);
  saveLocked(copy);
  m_root = std::move(copy);
  return true;
}

std::vector<std::string> Registry::subKeys(std::string_view key) {
  std::lock_guard lock(m_mutex);
  refreshLocked();
  std::vector<std::string> names;
  // Reading calls return an empty list or none for an invalid path instead of throwing.
  const auto parts = splitKey(key);
  if (const Key* k = parts ? findKey(m_root, *parts) : nullptr)
    for (const auto& s : k->subkeys) names.push_back(s.name);
  return names;
}

std::vector<std::string> Registry::valueNames(std::string_view key) {
  std::lock_guard lock(m_mutex);
  refreshLocked();
  std::vector<std::string> names;
  const auto parts = splitKey(key);
  if (const Key* k = parts ? findKey(m_root, *parts) : nullptr)
    for (const auto& v : k->values) names.push_back(v.name);
  return names;
}

std::optional<RegistryValue> Registry::value(std::string_view key, std::string_view name) {
  std::lock_guard lock(m_mutex);
  refreshLocked();
  const auto parts = splitKey(key);
  Key* k = parts ? findKey(m_root, *parts) : nullptr;
  if (!k) return std::nullopt;
  if (const Value* v = findValue(*k, name)) return v->data;
  return std::nullopt;
}

// The caller holds m_mutex. Arguments are checked before the refresh, so bad ones throw without
// reading the file.
void Registry::setValueLocked(std::string_view key, std::string_view name, RegistryValue data) {
  const auto parts = requireKey(key);
  requireValueName(name);
  refreshLocked();
  Key copy = m_root;
  Key& k = ensureKey(copy, parts);
  if (Value* v = findValue(k, name)) {
    // The same data is already there: the file is not written.
    if (v->data == data) return;
    v->data = std::move(data);
  } else {
    // New values go last, so valueNames gives them in order of creation.
    k.values.push_back({std::string(name), std::move(data)});
  }
  saveLocked(copy);
  m_root = std::move(copy);
}

void Registry::setString(std::string_view key, std::string_view name, std::string_view text) {
  std::lock_guard lock(m_mutex);
  setValueLocked(key, name, RegistryValue{RegistryValue::Type::String, std::string(text), 0});
}

void Registry::setDword(std::string_view key, std::string_view name, std::uint32_t dword) {
  std::lock_guard lock(m_mutex);
  setValueLocked(key, name, RegistryValue{RegistryValue::Type::Dword, {}, dword});
}

bool Registry::deleteValue(std::string_view key, std::string_view name) {
  const auto parts = splitKey(key);
  if (!parts) return false;
  std::lock_guard lock(m_mutex);
  refreshLocked();
  Key copy = m_root;
  Key* k = findKey(copy, *parts);
  if (!k) return false;
  const auto it = std::find_if(k->values.begin(), k->values.end(),
                               [&](const Value& v) { return vel::SameText(v.name, name); });
  if (it == k->values.end()) return false;
  k->values.erase(it);
  saveLocked(copy);
  m_root = std::move(copy);
  return true;
}

// Uses the default path and throws as the constructor does.
std::unique_ptr<HostRegistry> OpenHostRegistry() {
  return std::make_unique<Registry>(Registry::defaultPath());
}

}  // namespace mailhost
