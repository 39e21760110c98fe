#include "mailhost/api/codepage.h"

#include <atomic>

namespace mailhost {
namespace {

// The platform's ANSI code page of this process.
std::atomic<unsigned int> g_acp{1252};

}  // namespace

unsigned int GetACP() {
  return g_acp.load(std::memory_order_acquire);
}

void SetACP(unsigned int codePage) {
  g_acp.store(codePage, std::memory_order_release);
}

}  // namespace mailhost
