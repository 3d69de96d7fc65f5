#pragma once

#include "platform/com/DateTime.h"

#include <string>

namespace platform::sys
{

/// The current local date and time, to the second (SysContext::fixedNow in tests).
com::Date Now();

/// The parts of Now from one reading of the clock, so that a stamp built from them never mixes
/// two instants (the date of one day with the midnight of the next).
com::CivilDateTime NowParts();

/// Seconds since local midnight, with the fraction of the second, as the original Timer. Use a
/// steady clock, not this, to measure durations across midnight.
double Timer();

/// Now as text: "M/D/YYYY h:mm:ss AM" (the short date, a blank, the long time).
std::string NowText();

/// Today's short date, "M/D/YYYY".
std::string ShortDateText();

/// The current long time, "h:mm:ss AM".
std::string LongTimeText();

} // namespace platform::sys
