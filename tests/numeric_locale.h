// Runs part of a test under a numeric locale that writes a decimal comma, as the GUI
// toolkit sets it up on a German desktop: C's LC_NUMERIC and C++'s global locale both.
#pragma once

#include <clocale>
#include <cstring>
#include <locale>
#include <stdexcept>
#include <string>

namespace tgtest {

class CommaNumericLocale {
 public:
  CommaNumericLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    m_savedC = current ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      try {
        std::locale::global(std::locale(std::locale::classic(), name, std::locale::numeric));
      } catch (const std::runtime_error&) {
        continue;
      }
      std::setlocale(LC_NUMERIC, name);
      m_active = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
      if (m_active) break;
    }
  }
  ~CommaNumericLocale() {
    std::locale::global(m_savedCpp);
    std::setlocale(LC_ALL, m_savedC.c_str());
  }
  CommaNumericLocale(const CommaNumericLocale&) = delete;
  CommaNumericLocale& operator=(const CommaNumericLocale&) = delete;

  // False when no German locale is installed (scripts/install-deps.sh generates one).
  bool Active() const { return m_active; }

 private:
  std::locale m_savedCpp;
  std::string m_savedC;
  bool m_active = false;
};

}  // namespace tgtest

// Skips the rest of the test, with the reason, when the locale cannot be set.
#define TG_SKIP_WITHOUT_COMMA_LOCALE(guard)                                                \
  if (!(guard).Active())                                                                   \
  GTEST_SKIP() << "no numeric locale with a decimal comma (de_DE.UTF-8) can be set here; " \
                  "scripts/install-deps.sh generates it"
