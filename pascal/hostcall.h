// What a host routine, method or property accessor sees of one call.
#pragma once

#include "pascal/object.h"
#include "pascal/types.h"

#include <memory>
#include <string>

namespace vel {
class FileService;
}

namespace pascal {

class Exec;

class HostCall {
 public:
  HostCall(Exec& exec, Value** args, int count, void* context, Object* self, const ClassInfo* cls)
      : m_exec(exec),
        m_args(args),
        m_count(count),
        m_context(context),
        m_self(self),
        m_class(cls) {}
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

  int count() const { return m_count; }
  // Arguments in declaration order; a property setter gets the new value last.
  const Value& arg(int i) const { return *m_args[i]; }
  Value& varArg(int i) { return *m_args[i]; }  // var and out parameters
  std::int64_t intArg(int i) const { return m_args[i]->i; }
  double realArg(int i) const { return m_args[i]->d; }
  bool boolArg(int i) const { return m_args[i]->i != 0; }
  const std::string& strArg(int i) const { return m_args[i]->s; }
  // nullptr for nil.
  std::shared_ptr<Object> objectArg(int i) const;

  void* context() const { return m_context; }
  // The object of a method or property call.
  Object* self() const { return m_self; }
  template <class T>
  T& selfAs() const;
  // The class named in a constructor call (TStringList in TStringList.Create).
  const ClassInfo* classInfo() const { return m_class; }

  Value& result() { return m_result; }
  void returnInt(std::int64_t v) { m_result.i = v; }
  void returnReal(double v) { m_result.d = v; }
  void returnBool(bool v) { m_result.i = v ? 1 : 0; }
  void returnString(std::string v) { m_result.s = std::move(v); }
  void returnObject(std::shared_ptr<Object> v) { m_result.p = std::move(v); }
  void returnVariant(Value v) { m_result = std::move(v); }

  // Accounts for bytes the routine is about to hold for the script; stops the run when that
  // would pass its memory bound.
  void reserve(std::size_t bytes) const;

  // Current local time as TDateTime (the script's clock).
  double now() const;
  // A pseudo-random number in [0, 1) from the script's generator.
  double random() const;
  // The files the script's host lets it reach.
  vel::FileService& files() const;

 private:
  Exec& m_exec;
  Value** m_args;
  int m_count;
  void* m_context;
  Object* m_self;
  const ClassInfo* m_class;
  Value m_result;
};

template <class T>
T& HostCall::selfAs() const {
  auto* obj = dynamic_cast<T*>(m_self);
  if (!obj) throw ScriptException("EInvalidCast", "Invalid class typecast");
  return *obj;
}

}  // namespace pascal
