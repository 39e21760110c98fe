/*
 * Gives the corpus benches small helpers for files, message text, scratch folders, child processes
 * and a spamd child on loopback. runProgram starts programs through posix_spawn with stdin, stdout
 * and stderr sent to files or /dev/null, and waits for them. Spamd starts its own child with
 * posix_spawn, and waitUntilUp polls it through runProgram with the spamc client. The expected
 * order is to take a port from freePort, construct Spamd on it, check started, call waitUntilUp,
 * and let the destructor stop the child. TempDir and Spamd cannot be copied, so each folder and
 * child process has exactly one owner that cleans it up.
 */
#include "bench/peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace bench {

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Only a first line starting with "From " is removed; if the file has no newline at all, the
// result is empty.
std::string messageText(const fs::path& file) {
  std::string text = readFile(file);
  if (text.starts_with("From ")) {
    const auto eol = text.find('\n');
    text.erase(0, eol == std::string::npos ? text.size() : eol + 1);
  }
  return text;
}

// Every LF gets a CR before it, even one that already follows a CR.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool isSpamFile(const fs::path& file) {
  return file.parent_path().filename() == "spam-1";
}

TempDir::TempDir(const char* prefix) {
  // mkdtemp replaces the trailing XXXXXX and creates the folder in the same step, so the name
  // cannot already be taken.
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Uses the error_code overload so the destructor never throws, even if removal fails.
  fs::remove_all(m_path, ec);
}

std::optional<std::string> onPath(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/usr/local/bin/", "/usr/local/sbin/"})
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return std::string(dir) + name;
  return std::nullopt;
}

int runProgram(const std::vector<std::string>& argv, const fs::path& inFile,
               const fs::path& outFile, const fs::path& errFile, struct rusage* usage) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // An empty inFile means stdin reads from /dev/null.
  posix_spawn_file_actions_addopen(&fa, 0, inFile.empty() ? "/dev/null" : inFile.c_str(), O_RDONLY,
                                   0);
  // The same rule applies to stdout and stderr: an empty path means /dev/null, otherwise the file
  // is created or truncated with mode 0600.
  for (const auto& [fd, file] : {std::pair{1, &outFile}, std::pair{2, &errFile}}) {
    if (file->empty())
      posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", O_WRONLY, 0);
    else
      posix_spawn_file_actions_addopen(&fa, fd, file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  std::vector<char*> args;
  // posix_spawn takes char* const[], hence the const_cast; the strings are not modified and
  // outlive the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be a full path, such as one returned by
  // onPath.
  const int rc = ::posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage used {};
  // wait4 both reaps the child and fills in its resource usage; a signalled child yields -1 below.
  if (::wait4(pid, &status, 0, &used) != pid) return -1;
  if (usage) *usage = used;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  // The zeroed port asks bind for any free port, which getsockname then reads back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

Spamd::Spamd(const std::string& program, int port, const fs::path& log,
             const std::vector<std::string>& extra)
    : m_port(port) {
  const std::string listen = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> argv = {program, "--local", "--listen", listen, "-s", log.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // On spawn failure m_pid stays 0, so started() is false and the destructor does nothing.
  if (::posix_spawn(&m_pid, args[0], &fa, nullptr, args.data(), environ) != 0) m_pid = 0;
  posix_spawn_file_actions_destroy(&fa);
}

Spamd::~Spamd() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

bool Spamd::alive() const {
  // waitpid with WNOHANG returns 0 while the child still runs.
  return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0;
}

bool Spamd::waitUntilUp(const std::string& spamc, int seconds) const {
  // Tries twice per second, so seconds=10 allows 20 attempts, and stops early once the child has
  // died.
  for (int i = 0; i < seconds * 2 && alive(); ++i) {
    // The server counts as up when spamc run with -K against the port exits with 0.
    if (runProgram({spamc, "-d", "127.0.0.1", "-p", std::to_string(m_port), "-K"}) == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return false;
}

}  // namespace bench
