// The 8-bit code page of this module: the stand-in of the platform's ANSI code page (what
// GetACP answers on Windows). Every 8-bit text of the system (std::string) is in it; the
// helpers of ansitext.h and the UI's text conversion follow it. It is the process's choice:
// set once at start (the mail host from the user's locale or its profile, an add-in from its
// host when it connects), before texts are read; 1252 until then.
//
// One value per module (an atomic); the tables are immutable. Any thread.
#pragma once

#include <array>
#include <atomic>
#include <string>

#include "core/base/codepagetables.h"

namespace vel {

constexpr int kDefaultAnsiCodePage = 1252;

// One 8-bit code page: what each byte reads as, and back.
class AnsiCodePage {
 public:
  explicit AnsiCodePage(const CodePageTable& table);
  AnsiCodePage(const AnsiCodePage&) = delete;
  AnsiCodePage& operator=(const AnsiCodePage&) = delete;

  int number() const { return m_table.number; }
  // Its name as MIME and iconv know it ("windows-1251", "windows-874").
  std::string charset() const;
  char32_t toUnicode(unsigned char byte) const {
    return byte < 0x80 ? byte : m_table.high[byte - 0x80];
  }
  // False for a byte the code page leaves undefined: it reads as the C1 control of its value
  // (0x80..0x9F) or as the private-use character U+F700 + byte (from 0xA0 on).
  bool defines(unsigned char byte) const {
    const char32_t cp = toUnicode(byte);
    if (byte < 0x80) return true;
    return byte < 0xA0 ? cp != byte : cp != 0xF700 + char32_t{byte};
  }
  // The byte of a character; '?' when the code page lacks it.
  char fromUnicode(char32_t cp) const { return cp < m_fromBmp.size() ? m_fromBmp[cp] : '?'; }
  bool has(char32_t cp) const { return cp == '?' || fromUnicode(cp) != '?'; }
  const unsigned char* upper() const { return m_table.upper; }
  const unsigned char* lower() const { return m_table.lower; }

 private:
  const CodePageTable& m_table;
  std::array<char, 0x10000> m_fromBmp{};
};

namespace detail {
// The code page in use; null until first asked for or set.
extern std::atomic<const AnsiCodePage*> g_ansiCodePage;
// Makes the default the code page in use unless one was set meanwhile; the one in use.
const AnsiCodePage& FirstAnsiCodePage();
}  // namespace detail

// The code page in use. Inline, one atomic load: the 8-bit helpers ask for it at every
// character.
inline const AnsiCodePage& CurrentAnsiCodePage() {
  if (const AnsiCodePage* page = detail::g_ansiCodePage.load(std::memory_order_acquire))
    return *page;
  return detail::FirstAnsiCodePage();
}
int GetAnsiCodePage();
// Makes number the code page in use; false (nothing changes) when it is not one of
// 874, 1250..1258.
bool SetAnsiCodePage(int number);
// A code page by number; null when it is not one of them.
const AnsiCodePage* FindAnsiCodePage(int number);

}  // namespace vel
