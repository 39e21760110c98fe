// Base of every object a script can hold: instances of the host's and the standard classes.
#pragma once

#include "pascal/value.h"

#include <string>

namespace pascal {

struct ClassInfo;

// Objects are shared by the values that refer to them. Free releases what the object holds
// (through release()) and marks it freed; using it afterwards is a run-time error.
class Object : public HeapCell {
 public:
  explicit Object(const ClassInfo* cls) : m_class(cls) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const ClassInfo* classInfo() const { return m_class; }
  bool isFreed() const { return m_freed; }
  void free();

 protected:
  virtual void release() {}

 private:
  const ClassInfo* m_class;
  bool m_freed = false;
};

// Instances of Exception and its descendants.
class ExceptionObject : public Object {
 public:
  ExceptionObject(const ClassInfo* cls, std::string message)
      : Object(cls), message(std::move(message)) {}
  void measure(MemoryWalk& walk) const override {
    walk.bytes(sizeof(*this));
    walk.string(message);
  }
  std::string message;
};

}  // namespace pascal
