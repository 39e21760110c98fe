// TPCRE: one regular expression over PCRE2 (8-bit code units, no UTF).
//
// Compile options are given as the classic PCRE option bits (1 caseless, 2 multiline, 4 dotall,
// 8 extended, ...) so that callers written against the classic numbers keep their meaning; they
// are mapped to the PCRE2 bits here.
//
// Compiled-expression cache: with reuse on (the default), Compile() of the pattern that is
// already compiled with the same options keeps the compiled code (and its JIT code) and only
// resets the match state, exactly as a fresh compile would leave it. With reuse off every
// Compile() compiles anew.
//
// Every match runs under match, depth and heap limits; hitting one raises EPCRELimit, so a
// pathological expression or subject is an error of its caller and never a hang.
//
// Not thread safe: one object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

namespace vel {

class EPCRE : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A match run stopped by a bound (match, depth or heap limit, no memory): a fault of that
// subject, not of the expression.
class EPCRELimit : public EPCRE {
 public:
  using EPCRE::EPCRE;
};

class TPCRE {
 public:
  // Classic PCRE option bits accepted in CompileOptions.
  static constexpr uint32_t PCRE_CASELESS = 0x00000001;
  static constexpr uint32_t PCRE_MULTILINE = 0x00000002;
  static constexpr uint32_t PCRE_DOTALL = 0x00000004;
  static constexpr uint32_t PCRE_EXTENDED = 0x00000008;
  static constexpr uint32_t PCRE_ANCHORED = 0x00000010;
  static constexpr uint32_t PCRE_DOLLAR_ENDONLY = 0x00000020;
  static constexpr uint32_t PCRE_UNGREEDY = 0x00000200;
  static constexpr uint32_t PCRE_NO_AUTO_CAPTURE = 0x00001000;

  // Whole match plus up to 13 captured groups.
  static constexpr int kPairs = 14;

  // Bounds for one match run.
  static constexpr uint32_t kMatchLimit = 1000000;
  static constexpr uint32_t kDepthLimit = 1000000;
  static constexpr uint32_t kHeapLimitKiB = 64 * 1024;

  TPCRE(bool DoStudy, uint32_t CompileOptions);
  ~TPCRE();
  TPCRE(const TPCRE&) = delete;
  TPCRE& operator=(const TPCRE&) = delete;

  // Compiles Pattern (up to its first NUL byte). A failed compile raises nothing: it leaves no
  // pattern, sets ErrorOffset/ErrorText and Compiled() is false.
  void Compile(const std::string& Pattern);
  // JIT-compiles the compiled pattern (PCRE2's replacement for studying).
  void Study();
  // Runs the pattern over Subject (up to its first NUL byte). StartOffset >= 0 sets the start
  // offset, -1 keeps the current one. True on a match; the start offset then moves to the end
  // of the match. Raises EPCRE without a subject or a compiled pattern, EPCRELimit when a
  // limit is hit.
  bool Exec(std::string_view Subject, int StartOffset);
  // Compile(Pattern), then Exec(Subject, -1).
  bool Match(const std::string& Pattern, std::string_view Subject);
  // The last match run's return value when positive, else 0.
  int MatchCount() const { return m_rawCount > 0 ? m_rawCount : 0; }
  void FreePattern();

  // Explicit compile status: true while a compiled pattern is held.
  bool Compiled() const { return m_code != nullptr; }
  int ErrorOffset() const { return m_errorOffset; }
  const std::string& ErrorText() const { return m_errorText; }
  bool DoStudy() const { return m_doStudy; }
  uint32_t CompileOptions() const { return m_compileOptions; }
  int StartOffset() const { return m_startOffset; }
  // Start and end offset of pair I (0 = whole match) of the last successful run, -1 when unset.
  int MatchStart(int I) const;
  int MatchEnd(int I) const;
  // Text of pair I of the last successful run (empty when unset); the subject given to Exec
  // must still be alive.
  std::string Substring(int I) const;

  void setReuseCompiled(bool Value) { m_reuse = Value; }
  bool reuseCompiled() const { return m_reuse; }
  // Number of real PCRE2 compiles this object ran (for tests and benches).
  int compileCount() const { return m_compileCount; }

 private:
  struct CodeDeleter {
    void operator()(pcre2_real_code_8* p) const;
  };
  struct MatchDataDeleter {
    void operator()(pcre2_real_match_data_8* p) const;
  };
  struct MatchContextDeleter {
    void operator()(pcre2_real_match_context_8* p) const;
  };

  int runMatch(uint32_t extraOptions);
  int setPairs() const;

  const bool m_doStudy;
  const uint32_t m_compileOptions;
  std::unique_ptr<pcre2_real_code_8, CodeDeleter> m_code;
  std::unique_ptr<pcre2_real_match_data_8, MatchDataDeleter> m_matchData;
  std::unique_ptr<pcre2_real_match_context_8, MatchContextDeleter> m_matchContext;
  std::string m_pattern;  // pattern of m_code
  bool m_jitDone = false;
  bool m_reuse = true;
  int m_rawCount = -1;
  int m_startOffset = 0;
  std::string_view m_subject;  // the caller's text of the last run
  int m_errorOffset = 0;
  std::string m_errorText;
  int m_compileCount = 0;
};

}  // namespace vel
