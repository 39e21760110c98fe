// The process-wide instance of a UI service (shell, folder chooser, beep) with an override for
// tests, in the manner of core/base/clock:
//   ShellService& s = UiService<ShellService>::get();       // the installed or the real one
//   RecordingShellService fake; ScopedUiService<ShellService> use(fake);   // in a test
// Each service's own source file defines UiService<Service>::defaultInstance() (the real one).
// GUI thread only (as every widget); overrides do not nest across threads.
#pragma once

namespace vel {

template <class Service>
class UiService {
 public:
  static Service& get() { return slot() ? *slot() : defaultInstance(); }
  // The real implementation, defined by the service's own source file.
  static Service& defaultInstance();

 private:
  template <class S>
  friend class ScopedUiService;
  static Service*& slot() {
    static Service* installed = nullptr;
    return installed;
  }
};

template <class Service>
class ScopedUiService {
 public:
  explicit ScopedUiService(Service& s) : m_previous(UiService<Service>::slot()) {
    UiService<Service>::slot() = &s;
  }
  ~ScopedUiService() { UiService<Service>::slot() = m_previous; }
  ScopedUiService(const ScopedUiService&) = delete;
  ScopedUiService& operator=(const ScopedUiService&) = delete;

 private:
  Service* m_previous;
};

}  // namespace vel
