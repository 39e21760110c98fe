// libFuzzer target: the BLAST file readers (learning file, database) and the tokenizer.
// The input is written as a file and loaded with and without words, rated as a database,
// and tokenized as a message (header text before the first NUL byte, body after it).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/fuzz/scratchfolder.h"
#include "core/engines/blastbase.h"
#include "core/engines/blastrater.h"

namespace {

// A file one folder down in the target's own folder (SaveToFile stages its temporary file one
// folder up).
const std::string& scratchFile() {
  static const std::string name = [] {
    const std::string folder = fuzzscratch::folder() + "files/";
    std::filesystem::create_directories(folder);
    return folder + "input";
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  vel::TSimpleBlast header;
  header.LoadFromFile(scratchFile(), false);
  header.EnsureLoaded();

  vel::TBlastRaterPaulGraham rater;
  rater.ExplainTokens = true;
  rater.LoadFromFile(scratchFile(), true);
  const std::size_t nul = bytes.find('\0');
  const std::string headers = nul == std::string::npos ? std::string() : bytes.substr(0, nul);
  const std::string body = nul == std::string::npos ? bytes : bytes.substr(nul + 1);
  rater.msg.analysemessage(headers, body);
  rater.GetSpamProbability();
  rater.Words.SortBy(vel::TBlastSortKind::Interest, rater.Mode);

  // A loaded list written and read back gives the same words.
  if (header.WordsLoaded && header.SaveToFile(scratchFile())) {
    vel::TSimpleBlast again;
    if (!again.LoadFromFile(scratchFile(), true) || again.Words.Count() != header.Words.Count()) {
      __builtin_trap();
    }
  }
  return 0;
}
