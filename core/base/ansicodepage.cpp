/*
 * Builds each supported code page lazily, once, from its table, and keeps the page in use in an
 * atomic pointer that starts null. The constructor precomputes the reverse map from code point to
 * byte.
 */
#include "core/base/ansicodepage.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vel {
namespace {

constexpr int kPages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
constexpr std::size_t kPageCount = sizeof kPages / sizeof kPages[0];

}  // namespace

// The platform's code page of this module.
std::atomic<const AnsiCodePage*> detail::g_ansiCodePage{nullptr};

AnsiCodePage::AnsiCodePage(const CodePageTable& table) : m_table(table) {
  // A code point that no byte reads as keeps '?'.
  m_fromBmp.fill('?');
  // Bytes from the top down, so that a character two bytes read as goes back to the lower.
  for (int b = 255; b >= 0; --b) {
    const char32_t cp = toUnicode(static_cast<unsigned char>(b));
    if (cp < m_fromBmp.size()) m_fromBmp[cp] = static_cast<char>(b);
  }
}

std::string AnsiCodePage::charset() const {
  return "windows-" + std::to_string(number());
}

const AnsiCodePage* FindAnsiCodePage(int number) {
  static std::array<std::once_flag, kPageCount> once;
  static std::array<std::unique_ptr<AnsiCodePage>, kPageCount> pages;
  for (std::size_t i = 0; i < kPageCount; ++i) {
    if (kPages[i] != number) continue;
    // call_once makes a racing first use build the page once. A number whose table is not found
    // leaves its slot null, so it returns null every time.
    std::call_once(once[i], [i] {
      if (const CodePageTable* t = FindCodePageTable(kPages[i]))
        pages[i] = std::make_unique<AnsiCodePage>(*t);
    });
    return pages[i].get();
  }
  return nullptr;
}

const AnsiCodePage& detail::FirstAnsiCodePage() {
  const AnsiCodePage* page = nullptr;
  const AnsiCodePage* fallback = FindAnsiCodePage(kDefaultAnsiCodePage);
  // A set made meanwhile wins.
  if (detail::g_ansiCodePage.compare_exchange_strong(page, fallback, std::memory_order_acq_rel))
    return *fallback;
  return *page;
}

int GetAnsiCodePage() {
  return CurrentAnsiCodePage().number();
}

bool SetAnsiCodePage(int number) {
  const AnsiCodePage* page = FindAnsiCodePage(number);
  if (!page) return false;
  detail::g_ansiCodePage.store(page, std::memory_order_release);
  return true;
}

}  // namespace vel
