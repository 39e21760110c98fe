// A small HTTP server on 127.0.0.1 (random port) for the download tests: one connection at a
// time, one answer per connection, served from a table of paths. An answer can announce a
// length and send less (a cut-off download) or redirect. Header only: tests, never the add-in.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vel::testutil {

class HttpServer {
 public:
  struct Answer {
    Answer(int status = 200, std::string body = {}, std::string location = {}, long announced = -1,
           long sendOnly = -1)
        : status(status),
          body(std::move(body)),
          location(std::move(location)),
          announced(announced),
          sendOnly(sendOnly) {}
    int status = 200;
    std::string body;
    std::string location;  // a Location header (redirects)
    long announced = -1;   // Content-Length sent; -1: the body's length
    long sendOnly = -1;    // bytes of the body sent before the connection closes; -1: all
  };

  HttpServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 8) != 0) {
      ::close(m_fd);
      throw std::runtime_error("bind");
    }
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
  }
  ~HttpServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  void serve(const std::string& path, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = std::move(answer);
  }
  // The requests received (request line and headers), in order.
  std::vector<std::string> requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  void run() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0) continue;
      handle(c);
      ::close(c);
    }
  }

  void handle(int c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
    }
    const size_t start = request.find(' ');
    const size_t end = request.find(' ', start + 1);
    const std::string path = request.substr(start + 1, end - start - 1);
    Answer answer{404, "<html>not found</html>"};
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(request.substr(0, request.find("\r\n\r\n")));
      if (auto it = m_answers.find(path); it != m_answers.end()) answer = it->second;
    }
    const long length = answer.announced >= 0 ? answer.announced : long(answer.body.size());
    std::string out = "HTTP/1.0 " + std::to_string(answer.status) + " X\r\n";
    out += "Content-Type: application/octet-stream\r\n";
    out += "Content-Length: " + std::to_string(length) + "\r\n";
    if (!answer.location.empty()) out += "Location: " + answer.location + "\r\n";
    out += "Connection: close\r\n\r\n";
    const size_t send = answer.sendOnly >= 0 ? size_t(answer.sendOnly) : answer.body.size();
    out += answer.body.substr(0, send);
    for (size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += size_t(n);
    }
  }

  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;  // guards the two members below
  std::map<std::string, Answer> m_answers;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

}  // namespace vel::testutil
