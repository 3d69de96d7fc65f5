#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform::com
{

/// A date and time as the original language holds it: days since 1899-12-30 00:00, the
/// fraction being the time of day (for negative values the fraction still counts forward from
/// midnight of the day named by the whole part).
struct Date {
    double serial = 0.0;

    friend auto operator<=>(const Date&, const Date&) = default;
};

/// A date and time split into its parts, to the whole second.
struct CivilDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

/// The date of the given parts, at midnight. Months and days outside their range carry over as
/// in the original language (month 13 is January of the next year, day 0 the last of the month
/// before). Throws platform::Error when the result lies outside the years 100 to 9999.
Date DateSerial(int year, int month, int day);

/// The time of day of the given parts, as a fraction of a day; parts carry over like DateSerial.
Date TimeSerial(int hour, int minute, int second);

/// The date and time of the given parts; throws like DateSerial.
Date MakeDate(const CivilDateTime& parts);

/// The parts of a date, its time rounded to the nearest second.
CivilDateTime ToCivil(Date date);

/// "M/D/YYYY", the short date form the system writes in logs and names (no leading zeros).
std::string FormatShortDate(Date date);

/// "h:mm:ss AM" or "h:mm:ss PM", the long time form the system writes in logs.
std::string FormatLongTime(Date date);

/// Reads a date or time as CDate reads text: "M/D/YYYY", "YYYY-MM-DD" (with "T" or a blank
/// before an optional time), "h:mm[:ss]" with an optional "AM"/"PM", or a date followed by a
/// time; surrounding blanks are ignored. nullopt when the text is none of these or names no real
/// date (2/30/2026).
std::optional<Date> ParseDate(std::string_view text);

/// The general form of a date as text, as the original language converts one: the short date
/// alone when the time is midnight, the long time alone when the date is 1899-12-30, else both
/// separated by a blank.
std::string FormatGeneralDate(Date date);

} // namespace platform::com
