#pragma once

#include <QLocale>

#include <clocale>
#include <string>

// Switches the C library's numeric locale and Qt's default locale for one scope and puts both
// back when the scope ends, however the test leaves it (a failed ASSERT returns early).
class ScopedLocale
{
public:
    ScopedLocale(const char *cLocale, const QLocale &qtLocale)
        : m_previousC(std::setlocale(LC_NUMERIC, nullptr))
    {
        m_cApplied = std::setlocale(LC_NUMERIC, cLocale) != nullptr;
        QLocale::setDefault(qtLocale);
    }
    ~ScopedLocale()
    {
        QLocale::setDefault(m_previousQt);
        std::setlocale(LC_NUMERIC, m_previousC.c_str());
    }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

    // False when the C library does not have that locale installed.
    bool CApplied() const { return m_cApplied; }

private:
    std::string m_previousC;
    QLocale m_previousQt;
    bool m_cApplied = false;
};
