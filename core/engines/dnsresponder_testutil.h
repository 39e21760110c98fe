// A small DNS responder on 127.0.0.1 (random UDP port) for tests and benches of the
// blocklist resolver. It answers A queries: names in the listed set get 127.0.0.2, every
// other name NXDOMAIN. Per zone suffix it can delay answers, drop them, or send a
// malformed packet and an answer for another query id before the real answer, or hold
// answers until the test releases them.
// Header only: linked into test and bench programs, never into the add-in.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vel::testutil {

class DnsResponder {
 public:
  struct ZoneBehaviour {
    int delayMs = 0;
    bool drop = false;
    bool noiseFirst = false;  // malformed packet and a wrong-id answer before the real one
    bool held = false;        // answered only after release() (then after delayMs)
  };

  DnsResponder() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (m_fd < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(m_fd);
      throw std::runtime_error("bind");
    }
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
  }
  ~DnsResponder() {
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
  }
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  int port() const { return m_port; }
  std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }

  void list(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_listed.insert(lower(name));
  }
  void setZone(const std::string& zone, ZoneBehaviour b) {
    std::lock_guard lock(m_mutex);
    m_zones[lower(zone)] = b;
  }
  // Sends the held answers, in order of arrival, and every later one of a held zone.
  void release() { m_released = true; }
  // Query names received, in order of arrival (lower case).
  std::vector<std::string> queries() const {
    std::lock_guard lock(m_mutex);
    return m_queries;
  }
  size_t queryCount() const {
    std::lock_guard lock(m_mutex);
    return m_queries.size();
  }
  // Largest number of queries that were received and not yet answered at one time.
  size_t maxInFlight() const { return m_maxInFlight; }

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::vector<uint8_t> packet;
    sockaddr_in to;
    bool real;
    bool held = false;
  };

  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  ZoneBehaviour behaviourFor(const std::string& name) const {
    for (const auto& [zone, b] : m_zones) {
      if (name == zone || (name.size() > zone.size() && name.ends_with("." + zone))) return b;
    }
    return {};
  }

  void run() {
    std::vector<Pending> pending;
    while (!m_stop) {
      int timeout = 20;
      auto now = std::chrono::steady_clock::now();
      for (const auto& p : pending) {
        if (p.held && !m_released) continue;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count();
        timeout = std::clamp<int>(static_cast<int>(ms), 0, timeout);
      }
      pollfd pfd{m_fd, POLLIN, 0};
      if (::poll(&pfd, 1, timeout) > 0 && (pfd.revents & POLLIN)) receive(pending);
      now = std::chrono::steady_clock::now();
      for (auto it = pending.begin(); it != pending.end();) {
        if (it->held && !m_released) {
          ++it;
        } else if (it->due <= now) {
          ::sendto(m_fd, it->packet.data(), it->packet.size(), 0,
                   reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
          if (it->real) --m_inFlight;
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  void receive(std::vector<Pending>& pending) {
    uint8_t buf[1500];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 12) return;
    size_t pos = 12;
    std::string name;
    while (pos < static_cast<size_t>(n) && buf[pos] != 0) {
      size_t len = buf[pos++];
      if (pos + len > static_cast<size_t>(n)) return;
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(buf + pos), len);
      pos += len;
    }
    if (pos + 5 > static_cast<size_t>(n)) return;
    const size_t questionEnd = pos + 5;  // zero label, type, class
    const uint16_t qtype = static_cast<uint16_t>(buf[pos + 1] << 8 | buf[pos + 2]);
    name = lower(name);

    ZoneBehaviour b;
    bool listed;
    {
      std::lock_guard lock(m_mutex);
      m_queries.push_back(name);
      b = behaviourFor(name);
      listed = m_listed.count(name) > 0 && qtype == 1;
    }
    if (b.drop) return;

    std::vector<uint8_t> answer(buf, buf + questionEnd);
    answer[2] = 0x81;                    // response, recursion desired
    answer[3] = listed ? 0x80 : 0x83;    // recursion available; NXDOMAIN when not listed
    answer[6] = 0;
    answer[7] = listed ? 1 : 0;          // answer count
    answer[8] = answer[9] = answer[10] = answer[11] = 0;
    if (listed) {
      const uint8_t rr[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 2};
      answer.insert(answer.end(), rr, rr + sizeof rr);
    }
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(b.delayMs);
    if (b.noiseFirst) {
      pending.push_back({std::chrono::steady_clock::now(), {0xde, 0xad, 0xbe}, from, false});
      // an answer that lists the name, for another query id
      std::vector<uint8_t> other(buf, buf + questionEnd);
      other[0] ^= 0x5a;
      other[2] = 0x81;
      other[3] = 0x80;
      other[6] = 0;
      other[7] = 1;
      other[8] = other[9] = other[10] = other[11] = 0;
      const uint8_t rr[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 2};
      other.insert(other.end(), rr, rr + sizeof rr);
      pending.push_back({std::chrono::steady_clock::now(), other, from, false});
    }
    pending.push_back({due, std::move(answer), from, true, b.held});
    size_t inFlight = ++m_inFlight;
    size_t seen = m_maxInFlight.load();
    while (inFlight > seen && !m_maxInFlight.compare_exchange_weak(seen, inFlight)) {
    }
  }

  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_released{false};
  std::atomic<size_t> m_inFlight{0};
  std::atomic<size_t> m_maxInFlight{0};
  mutable std::mutex m_mutex;  // guards the three members below
  std::set<std::string> m_listed;
  std::map<std::string, ZoneBehaviour> m_zones;
  std::vector<std::string> m_queries;
  std::thread m_thread;
};

}  // namespace vel::testutil
