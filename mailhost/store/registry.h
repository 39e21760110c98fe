#pragma once
// The registry of the mail host: a REGEDIT4-style text file under
// $XDG_CONFIG_HOME/mailhost/ (default ~/.config/mailhost/). Keys are paths of
// names joined by backslashes, starting with a root such as HKEY_LOCAL_MACHINE;
// key and value names compare without regard to (ASCII) case and keep the case
// they were created with. Values are strings or DWORDs; "" names the default value.
//
// Every change is written at once, to a temporary file renamed into place. The
// file is read again when another process has changed it. A file that cannot be
// parsed raises RegistryError and is never overwritten.
//
// Thread-safe: every call takes the object's lock.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailhost/api/hostregistry.h"

namespace mailhost {

struct RegistryValue {
  enum class Type { String, Dword };
  Type type = Type::String;
  std::string text;         // Type::String
  std::uint32_t dword = 0;  // Type::Dword

  bool operator==(const RegistryValue&) const = default;
};

class Registry final : public HostRegistry {
 public:
  // Part of the file format.
  static constexpr std::string_view kFileName = "registry.reg";
  static constexpr std::string_view kHeader = "REGEDIT4";
  // Bounds on what a file and a key path may hold.
  static constexpr std::uintmax_t kMaxFileSize = 16u * 1024u * 1024u;
  static constexpr std::size_t kMaxKeyNameLength = 255;
  static constexpr std::size_t kMaxValueNameLength = 16383;
  static constexpr std::size_t kMaxDepth = 512;

  // Opens the registry kept in file; a missing file is an empty registry
  // (written on the first change). Throws RegistryError for an unreadable or corrupt file.
  explicit Registry(std::filesystem::path file);

  // $XDG_CONFIG_HOME/mailhost/registry.reg, or ~/.config/mailhost/registry.reg.
  static std::filesystem::path defaultPath();

  const std::filesystem::path& path() const { return m_file; }

  bool keyExists(std::string_view key);
  // Creates the key and its missing parents.
  void createKey(std::string_view key) override;
  // Deletes the key with all its subkeys; false when it does not exist. A root cannot be deleted.
  bool deleteKey(std::string_view key) override;
  // Names of the direct subkeys, in the order of their lower-case names; empty when the key is
  // missing.
  std::vector<std::string> subKeys(std::string_view key);

  // Value names of a key in their order; empty when the key is missing.
  std::vector<std::string> valueNames(std::string_view key);
  // The value, or none when the key or the value is missing.
  std::optional<RegistryValue> value(std::string_view key, std::string_view name);
  // Set a value, creating the key when needed.
  void setString(std::string_view key, std::string_view name, std::string_view text) override;
  void setDword(std::string_view key, std::string_view name, std::uint32_t dword) override;
  // False when the key or value does not exist.
  bool deleteValue(std::string_view key, std::string_view name);

  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  struct Value {
    std::string name;
    RegistryValue data;
  };
  struct Key {
    std::string name;
    std::vector<Key> subkeys;
    std::vector<Value> values;
  };

 private:
  void refreshLocked();
  void loadLocked();
  void saveLocked(const Key& root);
  void setValueLocked(std::string_view key, std::string_view name, RegistryValue data);

  const std::filesystem::path m_file;

  std::mutex m_mutex;
  // Guarded by m_mutex:
  Key m_root;  // nameless; its subkeys are the roots
  std::optional<std::filesystem::file_time_type> m_loadedTime;
  std::uintmax_t m_loadedSize = 0;
};

}  // namespace mailhost
