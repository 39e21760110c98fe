// Builds languages.def from n-gram fingerprint files (one "ngram<TAB>count" line each,
// UTF-8, most frequent first). Grams that have no Windows-1252 form are left out.
//
//   mklanguagesdef OUT.def NAME=FILE.lm [NAME=FILE.lm ...]
//
// File format (little-endian, no gaps): int32 reserved, int32 count, then per language:
// int32 reserved, int32 name length, name, uint8 enabled, int32 gram count,
// then per gram int32 length and its bytes.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Language {
  std::string name;
  std::vector<std::string> grams;
};

class Utf8ToCp1252 {
 public:
  Utf8ToCp1252() : m_cd(iconv_open("WINDOWS-1252", "UTF-8")) {
    if (m_cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Utf8ToCp1252() { iconv_close(m_cd); }
  Utf8ToCp1252(const Utf8ToCp1252&) = delete;
  Utf8ToCp1252& operator=(const Utf8ToCp1252&) = delete;

  // False when the text has a character outside the code page.
  bool convert(const std::string& in, std::string& out) {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    std::string src = in;
    std::vector<char> buf(in.size() * 2 + 8);
    char* ip = src.data();
    size_t il = src.size();
    char* op = buf.data();
    size_t ol = buf.size();
    if (iconv(m_cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return false;
    out.assign(buf.data(), op);
    return true;
  }

 private:
  iconv_t m_cd;
};

Language readFingerprint(const std::string& name, const std::string& path, Utf8ToCp1252& conv) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Language lang{name, {}};
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    std::string gram = line.substr(0, tab);
    std::string ansi;
    if (gram.empty() || !conv.convert(gram, ansi)) continue;
    lang.grams.push_back(ansi);
  }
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
  if (argc < 3) {
    std::cerr << "usage: mklanguagesdef OUT.def NAME=FILE.lm...\n";
    return 2;
  }
  try {
    Utf8ToCp1252 conv;
    std::vector<Language> langs;
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      auto eq = arg.find('=');
      if (eq == std::string::npos) throw std::runtime_error("bad argument " + arg);
      langs.push_back(readFingerprint(arg.substr(0, eq), arg.substr(eq + 1), conv));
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
