/*
 * Gives the local date and time as a Date, as parts, as seconds since midnight and as text. Now,
 * NowParts and Timer each look at SysContext::fixedNow first and otherwise take one reading
 * through ReadLocalNow; the text functions build on Now and so follow a fixed time too.
 */
#include "platform/sys/Clock.h"

#include "platform/sys/SysContext.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace platform::sys
{

namespace
{

struct LocalNow {
    com::CivilDateTime parts;
    double fraction = 0.0; // of the current second
};

LocalNow ReadLocalNow()
{
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = now.time_since_epoch();
    // floor rounds down even before 1970, so the fraction taken below stays from 0 up to, but not
    // including, 1.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    ::localtime_r(&whole, &local);
    LocalNow result;
    // std::tm counts years from 1900 and months from 0; CivilDateTime takes the calendar year and
    // months from 1.
    result.parts = com::CivilDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                      local.tm_hour,        local.tm_min,     local.tm_sec};
    result.fraction = std::chrono::duration<double>(sinceEpoch - seconds).count();
    return result;
}

} // namespace

com::Date Now()
{
    if (const auto& fixed = SysContext::Instance().fixedNow)
        return *fixed;
    return com::MakeDate(ReadLocalNow().parts);
}

com::CivilDateTime NowParts()
{
    if (const auto& fixed = SysContext::Instance().fixedNow)
        return com::ToCivil(*fixed);
    return ReadLocalNow().parts;
}

double Timer()
{
    if (const auto& fixed = SysContext::Instance().fixedNow) {
        // The fractional part of the serial is the time of day: 0.5 gives 43,200 seconds. trunc
        // rounds towards zero, so a negative serial leaves a negative rest, which fabs turns
        // positive.
        const double fraction = std::fabs(fixed->serial - std::trunc(fixed->serial));
        return fraction * 86400.0;
    }
    const LocalNow now = ReadLocalNow();
    return now.parts.hour * 3600.0 + now.parts.minute * 60.0 + now.parts.second + now.fraction;
}

std::string NowText()
{
    // One reading serves both halves, so the date and the time cannot fall on different sides of
    // midnight.
    const com::Date now = Now();
    return com::FormatShortDate(now) + " " + com::FormatLongTime(now);
}

std::string ShortDateText() { return com::FormatShortDate(Now()); }

std::string LongTimeText() { return com::FormatLongTime(Now()); }

} // namespace platform::sys
