#include "platform/com/DateTime.h"

#include "platform/com/Error.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace platform::com
{

namespace
{

constexpr double kSecondsPerDay = 86400.0;

// The day the serial count starts from, as days since 1970-01-01.
constexpr std::chrono::sys_days kEpoch =
    std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};

long long DaysFromCivil(long long year, long long month, long long day)
{
    // Carry months into years first, then let day overflow count from the first of the month.
    long long monthIndex = month - 1;
    year += monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    monthIndex = ((monthIndex % 12) + 12) % 12;
    const std::chrono::sys_days first{std::chrono::year{static_cast<int>(year)} /
                                      std::chrono::month{static_cast<unsigned>(monthIndex + 1)} /
                                      1};
    return (first - kEpoch).count() + (day - 1);
}

void CheckRange(double serial, const char* what)
{
    // 0100-01-01 and 9999-12-31 23:59:59, the range the original language accepts.
    constexpr double kMin = -657434.0;
    constexpr double kMax = 2958465.99999;
    if (!(serial >= kMin && serial <= kMax))
        throw platform::Error(platform::errors::kInvalidArgument, "DateTime",
                              std::string("The ") + what +
                                  " lies outside the dates from 100 to 9999.");
}

} // namespace

Date DateSerial(int year, int month, int day)
{
    if (year < 0 || year > 9999)
        throw platform::Error(platform::errors::kInvalidArgument, "DateTime",
                              "The year " + std::to_string(year) +
                                  " lies outside the dates from 100 to 9999.");
    const double serial = static_cast<double>(DaysFromCivil(year, month, day));
    CheckRange(serial, "date");
    return Date{serial};
}

Date TimeSerial(int hour, int minute, int second)
{
    const double seconds = hour * 3600.0 + minute * 60.0 + second;
    return Date{seconds / kSecondsPerDay};
}

Date MakeDate(const CivilDateTime& parts)
{
    const Date day = DateSerial(parts.year, parts.month, parts.day);
    const Date time = TimeSerial(parts.hour, parts.minute, parts.second);
    // A negative serial counts its fraction forward from midnight of its whole-day part.
    double serial = day.serial;
    const double wholeDays = std::floor(time.serial);
    serial += wholeDays;
    const double fraction = time.serial - wholeDays;
    serial = serial < 0 && fraction > 0 ? serial - fraction : serial + fraction;
    CheckRange(serial, "date and time");
    return Date{serial};
}

CivilDateTime ToCivil(Date date)
{
    CheckRange(date.serial, "date");
    long long days = static_cast<long long>(std::trunc(date.serial));
    long long seconds =
        std::llround(std::fabs(date.serial - static_cast<double>(days)) * kSecondsPerDay);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += date.serial < 0 ? -1 : 1;
    }
    const std::chrono::year_month_day ymd{kEpoch + std::chrono::days{days}};
    CivilDateTime parts;
    parts.year = static_cast<int>(ymd.year());
    parts.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    parts.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    return parts;
}

namespace
{

// A small cursor over the text being parsed.
struct Scanner {
    std::string_view text;
    std::size_t at = 0;

    void SkipBlanks()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
    }
    bool Done() const { return at == text.size(); }
    bool Take(char c)
    {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    std::optional<int> Number(std::size_t maxDigits)
    {
        std::size_t digits = 0;
        int value = 0;
        while (at < text.size() && digits < maxDigits && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        return value;
    }
};

bool ValidDay(int year, int month, int day)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const std::chrono::year_month_day ymd{std::chrono::year{year},
                                          std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    return ymd.ok();
}

// Reads "M/D/YYYY" or "YYYY-MM-DD"; leaves the scanner where it stopped.
bool ReadDay(Scanner& s, int& year, int& month, int& day)
{
    const std::size_t start = s.at;
    const auto first = s.Number(4);
    if (!first)
        return false;
    if (s.Take('/')) {
        const auto d = s.Number(2);
        if (!d || !s.Take('/'))
            return false;
        const auto y = s.Number(4);
        if (!y)
            return false;
        month = *first;
        day = *d;
        year = *y;
    } else if (s.at - start == 4 && s.Take('-')) {
        const auto m = s.Number(2);
        if (!m || !s.Take('-'))
            return false;
        const auto d = s.Number(2);
        if (!d)
            return false;
        year = *first;
        month = *m;
        day = *d;
    } else {
        return false;
    }
    return ValidDay(year, month, day);
}

// Reads "h:mm[:ss][ AM|PM]".
bool ReadTime(Scanner& s, int& hour, int& minute, int& second)
{
    const auto h = s.Number(2);
    if (!h || !s.Take(':'))
        return false;
    const auto m = s.Number(2);
    if (!m)
        return false;
    std::optional<int> sec = 0;
    if (s.Take(':')) {
        sec = s.Number(2);
        if (!sec)
            return false;
    }
    hour = *h;
    minute = *m;
    second = *sec;
    s.SkipBlanks();
    const std::string_view rest = s.text.substr(s.at);
    const auto marker = [&](char first) {
        return rest.size() >= 2 && (rest[0] == first || rest[0] == first + ('a' - 'A')) &&
               (rest[1] == 'M' || rest[1] == 'm');
    };
    if (marker('A') || marker('P')) {
        if (hour < 1 || hour > 12)
            return false;
        const bool afternoon = marker('P');
        hour = hour % 12 + (afternoon ? 12 : 0);
        s.at += 2;
    }
    return hour < 24 && minute < 60 && second < 60;
}

} // namespace

std::optional<Date> ParseDate(std::string_view text)
{
    Scanner s{text};
    s.SkipBlanks();
    CivilDateTime parts;
    const std::size_t start = s.at;
    bool hasDay = ReadDay(s, parts.year, parts.month, parts.day);
    if (!hasDay) {
        s.at = start;
        if (!ReadTime(s, parts.hour, parts.minute, parts.second))
            return std::nullopt;
    } else {
        if (!s.Take('T'))
            s.SkipBlanks();
        if (!s.Done() && !ReadTime(s, parts.hour, parts.minute, parts.second))
            return std::nullopt;
    }
    s.SkipBlanks();
    if (!s.Done())
        return std::nullopt;
    return MakeDate(parts);
}

std::string FormatShortDate(Date date)
{
    const CivilDateTime parts = ToCivil(date);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d/%04d", parts.month, parts.day, parts.year);
    return text;
}

std::string FormatLongTime(Date date)
{
    const CivilDateTime parts = ToCivil(date);
    const int hour12 = parts.hour % 12 == 0 ? 12 : parts.hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour12, parts.minute, parts.second,
                  parts.hour < 12 ? "AM" : "PM");
    return text;
}

std::string FormatGeneralDate(Date date)
{
    const CivilDateTime parts = ToCivil(date);
    const bool midnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0;
    const bool firstDay = parts.year == 1899 && parts.month == 12 && parts.day == 30;
    if (midnight)
        return FormatShortDate(date);
    if (firstDay)
        return FormatLongTime(date);
    return FormatShortDate(date) + " " + FormatLongTime(date);
}

} // namespace platform::com
