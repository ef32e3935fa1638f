#include "core/timesource/namedate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace timesource
{

namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// A separator between the fields of a time.
bool IsTimeSeparator(char c)
{
    return c == '.' || c == '-' || c == '_' || c == ':';
}

/// What a place in the name gives.
enum class Verdict
{
    Pass,   ///< nothing of the shape looked for: look further
    Refuse, ///< the shape, but not a real date or time, or doubt about it: the name has no date
    Take,   ///< a date and time
};

/// A time of day read from the name.
struct Clock
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    int32_t nanoseconds = 0;
    bool hasOffset = false;
    int32_t offsetSeconds = 0;
};

/// Words between a screenshot's date and its time, in the languages of the desktops that write one (the
/// blanks around them belong to the separator). Compared without regard to the case of ASCII letters.
const char* const kTimeWords[] = {
    "at",        // English
    "um",        // German
    "\xC3\xA0",  // French "à"
    "a las",     // Spanish
    "a la",      // Spanish, one o'clock
    "alle",      // Italian
    "om",        // Dutch
    "\xC3\xA0s", // Portuguese "às"
    "kl.",       // Danish, Norwegian, Swedish
    "kl",        // Swedish
    "klo",       // Finnish
    "o",         // Polish
    "\xD0\xB2",  // Russian "в"
};

/// Markers of the morning (first row) and of the afternoon after a 12-hour time, ASCII letters in either
/// case; the last ones Greek.
const char* const kMeridiemMarkers[2][4] = {
    {"am", "a.m.", "a. m.", "\xCF\x80.\xCE\xBC."},
    {"pm", "p.m.", "p. m.", "\xCE\xBC.\xCE\xBC."},
};

class NameReader
{
public:
    explicit NameReader(const std::string& name) : m_s(name), m_n(name.size()) {}

    bool Read(FoundTime& out) const
    {
        for (size_t i = 0; i < m_n;)
        {
            if (!IsDigit(m_s[i]))
            {
                ++i;
                continue;
            }
            FoundTime found;
            switch (ReadAt(i, found))
            {
            case Verdict::Take:
                found.tag = "name";
                out = found;
                return true;
            case Verdict::Refuse:
                return false;
            case Verdict::Pass:
                break;
            }
            i += Digits(i);
        }
        return false;
    }

private:
    const std::string& m_s;
    size_t m_n;

    /// The character at `i`, or NUL past the end.
    char At(size_t i) const { return i < m_n ? m_s[i] : '\0'; }

    /// The number of digits from `i` on.
    size_t Digits(size_t i) const
    {
        size_t end = i;
        while (end < m_n && IsDigit(m_s[end]))
            ++end;
        return end - i;
    }

    /// The value of the `count` digits from `i` on.
    int Number(size_t i, size_t count) const
    {
        int value = 0;
        for (size_t k = 0; k < count; ++k)
            value = value * 10 + (m_s[i + k] - '0');
        return value;
    }

    /// True when `text` is written at `i` (ASCII letters in either case); moves `i` past it.
    bool Match(size_t& i, const char* text) const
    {
        const size_t length = std::strlen(text);
        if (i + length > m_n)
            return false;
        for (size_t k = 0; k < length; ++k)
            if (Lower(m_s[i + k]) != text[k])
                return false;
        i += length;
        return true;
    }

    /// A blank as the name may have it: a space, a no-break space or a narrow no-break space (which some
    /// desktops put before "PM"). Moves `i` past it.
    bool MatchBlank(size_t& i) const
    {
        return Match(i, " ") || Match(i, "\xC2\xA0") || Match(i, "\xE2\x80\xAF");
    }

    /// True when the run of digits starting at `i` stands apart from what comes before it: no "." or ","
    /// after a number (a version or a decimal number), and letters right before it only without a digit
    /// among them (a hash's letters and digits mixed).
    bool StandsApartBefore(size_t i) const
    {
        if (i == 0)
            return true;
        const char before = m_s[i - 1];
        if ((before == '.' || before == ',') && i >= 2 && IsDigit(m_s[i - 2]))
            return false;
        if (IsLetter(before))
        {
            for (size_t k = i; k > 0 && (IsLetter(m_s[k - 1]) || IsDigit(m_s[k - 1])); --k)
                if (IsDigit(m_s[k - 1]))
                    return false;
        }
        return true;
    }

    /// True when what ends at `i` stands apart from what follows: no digit or letter right after it, no
    /// "." or "," (nor the time's own separator `separator`, when not NUL) followed by a digit.
    bool StandsApartAfter(size_t i, char separator) const
    {
        const char next = At(i);
        if (IsDigit(next) || IsLetter(next))
            return false;
        if ((next == '.' || next == ',' || (separator != '\0' && next == separator)) && IsDigit(At(i + 1)))
            return false;
        return true;
    }

    /// The shape of a date at the start of a run of digits `i`: `YYYY-MM-DD` and its kin, `YYYYMMDD`,
    /// `YYYY_MMDD` (`bTimeRequired`), or one run with the time (`timeDigits` 6 or 9). Sets `end` after the
    /// date. False when there is none, or its year is not one of a name's.
    bool DateShape(size_t i, int& year, int& month, int& day, size_t& end, size_t& timeDigits,
                   bool& bTimeRequired) const
    {
        const size_t run = Digits(i);
        timeDigits = 0;
        bTimeRequired = false;
        if (run == 4)
        {
            const char sep = At(i + 4);
            if ((sep == '-' || sep == '_' || sep == '.') && Digits(i + 5) == 2 && At(i + 7) == sep &&
                Digits(i + 8) == 2)
            {
                month = Number(i + 5, 2);
                day = Number(i + 8, 2);
                end = i + 10;
            }
            else if (sep == '_' && Digits(i + 5) == 4)
            {
                month = Number(i + 5, 2);
                day = Number(i + 7, 2);
                end = i + 9;
                bTimeRequired = true;
            }
            else
                return false;
        }
        else if (run == 8 || run == 14 || run == 17)
        {
            month = Number(i + 4, 2);
            day = Number(i + 6, 2);
            end = i + 8;
            timeDigits = run - 8;
        }
        else
            return false;
        year = Number(i, 4);
        return year >= kFirstNameYear && year <= kLastNameYear;
    }

    /// Reads `HHMMSS` with `count` digits (6, or 9 with milliseconds; 4 without seconds) at `i`.
    void ReadCompactClock(size_t i, size_t count, Clock& clock) const
    {
        clock.hour = Number(i, 2);
        clock.minute = Number(i + 2, 2);
        clock.second = count >= 6 ? Number(i + 4, 2) : 0;
        clock.nanoseconds = count == 9 ? Number(i + 6, 3) * 1000000 : 0;
    }

    static bool IsRealClock(const Clock& clock)
    {
        return clock.hour <= 23 && clock.minute <= 59 && clock.second <= 59;
    }

    /// Reads "AM" or "PM" (or one of their kin) at `i`, a blank before it allowed. Moves `i` past it.
    bool ReadMeridiem(size_t& i, bool& bPm) const
    {
        size_t at = i;
        MatchBlank(at);
        for (int pm = 0; pm < 2; ++pm)
        {
            for (const char* marker : kMeridiemMarkers[pm])
            {
                size_t end = at;
                if (Match(end, marker) && !IsLetter(At(end)))
                {
                    bPm = pm != 0;
                    i = end;
                    return true;
                }
            }
        }
        return false;
    }

    /// Reads a time at the run of digits `i`, after the date and its separator; `bIso` after "T". Sets
    /// `result`, and `end` after the time (and after its offset), only when it takes one.
    Verdict ReadTime(size_t i, bool bIso, Clock& result, size_t& end) const
    {
        Clock clock;
        const size_t run = Digits(i);
        char separator = '\0';
        size_t at = i + run;
        bool bSeconds = true;
        if (run == 6 || run == 9 || (run == 4 && bIso))
        {
            ReadCompactClock(i, run, clock);
        }
        else if (run == 1 || run == 2)
        {
            separator = At(at);
            if (!IsTimeSeparator(separator) || Digits(at + 1) != 2)
                return Verdict::Pass;
            clock.hour = Number(i, run);
            clock.minute = Number(at + 1, 2);
            at += 3;
            bSeconds = At(at) == separator && Digits(at + 1) == 2;
            if (bSeconds)
            {
                clock.second = Number(at + 1, 2);
                at += 3;
                if (!bIso && (At(at) == separator || At(at) == '.') && Digits(at + 1) == 3)
                {
                    clock.nanoseconds = Number(at + 1, 3) * 1000000;
                    at += 4;
                }
            }
        }
        else
            return Verdict::Pass;

        if (bIso && bSeconds && run != 9 && (At(at) == '.' || At(at) == ','))
        {
            const size_t fraction = Digits(at + 1);
            if (fraction > 9)
                return Verdict::Refuse;
            if (fraction > 0)
            {
                int32_t nanoseconds = Number(at + 1, fraction);
                for (size_t k = fraction; k < 9; ++k)
                    nanoseconds *= 10;
                clock.nanoseconds = nanoseconds;
                at += 1 + fraction;
            }
        }

        // A 12-hour clock says so after its seconds. After an hour that no 12-hour clock shows, the same
        // letters are a word of the name ("14.30.05 am Strand").
        bool bPm = false;
        size_t afterMeridiem = at;
        const bool bMeridiem = !bIso && separator != '\0' && bSeconds && clock.hour >= 1 &&
                               clock.hour <= 12 && ReadMeridiem(afterMeridiem, bPm);
        if (run == 1 && !bMeridiem)
            return Verdict::Pass;
        if (bMeridiem)
        {
            clock.hour = clock.hour % 12 + (bPm ? 12 : 0);
            at = afterMeridiem;
        }

        if (bIso && !ReadOffset(at, clock))
            return Verdict::Refuse;
        if (!IsRealClock(clock) || !StandsApartAfter(at, separator))
            return Verdict::Refuse;
        result = clock;
        end = at;
        return Verdict::Take;
    }

    /// Reads "Z" or "+HH:MM", "+HHMM" (or "-") at `i`, if there is one, and moves `i` past it. False for an
    /// offset that is not one (more than 14 hours, minutes over 59).
    bool ReadOffset(size_t& i, Clock& clock) const
    {
        const char c = At(i);
        if (c == 'Z')
        {
            clock.hasOffset = true;
            clock.offsetSeconds = 0;
            ++i;
            return true;
        }
        if (c != '+' && c != '-')
            return true;
        size_t at = i + 1;
        if (Digits(at) == 2 && At(at + 2) == ':' && Digits(at + 3) == 2)
            at += 5;
        else if (Digits(at) == 4)
            at += 4;
        else
            return true; // not an offset: what stands after the time is judged as such
        const int hours = Number(i + 1, 2);
        const int minutes = Number(at - 2, 2);
        if (hours > 14 || minutes > 59 || (hours == 14 && minutes > 0))
            return false;
        clock.hasOffset = true;
        clock.offsetSeconds = (c == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
        i = at;
        return true;
    }

    /// The start of a time after a date that ends at `i`: after "T" (`bIso`), one of "_", "-", " ", " - ",
    /// or one of kTimeWords between blanks; always followed by a digit. False when there is none.
    bool TimeStart(size_t i, size_t& start, bool& bIso) const
    {
        bIso = false;
        const char c = At(i);
        if ((c == 'T' || c == '_' || c == '-' || c == ' ') && IsDigit(At(i + 1)))
        {
            bIso = c == 'T';
            start = i + 1;
            return true;
        }
        size_t at = i;
        if (Match(at, " - ") && IsDigit(At(at)))
        {
            start = at;
            return true;
        }
        for (const char* word : kTimeWords)
        {
            at = i;
            if (Match(at, " ") && Match(at, word) && Match(at, " ") && IsDigit(At(at)))
            {
                start = at;
                return true;
            }
        }
        return false;
    }

    /// True when a run of digits at `i` has the shape of a date (a second date after the first).
    bool IsDateShape(size_t i) const
    {
        int year = 0, month = 0, day = 0;
        size_t end = 0, timeDigits = 0;
        bool bTimeRequired = false;
        return DateShape(i, year, month, day, end, timeDigits, bTimeRequired);
    }

    /// True when a date that ends at `i` is followed by something that could be a time left unread: right
    /// after one character a number of 2 to 9 digits (`HH` to `HHMMSSmmm`), or one followed by a time
    /// separator and a digit; anywhere later a clock with seconds, `H.MM.SS` (".", "-", "_" or ":").
    bool TimeMayFollow(size_t i) const
    {
        if (!IsLetter(At(i)) && IsDigit(At(i + 1)) && !IsDateShape(i + 1))
        {
            const size_t run = Digits(i + 1);
            if ((run >= 2 && run <= 9) || (IsTimeSeparator(At(i + 1 + run)) && IsDigit(At(i + 2 + run))))
                return true;
        }
        for (size_t k = i; k < m_n; ++k)
        {
            if (!IsDigit(m_s[k]) || (k > 0 && IsDigit(m_s[k - 1])))
                continue;
            // A clock begins a chain of numbers: not after a separator that follows a number.
            if (k >= 2 && IsTimeSeparator(m_s[k - 1]) && IsDigit(m_s[k - 2]))
                continue;
            const size_t run = Digits(k);
            const char sep = At(k + run);
            if (run > 2 || !IsTimeSeparator(sep) || Digits(k + run + 1) != 2 || At(k + run + 3) != sep ||
                Digits(k + run + 4) != 2)
                continue;
            // A fourth number ends the chain only as milliseconds: `1.22.33.44` is a version.
            const size_t after = k + run + 6;
            if (At(after) == sep && IsDigit(At(after + 1)) &&
                (Digits(after + 1) != 3 || (At(after + 4) == sep && IsDigit(At(after + 5)))))
                continue;
            const int hour = Number(k, run);
            const int minute = Number(k + run + 1, 2);
            const int second = Number(k + run + 4, 2);
            if (hour <= 23 && minute <= 59 && second <= 59)
                return true;
        }
        return false;
    }

    /// What the run of digits at `i` gives: a date with or without a time, nothing (look further), or a
    /// date that is not real or leaves doubt.
    Verdict ReadAt(size_t i, FoundTime& found) const
    {
        int year = 0, month = 0, day = 0;
        size_t end = 0, timeDigits = 0;
        bool bTimeRequired = false;
        if (!DateShape(i, year, month, day, end, timeDigits, bTimeRequired) || !StandsApartBefore(i))
            return Verdict::Pass;
        if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
            return bTimeRequired ? Verdict::Pass : Verdict::Refuse;

        Clock clock;
        bool bTime = false;
        if (timeDigits > 0)
        {
            ReadCompactClock(end, timeDigits, clock);
            end += timeDigits;
            if (!IsRealClock(clock) || !StandsApartAfter(end, '\0'))
                return Verdict::Refuse;
            bTime = true;
        }
        else
        {
            size_t start = 0;
            bool bIso = false;
            if (TimeStart(end, start, bIso))
            {
                size_t timeEnd = 0;
                switch (ReadTime(start, bIso, clock, timeEnd))
                {
                case Verdict::Refuse:
                    return Verdict::Refuse;
                case Verdict::Take:
                    bTime = true;
                    end = timeEnd;
                    break;
                case Verdict::Pass:
                    break;
                }
            }
            if (!bTime)
            {
                if (bTimeRequired)
                    return Verdict::Pass;
                if (!StandsApartAfter(end, '\0') || TimeMayFollow(end))
                    return Verdict::Refuse;
            }
        }

        found.year = year;
        found.month = month;
        found.day = day;
        found.hour = clock.hour;
        found.minute = clock.minute;
        found.second = clock.second;
        found.nanoseconds = clock.nanoseconds;
        found.hasOffset = clock.hasOffset;
        found.offsetSeconds = clock.offsetSeconds;
        // A Pixel phone names its pictures and videos after the moment in UTC.
        if (i == 4 && m_s.compare(0, 4, "PXL_") == 0 && bTime && !found.hasOffset)
        {
            found.hasOffset = true;
            found.offsetSeconds = 0;
        }
        return Verdict::Take;
    }
};

} // namespace

bool ParseNameDate(const std::string& name, FoundTime& out)
{
    return NameReader(name).Read(out);
}

} // namespace timesource
