#include "platform/com/DateTime.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>

namespace platform::com
{
namespace
{

TEST(DateTime, SerialsCountDaysFrom30December1899)
{
    struct Case {
        CivilDateTime parts;
        double serial;
        const char* text;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0, "12/30/1899"},
        {{1900, 1, 1, 0, 0, 0}, 2.0, "1/1/1900"},
        {{2000, 2, 29, 0, 0, 0}, 36585.0, "2/29/2000"},
        {{2026, 12, 31, 18, 30, 5},
         46387.0 + (18 * 3600 + 30 * 60 + 5) / 86400.0,
         "12/31/2026 6:30:05 PM"},
        {{1899, 12, 30, 0, 0, 1}, 1 / 86400.0, "12:00:01 AM"},
        {{1899, 12, 30, 12, 0, 0}, 0.5, "12:00:00 PM"},
        {{1899, 12, 29, 6, 0, 0}, -1.25, "12/29/1899 6:00:00 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(MakeDate(c.parts).serial, c.serial, 1e-9);
        EXPECT_EQ(ToCivil(Date{c.serial}), c.parts);
        EXPECT_EQ(FormatGeneralDate(Date{c.serial}), c.text);
    }
}

TEST(DateTime, PartsOutsideTheirRangeCarryOver)
{
    EXPECT_EQ(DateSerial(2025, 13, 1), DateSerial(2026, 1, 1));
    EXPECT_EQ(DateSerial(2026, 3, 0), DateSerial(2026, 2, 28));
    EXPECT_EQ(DateSerial(2026, 0, 1), DateSerial(2025, 12, 1));
    EXPECT_EQ(ToCivil(TimeSerial(25, 0, 0)), (CivilDateTime{1899, 12, 31, 1, 0, 0}));
    EXPECT_EQ(FormatLongTime(TimeSerial(23, 59, 59)), "11:59:59 PM");
    // A time a fraction short of midnight rounds up into the next day.
    EXPECT_EQ(ToCivil(Date{1.0 - 0.1 / 86400.0}), (CivilDateTime{1899, 12, 31, 0, 0, 0}));
}

TEST(DateTime, RejectsDatesOutsideTheYears100To9999)
{
    EXPECT_THROW(DateSerial(10000, 1, 1), platform::Error);
    EXPECT_THROW(ToCivil(Date{1e9}), platform::Error);
    EXPECT_NO_THROW(DateSerial(9999, 12, 31));
    EXPECT_NO_THROW(DateSerial(100, 1, 1));
}

} // namespace
} // namespace platform::com
