/*
 * Pins how calendar parts, day serials and texts convert into one another. One table runs in three
 * directions: parts to serial, serial to parts and serial to text. A second feeds texts to the
 * parser and compares the parts it reads, with nullopt for texts it must reject. The other tests
 * cover parts that carry over and the limits of the years.
 */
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
    // In the last row -1.25 names day -1, 12/29, and the 0.25 counts forward from its midnight:
    // 6:00 AM, not 6:00 PM on 12/28.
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
        // The tolerance of 1e-9 days is about 0.09 milliseconds; fractions such as 1/86400 have no
        // exact binary form.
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
    // 25 hours are 25/24 of a day, so the whole part becomes 1 and the time 1:00.
    EXPECT_EQ(ToCivil(TimeSerial(25, 0, 0)), (CivilDateTime{1899, 12, 31, 1, 0, 0}));
    EXPECT_EQ(FormatLongTime(TimeSerial(23, 59, 59)), "11:59:59 PM");
    // A time a fraction short of midnight rounds up into the next day.
    EXPECT_EQ(ToCivil(Date{1.0 - 0.1 / 86400.0}), (CivilDateTime{1899, 12, 31, 0, 0, 0}));
}

TEST(DateTime, ParsesTheDateAndTimeTextsItWrites)
{
    struct Case {
        const char* text;
        std::optional<CivilDateTime> parts;
    };
    const Case cases[] = {
        {"3/7/2026", CivilDateTime{2026, 3, 7, 0, 0, 0}},
        {"  12/31/2026 6:30:05 PM ", CivilDateTime{2026, 12, 31, 18, 30, 5}},
        {"1/1/2026 12:00:00 AM", CivilDateTime{2026, 1, 1, 0, 0, 0}},
        {"1/1/2026 12:15 pm", CivilDateTime{2026, 1, 1, 12, 15, 0}},
        {"2026-03-07", CivilDateTime{2026, 3, 7, 0, 0, 0}},
        {"2026-03-07T23:59:59", CivilDateTime{2026, 3, 7, 23, 59, 59}},
        {"2026-03-07 08:00", CivilDateTime{2026, 3, 7, 8, 0, 0}},
        {"6:00:00 AM", CivilDateTime{1899, 12, 30, 6, 0, 0}},
        {"2/30/2026", std::nullopt},
        {"13/1/2026", std::nullopt},
        {"3/7/2026 25:00", std::nullopt},
        {"3/7/2026 13:00 PM", std::nullopt},
        {"3/7/2026 x", std::nullopt},
        {"2026/03/07", std::nullopt},
        {"46387", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = ParseDate(c.text);
        // Ends the test on a mismatch, so that a parsed date below implies that c.parts holds a
        // value too.
        ASSERT_EQ(date.has_value(), c.parts.has_value());
        if (date) {
            EXPECT_EQ(ToCivil(*date), *c.parts);
        }
    }
    const Date stamp = MakeDate(CivilDateTime{2026, 12, 31, 18, 30, 5});
    // Compares serials without a tolerance: reading the text back has to give the very same double
    // as MakeDate.
    EXPECT_EQ(ParseDate(FormatGeneralDate(stamp)), stamp);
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
