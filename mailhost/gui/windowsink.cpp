/*
 * Advises a sink on an object's connection point and forwards each event's DispID to a handler,
 * and detach() disarms it. Handler exceptions are logged to stderr, so Invoke stays noexcept.
 */
#include "mailhost/gui/windowsink.h"

#include <cstdio>
#include <exception>

namespace mailhost {

std::shared_ptr<WindowSink> WindowSink::attach(ConnectionPointContainer& source,
                                               const Guid& eventIid, Handler handler) {
  auto sink = std::make_shared<WindowSink>();
  sink->m_handler = std::move(handler);
  sink->m_point = source.FindConnectionPoint(eventIid);
  sink->m_cookie = sink->m_point->Advise(sink);
  return sink;
}

void WindowSink::detach() {
  // The handler is dropped first, so an event arriving during Unadvise does nothing.
  m_handler = nullptr;
  if (m_point) m_point->Unadvise(m_cookie);
  m_point.reset();
}

HRESULT WindowSink::Invoke(DispId dispId, std::vector<Variant>&) noexcept {
  if (!m_handler) return S_OK;
  try {
    m_handler(dispId);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: a window could not follow event %d: %s\n", dispId, e.what());
  }
  return S_OK;
}

}  // namespace mailhost
