// One asynchronous A-record lookup at a time over its own c-ares channel. The blocklist
// resolver keeps one slot per concurrent lookup. A slot is created, driven and destroyed on
// one thread (the resolver's); completions are delivered from inside process() or cancel().
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ares_channeldata;

namespace vel {

// Where and how the lookups are sent. Empty/zero values take the system's DNS configuration.
struct ResolverSettings {
  std::string servers;     // "host:port" list as c-ares reads it, e.g. "127.0.0.1:5300"
  int queryTimeoutMs = 0;  // per try
  int tries = 0;
};

class DnsLookupSlot {
 public:
  // Completion codes besides the c-ares status codes.
  static constexpr int kListed = 0;        // the name resolved to at least one address
  static constexpr int kNoAddress = 1001;  // answered without an address record
  static constexpr int kCancelled = 10004;

  // error: kListed, or not 0 for every kind of failure (kCancelled when cancelled).
  using Completion = std::function<void(int error)>;

  // Throws std::runtime_error when the channel cannot be set up.
  explicit DnsLookupSlot(const ResolverSettings& settings);
  ~DnsLookupSlot();
  DnsLookupSlot(const DnsLookupSlot&) = delete;
  DnsLookupSlot& operator=(const DnsLookupSlot&) = delete;

  // Starts a lookup; the slot must be idle.
  void start(const std::string& name, Completion done);
  // Ends the running lookup; its completion is called with kCancelled.
  void cancel();
  bool busy() const { return static_cast<bool>(m_done); }
  // The first address (dotted) of the last lookup that found one; empty after any other end.
  const std::string& answer() const { return m_answer; }

  // Appends the sockets this slot waits on; returns how many were appended.
  size_t addPollFds(std::vector<pollfd>& fds) const;
  // Handles the ready sockets among fds[first, first+count) and the channel's time-outs.
  void process(const pollfd* fds, size_t count);
  // Milliseconds until the channel's next time-out, at most maxMs.
  int nextTimeoutMs(int maxMs) const;

 private:
  struct ChannelDeleter {
    void operator()(ares_channeldata* c) const;
  };
  static void onAnswer(void* arg, int status, int timeouts, unsigned char* abuf, int alen);
  void finish(int error);

  std::unique_ptr<ares_channeldata, ChannelDeleter> m_channel;
  Completion m_done;  // set while a lookup runs
  std::string m_answer;
};

}  // namespace vel
