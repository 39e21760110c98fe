// A glibc iconv conversion descriptor (closed with its owner) and a run of it over bytes that
// lets the caller replace what cannot be converted. Header only; one thread per descriptor.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace mailhost {

namespace iconvdetail {

// One idle descriptor per pair of charsets this thread converted between lately (at most
// kKept): glibc unloads a charset's module when no descriptor of it is left open, and
// loading it again (once or twice per message) costs more than the conversion. Every
// converter still opens a descriptor of its own, in the initial state.
class IconvKeeper {
 public:
  IconvKeeper() = default;
  ~IconvKeeper() {
    for (const auto& e : m_kept) iconv_close(e.cd);
  }
  IconvKeeper(const IconvKeeper&) = delete;
  IconvKeeper& operator=(const IconvKeeper&) = delete;

  static void keep(const char* to, const char* from) {
    thread_local IconvKeeper keeper;
    keeper.add(to, from);
  }

 private:
  void add(const char* to, const char* from) {
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
      if (it->to == to && it->from == from) {
        std::rotate(it, it + 1, m_kept.end());  // the latest last
        return;
      }
    }
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    m_kept.push_back({to, from, cd});
    if (m_kept.size() > kKept) {
      iconv_close(m_kept.front().cd);
      m_kept.erase(m_kept.begin());
    }
  }

  static constexpr std::size_t kKept = 8;
  struct Entry {
    std::string to;
    std::string from;
    iconv_t cd;
  };
  std::vector<Entry> m_kept;  // latest used last
};

}  // namespace iconvdetail

class Iconv {
 public:
  Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
    if (ok()) iconvdetail::IconvKeeper::keep(to, from);
  }
  ~Iconv() {
    if (ok()) iconv_close(m_cd);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

// Runs iconv over bytes, appending to out. At each sequence it cannot convert, onFailure (given
// the rest of the input) appends a replacement and gives the number of input bytes to skip (at
// least one is skipped). Unless `last`, a sequence cut at the end waits for the next piece of
// the text: the number of its bytes, left unconverted, is returned.
template <typename OnFailure>
std::size_t runIconv(const Iconv& cd, std::string_view bytes, std::string& out, OnFailure onFailure,
                     bool last = true) {
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buf[8192];
  while (inLeft > 0) {
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    const std::size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    if (errno == EINVAL && !last) return inLeft;
    // EILSEQ (invalid or unconvertible) or EINVAL (cut at the end).
    const std::size_t skip =
        std::clamp<std::size_t>(onFailure(std::string_view(in, inLeft)), 1, inLeft);
    in += skip;
    inLeft -= skip;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  if (!last) return 0;
  // Flush a stateful encoding's shift sequence.
  char* o = buf;
  std::size_t oLeft = sizeof buf;
  iconv(cd.get(), nullptr, nullptr, &o, &oLeft);
  out.append(buf, static_cast<std::size_t>(o - buf));
  return 0;
}

}  // namespace mailhost
