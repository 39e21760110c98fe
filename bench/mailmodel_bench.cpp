// Message-model bench over a folder of real mail: header parsing, HTML to text, message
// security and host-name extraction, one core. Prints messages/s and MB/s per stage.
//   mailmodel_bench [corpus-folder]   (or VEL_SPAM_CORPUS; the folder holds easy-ham-1 and
//   spam-1 with one raw message per *.txt or *.eml file)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/ansitext.h"
#include "core/base/inifiles.h"
#include "core/mail/hostnames.h"
#include "core/mail/htmltotext.h"
#include "core/mail/internetheader.h"
#include "core/mail/messagesecurity.h"

namespace {

// One corpus message split at its first blank line: header holds the lines before it without the
// blank line, body the rest, and html records whether the body looks like HTML.
struct Mail {
  std::string header;
  std::string body;
  bool html = false;
};

// An unreadable or missing file gives an empty string, because no bytes reach the stream.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// LF line ends become CR LF, as a store keeps them.
std::string toCrLf(const std::string& text) {
  std::string out;
  // The extra room is only a size hint, one added CR per 30 bytes; the string still grows if more
  // are needed.
  out.reserve(text.size() + text.size() / 30);
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is inserted only before an LF that lacks one, so "a\r\nb\n" becomes "a\r\nb\r\n" and
    // existing CR LF pairs are not doubled.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Reads easy-ham-1 first, then spam-1, and skips a group whose folder is missing. Files are sorted
// by path so every run sees the same messages in the same order.
std::vector<Mail> loadCorpus(const std::string& root) {
  std::vector<Mail> mails;
  for (const char* group : {"easy-ham-1", "spam-1"}) {
    const std::filesystem::path dir = std::filesystem::path(root) / group;
    if (!std::filesystem::is_directory(dir)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const auto ext = e.path().extension();
      if (ext == ".txt" || ext == ".eml") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const std::string text = toCrLf(readFile(f));
      // Without a blank line the whole text becomes the header and the body stays empty.
      const size_t end = text.find("\r\n\r\n");
      Mail m;
      m.header = text.substr(0, end == std::string::npos ? text.size() : end);
      m.body = end == std::string::npos ? std::string() : text.substr(end + 4);
      m.html = vel::AnsiContainsText(m.body, "<html") || vel::AnsiContainsText(m.body, "<body");
      mails.push_back(std::move(m));
    }
  }
  return mails;
}

// Repeats run until at least two seconds have passed, with always at least one round, and reports
// rates over all rounds. For example, 1000 messages run 5 times in 2.5 s gives 2000 msgs/s.
template <class F>
void stage(const char* name, size_t count, size_t bytes, F&& run) {
  using Clock = std::chrono::steady_clock;
  size_t rounds = 0;
  const auto start = Clock::now();
  double seconds = 0;
  do {
    run();
    ++rounds;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 2.0);
  std::printf("%-28s %8zu msgs %8.1f MB  %10.0f msgs/s %8.1f MB/s\n", name, count, bytes / 1e6,
              count * rounds / seconds, bytes * rounds / seconds / 1e6);
}

size_t g_sink = 0;  // printed at the end so no stage is optimised away

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("VEL_SPAM_CORPUS");
  // A command-line folder takes precedence over VEL_SPAM_CORPUS.
  const std::string root = argc > 1 ? argv[1] : (env ? env : "");
  if (root.empty()) {
    std::fprintf(stderr, "usage: mailmodel_bench <corpus folder> (or VEL_SPAM_CORPUS)\n");
    // Exit code 2 means no folder was named; 1 means the folder held no messages.
    return 2;
  }
  const std::vector<Mail> mails = loadCorpus(root);
  if (mails.empty()) {
    std::fprintf(stderr, "no messages under %s\n", root.c_str());
    return 1;
  }
  size_t headerBytes = 0, bodyBytes = 0, htmlBytes = 0, htmlCount = 0;
  for (const Mail& m : mails) {
    headerBytes += m.header.size();
    bodyBytes += m.body.size();
    if (m.html) {
      htmlBytes += m.body.size();
      ++htmlCount;
    }
  }
  vel::TSecureDefinitions defs;
  {
    // The ini object lives only inside this block and is released once the definitions are loaded.
    const vel::TMemIniFile ini(std::string(VELMORANT_SOURCE_DIR) + "/data/secure.ini");
    defs = vel::LoadSecureDefinitions(ini);
  }
  const vel::TTldList tlds(readFile(std::string(VELMORANT_BINARY_DIR) + "/bin/tld.txt"));
  std::printf("corpus: %zu messages, %zu with HTML, %zu TLDs\n", mails.size(), htmlCount,
              tlds.size());

  // Each stage adds its results to g_sink, so the work has a visible effect and cannot be dropped.
  stage("header parse + items", mails.size(), headerBytes, [&] {
    for (const Mail& m : mails) {
      vel::TInternetHeaderObject h(m.header);
      size_t n = 0;
      for (int i = 0; i <= 12; ++i) n += h.GetItem(i).size();
      for (int k = 0; k <= 4; ++k) n += h.GetCounter(k);
      n += h.GetReceivedIPs(false).size();
      g_sink += n;
    }
  });
  // Only HTML bodies are converted, which matches the htmlCount and htmlBytes passed as the
  // stage's totals.
  stage("HtmlToText (HTML bodies)", htmlCount, htmlBytes, [&] {
    for (const Mail& m : mails) {
      if (m.html) g_sink += vel::HtmlToText(m.body).size();
    }
  });
  stage("DoModifyHTMLBody mode 2", mails.size(), bodyBytes, [&] {
    for (const Mail& m : mails) {
      // Works on a copy, so every round hands the same untouched body to DoModifyHTMLBody.
      std::string body = m.body;
      g_sink += vel::DoModifyHTMLBody(body, 2, m.html, defs);
    }
  });
  stage("ExtractHostNames", mails.size(), bodyBytes, [&] {
    for (const Mail& m : mails) g_sink += vel::ExtractHostNames(m.body, tlds).size();
  });
  std::printf("(checksum %zu)\n", g_sink);
  return 0;
}
