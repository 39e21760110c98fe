// Root classes of every host object: Unknown (reference-counted by shared_ptr) and
// Dispatch (late binding by member name).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailhost/api/hosterror.h"
#include "mailhost/api/variant.h"

namespace mailhost {

class Unknown : public std::enable_shared_from_this<Unknown> {
 public:
  virtual ~Unknown();

 protected:
  Unknown() = default;
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;
};

// Late binding. Member names are compared without regard to case. Property reads and writes
// and method calls throw HostError (DISP_E_UNKNOWNNAME for a name the object lacks, or the
// error of the call). Arguments of CallMethod are passed in declaration order; a method may
// write by-reference arguments back into the vector.
class Dispatch : public Unknown {
 public:
  ~Dispatch() override;

  virtual bool HasMember(std::string_view name) const;
  virtual Variant GetProperty(std::string_view name);
  virtual void PutProperty(std::string_view name, const Variant& value);
  virtual Variant CallMethod(std::string_view name, std::vector<Variant>& args);

  // Convenience: CallMethod with arguments passed by value.
  Variant Call(std::string_view name, std::vector<Variant> args = {}) {
    return CallMethod(name, args);
  }
};

// Compares two member names as late binding does (ASCII, case-insensitive).
bool SameName(std::string_view a, std::string_view b);

// The interface T of an object, or HostError(E_NOINTERFACE) when it lacks it (a cast of a
// contact to a mail item fails here). A null object gives HostError(E_POINTER).
template <class T, class From>
std::shared_ptr<T> QueryInterface(const std::shared_ptr<From>& object) {
  if (!object) throw HostError(E_POINTER, "no object");
  auto result = std::dynamic_pointer_cast<T>(object);
  if (!result) throw HostError(E_NOINTERFACE, "interface not supported");
  return result;
}

// As QueryInterface, for a Variant holding an object.
template <class T>
std::shared_ptr<T> QueryInterface(const Variant& value) {
  return QueryInterface<T>(value.toObject());
}

}  // namespace mailhost
