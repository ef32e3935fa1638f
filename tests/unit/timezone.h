// The process's time zone set for one test.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

/// Sets the time zone for as long as it lives, then puts back the one before.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* previous = std::getenv("TZ");
        m_bHad = previous != nullptr;
        if (m_bHad)
            m_previous = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_bHad)
            setenv("TZ", m_previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_bHad;
    std::string m_previous;
};
