// Switches LC_ALL to a locale whose decimal separator is a comma, for one scope, so a test can show that
// numbers in document text do not follow the locale. scripts/setup generates de_DE.UTF-8.
#pragma once

#include <clocale>
#include <string>

namespace tavrin::test {

class CommaLocale {
public:
    CommaLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_old = old ? old : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
            if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
                m_active = true;
                return;
            }
        }
        std::setlocale(LC_ALL, m_old.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    // False when no such locale is installed; the test then says so and skips.
    bool Active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

} // namespace tavrin::test
