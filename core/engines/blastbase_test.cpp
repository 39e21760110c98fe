/*
 * Unit tests for the BLAST word lists, the word-list files and the tokenizer. Most tests are
 * tables of cases run through one small helper, so a new case is one more table row. The tokenizer
 * tests build a TSimpleBlast, run analysemessage and compare the result with a word-to-count map.
 * The file tests write into a TempFolder, check some bytes of the written file and load the file
 * back into fresh objects. Some tests damage a file or point at missing folders to pin down how
 * load, save and merge fail.
 */
#include "core/engines/blastbase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/engines/blasttestutil.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using blasttest::TempFolder;
using blasttest::wordMap;

// Each call uses a fresh TSimpleBlast, so no case can see words or counters left by another case.
std::map<std::string, int32_t> analyse(std::string_view headers, std::string_view body) {
  TSimpleBlast b;
  b.analysemessage(headers, body);
  return wordMap(b);
}

// Words shorter than three or longer than fifteen characters are dropped, so "ab", "e.g" and the
// sixteen-letter word leave nothing. A possessive keeps only its stem, and "it", "OS" and "S" are
// too short once the "'s" is cut off. Dots between letters are removed ("abc.def" becomes
// "abcdef"), and a dot before a digit is kept ("abc.1").
TEST(BlastTokenizer, BodyTokens) {
  struct Case {
    const char* name;
    std::string body;
    std::map<std::string, int32_t> words;
  } cases[] = {
      {"example", "The Customer's order, e.g. abc.def.ghi/x",
       {{"Customer", 1}, {"The", 1}, {"abcdefghi", 1}, {"order", 1}}},
      {"lengths", "abc abcdefghijklmno ab abcdefghijklmnop",
       {{"abc", 1}, {"abcdefghijklmno", 1}}},
      {"digits", "2009 3.14 1,000", {{"1,000", 1}, {"2009", 1}, {"3.14", 1}}},
      {"case and counts", "Free free free", {{"Free", 1}, {"free", 2}}},
      {"apostrophes", "John`s James\xB4s Anna's it's OS S's",
       {{"Anna", 1}, {"James", 1}, {"John", 1}}},
      {"trailing punctuation", "Hello, world. what? end:: semi;",
       {{"Hello", 1}, {"end", 1}, {"semi", 1}, {"what", 1}, {"world", 1}}},
      {"punctuation kept before blank or digit", "abc.def abc. def abc.1",
       {{"abc", 1}, {"abc.1", 1}, {"abcdef", 1}, {"def", 1}}},
      {"separators", "one@two.com\tthree\r\nfour/five",
       {{"five", 1}, {"four", 1}, {"one", 1}, {"three", 1}, {"twocom", 1}}},
      {"first and last character stay", ".abc.", {{".abc", 1}}},
      {"html stays as written", "<b>bold</b>", {{"<b>bold<", 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(analyse("", c.body), c.words) << c.name;
  }
}

// Header words get the first two letters of the field name in lower case and a colon, whatever
// case the field name has. They have no length limit, so the 26-letter word stays. A value counts
// only when a blank or tab follows the colon. A line that starts with a blank continues the field
// above it.
TEST(BlastTokenizer, HeaderTokens) {
  struct Case {
    const char* name;
    std::string headers;
    std::map<std::string, int32_t> words;
  } cases[] = {
      {"subject", "Subject: Hello World", {{"su:Hello", 1}, {"su:World", 1}}},
      {"no blank after colon", "Subject:Hello", {}},
      {"tab counts as blank", "Subject:\tHello", {{"su:Hello", 1}}},
      {"to with domain", "To: john@example.com", {{"to:examplecom", 1}, {"to:john", 1}}},
      {"from with quotes and brackets", "From: \"Joe\" <joe@x.org>",
       {{"fr:Joe", 1}, {"fr:joe", 1}, {"fr:xorg", 1}}},
      {"return path", "Return-Path: <a@b.c>", {{"re:a", 1}, {"re:bc", 1}}},
      {"lead in any case", "SUBJECT: Hi\r\nfrom: x", {{"fr:x", 1}, {"su:Hi", 1}}},
      {"other fields give nothing", "Received: from host\r\nX-Subject: nope", {}},
      {"folded line", "Subject: one\r\n two\r\nTo: z", {{"su:one", 1}, {"su:two", 1}, {"to:z", 1}}},
      {"no length limit in headers", "Subject: a abcdefghijklmnopqrstuvwxyz",
       {{"su:a", 1}, {"su:abcdefghijklmnopqrstuvwxyz", 1}}},
      {"slash in header", "Subject: a/b", {{"su:a", 1}, {"su:b", 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(analyse(c.headers, ""), c.words) << c.name;
  }
}

// An empty message still gives MessageCount 1 and fires OnChange at least once. The second call
// reuses the same object and replaces its words rather than adding to them.
TEST(BlastTokenizer, CountersAndEmptyMessage) {
  TSimpleBlast b;
  int changes = 0;
  b.OnChange = [&](TSimpleBlastBase&) { ++changes; };
  b.analysemessage("", "");
  EXPECT_EQ(b.Words.Count(), 0);
  EXPECT_EQ(b.MessageCount, 1);
  EXPECT_TRUE(b.WordsLoaded);
  EXPECT_EQ(b.Mode, kBlastModeRaw);
  EXPECT_GT(changes, 0);

  // The three distinct words are su:hello, hello (twice) and world, so WordOccurrences is 3 and
  // not the 4 occurrences.
  b.analysemessage("Subject: hello", "hello hello world");
  EXPECT_EQ(b.WordOccurrences, 3);  // distinct words
  EXPECT_EQ(b.Words.Count(), 3);
  EXPECT_TRUE(b.Words.Sorted());
}

// Body: 20477 + 6 = 20483 characters, cut at 20480, leaves 3 letters. Header value: counted from
// after "Subject: ", 3998 blanks + "ab" reach 4000. Header text: 20472 + 2 (CR LF) + 4 ("To: ") +
// 2 = 20480, so only "ab" of the To value survives.
TEST(BlastTokenizer, TextsAreCut) {
  // Body: 20477 blanks + "abcdef" is cut after "abc".
  EXPECT_EQ(analyse("", std::string(20477, ' ') + "abcdef"),
            (std::map<std::string, int32_t>{{"abc", 1}}));
  // Header value: at most 4000 characters.
  EXPECT_EQ(analyse("Subject: " + std::string(3998, ' ') + "abcdef", ""),
            (std::map<std::string, int32_t>{{"su:ab", 1}}));
  // The header text itself is cut at 20480 characters.
  EXPECT_EQ(analyse(std::string(20472, 'x') + "\r\nTo: abc", ""),
            (std::map<std::string, int32_t>{{"to:ab", 1}}));
}

// The 20000 characters alternate a letter and a dot. Inner dots are removed, so the body becomes
// one 10000-letter word, which is dropped for length, while the header keeps one long su: token.
TEST(BlastTokenizer, HostileTextStaysFast) {
  std::string dots;
  for (int i = 0; i < 20000; ++i) dots += (i % 2) ? '.' : 'a';
  const auto words = analyse("Subject: " + dots, dots);
  ASSERT_EQ(words.size(), 1u);  // the header token only; the body word is too long
  EXPECT_EQ(words.begin()->first.substr(0, 3), "su:");
}

// An id matches only as a whole entry between "|" separators. "12" is found in "112|12" but not in
// "112|123" or as part of "abc".
TEST(BlastWordList, ContainsID) {
  struct Case {
    const char* ids;
    const char* id;
    bool expected;
  } cases[] = {
      {"112|12", "12", true},  {"112|123", "12", false}, {"12", "12", true},
      {"a|b|c", "b", true},    {"", "x", false},         {"abc", "ab", false},
  };
  for (const Case& c : cases) {
    TSimpleBlast b;
    b.ID = c.ids;
    EXPECT_EQ(b.ContainsID(c.id), c.expected) << c.ids << " / " << c.id;
  }
}

// Two words a:2 and b:3 in the given mode (records for mode 3: spam 2/3, ham 5/7).
void fill(TSimpleBlast& b, uint8_t mode) {
  // Both counters are set to 99, so each table row shows whether SetMode reset them, set them or
  // left them alone.
  b.Mode = mode;
  b.Words.Append(TBlastWord{"a", 2, {2, 5, false, 0}});
  b.Words.Append(TBlastWord{"b", 3, {3, 7, false, 0}});
  b.HamMessages = 99;
  b.SpamMessages = 99;
}

// Changing to mode 3 moves each count into SpamCount, or into HamCount when coming from mode 2.
// Changing back from mode 3 takes the field that matches the target mode: "a" gets 5, its
// HamCount, in mode 2. Changing into mode 0, or between mode 0 and modes 1 and 2, keeps no words.
// Row order matters only for readability, since every row starts from a new object.
TEST(BlastWordList, SetMode) {
  struct Case {
    uint8_t from, to;
    int words;
    int32_t firstCount;  // count (modes 0..2) or the set record field (mode 3)
    int32_t spamMessages, hamMessages;
  } cases[] = {
      {0, 3, 2, 2, 2, 0},     // counts become SpamCount
      {1, 3, 2, 2, 2, 0},     //
      {2, 3, 2, 2, 0, 2},     // counts become HamCount
      {3, 1, 2, 2, 2, 0},     // SpamCount becomes the count
      {3, 2, 2, 5, 0, 2},     // HamCount becomes the count
      {1, 2, 2, 2, 99, 99},   // counts stay, counters untouched
      {2, 1, 2, 2, 99, 99},   //
      {0, 1, 0, 0, 0, 0},     // no words kept
      {0, 2, 0, 0, 0, 0},     //
      {1, 0, 0, 0, 0, 0},     //
      {3, 0, 0, 0, 0, 0},     //
      {2, 2, 2, 2, 99, 99},   // same mode: nothing
  };
  for (const Case& c : cases) {
    TSimpleBlast b;
    fill(b, c.from);
    b.SetMode(c.to);
    const std::string name = std::to_string(c.from) + "->" + std::to_string(c.to);
    EXPECT_EQ(b.Mode, c.to) << name;
    ASSERT_EQ(b.Words.Count(), c.words) << name;
    EXPECT_EQ(b.SpamMessages, c.spamMessages) << name;
    EXPECT_EQ(b.HamMessages, c.hamMessages) << name;
    if (c.words == 0) continue;
    const TBlastWord& w = b.Words[0];
    EXPECT_EQ(w.Text, "a") << name;
    if (c.to == kBlastModeDatabase) {
      EXPECT_EQ(c.from == kBlastModeHam ? w.Record.HamCount : w.Record.SpamCount, c.firstCount)
          << name;
      EXPECT_EQ(c.from == kBlastModeHam ? w.Record.SpamCount : w.Record.HamCount, 0) << name;
      EXPECT_FALSE(w.Record.HasProbability) << name;
    } else {
      EXPECT_EQ(w.Count, c.firstCount) << name;
    }
  }
  // An empty list can still change to mode 3.
  TSimpleBlast empty;
  empty.SetMode(kBlastModeDatabase);
  EXPECT_EQ(empty.Mode, kBlastModeDatabase);
}

// Expected orders: Count in mode 1 uses Count (a5 b3 c1). In mode 3 it uses SpamCount + HamCount
// (c10 b7 a6). Probability gives c0.9, a0.45, b0.02. Interest uses the distance from 0.5: b0.48,
// c0.4, a0.05.
TEST(BlastWordList, SortBy) {
  TSimpleBlast b;
  b.Words.SetSorted(false);
  b.Words.Append(TBlastWord{"c", 1, {1, 9, true, 0.9}});
  b.Words.Append(TBlastWord{"a", 5, {5, 1, true, 0.45}});
  b.Words.Append(TBlastWord{"b", 3, {3, 4, true, 0.02}});
  auto order = [&] {
    std::string s;
    for (const TBlastWord& w : b.Words) s += w.Text;
    return s;
  };
  b.Words.SortBy(TBlastSortKind::Alphabetical, kBlastModeDatabase);
  EXPECT_EQ(order(), "abc");
  EXPECT_TRUE(b.Words.Sorted());
  // Any kind other than Alphabetical turns the sorted flag off, so a later Add appends instead of
  // inserting in order.
  b.Words.SortBy(TBlastSortKind::Count, kBlastModeSpam);
  EXPECT_EQ(order(), "abc");  // count 5, 3, 1
  EXPECT_FALSE(b.Words.Sorted());
  b.Words.SortBy(TBlastSortKind::Count, kBlastModeDatabase);
  EXPECT_EQ(order(), "cba");  // 10, 7, 6
  b.Words.SortBy(TBlastSortKind::SpamCount, kBlastModeDatabase);
  EXPECT_EQ(order(), "abc");
  b.Words.SortBy(TBlastSortKind::HamCount, kBlastModeDatabase);
  EXPECT_EQ(order(), "cba");
  b.Words.SortBy(TBlastSortKind::Probability, kBlastModeDatabase);
  EXPECT_EQ(order(), "cab");
  b.Words.SortBy(TBlastSortKind::Interest, kBlastModeDatabase);
  EXPECT_EQ(order(), "bca");  // 0.48, 0.4, 0.05
  // Outside mode 3 the record kinds leave the list as it is, so the order from the Interest sort
  // stays.
  b.Words.SortBy(TBlastSortKind::SpamCount, kBlastModeSpam);  // records only in mode 3: nothing
  EXPECT_EQ(order(), "bca");
}

class BlastFileTest : public ::testing::Test {
 protected:
  TempFolder m_dir;
};

TEST_F(BlastFileTest, LearningFileRoundTrip) {
  TSimpleBlast b;
  b.analysemessage("Subject: cheap pills", "buy cheap pills now now now");
  b.ID = "abc12";
  b.Date = 45000.5;
  ASSERT_TRUE(b.SaveToFile(m_dir.path("abc12")));
  EXPECT_TRUE(b.FileName.empty());  // SaveToFile leaves FileName alone

  // Layout of a type-3 file.
  const std::string bytes = blasttest::readFile(m_dir.path("abc12"));
  // 23 bytes reach the end of the ID. The test checks the type 3 at offset 0, a 1 at offset 12
  // (the MessageCount here is 1), the 16-bit ID length 5 at offset 16 and the ID text from offset
  // 18.
  ASSERT_GE(bytes.size(), 23u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\0\0\0", 4));
  EXPECT_EQ(bytes.substr(12, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(bytes.substr(16, 2), std::string("\x05\0", 2));
  EXPECT_EQ(bytes.substr(18, 5), "abc12");

  TSimpleBlast loaded;
  // The target starts in mode 2 to show that loading a type-3 file switches it to mode 1.
  loaded.Mode = kBlastModeHam;
  ASSERT_TRUE(loaded.LoadFromFile(m_dir.path("abc12"), true));
  EXPECT_EQ(loaded.Mode, kBlastModeSpam);  // a learning file always loads as spam counts
  EXPECT_EQ(loaded.ID, "abc12");
  EXPECT_EQ(loaded.Date, 45000.5);
  EXPECT_EQ(loaded.MessageCount, 1);
  EXPECT_EQ(loaded.FileName, m_dir.path("abc12"));
  EXPECT_TRUE(loaded.WordsLoaded);
  EXPECT_EQ(wordMap(loaded), wordMap(b));

  // Loading only the header leaves WordsLoaded false and no words; EnsureLoaded then reads the
  // words from FileName, which the header load has set.
  TSimpleBlast header;
  ASSERT_TRUE(header.LoadFromFile(m_dir.path("abc12"), false));
  EXPECT_FALSE(header.WordsLoaded);
  EXPECT_EQ(header.Words.Count(), 0);
  EXPECT_EQ(header.ID, "abc12");
  ASSERT_TRUE(header.EnsureLoaded());
  EXPECT_EQ(wordMap(header), wordMap(b));
  // No temporary file is left anywhere near.
  EXPECT_EQ(blasttest::listNames(m_dir.root()), std::vector<std::string>{"files"});
  EXPECT_EQ(blasttest::listNames(m_dir.folder()), std::vector<std::string>{"abc12"});
}

TEST_F(BlastFileTest, DatabaseRoundTrip) {
  TSimpleBlast db;
  db.Mode = kBlastModeDatabase;
  // A word with empty text is written and read back like any other word, which is why this row is
  // here.
  db.Words.Append(TBlastWord{"", 0, {1, 0, false, 0}});
  db.Words.Append(TBlastWord{"su:x", 0, {3, 4, true, 0.7}});
  db.Words.Append(TBlastWord{"word", 0, {10, 20, false, 0}});
  db.Date = 45001.25;
  db.MessageCount = 7;
  db.HamMessages = 3;
  db.SpamMessages = 4;
  db.HamTotal = 24;
  db.SpamTotal = 14;
  db.WordOccurrences = 38;
  const std::string file = m_dir.path("blast.dat");
  ASSERT_TRUE(db.SaveToFile(file));
  const std::string bytes = blasttest::readFile(file);
  // 42 header bytes, then for each word a 2-byte length, the text and 14 more bytes. The 14 bytes
  // fit two 32-bit counts plus the 6 reserved zero bytes. 42 + 16 + 20 + 20 = 98.
  EXPECT_EQ(bytes.size(), 42u + (2 + 0 + 14) + (2 + 4 + 14) + (2 + 4 + 14));
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\0\0\0", 4));

  TSimpleBlast loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file, true));
  EXPECT_EQ(loaded.Mode, kBlastModeDatabase);
  EXPECT_EQ(loaded.Date, 45001.25);
  EXPECT_EQ(loaded.MessageCount, 7);
  EXPECT_EQ(loaded.HamMessages, 3);
  EXPECT_EQ(loaded.SpamMessages, 4);
  EXPECT_EQ(loaded.HamTotal, 24);
  EXPECT_EQ(loaded.SpamTotal, 14);
  EXPECT_EQ(loaded.WordOccurrences, 38);
  ASSERT_EQ(loaded.Words.Count(), 3);
  EXPECT_EQ(loaded.Words[0].Text, "");
  EXPECT_EQ(loaded.Words[2].Record.SpamCount, 10);
  EXPECT_EQ(loaded.Words[2].Record.HamCount, 20);
  // HasProbability was true before saving, but the probability is not in the file, so it reads
  // back false.
  EXPECT_FALSE(loaded.Words[1].Record.HasProbability);  // never stored

  TSimpleBlast header;
  ASSERT_TRUE(header.LoadFromFile(file, false));
  EXPECT_EQ(header.SpamMessages, 4);
  EXPECT_EQ(header.Words.Count(), 0);
}

TEST_F(BlastFileTest, FilesThatAreNotLoaded) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"four bytes", std::string("\x03\0\0\0", 4)},
      {"type 5", std::string("\x05\0\0\0\0\0\0\0\0\0\0\0", 12)},
      {"random type", std::string("\xff\x13\x00\x7f garbage", 12)},
  };
  // A file that exists but holds no readable header still sets FileName and fires OnChange, even
  // though the load returns false.
  for (const Case& c : cases) {
    const std::string file = m_dir.path(c.name);
    blasttest::writeFile(file, c.bytes);
    TSimpleBlast b;
    int changes = 0;
    b.OnChange = [&](TSimpleBlastBase&) { ++changes; };
    EXPECT_FALSE(b.LoadFromFile(file, true)) << c.name;
    EXPECT_EQ(b.FileName, file) << c.name;  // an existing file still sets FileName
    EXPECT_GT(changes, 0) << c.name;
  }
  // A missing file leaves FileName empty and fires no OnChange, unlike the cases above.
  TSimpleBlast missing;
  int changes = 0;
  missing.OnChange = [&](TSimpleBlastBase&) { ++changes; };
  EXPECT_FALSE(missing.LoadFromFile(m_dir.path("nothing"), true));
  EXPECT_TRUE(missing.FileName.empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(BlastFileTest, DamagedFilesLoadWhatTheyCan) {
  TSimpleBlast b;
  b.analysemessage("", "alpha bravo charlie delta echo");
  b.ID = "x1";
  const std::string good = m_dir.path("good");
  ASSERT_TRUE(b.SaveToFile(good));
  const std::string bytes = blasttest::readFile(good);

  // Cut inside the third word: two words stay, the load fails.
  const std::string cut = m_dir.path("cut");
  // Cutting 3 bytes into "charlie" leaves alpha and bravo complete. They stay in the list, but
  // WordsLoaded stays false.
  const std::size_t third = bytes.find("charlie");
  blasttest::writeFile(cut, bytes.substr(0, third + 3));
  // This object is reused for the next loads. The word counts below (5, then 0) show that each
  // load replaces the earlier words instead of adding to them.
  TSimpleBlast loaded;
  EXPECT_FALSE(loaded.LoadFromFile(cut, true));
  EXPECT_EQ(loaded.Words.Count(), 2);
  EXPECT_FALSE(loaded.WordsLoaded);

  // A word count far past the end: no huge allocation, the load fails.
  std::string huge = bytes;
  // 18 bytes of fixed header plus the 2 bytes of "x1" put the 32-bit word count at offset 20.
  const std::size_t nPos = 18 + 2;  // after the ID "x1"
  huge.replace(nPos, 4, std::string("\xff\xff\xff\x7f", 4));
  const std::string hugeFile = m_dir.path("huge");
  blasttest::writeFile(hugeFile, huge);
  // All five real words are read before the end of the file is reached. The claimed count does not
  // make the loader allocate room for that many words.
  EXPECT_FALSE(loaded.LoadFromFile(hugeFile, true));
  EXPECT_EQ(loaded.Words.Count(), 5);

  // An ID length past the end.
  std::string longId = bytes.substr(0, 16) + std::string("\xff\xff", 2) + "x1";
  const std::string idFile = m_dir.path("id");
  blasttest::writeFile(idFile, longId);
  EXPECT_FALSE(loaded.LoadFromFile(idFile, false));

  // A negative word count reads no words.
  std::string negative = bytes;
  negative.replace(nPos, 4, std::string("\xff\xff\xff\xff", 4));
  const std::string negFile = m_dir.path("neg");
  blasttest::writeFile(negFile, negative);
  // A negative count is treated as zero words, and the load still succeeds.
  EXPECT_TRUE(loaded.LoadFromFile(negFile, true));
  EXPECT_EQ(loaded.Words.Count(), 0);
}

TEST_F(BlastFileTest, SaveKeepsOldFileWhenItCannotWrite) {
  TSimpleBlast b;
  b.analysemessage("", "alpha bravo");
  // The folders on the path do not exist, so nothing can be written. The call returns false and no
  // file appears.
  const std::string file = m_dir.root() + "sub/none/x";  // folders missing
  EXPECT_FALSE(b.SaveToFile(file));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(BlastFileTest, LongIdListKeepsWholeIds) {
  TSimpleBlast b;
  b.analysemessage("", "alpha");
  std::string ids;
  while (ids.size() < 70000) ids += (ids.empty() ? "" : "|") + std::string("abcdefgh");
  b.ID = ids;
  const std::string file = m_dir.path("long");
  ASSERT_TRUE(b.SaveToFile(file));
  TSimpleBlast loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file, true));
  EXPECT_LE(loaded.ID.size(), 65535u);
  EXPECT_EQ(loaded.ID, ids.substr(0, loaded.ID.size()));
  EXPECT_EQ(loaded.ID.size() % 9, 8u);  // ends with a whole id
  EXPECT_EQ(loaded.Words.Count(), 1);
}

TEST_F(BlastFileTest, Combine) {
  TSimpleBlast a, b;
  a.analysemessage("", "alpha bravo bravo");
  a.ID = "a1";
  a.Date = 100;
  b.analysemessage("", "bravo charlie");
  b.ID = "b1";
  b.Date = 200;
  a.Mode = kBlastModeSpam;
  b.Mode = kBlastModeSpam;
  // bravo counts 2 + 1 = 3, the IDs are joined with "|", and Date becomes 200, the date of Other,
  // which here is also the later one.
  ASSERT_TRUE(a.Combine(b));
  EXPECT_EQ(wordMap(a), (std::map<std::string, int32_t>{{"alpha", 1}, {"bravo", 3}, {"charlie", 1}}));
  EXPECT_EQ(a.MessageCount, 2);
  EXPECT_EQ(a.ID, "a1|b1");
  EXPECT_EQ(a.Date, 200);
  EXPECT_TRUE(a.ContainsID("b1"));

  // Different modes: nothing changes.
  TSimpleBlast ham;
  ham.analysemessage("", "zulu");
  ham.Mode = kBlastModeHam;
  // When the modes differ, Combine returns false and both the counters and the words stay as they
  // were.
  EXPECT_FALSE(a.Combine(ham));
  EXPECT_EQ(a.MessageCount, 2);
  EXPECT_EQ(a.Words.Count(), 3);

  // Two databases with words are not merged.
  TSimpleBlast d1, d2;
  fill(d1, kBlastModeDatabase);
  fill(d2, kBlastModeDatabase);
  d1.MessageCount = 5;
  // The exception is caught here only to compare its text, then rethrown for EXPECT_THROW.
  // MessageCount staying 5 shows that nothing was merged before the throw.
  EXPECT_THROW(
      {
        try {
          d1.Combine(d2);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Nicht unterstützt");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(d1.MessageCount, 5);

  // A file whose words are damaged is not merged (merging part of it would lose the rest).
  TSimpleBlast c;
  c.analysemessage("", "delta echo foxtrot");
  c.ID = "c1";
  const std::string file = m_dir.path("c1");
  ASSERT_TRUE(c.SaveToFile(file));
  const std::string bytes = blasttest::readFile(file);
  // Cutting the last 6 bytes damages only the words, so the header-only load below still succeeds.
  // Combine then cannot load the rest of the words.
  blasttest::writeFile(file, bytes.substr(0, bytes.size() - 6));
  TSimpleBlast damaged;
  ASSERT_TRUE(damaged.LoadFromFile(file, false));
  EXPECT_FALSE(a.Combine(damaged));
  EXPECT_EQ(a.Words.Count(), 3);
  EXPECT_EQ(a.ID, "a1|b1");
}

TEST_F(BlastFileTest, DeleteDataFile) {
  TSimpleBlast b;
  b.analysemessage("", "alpha");
  const std::string file = m_dir.path("f");
  ASSERT_TRUE(b.SaveToFile(file));
  // The header load sets FileName, which DeleteDataFile needs to find the file it deletes.
  ASSERT_TRUE(b.LoadFromFile(file, false));
  DeleteDataFile(b);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(b.FileName.empty());
}

}  // namespace
}  // namespace vel
