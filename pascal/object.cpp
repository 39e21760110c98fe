/*
 * Frees an object once, so later calls never run release() again.
 */
#include "pascal/object.h"

namespace pascal {

void Object::free() {
  if (m_freed) return;
  m_freed = true;
  release();
}

}  // namespace pascal
