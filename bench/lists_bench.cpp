// White/black list look-ups against a list file of 10,000 entries with masks.
//   lists_bench [ENTRIES] [LOOKUPS]
// Reports look-ups per second through TWBList::IsListed, and for comparison the same
// look-ups done by walking the list entry by entry.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/base/testutil.h"
#include "core/engines/wblist.h"
#include "core/engines/wbmaskindex.h"

namespace {

// Returns len random letters and digits; the upper bound sizeof letters - 2 leaves out the
// terminating NUL, so indices run from 0 to 35.
std::string word(std::mt19937& rng, size_t len) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<size_t> d(0, sizeof letters - 2);
  std::string s(len, ' ');
  for (char& c : s) c = letters[d(rng)];
  return s;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const size_t entries = argc > 1 ? std::stoul(argv[1]) : 10000;
  const size_t lookups = argc > 2 ? std::stoul(argv[2]) : 200000;
  // The fixed seed builds the same list and the same queries on every run.
  std::mt19937 rng(42);
  std::vector<std::string> domains;
  for (int i = 0; i < 2000; ++i) domains.push_back(word(rng, 6) + ".com");

  // 70% addresses, 20% "*@domain", 5% "word*", 4% "left*right", 1% "*text*"
  std::string file;
  std::vector<std::string> lines;
  for (size_t i = 0; i < entries; ++i) {
    // The entry's shape is chosen by i % 100; for example, i = 93 gives k = 93, which falls in the
    // "word*" band.
    const size_t k = i % 100;
    std::string e;
    if (k < 70) {
      e = word(rng, 8) + "@" + domains[i % domains.size()];
    } else if (k < 90) {
      e = "*@" + word(rng, 7) + ".net";
    } else if (k < 95) {
      e = word(rng, 5) + "*";
    } else if (k < 99) {
      e = word(rng, 4) + "*@" + domains[(i * 3) % domains.size()];
    } else {
      e = "*" + word(rng, 6) + "*";
    }
    lines.push_back(e);
    // Each entry is written as "Some Name [entry]" followed by CRLF.
    file += "Some Name [" + e + "]\r\n";
  }
  // half the queries are listed addresses, half are strangers of known or unknown domains
  std::vector<std::string> queries;
  for (size_t i = 0; i < 4096; ++i) {
    // An even i reuses the entry at (i * 13) % size only when that entry has no '*', so every
    // reused query is a plain listed address. Other queries get a random 9-character user at a
    // known domain, or at "x.org" when i % 3 is 0.
    if (i % 2 == 0 && lines[(i * 13) % lines.size()].find('*') == std::string::npos) {
      queries.push_back(lines[(i * 13) % lines.size()]);
    } else {
      queries.push_back(word(rng, 9) + "@" + (i % 3 ? domains[i % domains.size()] : "x.org"));
    }
  }

  vel::test::TempDir dir;
  vel::test::writeFile(dir.file("whitelist.on"), file);
  auto start = std::chrono::steady_clock::now();
  vel::TWBList list(dir.file("whitelist.on"), "", "", "", false, 0, 0);
  // This load time covers the constructor reading and parsing the whole file.
  const double load = seconds(start);

  size_t listed = 0;
  start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < lookups; ++i) {
    // Any result other than TWBnotlisted counts as listed.
    listed += list.IsListed(queries[i % queries.size()]) != vel::TWBnotlisted;
  }
  const double indexed = seconds(start);

  // The linear walk is capped at 2,000 look-ups because it tests every entry for each query.
  const size_t walks = std::min<size_t>(lookups, 2000);
  size_t walkListed = 0;
  start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < walks; ++i) {
    // Each query is normalized the way entries are, then matched against each mask in turn,
    // stopping at the first hit.
    const std::string e = vel::TWBList::NormalizeEntry(queries[i % queries.size()]);
    for (const auto& m : list.Items()) {
      if (vel::WBMaskIndex::matches(m, e)) {
        ++walkListed;
        break;
      }
    }
  }
  const double walked = seconds(start);

  std::printf("entries %zu, load %.1f ms\n", list.Items().size(), load * 1000);
  std::printf("IsListed: %zu look-ups in %.3f s = %.0f look-ups/s (%zu listed)\n", lookups,
              indexed, lookups / indexed, listed);
  std::printf("walking the list: %zu look-ups in %.3f s = %.0f look-ups/s (%zu listed)\n", walks,
              walked, walks / walked, walkListed);
  return 0;
}
