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
