/*
 * Parses and formats the timestamps of the history. parse reads a narrow ISO-8601 shape into
 * Fields, and utcSeconds turns UTC fields into a time_t through daysFromCivil. localTm and utcTm
 * break a time_t down with the platform's reentrant call, and format prints either the stored form
 * with milliseconds zeroed or a form that stops at minutes. sinceBound normalises a user's bound
 * to UTC text. local and shortUtc reformat stored times and return their input unchanged when it
 * is not UTC text.
 */
#include "historytime.h"

#include <cstdio>
#include <ctime>

namespace {

struct Fields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Set only when the text ends in 'Z'.
    bool utc = false;
};

// Reads `count` digits at `at`; -1 when they are not all digits.
int digits(const std::string &text, size_t at, size_t count)
{
    // The range check comes first, so a short string yields -1 instead of reading past its end.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// YYYY-MM-DD, then optionally [T ]HH:MM, :SS, .fraction, then optionally Z.
std::optional<Fields> parse(const std::string &text)
{
    Fields f;
    f.year = digits(text, 0, 4);
    f.month = digits(text, 5, 2);
    f.day = digits(text, 8, 2);
    // Short-circuiting means text[4] and text[7] are read only after day parsed, which needs at
    // least 10 characters. The day is checked only against 31, so "2024-02-31" passes here.
    if (f.year < 0 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || text[4] != '-'
        || text[7] != '-')
        return std::nullopt;
    size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        f.hour = digits(text, at + 1, 2);
        f.minute = digits(text, at + 4, 2);
        if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || text[at + 3] != ':')
            return std::nullopt;
        // Skips the separator, HH and ":MM".
        at += 6;
        if (at < text.size() && text[at] == ':') {
            f.second = digits(text, at + 1, 2);
            // 60 allows for a leap second.
            if (f.second < 0 || f.second > 60)
                return std::nullopt;
            at += 3;
            if (at < text.size() && text[at] == '.') {
                // The fractional digits are skipped, not kept; at least one digit must follow the
                // dot.
                const size_t first = ++at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                    ++at;
                if (at == first)
                    return std::nullopt;
            }
        }
    }
    if (at < text.size() && text[at] == 'Z') {
        f.utc = true;
        ++at;
    }
    // Any text left over, such as an offset like "+02:00", rejects the whole string.
    if (at != text.size())
        return std::nullopt;
    return f;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar
// (portable; timegm is not).
long long daysFromCivil(int year, int month, int day)
{
    // Counts years from March so that the leap day falls at the end. For 1970-01-01: year becomes
    // 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 × 146097 + 135080 −
    // 719468 gives 0.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 first makes the division round down for negative years.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::time_t utcSeconds(const Fields &f)
{
    return static_cast<std::time_t>(
        ((daysFromCivil(f.year, f.month, f.day) * 24 + f.hour) * 60 + f.minute) * 60 + f.second);
}

std::tm localTm(std::time_t at)
{
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &at);
#else
    localtime_r(&at, &local);
#endif
    return local;
}

std::tm utcTm(std::time_t at)
{
    std::tm utc {};
#ifdef _WIN32
    gmtime_s(&utc, &at);
#else
    gmtime_r(&at, &utc);
#endif
    return utc;
}

std::string format(const std::tm &t, bool iso)
{
    char text[64];
    if (iso)
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                      t.tm_mday, t.tm_hour, t.tm_min);
    return text;
}

} // namespace

std::optional<std::string> HistoryTime::sinceBound(const std::string &text)
{
    const std::optional<Fields> f = parse(text);
    if (!f)
        return std::nullopt;
    // A 'Z' bound goes to time_t and back, which also rolls an out-of-range day into the next
    // month.
    if (f->utc)
        return format(utcTm(utcSeconds(*f)), true);
    std::tm local {};
    local.tm_year = f->year - 1900;
    local.tm_mon = f->month - 1;
    local.tm_mday = f->day;
    local.tm_hour = f->hour;
    local.tm_min = f->minute;
    local.tm_sec = f->second;
    local.tm_isdst = -1; // let the system decide whether summer time applies
    // mktime reads the fields as local time and returns -1 when it cannot represent them.
    const std::time_t at = std::mktime(&local);
    if (at == static_cast<std::time_t>(-1))
        return std::nullopt;
    return format(utcTm(at), true);
}

std::string HistoryTime::local(const std::string &isoUtc)
{
    const std::optional<Fields> f = parse(isoUtc);
    // Text that does not parse, or that lacks 'Z', is returned as given.
    if (!f || !f->utc)
        return isoUtc;
    return format(localTm(utcSeconds(*f)), false);
}

std::string HistoryTime::shortUtc(const std::string &isoUtc)
{
    const std::optional<Fields> f = parse(isoUtc);
    if (!f || !f->utc)
        return isoUtc;
    return format(utcTm(utcSeconds(*f)), false);
}
