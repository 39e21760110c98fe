/*
 * Checks TFilter and its flag set against exact bytes and keys. Records are assembled byte by byte
 * with the Bytes builder and written into a temporary filter.dat that a TFilterlist loads.
 * Damaged, hostile and oddly ordered records are also built this way, to show what loads, what is
 * logged and that the next record still reads. A full rule with nested sub-rules and blank-edged
 * texts makes round trips through the INI form, the clipboard text and Clone. SetIsRegExpr,
 * SetExpression and GetFilterID are also checked directly.
 */
#include "core/engines/filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/base/bufstream.h"
#include "core/base/clock.h"
#include "core/base/crc16.h"
#include "core/base/inifiles.h"
#include "core/engines/filterclipboard.h"
#include "core/engines/filterlist.h"
#include "core/engines/localeformat.h"
#include "core/engines/pcre.h"
#include "core/engines/rulestestutil.h"

namespace vel {
namespace {

using F = TFilterFlag;
using test::LogCapture;
using test::TempDir;

// Little-endian byte builder for record fixtures.
struct Bytes {
  // The bytes built so far, in the order written.
  std::string s;
  Bytes& u8(int v) {
    s += static_cast<char>(v);
    return *this;
  }
  // The numeric helpers copy the value's bytes as they lie in memory.
  Bytes& u16(uint16_t v) { return raw(&v, 2); }
  Bytes& i32(int32_t v) { return raw(&v, 4); }
  Bytes& f64(double v) { return raw(&v, 8); }
  // A text field is its length as a 4-byte int32 followed by its bytes, with no terminator.
  Bytes& text(const std::string& t) {
    i32(static_cast<int32_t>(t.size()));
    s += t;
    return *this;
  }
  // Actions go into a record as a text of four bytes holding the flag word.
  Bytes& word(uint32_t w) { return text(std::string(reinterpret_cast<const char*>(&w), 4)); }
  Bytes& raw(const void* p, size_t n) {
    s.append(static_cast<const char*>(p), n);
    return *this;
  }
  Bytes& add(const Bytes& o) {
    s += o.s;
    return *this;
  }
};

// Fields 1 to 12 of a record (opening tag given).
Bytes recordHead(int openTag, bool active, const std::string& expr, Bytes actions,
                 const std::string& head, bool regex, const std::string& name,
                 const std::string& group, int32_t score = 0, int32_t mode = 0,
                 double expiration = 0) {
  // Field order: tag, active, expression, actions, head item, regex flag, comment (always empty
  // here), name, group, score, match mode, expiry.
  Bytes b;
  b.u8(openTag).u8(active ? 1 : 0).text(expr).add(actions).text(head).u8(regex ? 1 : 0);
  b.text("").text(name).text(group).i32(score).i32(mode).f64(expiration);
  return b;
}

Bytes simpleRecord(const std::string& name, bool active = true) {
  // Tag 1 both opens and closes this record, which has no sub-rule or date blocks.
  return recordHead(1, active, "expr " + name, Bytes().word(1), "subject", false, name, "g")
      .u8(1);
}

Bytes fileOf(const std::vector<Bytes>& records, int32_t count = -1) {
  // A file is the byte 1 and an int32 rule count, then the records; passing count lets a file
  // state more rules than it holds.
  Bytes b;
  b.u8(1).i32(count < 0 ? static_cast<int32_t>(records.size()) : count);
  for (const Bytes& r : records) b.add(r);
  return b;
}

struct FileFixture {
  TempDir dir;
  std::string name = dir.file("filter.dat");
  void write(const Bytes& b) { test::writeFile(name, b.s); }
  // Both flags default to keeping every rule, so only reading decides what ends up in the list.
  std::unique_ptr<TFilterlist> load(bool keepExpired = true, bool includeInactive = true) {
    auto list = std::make_unique<TFilterlist>();
    list->loadfromfile(name, keepExpired, includeInactive, kMergeAppendAll);
    return list;
  }
};

TEST(TFilterFlags, WordHasOneBitPerMemberInOrder) {
  for (int i = 0; i < kFilterFlagCount; ++i) {
    const TFilterFlags f{static_cast<F>(i)};
    // Flag i is bit i; e.g. member 3 gives the word 8.
    EXPECT_EQ(f.word(), 1u << i) << kFilterFlagNames[i];
  }
  // HitIsSpam is bit 0, Stopp bit 3 and UnknownHeader bit 18: 1 + 8 + 0x40000 = 0x40009.
  EXPECT_EQ((TFilterFlags{F::HitIsSpam, F::Stopp, F::UnknownHeader}.word()), 0x40009u);
  // With 19 members, the word keeps only the low 19 bits.
  EXPECT_EQ(TFilterFlags::fromWord(0xFFFFFFFFu).word(), 0x7FFFFu);  // bits 19..31 are no members
  // Names come out in member order, not in the order of the braces.
  EXPECT_EQ((TFilterFlags{F::ResultHIT, F::HitIsSpam}.names()), "HitIsSpam ResultHIT");
  EXPECT_EQ(TFilterFlags().names(), "");
}

TEST(TFilterFlags, LogFilterResultWritesPrefixAndNames) {
  LogCapture log;
  // Only the enabled calls write a line; an empty set writes the prefix alone.
  LogFilterResult(true, "state: ", {F::Error, F::MarkWhite});
  LogFilterResult(true, "empty", {});
  LogFilterResult(false, "never ", {F::Error});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "state: MarkWhite Error");
  EXPECT_EQ(lines[1], "empty");
}

TEST(TFilterRecord, WriteDataGivesTheRecordBytes) {
  TFilter r;
  r.Active = true;
  r.SetIsRegExpr(true);
  r.SetExpression("v[i1]agra");
  r.Actions = {F::HitIsSpam, F::Stopp, F::IgnoreCase};
  r.HeadItem = "subject";
  r.Comment = "a\r\nb";
  r.FilterName = "Pills";
  r.GroupName = "Spam";
  r.Score = -5;
  r.MatchMode = TMatchMode::EndsWith;
  r.Expiration = 45000.5;
  r.ReservedDate = 44000.25;
  r.SubFilters = std::make_unique<TFilterlist>();
  auto sub = std::make_unique<TFilter>();
  sub->HeadItem = "from";
  sub->SetExpression("x");
  r.SubFilters->Add(std::move(sub));

  FileFixture f;
  {
    TBufStream out(f.name, fmCreate);
    r.WriteData(out);
  }
  // A flag set with no members still writes four zero bytes.
  Bytes subRecord = recordHead(1, false, "x", Bytes().word(0), "from", false, "", "").u8(1);
  Bytes expected;
  // 0x409 is HitIsSpam, Stopp and IgnoreCase: bits 0, 3 and 10.
  expected.u8(1).u8(1).text("v[i1]agra").word(0x409).text("subject").u8(1).text("a\r\nb");
  // Match mode EndsWith is stored as 3.
  expected.text("Pills").text("Spam").i32(-5).i32(3).f64(45000.5);
  // Block 2 holds the count (1), the sub-record and tag 2 again; block 3 holds the date between
  // two 3s.
  expected.u8(2).u16(1).add(subRecord).u8(2);
  expected.u8(3).f64(44000.25).u8(3);
  expected.u8(1);
  EXPECT_EQ(test::readFile(f.name), expected.s);
}

// Each damaged record is followed by a good one, so the test shows the reader stays in step after
// it.
TEST(TFilterRecord, TolerantReading) {
  const Bytes sub = recordHead(1, true, "s", Bytes().word(0), "to", false, "sub", "lost group")
                        .u8(1);
  struct Case {
    const char* name;
    Bytes record;
    const char* logLine;  // expected log line or nullptr
    int subRules;
    double reservedDate;
  };
  const Case cases[] = {
      {"block 2 then a byte other than 2",
       recordHead(1, true, "e", Bytes().word(1), "h", false, "n", "g").u8(2).u16(1).add(sub)
           .u8(9).u8(1),
       "TFilter.ReadData Error in Sig 2", 1, 0},
      {"stray byte before the closing tag",
       recordHead(1, true, "e", Bytes().word(1), "h", false, "n", "g").u8(7).u8(1), nullptr, 0,
       0},
      {"blocks 3 and 2 in that order",
       recordHead(1, true, "e", Bytes().word(1), "h", false, "n", "g").u8(3).f64(44000).u8(3)
           .u8(2).u16(1).add(sub).u8(2).u8(1),
       nullptr, 1, 44000},
      {"block 3 closed by another byte",
       recordHead(1, true, "e", Bytes().word(1), "h", false, "n", "g").u8(3).f64(44000).u8(0)
           .u8(1),
       "TFilter.ReadData Error in Sig 3", 0, 44000},
      {"opening tag not 1",
       recordHead(5, true, "e", Bytes().word(1), "h", false, "n", "g").u8(1),
       "TFilter.ReadData Error in Sig 1", 0, 0},
      {"block 2 with count 0",
       recordHead(1, true, "e", Bytes().word(1), "h", false, "n", "g").u8(2).u16(0).u8(2).u8(1),
       nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    FileFixture f;
    // The "after" record is read in every case, so the stream position was right.
    f.write(fileOf({c.record, simpleRecord("after")}));
    auto loaded = f.load();
    TFilterlist& list = *loaded;
    ASSERT_EQ(list.Count(), 2) << c.name;
    const TFilter& r = *list[0];
    EXPECT_EQ(r.Expression, "e") << c.name;
    EXPECT_EQ(r.FilterName, "n") << c.name;
    EXPECT_EQ(r.SubFilters ? r.SubFilters->Count() : 0, c.subRules) << c.name;
    if (c.subRules > 0) {
      EXPECT_EQ((*r.SubFilters)[0]->Expression, "s") << c.name;
      // The sub-rule was stored with "lost group", and reading drops it.
      EXPECT_EQ((*r.SubFilters)[0]->GroupName, "") << c.name;  // cleared when read
    }
    EXPECT_EQ(r.ReservedDate, c.reservedDate) << c.name;
    EXPECT_EQ(list[1]->FilterName, "after") << c.name;
    if (c.logLine) {
      EXPECT_TRUE(log.has(c.logLine)) << c.name;
    } else {
      EXPECT_TRUE(log.lines().empty()) << c.name;
    }
  }
}

TEST(TFilterRecord, ActionsTextLengths) {
  FileFixture f;
  // Two bytes: the missing bytes count as zero.
  f.write(fileOf({recordHead(1, true, "e", Bytes().text(std::string("\x09\x04", 2)), "h", false,
                             "n", "g")
                      .u8(1)}));
  auto loaded = f.load();
    TFilterlist& list = *loaded;
  ASSERT_EQ(list.Count(), 1);
  // The bytes 09 04 with two zero bytes added give 0x409.
  EXPECT_EQ(list[0]->Actions.word(), 0x409u);

  // An empty Actions text makes the record unreadable; the records before it stay.
  LogCapture log;
  f.write(fileOf({simpleRecord("first"),
                  recordHead(1, true, "e", Bytes().text(""), "h", false, "n", "g").u8(1),
                  simpleRecord("never")}));
  auto loaded2 = f.load();
  TFilterlist& list2 = *loaded2;
  ASSERT_EQ(list2.Count(), 1);
  EXPECT_EQ(list2[0]->FilterName, "first");
  // The error ends the whole load: the rule after the bad one is not read either.
  EXPECT_TRUE(log.has("TFilterlist.LoadFromStream.inner Exception: damaged file " + f.name +
                      ": rule 2 of 3 unreadable; the 1 rules before it read"));
}

TEST(TFilterRecord, AnExpiryBeyondTheKnownDatesIsHeldToThemWhereItIsRead) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double stored;
    double loaded;
  } cases[] = {{"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
               {"+inf", inf, kMaxDateTime},
               {"-inf", -inf, kMinDateTime},
               {"far future", 1e300, kMaxDateTime},
               {"int64 minimum as days", -9.2233720368547758e18, kMinDateTime},
               {"an ordinary expiry", 46000.75, 46000.75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileFixture f;
    f.write(fileOf(
        {recordHead(1, true, "e", Bytes().word(1), "subject", false, "n", "g", 0, 0, c.stored)
             .u8(1)}));
    auto loaded = f.load();
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ((*loaded)[0]->Expiration, c.loaded);
    // Even a clamped date gives a four-digit ID.
    EXPECT_EQ((*loaded)[0]->GetFilterID().size(), 4u);

    TMemIniFile ini;
    ini.SetText("[r]\r\nexpiration=" + FloatToStr(c.stored) + "\r\n");
    TFilter fromIni;
    fromIni.LoadFromIni(ini, "r");
    // The INI side is only held within the known dates here, not checked against exact values.
    EXPECT_GE(fromIni.Expiration, kMinDateTime);
    EXPECT_LE(fromIni.Expiration, kMaxDateTime);
  }
}

TEST(TFilterRecord, HostileLengthsCountsAndNestingEndTheRecord) {
  Bytes deep = recordHead(1, true, "leaf", Bytes().word(0), "h", false, "", "").u8(1);
  // 40 levels of nesting, far past the cap of 16, so reading raises at level 16.
  for (int i = 0; i < 40; ++i) {
    deep = recordHead(1, true, "e", Bytes().word(0), "h", false, "", "").u8(2).u16(1).add(deep)
               .u8(2).u8(1);
  }
  Bytes hugeCount = recordHead(1, true, "e", Bytes().word(0), "h", false, "", "");
  // The block claims 65535 sub-rules but holds one, so reading hits the end of the data.
  hugeCount.u8(2).u16(65535).add(simpleRecord("only one")).u8(2).u8(1);
  struct Case {
    const char* name;
    Bytes bad;
  };
  const Case cases[] = {
      {"negative text length", Bytes().u8(1).u8(1).i32(-1)},
      {"text length past the end", Bytes().u8(1).u8(1).i32(0x7FFFFFF0).text("abc")},
      {"file ends inside a record", Bytes().u8(1).u8(1).text("expr").word(1).text("hea")},
      {"nesting beyond the depth cap", deep},
      {"sub-rule count past the records", hugeCount},
  };
  for (const Case& c : cases) {
    LogCapture log;
    FileFixture f;
    f.write(fileOf({simpleRecord("good"), c.bad}));
    auto loaded = f.load();
    TFilterlist& list = *loaded;
    // Only the good record before the bad one stays in the list.
    ASSERT_EQ(list.Count(), 1) << c.name;
    EXPECT_EQ(list[0]->FilterName, "good") << c.name;
    EXPECT_TRUE(log.has("TFilterlist.LoadFromStream.inner Exception: damaged file " + f.name +
                        ": rule 2 of 2 unreadable; the 1 rules before it read"))
        << c.name;
  }
  // A record count far beyond the records present reads what is there.
  FileFixture f;
  f.write(fileOf({simpleRecord("a"), simpleRecord("b")}, 0x7FFFFFFF));
  // The stated count is 0x7FFFFFFF, yet only the two records present load, without an error.
  EXPECT_EQ(f.load()->Count(), 2);
  // An empty file and a file of one byte leave the list empty.
  f.write(Bytes());
  EXPECT_EQ(f.load()->Count(), 0);
  f.write(Bytes().u8(1));
  EXPECT_EQ(f.load()->Count(), 0);
}

TEST(TFilterRecord, NestingUpToTheCapReads) {
  Bytes nested = recordHead(1, true, "leaf", Bytes().word(0), "h", false, "", "").u8(1);
  // kMaxSubFilterDepth wrappers put the leaf exactly at depth 16: the wrapper at depth 15 still
  // passes the depth check, and the leaf has no block to check.
  for (int i = 0; i < TFilter::kMaxSubFilterDepth; ++i) {
    nested = recordHead(1, true, "e", Bytes().word(0), "h", false, "", "").u8(2).u16(1)
                 .add(nested).u8(2).u8(1);
  }
  FileFixture f;
  f.write(fileOf({nested}));
  auto loaded = f.load();
    TFilterlist& list = *loaded;
  ASSERT_EQ(list.Count(), 1);
  const TFilter* r = list[0];
  int depth = 0;
  while (r->SubFilters) {
    r = (*r->SubFilters)[0];
    ++depth;
  }
  EXPECT_EQ(depth, TFilter::kMaxSubFilterDepth);
  EXPECT_EQ(r->Expression, "leaf");
}

// Values 9, -1 and 42 lie outside 0..8.
TEST(TFilterRecord, AStoredNumberOutsideTheMatchModesIsKept) {
  // Rule files of other versions may hold modes this one does not know: both stored forms
  // carry the number through unchanged.
  for (const int32_t stored : {9, -1, 42}) {
    const std::string what = "mode " + std::to_string(stored);
    FileFixture f;
    f.write(fileOf(
        {recordHead(1, true, "x", Bytes().word(1), "subject", false, "n", "g", 0, stored).u8(1)}));
    auto list = f.load();
    ASSERT_EQ(list->Count(), 1) << what;
    EXPECT_EQ(static_cast<int32_t>((*list)[0]->MatchMode), stored) << what;
    const std::string before = test::readFile(f.name);
    list->savetofile(f.name);
    // Saving again writes the same bytes, so the number passes through unchanged.
    EXPECT_EQ(test::readFile(f.name), before) << what;

    TMemIniFile ini;
    (*list)[0]->SaveToIni(ini, "S");
    EXPECT_EQ(ini.ReadString("S", "simplematchoption", ""), std::to_string(stored)) << what;
    TFilter back;
    back.LoadFromIni(ini, "S");
    EXPECT_EQ(static_cast<int32_t>(back.MatchMode), stored) << what;
  }
}

TEST(TFilterRecord, RegexFlagCreatesTheCompiledHolder) {
  FileFixture f;
  f.write(fileOf({recordHead(1, true, "a+", Bytes().word(1), "h", true, "n", "g").u8(1),
                  recordHead(1, true, "b", Bytes().word(1), "h", false, "n2", "g").u8(1)}));
  auto loaded = f.load();
    TFilterlist& list = *loaded;
  ASSERT_EQ(list.Count(), 2);
  EXPECT_TRUE(list[0]->IsRegExpr);
  // The holder comes from the regex flag read from the record; the plain rule gets none.
  ASSERT_NE(list[0]->Regex, nullptr);
  EXPECT_EQ(list[1]->Regex, nullptr);
}

// Values are chosen to test the INI quoting: outer blanks, text already in quotes, a CR LF
// comment, and two levels of sub-rules.
std::unique_ptr<TFilter> fullRule() {
  auto r = std::make_unique<TFilter>();
  r->Active = true;
  r->SetIsRegExpr(true);
  r->SetExpression("  padded regex ");
  r->HeadItem = " Subject";
  r->FilterName = "\"quoted\"";
  r->GroupName = "Group ";
  r->Comment = "line a\r\nline b";
  r->Score = -12;
  r->MatchMode = TMatchMode::LessThan;
  r->Expiration = 46000.75;
  r->Actions = {F::HitIsSpam, F::RemoveWhite, F::SubExpire, F::UnknownHeader};
  r->SubFilters = std::make_unique<TFilterlist>();
  auto s1 = std::make_unique<TFilter>();
  s1->HeadItem = "from";
  s1->SetExpression("a");
  s1->SubFilters = std::make_unique<TFilterlist>();
  auto s11 = std::make_unique<TFilter>();
  s11->HeadItem = "to";
  s11->SetExpression("deep");
  s1->SubFilters->Add(std::move(s11));
  r->SubFilters->Add(std::move(s1));
  auto s2 = std::make_unique<TFilter>();
  s2->HeadItem = "cc";
  s2->SetExpression("b");
  r->SubFilters->Add(std::move(s2));
  return r;
}

// Compares only the stored fields, recursing into the sub-rules; a count mismatch ends this call
// before any sub-rule is compared.
void expectSameStored(const TFilter& a, const TFilter& b, const std::string& what) {
  EXPECT_EQ(a.Active, b.Active) << what;
  EXPECT_EQ(a.Expression, b.Expression) << what;
  EXPECT_EQ(a.HeadItem, b.HeadItem) << what;
  EXPECT_EQ(a.FilterName, b.FilterName) << what;
  EXPECT_EQ(a.GroupName, b.GroupName) << what;
  EXPECT_EQ(a.Comment, b.Comment) << what;
  EXPECT_EQ(a.IsRegExpr, b.IsRegExpr) << what;
  EXPECT_EQ(a.Score, b.Score) << what;
  EXPECT_EQ(a.MatchMode, b.MatchMode) << what;
  EXPECT_EQ(a.Expiration, b.Expiration) << what;
  EXPECT_EQ(a.Actions, b.Actions) << what;
  const int na = a.SubFilters ? a.SubFilters->Count() : 0;
  const int nb = b.SubFilters ? b.SubFilters->Count() : 0;
  ASSERT_EQ(na, nb) << what;
  for (int i = 0; i < na; ++i) {
    expectSameStored(*(*a.SubFilters)[i], *(*b.SubFilters)[i], what + " sub " + std::to_string(i));
  }
}

TEST(TFilterIni, KeysAndRoundTrip) {
  auto r = fullRule();
  TMemIniFile ini;
  // A key that SaveToIni does not write; it must be gone afterwards.
  ini.WriteString("S", "stale", "old");  // the section is erased first
  r->SaveToIni(ini, "S");
  const auto pairs = ini.ReadSectionPairs("S");
  std::vector<std::string> keys;
  for (const auto& p : pairs) keys.push_back(p.first);
  // Keys appear in the order SaveToIni writes them; the hitaction numbers are the bit numbers of
  // the four flags set.
  const std::vector<std::string> expected = {
      "active", "expiration", "expression", "filtername", "groupname", "headitem", "isregexpr",
      "comment", "score", "simplematchoption", "hitaction0", "hitaction6", "hitaction14",
      "hitaction18", "subfilter"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(ini.ReadString("S", "comment", ""), "line a//crlf//line b");
  EXPECT_EQ(ini.ReadString("S", "subfilter", ""), "2");
  EXPECT_TRUE(ini.SectionExists("S.0"));
  EXPECT_TRUE(ini.SectionExists("S.0.0"));
  EXPECT_TRUE(ini.SectionExists("S.1"));

  // Through the text of a file, so trimming by the ini reader is part of the trip.
  TMemIniFile again;
  // The INI text is written out and read back, so the quoting must survive the trimming.
  again.SetText(ini.GetText());
  TFilter back;
  back.LoadFromIni(again, "S");
  expectSameStored(*r, back, "ini");
  EXPECT_NE(back.Regex, nullptr);
}

TEST(TFilterIni, ReadingRulesAndDefaults) {
  TMemIniFile ini;
  ini.SetText(
      "[R]\r\nactive=7\r\nisregexpr=x\r\nscore=abc\r\ncomment=one//CRLF//two//crlf//\r\n"
      "hitaction3=1\r\nhitaction4=0\r\nhitaction19=1\r\nexpiration=45000,5\r\n"
      "[Q]\r\nexpiration=45000.25\r\n");
  TFilter r;
  r.Actions = {F::Error};  // cleared by reading
  r.LoadFromIni(ini, "R");
  EXPECT_TRUE(r.Active);
  EXPECT_FALSE(r.IsRegExpr);
  EXPECT_EQ(r.Score, 0);
  EXPECT_EQ(r.Comment, "one\r\ntwo\r\n");
  EXPECT_EQ(r.Actions, TFilterFlags{F::Stopp});
  EXPECT_EQ(r.Expiration, 45000.5);  // a comma separator reads too
  TFilter q;
  // Section Q has no active key, so the rule stays inactive.
  q.LoadFromIni(ini, "Q");
  EXPECT_EQ(q.Expiration, 45000.25);
  EXPECT_FALSE(q.Active);
}

TEST(TFilterClipboard, RoundTripAndRejection) {
  auto r = fullRule();
  const std::string text = FilterToClipboardText(*r);
  // The top rule's section is named Filter and opens the text.
  EXPECT_EQ(text.rfind("[Filter]\r\nactive=1\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n\r\n[Filter.0]\r\n"), std::string::npos);

  // Blank lines before the first section are allowed.
  auto back = FilterFromClipboardText("\r\n   \r\n" + text);
  ASSERT_NE(back, nullptr);
  expectSameStored(*r, *back, "clipboard");

  // Any text before the first section rejects the whole input.
  EXPECT_EQ(FilterFromClipboardText("hello\r\n[Filter]\r\nexpression=x\r\n"), nullptr);
  EXPECT_EQ(FilterFromClipboardText(""), nullptr);
  EXPECT_EQ(FilterFromClipboardText(" \r\n\t\r\n"), nullptr);
  // One byte over the size cap is rejected.
  EXPECT_EQ(FilterFromClipboardText(std::string(kMaxClipboardText + 1, '[')), nullptr);
  // The first section is read, whatever its name.
  auto other = FilterFromClipboardText("[Other]\r\nexpression=x\r\nheaditem=to\r\n");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Expression, "x");
}

TEST(TFilterClipboard, HostileSubRuleCountsAreBounded) {
  // The count is far above 0xFFFF, so the load raises before any sub-rule is made, and the result
  // is null.
  std::string text = "[Filter]\r\nsubfilter=2000000000\r\n";
  EXPECT_EQ(FilterFromClipboardText(text), nullptr);
  // Deep chains beyond the cap are refused too.
  text = "[Filter]\r\nsubfilter=1\r\n";
  std::string name = "Filter";
  // Each section holds one sub-rule, 41 levels deep, so the depth cap stops it.
  for (int i = 0; i < 40; ++i) {
    name += ".0";
    text += "[" + name + "]\r\nsubfilter=1\r\n";
  }
  EXPECT_EQ(FilterFromClipboardText(text), nullptr);
}

TEST(TFilter, CloneCopiesStoredFieldsAndSubRulesOnly) {
  auto r = fullRule();
  r->LastResult = {F::ResultHIT};
  r->LogDetails = true;
  r->ReservedDate = 5;
  r->fMsgData = "cached";
  r->fMsgDataMode = TMsgDataMode::OneLine;
  auto c = r->Clone();
  expectSameStored(*r, *c, "clone");
  // The run-time fields set above come back at their defaults.
  EXPECT_TRUE(c->LastResult.empty());
  EXPECT_FALSE(c->LogDetails);
  EXPECT_EQ(c->ReservedDate, 0);
  EXPECT_EQ(c->fMsgDataMode, TMsgDataMode::None);
  EXPECT_EQ(c->Regex, nullptr);
  // Different pointers: the sub-rules were copied, not shared.
  EXPECT_NE((*c->SubFilters)[0], (*r->SubFilters)[0]);  // a deep copy
}

TEST(TFilter, SetIsRegExprAndSetExpressionManageRegex) {
  TFilter r;
  r.SetExpression("a");
  EXPECT_EQ(r.Regex, nullptr);
  r.SetIsRegExpr(true);
  ASSERT_NE(r.Regex, nullptr);
  EXPECT_EQ(r.Regex->CompileOptions(), TPCRE::PCRE_CASELESS);
  // The holder is made by SetIsRegExpr with the case-insensitive option, and DoStudy reports
  // false.
  EXPECT_FALSE(r.Regex->DoStudy());
  r.SetIsRegExpr(false);
  EXPECT_EQ(r.Regex, nullptr);
  r.IsRegExpr = true;  // set directly: SetExpression supplies the holder
  r.SetExpression("b");
  EXPECT_NE(r.Regex, nullptr);
}

TEST(TFilter, GetFilterID) {
  TFilter a;
  a.GroupName = "Spam";
  a.FilterName = "Rule";
  a.SetExpression("cheap");
  a.HeadItem = "subject";
  const std::string id = a.GetFilterID();
  ASSERT_EQ(id.size(), 4u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  a.Score = 99;
  a.Active = true;
  EXPECT_EQ(a.GetFilterID(), id);  // score and active state are not part of it
  a.GroupName = "Other";
  EXPECT_NE(a.GetFilterID(), id);
  // The value is the CRC-16 of the concatenated texts and the date.
  TFilter b;
  b.FilterName = "abc";
  b.Expiration = 0;
  // A rule with only a name: the ID is the CRC-16 of the name followed by the date text of 0, as
  // four hex digits.
  EXPECT_EQ(b.GetFilterID(), IntToHex(Crc16("abc" + ShortDateText(0)), 4));
}

}  // namespace
}  // namespace vel
