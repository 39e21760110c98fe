// Builds the languages.def of an 8-bit code page from n-gram fingerprint files (one
// "ngram<TAB>count" line each, UTF-8, most frequent first). A language is written when at
// least kMinShare of its grams have a form in the code page; grams that have none are left out.
//
//   mklanguagesdef OUT.def CODEPAGE NAME=FILE.lm [NAME=FILE.lm ...]
//
// File format (little-endian, no gaps): int32 reserved, int32 count, then per language:
// int32 reserved, int32 name length, name, uint8 enabled, int32 gram count,
// then per gram int32 length and its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/ansicodepage.h"
#include "core/base/ansitext.h"

namespace {

struct Language {
  std::string name;
  std::vector<std::string> grams;
};

// The share of a language's grams that its code page must write.
constexpr double kMinShare = 0.8;

// The gram in the code page in use; false when it has a character the code page lacks.
bool toAnsi(const std::string& utf8, std::string& out) {
  out = vel::Utf8ToAnsi(utf8);
  return vel::AnsiToUtf8(out) == utf8;
}

// The language's grams in the code page; nothing when too few of them have a form there.
std::optional<Language> readFingerprint(const std::string& name, const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Language lang{name, {}};
  std::size_t grams = 0;
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    std::string gram = line.substr(0, tab);
    if (gram.empty()) continue;
    ++grams;
    std::string ansi;
    if (toAnsi(gram, ansi)) lang.grams.push_back(ansi);
  }
  if (grams == 0 || lang.grams.size() < kMinShare * static_cast<double>(grams)) return std::nullopt;
  return lang;
}

void putInt(std::ostream& out, int32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  out.write(reinterpret_cast<const char*>(b), 4);
}

void putText(std::ostream& out, const std::string& s) {
  putInt(out, static_cast<int32_t>(s.size()));
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: mklanguagesdef OUT.def CODEPAGE NAME=FILE.lm...\n";
    return 2;
  }
  try {
    if (!vel::SetAnsiCodePage(std::atoi(argv[2])))
      throw std::runtime_error(std::string("unknown code page ") + argv[2]);
    std::vector<Language> langs;
    for (int i = 3; i < argc; ++i) {
      std::string arg = argv[i];
      auto eq = arg.find('=');
      if (eq == std::string::npos) throw std::runtime_error("bad argument " + arg);
      if (auto lang = readFingerprint(arg.substr(0, eq), arg.substr(eq + 1)))
        langs.push_back(std::move(*lang));
    }
    std::string tmp = std::string(argv[1]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      putInt(out, 0);
      putInt(out, static_cast<int32_t>(langs.size()));
      for (const auto& l : langs) {
        putInt(out, 0);
        putText(out, l.name);
        out.put(1);
        putInt(out, static_cast<int32_t>(l.grams.size()));
        for (const auto& g : l.grams) putText(out, g);
      }
      if (!out.flush()) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) throw std::runtime_error("cannot rename " + tmp);
  } catch (const std::exception& e) {
    std::cerr << "mklanguagesdef: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
