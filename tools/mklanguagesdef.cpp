// Builds the languages.def of an 8-bit code page from n-gram fingerprint files (one
// "ngram<TAB>count" line each, UTF-8, most frequent first).
//
//   mklanguagesdef OUT.def CODEPAGE NAME=FILE.lm... [--if-written NAME=FILE.lm...]
//
// The languages before --if-written are written whatever their letters; those after it only
// when the code page writes at least kMinShare of their grams. A gram with a character the
// code page lacks keeps its place with '?' for that character: '?' separates words in the
// detector's text, so such a gram never matches, and the language keeps the gram count and
// the gram positions of its whole profile (the detector's penalty for a gram a language lacks
// is its gram count: a profile cut short would be favoured).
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
#include <set>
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

// The share of its grams that the code page must write for a language after --if-written.
constexpr double kMinShare = 0.8;

// The gram in the code page in use, '?' for each character it lacks; false when there was one.
bool toAnsi(const std::string& utf8, std::string& out) {
  const vel::AnsiCodePage& page = vel::CurrentAnsiCodePage();
  out = vel::Utf8ToAnsi(utf8);
  bool whole = vel::AnsiToUtf8(out) == utf8;
  for (char& c : out) {
    if (!page.defines(static_cast<unsigned char>(c))) {
      c = '?';
      whole = false;
    }
  }
  return whole;
}

// The language's grams in the code page; nothing when `mustBeWritten` and the code page writes
// too few of them.
std::optional<Language> readFingerprint(const std::string& name, const std::string& path,
                                        bool mustBeWritten) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Language lang{name, {}};
  std::set<std::string> seen;
  std::size_t grams = 0, written = 0;
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    std::string gram = line.substr(0, tab);
    if (gram.empty()) continue;
    ++grams;
    std::string ansi;
    if (toAnsi(gram, ansi)) ++written;
    if (seen.insert(ansi).second) lang.grams.push_back(ansi);
  }
  if (grams == 0) return std::nullopt;
  if (mustBeWritten && written < kMinShare * static_cast<double>(grams)) return std::nullopt;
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
    std::cerr << "usage: mklanguagesdef OUT.def CODEPAGE NAME=FILE.lm... "
                 "[--if-written NAME=FILE.lm...]\n";
    return 2;
  }
  try {
    if (!vel::SetAnsiCodePage(std::atoi(argv[2])))
      throw std::runtime_error(std::string("unknown code page ") + argv[2]);
    std::vector<Language> langs;
    bool ifWritten = false;
    for (int i = 3; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg == "--if-written") {
        ifWritten = true;
        continue;
      }
      auto eq = arg.find('=');
      if (eq == std::string::npos) throw std::runtime_error("bad argument " + arg);
      if (auto lang = readFingerprint(arg.substr(0, eq), arg.substr(eq + 1), ifWritten))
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
