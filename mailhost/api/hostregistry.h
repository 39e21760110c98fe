// The host's registry as an add-in writes it when it registers itself: keys are paths of
// names joined by backslashes, starting with a root such as HKEY_LOCAL_MACHINE; key and value
// names compare without regard to (ASCII) case. Every change is kept at once.
// Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace mailhost {

// A registry that cannot be read, or a change that cannot be kept.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HostRegistry {
 public:
  virtual ~HostRegistry() = default;

  // Creates the key and its missing parents.
  virtual void createKey(std::string_view key) = 0;
  // Deletes the key with all its subkeys; false when it does not exist. A root cannot be deleted.
  virtual bool deleteKey(std::string_view key) = 0;
  // Set a value, creating the key when needed.
  virtual void setString(std::string_view key, std::string_view name, std::string_view text) = 0;
  virtual void setDword(std::string_view key, std::string_view name, std::uint32_t dword) = 0;
};

// The host's own registry (the store's file at its default place). Throws RegistryError when
// it cannot be read. Made by the host's store.
std::unique_ptr<HostRegistry> OpenHostRegistry();

}  // namespace mailhost
