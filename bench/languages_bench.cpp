// Language detection over the bodies of a mail folder.
//   languages_bench LANGUAGES.DEF DIR [DIR...]   (every *.txt file of each DIR is one message)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/engines/languageanalyser.h"

namespace fs = std::filesystem;

// Reads every .txt file in each directory given after the definitions file, keeps the text after
// the first blank line as the message body, then times TLanguageCollection::Detect over all the
// bodies. The definitions are loaded before the clock starts, so only detection is timed. It
// prints the text count, bytes, seconds and rates, then how many bodies got each detected name,
// with an empty name counted as "(none)".
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: languages_bench LANGUAGES.DEF DIR...\n");
    return 2;
  }
  std::vector<std::string> bodies;
  size_t bytes = 0;
  for (int i = 2; i < argc; ++i) {
    for (const auto& e : fs::directory_iterator(argv[i])) {
      if (e.path().extension() != ".txt") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      std::string msg = ss.str();
      // Only a bare "\n\n" is looked for, so a message with CRLF line ends has no match; it still
      // counts as a text, but its body is empty.
      auto sep = msg.find("\n\n");
      bodies.push_back(sep == std::string::npos ? std::string() : msg.substr(sep + 2));
      bytes += bodies.back().size();
    }
  }
  vel::TLanguageCollection languages(argv[1]);
  std::map<std::string, int> verdicts;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& body : bodies) {
    std::string name;
    languages.Detect(body, name);
    ++verdicts[name.empty() ? "(none)" : name];
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("texts: %zu  bytes: %zu  seconds: %.3f  texts/s: %.0f  MB/s: %.1f\n", bodies.size(),
              bytes, secs, bodies.size() / secs, bytes / secs / 1e6);
  for (const auto& [name, n] : verdicts) std::printf("  %-12s %d\n", name.c_str(), n);
  return 0;
}
