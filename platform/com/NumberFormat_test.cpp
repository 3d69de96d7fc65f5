/*
 * Runs one table of values and formats through FormatNumber and compares the exact text, covering
 * rounding, optional digits, padding, grouping and literals.
 */
#include "platform/com/NumberFormat.h"

#include <gtest/gtest.h>

namespace platform::com
{
namespace
{

TEST(NumberFormatTest, FormatsAsTheFormatTextSays)
{
    // 12.345 scales to 123.45 and rounds to 12.3, while 12.35 reaches the half and becomes 12.4.
    const struct {
        double value;
        const char* format;
        const char* text;
    } cases[] = {
        {12.5, "", "12.5"},
        {12.5, "0.00", "12.50"},
        {12.345, "0.0", "12.3"},
        {12.35, "0.0", "12.4"},
        {-12.35, "0.0", "-12.4"},
        {0.5, "#.##", "0.5"},
        {12.0, "0.##", "12"},
        {7.0, "000", "007"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {999.0, "#,##0", "999"},
        {2.5, "0", "3"},
        {-0.04, "0.0", "0.0"},
        {3.25, "0.00 mm", "3.25 mm"},
        {3.25, "\\~0.0", "~3.3"},
        {10.2, "0.##", "10.2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.format), c.text) << c.value << " " << c.format;
}

} // namespace
} // namespace platform::com
