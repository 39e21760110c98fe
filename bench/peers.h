#pragma once
// Helpers of the corpus benches: files, a temporary folder, child processes, and the peer
// filters (spamd on loopback). Not part of the product.

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bench {

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& text);
// The message text without the mbox "From " line some corpus files start with.
std::string messageText(const std::filesystem::path& file);
// Text with every LF preceded by a CR (ini files keep CR LF lines).
std::string crlf(const std::string& text);
// True for a file of the corpus group spam-1.
bool isSpamFile(const std::filesystem::path& file);

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const char* prefix = "velbench");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The full path of a program in the usual program folders, or nothing.
std::optional<std::string> onPath(const std::string& name);
// Runs argv with stdin from inFile, stdout to outFile and stderr to errFile (empty: /dev/null);
// its exit code, or -1 when it could not run or did not exit. usage, when given, receives what
// the program and the children it waited for used (CPU time, peak resident size).
int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& inFile = {},
               const std::filesystem::path& outFile = {}, const std::filesystem::path& errFile = {},
               struct rusage* usage = nullptr);
// A free TCP port on the loopback address (0 when none was found).
int freePort();

// spamd on 127.0.0.1:port, ended by its own process id. extra: further arguments.
class Spamd {
 public:
  Spamd(const std::string& program, int port, const std::filesystem::path& log,
        const std::vector<std::string>& extra = {});
  ~Spamd();
  Spamd(const Spamd&) = delete;
  Spamd& operator=(const Spamd&) = delete;
  bool started() const { return m_pid > 0; }
  bool alive() const;
  // Waits until spamc gets an answer (at most seconds); false when it never came.
  bool waitUntilUp(const std::string& spamc, int seconds) const;

 private:
  const int m_port;
  pid_t m_pid = 0;
};

}  // namespace bench
