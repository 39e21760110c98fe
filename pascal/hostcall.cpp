/*
 * Implements the HostCall members that reach into the running Exec. The clock and file service
 * fall back to the local time and the global file service when the Exec supplies none.
 */
#include "pascal/hostcall.h"

#include "pascal/datetime.h"
#include "pascal/exec.h"

#include "core/base/fileservice.h"

namespace pascal {

std::shared_ptr<Object> HostCall::objectArg(int i) const {
  return std::static_pointer_cast<Object>(m_args[i]->p);
}

void HostCall::reserve(std::size_t bytes) const { m_exec.charge(bytes, Pos{}); }

double HostCall::now() const {
  if (m_exec.clock && *m_exec.clock) return (*m_exec.clock)();
  return datetime::nowLocal();
}

vel::FileService& HostCall::files() const {
  return m_exec.files ? *m_exec.files : vel::files();
}

double HostCall::random() const {
  return static_cast<double>(m_exec.rng() >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace pascal
