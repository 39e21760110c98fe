/*
 * Checks CodePageOfLocale against a table of locale names, then CodePageOfEnvironment against
 * combinations of LC_ALL, LC_CTYPE and LANG. ScopedVariable sets each variable for one case and
 * puts back its earlier value or absence when the case ends, so no case leaks into the next one or
 * into later tests.
 */
#include "core/base/localecodepage.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace vel {
namespace {

TEST(LocaleCodePage, TheLocalesCodePage) {
  struct Case {
    const char* locale;
    int page;
  };
  // The last rows check edge cases. "RU_ru.utf8" lowers its language to "ru" and gives 1251. "sah"
  // is listed but "rue" is not, so "rue_UA" gives 1252. "russian" is a name rather than a code and
  // gives 1252. "sr_ME.UTF-8" gets 1250 from its territory alone.
  const Case cases[] = {
      {"ru_RU.UTF-8", 1251}, {"uk_UA.UTF-8", 1251},
      {"be_BY", 1251},       {"bg_BG.CP1251", 1251},
      {"mk_MK.UTF-8", 1251}, {"kk_KZ.UTF-8", 1251},
      {"ky_KG", 1251},       {"tt_RU.UTF-8", 1251},
      {"mn_MN", 1251},       {"tg_TJ", 1251},
      {"sr_RS.UTF-8", 1251}, {"sr_RS.UTF-8@latin", 1250},
      {"sr_RS@latin", 1250}, {"sr_ME.UTF-8", 1250},
      {"bs_BA.UTF-8", 1250}, {"cs_CZ.UTF-8", 1250},
      {"pl_PL", 1250},       {"hu_HU.ISO-8859-2", 1250},
      {"sk_SK", 1250},       {"sl_SI", 1250},
      {"hr_HR", 1250},       {"ro_RO", 1250},
      {"sq_AL.UTF-8", 1250}, {"el_GR.UTF-8", 1253},
      {"tr_TR.UTF-8", 1254}, {"az_AZ.UTF-8", 1254},
      {"uz_UZ.UTF-8", 1254}, {"uz_UZ.UTF-8@cyrillic", 1251},
      {"he_IL.UTF-8", 1255}, {"iw_IL", 1255},
      {"ar_EG.UTF-8", 1256}, {"fa_IR.UTF-8", 1256},
      {"ur_PK", 1256},       {"et_EE.UTF-8", 1257},
      {"lv_LV", 1257},       {"lt_LT.UTF-8", 1257},
      {"vi_VN.UTF-8", 1258}, {"th_TH.UTF-8", 874},
      {"ja_JP.UTF-8", 1252}, {"zh_CN.GB18030", 1252},
      {"zh_TW.UTF-8", 1252}, {"ko_KR.EUC-KR", 1252},
      {"en_US.UTF-8", 1252}, {"de_DE@euro", 1252},
      {"C", 1252},           {"C.UTF-8", 1252},
      {"POSIX", 1252},       {"", 1252},
      {"RU_ru.utf8", 1251},  {"ru", 1251},
      {"sah_RU", 1251},      {"rue_UA", 1252},
      {"russian", 1252},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageOfLocale(c.locale), c.page) << c.locale;
}

// Sets (or clears) an environment variable for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    // The old value is copied into a string at once, because setenv may reuse the storage getenv
    // pointed at. The optional keeps "was unset" apart from "was empty".
    if (const char* was = getenv(name)) m_was = was;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (m_was)
      setenv(m_name, m_was->c_str(), 1);
    else
      unsetenv(m_name);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_was;
};

TEST(LocaleCodePage, TheFirstVariableSetDecides) {
  struct Case {
    const char *all, *ctype, *lang;
    int page;
  };
  // In the third case the empty LC_ALL and LC_CTYPE count as not set, so LANG decides (1250). In
  // the last case nothing is set, and CodePageOfLocale("") gives 1252.
  const Case cases[] = {
      {"el_GR.UTF-8", "ru_RU.UTF-8", "pl_PL", 1253},
      {nullptr, "ru_RU.UTF-8", "pl_PL", 1251},
      {"", "", "pl_PL.UTF-8", 1250},
      {nullptr, nullptr, "xx_YY.UTF-8", 1252},
      {nullptr, nullptr, nullptr, 1252},
  };
  for (const auto& c : cases) {
    // The three restore at the end of each iteration, in reverse order: LANG, LC_CTYPE, LC_ALL.
    ScopedVariable all("LC_ALL", c.all), ctype("LC_CTYPE", c.ctype), lang("LANG", c.lang);
    EXPECT_EQ(CodePageOfEnvironment(), c.page) << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace vel
