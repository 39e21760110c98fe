/*
 * Wraps one PCRE2 8-bit pattern behind the classic-style TPCRE interface. Compile cuts the pattern
 * at its first NUL and maps the classic option bits to PCRE2 ones. It then either keeps the held
 * code or compiles anew, recording the error offset and text when compiling fails. Study, and the
 * reuse path of Compile, JIT-compile the code at most once, as tracked by m_jitDone. Exec lazily
 * creates one match data block and one limit-bound match context, retries without JIT on a JIT
 * stack overflow, and moves the start offset to the end of each match. MatchStart, MatchEnd and
 * Substring read the ovector of the last run, and Substring slices the caller's subject view.
 */
#include "core/engines/pcre.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>

namespace vel {

namespace {

// Each classic bit that is set adds its PCRE2 counterpart, and bits missing from kMap are dropped
// without error. For example, classic 0x3 (caseless and multiline) yields PCRE2_CASELESS |
// PCRE2_MULTILINE.
uint32_t toPcre2Options(uint32_t classic) {
  struct Pair {
    uint32_t classic;
    uint32_t pcre2;
  };
  static constexpr Pair kMap[] = {
      {TPCRE::PCRE_CASELESS, PCRE2_CASELESS},
      {TPCRE::PCRE_MULTILINE, PCRE2_MULTILINE},
      {TPCRE::PCRE_DOTALL, PCRE2_DOTALL},
      {TPCRE::PCRE_EXTENDED, PCRE2_EXTENDED},
      {TPCRE::PCRE_ANCHORED, PCRE2_ANCHORED},
      {TPCRE::PCRE_DOLLAR_ENDONLY, PCRE2_DOLLAR_ENDONLY},
      {TPCRE::PCRE_UNGREEDY, PCRE2_UNGREEDY},
      {TPCRE::PCRE_NO_AUTO_CAPTURE, PCRE2_NO_AUTO_CAPTURE},
  };
  uint32_t result = 0;
  for (const Pair& p : kMap) {
    if (classic & p.classic) result |= p.pcre2;
  }
  return result;
}

std::string errorMessage(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result (unknown code or truncated text) falls back to "error " plus the number, so
  // the message is never empty.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) {
    return "error " + std::to_string(code);
  }
  return reinterpret_cast<const char*>(buffer);
}

// The text up to its first NUL byte, as the classic interface saw it.
std::string_view uptoNul(std::string_view text) {
  // For "ab\0c" this finds the zero at index 2 and yields "ab".
  const void* nul = std::memchr(text.data(), 0, text.size());
  if (nul == nullptr) return text;
  return text.substr(0, static_cast<const char*>(nul) - text.data());
}

}  // namespace

void TPCRE::CodeDeleter::operator()(pcre2_code* p) const { pcre2_code_free(p); }
void TPCRE::MatchDataDeleter::operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
void TPCRE::MatchContextDeleter::operator()(pcre2_match_context* p) const {
  pcre2_match_context_free(p);
}

TPCRE::TPCRE(bool DoStudy, uint32_t CompileOptions)
    : m_doStudy(DoStudy), m_compileOptions(CompileOptions) {}

TPCRE::~TPCRE() = default;

void TPCRE::FreePattern() {
  m_code.reset();
  m_pattern.clear();
  m_jitDone = false;
}

void TPCRE::Compile(const std::string& Pattern) {
  const std::string_view pattern = uptoNul(Pattern);
  // The options are const for the object's lifetime, so equal pattern text alone decides whether
  // the held code can be reused.
  if (m_reuse && m_code && pattern == m_pattern) {
    // Same pattern, same options: the held code is what a fresh compile would give.
    m_errorOffset = 0;
    m_errorText.clear();
    m_startOffset = 0;
    // A count of -1 makes MatchCount and setPairs return 0, so the ovector left over from an
    // earlier run is never read.
    m_rawCount = -1;
    if (m_doStudy && !m_jitDone) Study();
    return;
  }
  // Freeing first means a failed compile leaves no code, an empty m_pattern and m_jitDone false.
  FreePattern();
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // Counted before the result is known, so failed compiles are counted too.
  ++m_compileCount;
  m_code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             toPcre2Options(m_compileOptions), &errorCode, &errorOffset, nullptr));
  if (!m_code) {
    m_errorOffset = static_cast<int>(errorOffset);
    m_errorText = errorMessage(errorCode);
    return;
  }
  // The text is saved only after success; it is the key for the reuse check above.
  m_pattern.assign(pattern);
  m_errorOffset = 0;
  m_errorText.clear();
  m_startOffset = 0;
  m_rawCount = -1;
  if (m_doStudy) {
    Study();
  } else if (m_reuse) {
    // A kept pattern is matched many times: JIT it once, silently when JIT is unavailable.
    m_jitDone = pcre2_jit_compile(m_code.get(), PCRE2_JIT_COMPLETE) == 0;
  }
}

void TPCRE::Study() {
  if (!m_code) throw EPCRE("PCRE/study: .Study without .Compile");
  // A second Study on the same code does not JIT it again.
  if (m_jitDone) return;
  const int rc = pcre2_jit_compile(m_code.get(), PCRE2_JIT_COMPLETE);
  // Without JIT support in the library the interpreter serves; that is no failure.
  if (rc != 0 && rc != PCRE2_ERROR_JIT_BADOPTION) throw EPCRE("PCRE/study: " + errorMessage(rc));
  // After PCRE2_ERROR_JIT_BADOPTION the flag stays false, so every later Study calls the JIT
  // compiler again.
  m_jitDone = rc == 0;
}

int TPCRE::runMatch(uint32_t extraOptions) {
  // Created once per object with kPairs pairs and reused by every later run, including runs of
  // other patterns.
  if (!m_matchData) m_matchData.reset(pcre2_match_data_create(kPairs, nullptr));
  if (!m_matchContext) {
    m_matchContext.reset(pcre2_match_context_create(nullptr));
    // The limits are set only when the context is created; they hold for every run of this object.
    pcre2_set_match_limit(m_matchContext.get(), kMatchLimit);
    pcre2_set_depth_limit(m_matchContext.get(), kDepthLimit);
    pcre2_set_heap_limit(m_matchContext.get(), kHeapLimitKiB);
  }
  // A failed allocation raises EPCRE rather than EPCRELimit, and the member stays null so the next
  // call tries again.
  if (!m_matchData || !m_matchContext) throw EPCRE("PCRE/exec: " + errorMessage(PCRE2_ERROR_NOMEMORY));
  return pcre2_match(m_code.get(), reinterpret_cast<PCRE2_SPTR>(m_subject.data()),
                     m_subject.size(), static_cast<PCRE2_SIZE>(m_startOffset), extraOptions,
                     m_matchData.get(), m_matchContext.get());
}

bool TPCRE::Exec(std::string_view Subject, int StartOffset) {
  if (Subject.data() == nullptr) throw EPCRE("PCRE/exec: .Exec without Subject");
  if (!m_code) throw EPCRE("PCRE/exec: .Exec without .Compile");
  m_subject = uptoNul(Subject);
  // A value of -1 keeps the offset that the last match left, or the 0 that Compile set.
  if (StartOffset >= 0) m_startOffset = StartOffset;
  int rc = runMatch(0);
  // The JIT stack is small; the interpreter, bounded by the limits, takes over.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = runMatch(PCRE2_NO_JIT);
  // Stored before the limit check, so after an EPCRELimit both MatchCount and the pair accessors
  // report nothing.
  m_rawCount = rc;
  switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_NOMEMORY:
      throw EPCRELimit("PCRE/exec: " + errorMessage(rc));
    default:
      break;
  }
  // No match, or any error not listed above, returns false and leaves the start offset where it
  // was.
  if (rc < 0) return false;
  // Element 1 of the ovector is the end of the whole match. For example, "(a)(b)?" on "xa ab"
  // matches 1..2, so the offset becomes 2. An empty match ends where it began, so the offset does
  // not move.
  m_startOffset = static_cast<int>(pcre2_get_ovector_pointer(m_matchData.get())[1]);
  return true;
}

bool TPCRE::Match(const std::string& Pattern, std::string_view Subject) {
  Compile(Pattern);
  return Exec(Subject, -1);
}

int TPCRE::setPairs() const {
  // 0 after a match means more groups than pairs: all pairs are set.
  if (m_rawCount < 0 || !m_matchData) return 0;
  // A run that returns 0 had more groups than the ovector holds, so all kPairs pairs are filled.
  return m_rawCount == 0 ? kPairs : m_rawCount;
}

int TPCRE::MatchStart(int I) const {
  if (I < 0 || I >= setPairs()) return -1;
  const PCRE2_SIZE v = pcre2_get_ovector_pointer(m_matchData.get())[2 * I];
  return v == PCRE2_UNSET ? -1 : static_cast<int>(v);
}

int TPCRE::MatchEnd(int I) const {
  if (I < 0 || I >= setPairs()) return -1;
  const PCRE2_SIZE v = pcre2_get_ovector_pointer(m_matchData.get())[2 * I + 1];
  return v == PCRE2_UNSET ? -1 : static_cast<int>(v);
}

std::string TPCRE::Substring(int I) const {
  const int start = MatchStart(I);
  const int end = MatchEnd(I);
  // Rejects unset pairs and offsets past the subject, so substr never goes out of range.
  if (start < 0 || end < start || static_cast<size_t>(end) > m_subject.size()) return {};
  return std::string(m_subject.substr(start, end - start));
}

}  // namespace vel
