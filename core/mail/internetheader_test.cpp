/*
 * Checks TInternetHeaderObject against a shared sample header and small single-line headers. The
 * tests cover unfolding, field lookup, the cached items, the To/Cc parsing, the counters and
 * indexed entries, and the relay IP rules. The last test checks that 50000 Received lines give
 * every IP and every index.
 */
#include "core/mail/internetheader.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

// The first Received field is folded with a tab and Subject with a blank. "To" and "to" appear in
// different case. Eleven physical lines therefore unfold into 9 header lines.
const char* const kHeader =
    "Received: from mail.example (mail.example [192.0.2.7]) by mx.example\r\n"
    "\twith ESMTP id 1\r\n"
    "Received: from [10.1.2.3] by relay.example\r\n"
    "From: \"Jane Doe\" <jane@example.com>\r\n"
    "To: Bob <bob@example.org>, \"Carol\" <carol@example.org>\r\n"
    "cc: dave@example.net (Dave)\r\n"
    "Subject: =?iso-8859-1?q?Gr=FC=DFe?= and\r\n"
    " more\r\n"
    "Message-ID: < abc@host >\r\n"
    "Sender: owner (List Owner)\r\n"
    "to: second@example.org\r\n";

TEST(TInternetHeaderObject, UnfoldsAndFindsValues) {
  TInternetHeaderObject h(kHeader);
  ASSERT_EQ(h.lines().size(), 9u);
  EXPECT_EQ(h.lines()[0],
            "Received: from mail.example (mail.example [192.0.2.7]) by mx.example with ESMTP id 1");
  // The value keeps the blank after the colon and joins the continuation " more" to "and".
  EXPECT_EQ(h.GetHeaderValue("subject", 1), " =?iso-8859-1?q?Gr=FC=DFe?= and more");
  EXPECT_EQ(h.GetHeaderValue("RECEIVED", 2), " from [10.1.2.3] by relay.example");
  EXPECT_EQ(h.GetHeaderValue("received", 3), "");
  // The second match is the lower-case "to:" line at the end, because case is ignored.
  EXPECT_EQ(h.GetHeaderValue("to", 2), " second@example.org");
  EXPECT_EQ(h.GetHeaderValue("subject", 0), "");
  EXPECT_EQ(h.GetHeaderValue("x-missing", 1), "");
  EXPECT_EQ(h.GetHeader("Sender"), "owner (List Owner)");
}

TEST(TInternetHeaderObject, LineRules) {
  struct Case {
    const char* name;
    const char* text;
    const char* field;
    const char* value;
  };
  // A colon without a following blank never matches. A tab matches because the constructor turns
  // it into a blank. LF-only text stays one line. A header that opens with a blank keeps it, so
  // "Subject" is not found at its start.
  const Case cases[] = {
      {"continuation joins", "Subject: a\r\n b\r\n", "subject", " a b"},
      {"no blank after colon", "Subject:x\r\n", "subject", ""},
      {"tab after colon counts", "Subject:\tx\r\n", "subject", " x"},
      {"lf only lines are one line", "Subject: a\nX: b\n", "subject", " aX: b"},
      {"leading continuation becomes a line", " Subject: a\r\n", "subject", ""},
  };
  for (const auto& c : cases) {
    TInternetHeaderObject h(c.text);
    EXPECT_EQ(h.GetHeaderValue(c.field, 1), c.value) << c.name;
  }
  TInternetHeaderObject longValue("Subject: " + std::string(5000, 'x') + "\r\n");
  // The 5000 x's are cut to the 2000-character limit.
  EXPECT_EQ(longValue.GetHeaderValue("subject", 1).size(), 2000u);
}

TEST(TInternetHeaderObject, Items) {
  TInternetHeaderObject h(kHeader);
  const std::pair<int, std::string> items[] = {
      {0, "jane@example.com"},
      {1, " \"Jane Doe\" <jane@example.com>"},
      {2,
       " Gr\xFC\xDF"
       "e and more"},
      {3, "Jane Doe"},
      {4, "bob@example.org"},
      {5, "Bob"},
      {6, "192.0.2.7"},
      {7, "abc@host"},
      {9, " owner (List Owner)"},
      {10, "owner"},
      {11, "List Owner"},
      {12, "bob@example.org"},
      {13, ""},
      {-1, ""},
  };
  // Each item is read twice, so the second read comes from the cache and must equal the first.
  // Indexes 13 and -1 lie outside 0..12 and give empty text.
  for (const auto& [n, value] : items) {
    EXPECT_EQ(h.GetItem(n), value) << "item " << n;
    EXPECT_EQ(h.GetItem(n), value) << "cached item " << n;
  }
  // Item 8 is the whole header rebuilt from unfolded lines, each one ending in CRLF.
  const std::string all = h.GetItem(8);
  EXPECT_TRUE(all.starts_with("Received: from mail.example"));
  EXPECT_TRUE(all.ends_with("\r\nto: second@example.org\r\n"));
}

TEST(TInternetHeaderObject, AddressAndNameRules) {
  struct Case {
    const char* from;
    const char* address;
    const char* name;
  };
  // A bare address has no name part, so it is its own display name. The encoded word is decoded
  // after the name is cut out.
  const Case cases[] = {
      {"Name <a@b.c>", "a@b.c", "Name"},
      {"a@b.c", "a@b.c", "a@b.c"},
      {"a@b.c (Real Name)", "a@b.c", "Real Name"},
      {"\"Quoted, Name\" <a@b.c>", "a@b.c", "Quoted, Name"},
      {"=?iso-8859-1?q?J=F6rg?= <j@b.c>", "j@b.c", "J\xF6rg"},
  };
  for (const auto& c : cases) {
    TInternetHeaderObject h(std::string("From: ") + c.from + "\r\n");
    EXPECT_EQ(h.GetItem(0), c.address) << c.from;
    EXPECT_EQ(h.GetItem(3), c.name) << c.from;
  }
}

TEST(TInternetHeaderObject, AddressLists) {
  struct Case {
    const char* to;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"Name <a@b.c>", {"\"Name\" a@b.c"}},
      {"\"Name\" <a@b.c>", {"a@b.c"}},
      {"a@b.c (Name)", {"\"Name\" a@b.c"}},
      {"a@b.c, d@e.f", {"a@b.c, d@e.f"}},
      {"A <a@b.c>, B <b@b.c>", {"\"A\" a@b.c", "\", B\" b@b.c"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // To and Cc carry the same value, but only the To counts and entries are checked here.
    TInternetHeaderObject h(std::string("To: ") + c.to + "\r\nCc: " + c.to + "\r\n");
    ASSERT_EQ(h.GetCounter(0), static_cast<int>(c.entries.size())) << c.to;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(h.GetIndexedItem(static_cast<int>(i), 0), c.entries[i]) << c.to;
    }
    // The Cc list is built on demand, without counting first.
    TInternetHeaderObject fresh(std::string("Cc: ") + c.to + "\r\n");
    EXPECT_EQ(fresh.GetIndexedItem(0, 1), c.entries.empty() ? "" : c.entries[0]) << c.to;
  }
}

TEST(TInternetHeaderObject, CountersAndIndexedItems) {
  TInternetHeaderObject h(kHeader);
  EXPECT_EQ(h.GetCounter(0), 2);
  EXPECT_EQ(h.GetCounter(1), 1);
  // The two Received lines are counted. The folded continuation joined the first line and does not
  // count on its own.
  EXPECT_EQ(h.GetCounter(2), 2);
  EXPECT_EQ(h.GetCounter(3), 9);
  // received, from, to (To: and to: once), cc, subject, message-id, sender
  EXPECT_EQ(h.GetCounter(4), 7);
  EXPECT_EQ(h.GetCounter(9), 0);
  EXPECT_EQ(h.GetIndexedItem(1, 2), "Received: from [10.1.2.3] by relay.example");
  EXPECT_EQ(h.GetIndexedItem(2, 2), "");
  EXPECT_EQ(h.GetIndexedItem(2, 3), "From: \"Jane Doe\" <jane@example.com>");
  // The sorted names are cc, from, message-id, received, sender, subject, to. So "cc" is at index
  // 0 and "to" at index 6.
  EXPECT_EQ(h.GetIndexedItem(0, 4), "cc");
  EXPECT_EQ(h.GetIndexedItem(6, 4), "to");
  EXPECT_EQ(h.GetIndexedItem(0, 1), "\"Dave\" dave@example.net");
  EXPECT_EQ(h.GetIndexedItem(99, 3), "");
  EXPECT_EQ(h.GetIndexedItem(0, 7), "");
}

TEST(TInternetHeaderObject, EmptyHeader) {
  TInternetHeaderObject h("");
  for (int n = 0; n <= 12; ++n) EXPECT_EQ(h.GetItem(n), "") << n;
  for (int k = 0; k <= 4; ++k) {
    EXPECT_EQ(h.GetCounter(k), 0) << k;
    EXPECT_EQ(h.GetIndexedItem(0, k), "") << k;
  }
  EXPECT_TRUE(h.GetReceivedIPs(true).empty());
  EXPECT_EQ(h.GetHeader("from"), "");
}

TEST(TInternetHeaderObject, ReceivedIPRules) {
  struct Case {
    const char* rule;
    const char* value;
    const char* ip;
  };
  // Each case is named after the rule in GetReceivedIP expected to find the address. "none" has no
  // dotted quad anywhere, and an empty value returns at once.
  const Case cases[] = {
      {"1", " from mail.example (mail.example [192.0.2.7]) by mx.example", "192.0.2.7"},
      {"2 brackets", " from [192.0.2.7] by mx.example", "192.0.2.7"},
      {"2 parentheses", " from (192.0.2.8) by mx.example", "192.0.2.8"},
      {"3", " from host (helo) (192.0.2.7)", "192.0.2.7"},
      {"4", " from host (helo) (user@192.0.2.9)", "192.0.2.9"},
      {"5", " qmail 1.2.3.4 (invoked)", "1.2.3.4"},
      {"6", " x) by y [192.0.2.10]", "192.0.2.10"},
      {"none", " by mx.example with SMTP", ""},
      {"empty", "", ""},
      {"upper-case FROM", " FROM [192.0.2.11]", "192.0.2.11"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TInternetHeaderObject::GetReceivedIP(c.value), c.ip) << c.rule;
  }
}

TEST(TInternetHeaderObject, ReceivedIPs) {
  TInternetHeaderObject h(
      "Received: from a ([10.1.2.3]) by b\r\n"
      "Received: from c (c [192.0.2.7]) by d\r\n"
      "Received: from e (e [172.20.0.1]) by f\r\n"
      "Received: from g (g [192.0.2.7]) by h\r\n"
      "Received: from i (i [172.32.0.1]) by j\r\n");
  EXPECT_EQ(h.GetReceivedIPs(false), (std::vector<std::string>{"192.0.2.7", "172.32.0.1"}));
  EXPECT_EQ(h.GetReceivedIPs(true),
            (std::vector<std::string>{"10.1.2.3", "192.0.2.7", "172.20.0.1", "172.32.0.1"}));
}

TEST(TInternetHeaderObject, SmallOperations) {
  EXPECT_EQ(PosFrom("b", "abcb", 1), 2);
  EXPECT_EQ(PosFrom("b", "abcb", 3), 4);
  EXPECT_EQ(PosFrom("x", "abcb", 1), 0);
  // A start of 9 is past size + 1 = 5 for "abcb", so 0 is returned without a search.
  EXPECT_EQ(PosFrom("b", "abcb", 9), 0);
  EXPECT_TRUE(IsDottedQuad("1.2.3.4"));
  // Octet values are not range-checked; only digits and exactly three dots count.
  EXPECT_TRUE(IsDottedQuad("999.2.3.4444"));
  EXPECT_TRUE(IsDottedQuad("..."));
  EXPECT_FALSE(IsDottedQuad("1.2.3"));
  EXPECT_FALSE(IsDottedQuad(" 1.2.3.4"));
  EXPECT_FALSE(IsDottedQuad(""));
}

// i / 250 and i % 250 make each address different: i = 49999 gives 198.51.199.249. So all 50000
// must survive removal of duplicates.
TEST(TInternetHeaderObject, ManyReceivedLinesStayLinear) {
  std::string text;
  for (int i = 0; i < 50000; ++i) {
    text += "Received: from h (h [198.51." + std::to_string(i / 250) + "." +
            std::to_string(i % 250) + "]) by x\r\n";
  }
  TInternetHeaderObject h(text);
  EXPECT_EQ(h.GetReceivedIPs(true).size(), 50000u);
  EXPECT_EQ(h.GetCounter(2), 50000);
  EXPECT_EQ(h.GetIndexedItem(49999, 2).substr(0, 10), "Received: ");
}

}  // namespace
}  // namespace vel
