/*
 * Wraps one c-ares channel to run a single A-record query at a time, driven by the caller's poll
 * loop. addPollFds and nextTimeoutMs tell what to wait for, and process hands the ready sockets to
 * c-ares, which then calls onAnswer. m_done doubles as the busy flag. finish clears it before
 * invoking the completion, and the destructor clears it before destroying the channel so late
 * callbacks report nothing.
 */
#include "core/engines/dnslookupslot.h"

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace vel {

namespace {

void initLibraryOnce() {
  static std::once_flag once;
  // ares_library_init runs once per process even when slots are created from several threads.
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

}  // namespace

void DnsLookupSlot::ChannelDeleter::operator()(ares_channeldata* c) const {
  ares_destroy(c);
}

DnsLookupSlot::DnsLookupSlot(const ResolverSettings& settings) {
  initLibraryOnce();
  ares_options opts{};
  int mask = 0;
  // Only positive settings are set and flagged in mask; unflagged fields keep the system defaults.
  if (settings.queryTimeoutMs > 0) {
    opts.timeout = settings.queryTimeoutMs;
    mask |= ARES_OPT_TIMEOUTMS;
  }
  if (settings.tries > 0) {
    opts.tries = settings.tries;
    mask |= ARES_OPT_TRIES;
  }
  ares_channel channel = nullptr;
  const int rc = ares_init_options(&channel, &opts, mask);
  if (rc != ARES_SUCCESS) {
    throw std::runtime_error(std::string("c-ares init failed: ") + ares_strerror(rc));
  }
  // The channel is owned before the server list is applied, so a throw below still destroys it.
  m_channel.reset(channel);
  if (!settings.servers.empty()) {
    const int src = ares_set_servers_ports_csv(channel, settings.servers.c_str());
    if (src != ARES_SUCCESS) {
      throw std::runtime_error(std::string("c-ares servers rejected: ") + ares_strerror(src));
    }
  }
}

DnsLookupSlot::~DnsLookupSlot() {
  m_done = nullptr;  // a lookup still running ends silently with the channel
  m_channel.reset();
}

void DnsLookupSlot::start(const std::string& name, Completion done) {
  if (m_done) throw std::logic_error("DNS lookup slot is busy");
  m_done = std::move(done);
  m_answer.clear();
  ares_query(m_channel.get(), name.c_str(), ns_c_in, ns_t_a, &DnsLookupSlot::onAnswer, this);
}

void DnsLookupSlot::cancel() {
  if (m_done) ares_cancel(m_channel.get());
}

void DnsLookupSlot::onAnswer(void* arg, int status, int /*timeouts*/, unsigned char* abuf,
                             int alen) {
  auto* self = static_cast<DnsLookupSlot*>(arg);
  // No completion pending: the destructor cleared it, so nothing is reported.
  if (!self->m_done) return;
  if (status == ARES_ECANCELLED || status == ARES_EDESTRUCTION) {
    self->finish(kCancelled);
    return;
  }
  if (status != ARES_SUCCESS) {
    self->finish(status);
    return;
  }
  hostent* host = nullptr;
  ares_addrttl ttls[4];
  int count = 4;
  // At most four address records are read; count becomes how many were found.
  const int rc = ares_parse_a_reply(abuf, alen, &host, ttls, &count);
  if (host) ares_free_hostent(host);
  if (rc == ARES_SUCCESS && count > 0) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &ttls[0].ipaddr, text, sizeof text)) self->m_answer = text;
  }
  // Parsed with records gives kListed, parsed without any gives kNoAddress, and a parse failure
  // gives the c-ares code.
  self->finish(rc == ARES_SUCCESS && count > 0 ? kListed : (rc == ARES_SUCCESS ? kNoAddress : rc));
}

void DnsLookupSlot::finish(int error) {
  // Moving leaves m_done in an unspecified state, so it is reset; busy() is then false inside the
  // completion, which may start a new lookup.
  Completion done = std::move(m_done);
  m_done = nullptr;
  done(error);
}

size_t DnsLookupSlot::addPollFds(std::vector<pollfd>& fds) const {
  ares_socket_t socks[ARES_GETSOCK_MAXNUM];
  const int bits = ares_getsock(m_channel.get(), socks, ARES_GETSOCK_MAXNUM);
  size_t added = 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    short events = 0;
    if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
    if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
    if (!events) continue;
    fds.push_back({socks[i], events, 0});
    ++added;
  }
  return added;
}

void DnsLookupSlot::process(const pollfd* fds, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const pollfd& p = fds[i];
    if (!p.revents) continue;
    // Errors and hang-ups count as readable so c-ares reads the socket and sees the failure.
    const bool readable = p.revents & (POLLIN | POLLERR | POLLHUP);
    const bool writable = p.revents & POLLOUT;
    ares_process_fd(m_channel.get(), readable ? p.fd : ARES_SOCKET_BAD,
                    writable ? p.fd : ARES_SOCKET_BAD);
  }
  // time-outs and retries
  ares_process_fd(m_channel.get(), ARES_SOCKET_BAD, ARES_SOCKET_BAD);
}

int DnsLookupSlot::nextTimeoutMs(int maxMs) const {
  timeval max{maxMs / 1000, (maxMs % 1000) * 1000};
  timeval tv{};
  timeval* t = ares_timeout(m_channel.get(), &max, &tv);
  // Null means no time-out is pending, so maxMs is used.
  if (!t) return maxMs;
  // Microseconds are rounded up, e.g. 1 second 1500 microseconds gives 1002 ms, so poll does not
  // wake just before the time-out.
  const long ms = t->tv_sec * 1000 + (t->tv_usec + 999) / 1000;
  return static_cast<int>(std::clamp<long>(ms, 0, maxMs));
}

}  // namespace vel
