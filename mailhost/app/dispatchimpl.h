// Late binding for host objects: a table of members per class (name, getter, setter, method)
// and a base that answers HasMember / GetProperty / PutProperty / CallMethod from it.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "mailhost/api/dispatch.h"

namespace mailhost {

template <class Self>
class Members {
 public:
  using Get = Variant (*)(Self&);
  using Put = void (*)(Self&, const Variant&);
  using Call = Variant (*)(Self&, std::vector<Variant>&);
  struct Entry {
    std::string_view name;
    Get get = nullptr;
    Put put = nullptr;
    Call call = nullptr;
  };

  Members(std::initializer_list<Entry> entries) : m_entries(entries) {}
  explicit Members(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

  const Entry* find(std::string_view name) const {
    for (const auto& e : m_entries)
      if (SameName(e.name, name)) return &e;
    return nullptr;
  }

 private:
  std::vector<Entry> m_entries;
};

inline const Variant& argAt(const std::vector<Variant>& args, std::size_t i) {
  static const Variant empty;
  return i < args.size() ? args[i] : empty;
}

// Item(index) of a collection, or Item(name) when it has names and the first argument is text.
template <class S>
Variant itemByIndexOrName(S& s, std::vector<Variant>& args) {
  const Variant& i = argAt(args, 0);
  if constexpr (requires { s.Item(std::string()); })
    if (i.type() == Variant::Type::String) return Variant(s.Item(i.toString()));
  return Variant(s.Item(i.toInt()));
}

// A collection's members: Count and Item (see itemByIndexOrName), then its own.
template <class S>
Members<S> collectionMembers(std::initializer_list<typename Members<S>::Entry> own) {
  std::vector<typename Members<S>::Entry> e{
      {"Count", [](S& s) { return Variant(s.Count()); }},
      {"Item", nullptr, nullptr, itemByIndexOrName<S>},
  };
  e.insert(e.end(), own);
  return Members<S>(std::move(e));
}

// A method member without arguments or result: {"Delete", nullptr, nullptr, voidCall<&S::Delete>}.
template <auto Method, class S>
Variant voidCall(S& s, std::vector<Variant>&) {
  (s.*Method)();
  return Variant();
}

// Base implementing Dispatch for class Self (which defines `static const Members<Self>&
// members()`), deriving from interface Base.
template <class Self, class Base>
class DispatchImpl : public Base {
 public:
  bool HasMember(std::string_view name) const override { return Self::members().find(name); }

  Variant GetProperty(std::string_view name) override {
    auto e = Self::members().find(name);
    if (e && e->get) return e->get(static_cast<Self&>(*this));
    // A method without arguments may be read as a property, as late binding allows.
    if (e && e->call) {
      std::vector<Variant> none;
      return e->call(static_cast<Self&>(*this), none);
    }
    return Dispatch::GetProperty(name);
  }

  void PutProperty(std::string_view name, const Variant& value) override {
    auto e = Self::members().find(name);
    if (e && e->put) return e->put(static_cast<Self&>(*this), value);
    if (e)
      throw HostError(DISP_E_MEMBERNOTFOUND, "property " + std::string(name) + " is read-only");
    Dispatch::PutProperty(name, value);
  }

  Variant CallMethod(std::string_view name, std::vector<Variant>& args) override {
    auto e = Self::members().find(name);
    if (e && e->call) return e->call(static_cast<Self&>(*this), args);
    // A property with arguments (Item(i)) or without: read it.
    if (e && e->get && args.empty()) return e->get(static_cast<Self&>(*this));
    return Dispatch::CallMethod(name, args);
  }
};

}  // namespace mailhost
