// How a window hears the object-model events of its explorer or inspector: a sink advised on
// the object's connection point that hands each DispID to the window (on the UI thread, as
// every event arrives). The window detaches it when it goes; a detached sink does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "mailhost/api/events.h"

namespace mailhost {

class WindowSink final : public EventSink {
 public:
  using Handler = std::function<void(DispId)>;

  // Advises a new sink on the container's point for eventIid.
  static std::shared_ptr<WindowSink> attach(ConnectionPointContainer& source, const Guid& eventIid,
                                            Handler handler);
  // Unadvises and forgets the handler.
  void detach();

  HRESULT Invoke(DispId dispId, std::vector<Variant>& args) noexcept override;

 private:
  Handler m_handler;
  std::shared_ptr<ConnectionPoint> m_point;
  std::uint32_t m_cookie = 0;
};

}  // namespace mailhost
