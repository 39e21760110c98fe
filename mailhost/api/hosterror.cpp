/*
 * Builds the exception whose what() is the message and whose code() is the HRESULT.
 */
#include "mailhost/api/hosterror.h"

namespace mailhost {

HostError::HostError(HRESULT code, const std::string& message)
    : std::runtime_error(message), m_code(code) {}

}  // namespace mailhost
