/*
 * Checks TPCRE through gtest against its documented behaviour. The tests cover a table of caseless
 * matches, compile failure reported through status rather than offset, and the exact exception
 * texts. They also cover start-offset chaining across Exec calls, cutting the subject at the first
 * NUL, and agreement of reused code with fresh compiles. The last tests cover limit errors on
 * catastrophic backtracking, a long subject that may overflow the JIT stack, and Study when no JIT
 * is available.
 */
#include "core/engines/pcre.h"

#include <gtest/gtest.h>

#include <string>

namespace vel {
namespace {

TEST(TPCRE, MatchTable) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool match;
  };
  // Each Match compiles its pattern, and Compile resets the start offset to 0, so every case scans
  // from the start of its subject.
  const Case cases[] = {
      {"cheap", "Buy CHEAP now", true},       // caseless
      {"^buy", "Buy cheap", true},
      {"^cheap", "Buy cheap", false},
      {"v[i1]agra", "V1AGRA", true},
      {"\\d{3}", "abc 12", false},
      {"\\d{3}", "abc 123", true},
      {"\xe4", "x\xe4", true},                // no UTF: bytes; case folding is ASCII only
      {"\xe4", "\xc4", false},
      {"a.c", "a\nc", false},                 // no dotall
      {"", "anything", true},
      {"x$", "abx\n", true},
  };
  TPCRE re(false, TPCRE::PCRE_CASELESS);
  for (const Case& c : cases) {
    EXPECT_EQ(re.Match(c.pattern, c.subject), c.match) << c.pattern << " on " << c.subject;
  }
}

TEST(TPCRE, FailedCompileIsKnownByStatusNotByOffset) {
  TPCRE re(false, TPCRE::PCRE_CASELESS);
  re.Compile("*a");  // PCRE reports offset 0 for this one
  EXPECT_FALSE(re.Compiled());
  EXPECT_EQ(re.ErrorOffset(), 0);
  EXPECT_FALSE(re.ErrorText().empty());
  EXPECT_THROW(re.Exec("a", 0), EPCRE);

  re.Compile("a(");
  EXPECT_FALSE(re.Compiled());
  EXPECT_GT(re.ErrorOffset(), 0);

  re.Compile("a");
  EXPECT_TRUE(re.Compiled());
  EXPECT_EQ(re.ErrorOffset(), 0);
  EXPECT_TRUE(re.ErrorText().empty());
}

TEST(TPCRE, ExceptionTexts) {
  TPCRE re(false, 0);
  try {
    re.Study();
    FAIL();
  } catch (const EPCRE& e) {
    EXPECT_STREQ(e.what(), "PCRE/study: .Study without .Compile");
  }
  try {
    re.Exec("x", 0);
    FAIL();
  } catch (const EPCRE& e) {
    EXPECT_STREQ(e.what(), "PCRE/exec: .Exec without .Compile");
  }
  re.Compile("x");
  try {
    re.Exec(std::string_view(), 0);
    FAIL();
  } catch (const EPCRE& e) {
    EXPECT_STREQ(e.what(), "PCRE/exec: .Exec without Subject");
  }
}

// Traces the offset chain. The first run matches "a" at 1..2 with group 2 unset, giving a count of
// 2. From offset 2 the pattern matches "ab" at 3..5, giving a count of 3. From offset 5 nothing is
// left to match.
TEST(TPCRE, ExecMovesStartOffsetAndCountsGroups) {
  TPCRE re(false, 0);
  re.Compile("(a)(b)?");
  EXPECT_EQ(re.MatchCount(), 0);  // raw count is -1 after a compile
  const std::string s = "xa ab";
  ASSERT_TRUE(re.Exec(s, -1));
  EXPECT_EQ(re.MatchCount(), 2);
  EXPECT_EQ(re.MatchStart(0), 1);
  EXPECT_EQ(re.StartOffset(), 2);
  ASSERT_TRUE(re.Exec(s, -1));
  EXPECT_EQ(re.MatchCount(), 3);
  EXPECT_EQ(re.Substring(2), "b");
  EXPECT_FALSE(re.Exec(s, -1));
  EXPECT_EQ(re.MatchCount(), 0);
  EXPECT_TRUE(re.Exec(s, 0));  // explicit start offset
}

TEST(TPCRE, SubjectEndsAtFirstNul) {
  TPCRE re(false, 0);
  // The length argument keeps the NUL in the string, and Exec then cuts the subject to "abc".
  const std::string subject("abc\0def", 7);
  EXPECT_FALSE(re.Match("def", subject));
  EXPECT_TRUE(re.Match("abc$", subject));
}

TEST(TPCRE, ReusedCodeGivesTheSameResultsAsFreshCompiles) {
  // "a(" and "*a" fail to compile, so the error fields of the cached and fresh objects are
  // compared as well.
  const char* patterns[] = {"^(re|fwd?):", "\\bfree\\b", "[0-9]{4,}", "a(", "*a", "x|y"};
  const char* subjects[] = {"Re: hello", "FREE money", "call 0800123", "nothing", "", "axb"};
  TPCRE cached(false, TPCRE::PCRE_CASELESS);
  TPCRE fresh(false, TPCRE::PCRE_CASELESS);
  fresh.setReuseCompiled(false);
  // With three rounds, each pattern returns after other patterns have replaced it, which tests
  // recompiles as well as repeated reuse.
  for (int round = 0; round < 3; ++round) {
    for (const char* p : patterns) {
      for (const char* s : subjects) {
        cached.Compile(p);
        fresh.Compile(p);
        ASSERT_EQ(cached.Compiled(), fresh.Compiled()) << p;
        EXPECT_EQ(cached.ErrorOffset(), fresh.ErrorOffset()) << p;
        EXPECT_EQ(cached.ErrorText(), fresh.ErrorText()) << p;
        if (!fresh.Compiled()) continue;
        EXPECT_EQ(cached.Exec(s, -1), fresh.Exec(s, -1)) << p << " on " << s;
        EXPECT_EQ(cached.MatchCount(), fresh.MatchCount()) << p << " on " << s;
        EXPECT_EQ(cached.StartOffset(), fresh.StartOffset()) << p << " on " << s;
      }
    }
  }
  // The same pattern many times in a row compiles once with reuse.
  TPCRE once(false, TPCRE::PCRE_CASELESS);
  for (int i = 0; i < 10; ++i) once.Match("spam", "SPAM");
  EXPECT_EQ(once.compileCount(), 1);
  // With reuse off, every Compile call compiles: 3 rounds × 6 patterns × 6 subjects = 108.
  EXPECT_GE(fresh.compileCount(), 3 * 6 * 6);
}

TEST(TPCRE, CatastrophicBacktrackingIsBoundedAndRaises) {
  TPCRE re(false, 0);
  // The trailing "!" makes $ fail, so the nested alternation tries an exponential number of splits
  // until a limit stops it.
  const std::string subject = std::string(40, 'a') + "!";
  re.Compile("^(a|aa|a?a)+$");
  ASSERT_TRUE(re.Compiled());
  EXPECT_THROW(re.Exec(subject, 0), EPCRE);
  // With reuse off and DoStudy false the code is not JIT-compiled, so this run checks the limits
  // on the interpreter path.
  re.setReuseCompiled(false);
  re.Compile("^(a|aa|a?a)+$");
  EXPECT_THROW(re.Exec(subject, 0), EPCRE);
}

TEST(TPCRE, LongSubjectBeyondTheJitStackStillMatches) {
  TPCRE re(false, 0);
  // A long repeated group may exhaust the JIT stack, in which case Exec's retry without JIT must
  // still find the match.
  const std::string subject = std::string(100000, 'a') + "c";
  EXPECT_TRUE(re.Match("(a|b)*c", subject));
}

TEST(TPCRE, StudyWithoutJitIsNoError) {
  // Compile already studies when DoStudy is true, so the explicit Study either returns early or
  // tolerates a missing JIT.
  TPCRE re(true, TPCRE::PCRE_CASELESS);
  re.Compile("abc");
  EXPECT_NO_THROW(re.Study());
  EXPECT_TRUE(re.Exec("xABC", 0));
}

}  // namespace
}  // namespace vel
