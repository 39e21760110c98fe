/*
 * Tests rewriteEncodedWords with a converter that shows each conversion as <charset:bytes>. The
 * resulting UTF-8 Base64 words are decoded back into bracketed text, so expected values read
 * plainly. The table covers which values hold words, how runs merge across white space and
 * charsets, and which words stay as written. The second test feeds long values that must be read
 * in one pass.
 */
#include "mailhost/store/headerwords.h"

#include <gtest/gtest.h>

namespace mailhost {
namespace {

// Shows each conversion asked for as "<charset:bytes>".
std::string showConversion(std::string_view bytes, std::string_view charset) {
  return "<" + std::string(charset) + ":" + std::string(bytes) + ">";
}

// This Base64 decoder serves the test's own output only: it stops at padding and assumes every
// character is a Base64 digit.
std::string fromBase64(std::string_view text) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<unsigned>(kDigits.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// The rewritten value with its UTF-8 words shown as their text, "[...]" around each.
std::optional<std::string> rewrittenText(std::string_view value) {
  const std::optional<std::string> rewritten = rewriteEncodedWords(value, showConversion);
  if (!rewritten) return std::nullopt;
  std::string_view rest = *rewritten;
  std::string shown;
  for (;;) {
    const auto at = rest.find("=?UTF-8?B?");
    if (at == std::string_view::npos) break;
    // at + 10 skips the ten characters of "=?UTF-8?B?".
    const auto close = rest.find("?=", at + 10);
    shown.append(rest.substr(0, at));
    shown += "[" + fromBase64(rest.substr(at + 10, close - at - 10)) + "]";
    rest.remove_prefix(close + 2);
  }
  return shown + std::string(rest);
}

TEST(HeaderWords, RunsOfWordsBecomeOneWord) {
  const struct {
    const char* name;
    std::string value;
    std::optional<std::string> shown;
  } cases[] = {
      {"no word", "plain =? text ?=", std::nullopt},
      {"one word in text", "a =?x?Q?b_c?= d", "a [<x:b c>] d"},
      {"inside a token", "x=?a?Q?y?=z", "x[<a:y>]z"},
      {"one charset converted once, any case", "=?a?Q?x?= =?A?B?eQ?=", "[<a:xy>]"},
      {"words without space between", "=?a?Q?y?==?a?Q?z?=", "[<a:yz>]"},
      {"two charsets", "=?a?Q?x?=\r\n =?b?Q?y?=", "[<a:x><b:y>]"},
      {"a word kept as written keeps its spaces",
       "=?a?Q?x?= =?a?B?!!!?=  =?a?Q?y?=", "[<a:x> <:=?a?B?!!!?=>  <a:y>]"},
      {"folded space beside it", "=?a?Q?x?=\r\n\t=?a?B?!?=", "[<a:x>\t<:=?a?B?!?=>]"},
      {"empty word", "s =?a?Q?\?= t", "s [] t"},
      {"empty charset", "=?\?Q?x?=", std::nullopt},
      {"unknown encoding", "=?a?X?x?=", std::nullopt},
      {"space inside", "=?a?Q?x y?=", std::nullopt},
      {"not closed", "=?a?Q?xy", std::nullopt},
      {"closed after a space", "=?a?Q?x ?= =?b?Q?y?=", "=?a?Q?x ?= [<b:y>]"},
  };
  // Each case's name goes into the failure message to identify it.
  for (const auto& c : cases) EXPECT_EQ(rewrittenText(c.value), c.shown) << c.name;
}

// Hostile values: a long token full of word starts that never close, and a long run of words.
TEST(HeaderWords, LongValuesAreReadInOnePass) {
  std::string open;
  // 200000 copies of "=?a?Q?x" form one token with no closing "?=", so no word is found.
  for (int i = 0; i < 200000; ++i) open += "=?a?Q?x";
  EXPECT_FALSE(rewriteEncodedWords(open, showConversion).has_value());

  std::string run;
  for (int i = 0; i < 100000; ++i) run += "=?a?Q?x?= ";
  const std::optional<std::string> shown = rewrittenText(run);
  ASSERT_TRUE(shown.has_value());
  // The 100000 words share one charset and have only spaces between them, so they form one run
  // converted in a single call. The trailing space stays outside the rewritten word.
  EXPECT_TRUE(*shown == "[<a:" + std::string(100000, 'x') + ">] ");
}

}  // namespace
}  // namespace mailhost
