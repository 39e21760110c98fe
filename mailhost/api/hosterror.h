// The exception every object-model call throws on failure.
#pragma once

#include <stdexcept>
#include <string>

#include "mailhost/api/hresult.h"

namespace mailhost {

class HostError : public std::runtime_error {
 public:
  HostError(HRESULT code, const std::string& message);
  explicit HostError(const std::string& message) : HostError(E_FAIL, message) {}

  HRESULT code() const noexcept { return m_code; }

 private:
  HRESULT m_code;
};

}  // namespace mailhost
