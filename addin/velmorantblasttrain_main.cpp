// velmorant-blasttrain: gives the demo's BLAST word statistic a start. Learns the .eml files
// of SPAMDIR as spam and of HAMDIR as good mail through the BLAST thread's own learning jobs,
// then builds lsf/blast.dat of the data folder ($XDG_DATA_HOME) as its daily maintenance does.
//
//   velmorant-blasttrain SPAMDIR HAMDIR
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/engines/blastprocessor.h"

namespace fs = std::filesystem;

namespace {

// Largest training file read.
constexpr std::uintmax_t kMaxTrainingFile = 1 << 20;

std::vector<fs::path> emlFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".eml" && e.file_size() <= kMaxTrainingFile)
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Header and body of a message text, split at the first empty line.
std::string jobText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::size_t split = text.find("\r\n\r\n");
  std::size_t skip = 4;
  if (split == std::string::npos) {
    split = text.find("\n\n");
    skip = 2;
  }
  if (split == std::string::npos) return vel::MakeBlastJobText("", text);
  return vel::MakeBlastJobText(std::string_view(text).substr(0, split),
                               std::string_view(text).substr(split + skip));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velmorant-blasttrain SPAMDIR HAMDIR\n";
    return 2;
  }
  try {
    vel::TBlastThread blast;  // never started: its steps are driven here
    int n = 0;
    for (int kind = 0; kind < 2; ++kind) {
      const char code = kind == 0 ? vel::kBlastJobLearnSpam : vel::kBlastJobLearnHam;
      for (const auto& f : emlFiles(argv[1 + kind])) {
        const std::string id = "demo" + std::to_string(++n);
        if (!blast.AddJob(std::string(1, code) + id, jobText(f))) {
          std::cerr << "velmorant-blasttrain: job refused for " << f << "\n";
          return 1;
        }
      }
    }
    while (blast.RunOneJob()) {
    }
    blast.DailyWork();
    std::cout << "BLAST learned " << n << " message(s)\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmorant-blasttrain: " << e.what() << "\n";
    return 1;
  }
}
