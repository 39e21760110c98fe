// Writes tld.txt: the top-level domains of the ICANN part of the public suffix list, one per
// line in upper case with CR LF. Names with non-ASCII letters are left out (such bytes end
// a host name in the body scan anyway).
//   tldgen <public_suffix_list.dat> <tld.txt>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tldgen <public_suffix_list.dat> <tld.txt>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "tldgen: can't read " << argv[1] << "\n";
    return 1;
  }
  std::set<std::string> tlds;
  bool icann = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("===BEGIN ICANN DOMAINS===") != std::string::npos) icann = true;
    if (line.find("===END ICANN DOMAINS===") != std::string::npos) icann = false;
    if (!icann || line.empty() || line.starts_with("//")) continue;
    const size_t end = line.find_first_of(" \t\r");
    std::string name = line.substr(0, end);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain) continue;  // multi-label rules, wildcards, exceptions, non-ASCII names
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    tlds.insert(name);
  }
  if (tlds.empty()) {
    std::cerr << "tldgen: no top-level domains in " << argv[1] << "\n";
    return 1;
  }
  const std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const std::string& tld : tlds) out << tld << "\r\n";
    if (!out.flush()) {
      std::cerr << "tldgen: can't write " << tmp << "\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << "tldgen: can't write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
