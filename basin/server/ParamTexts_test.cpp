// The texts of numbers in the parameter requests' documents.
#include "basin/server/ParamTexts.h"

#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

TEST(ParamTexts, SignificantDigitsFormatPatternsAndEscapes)
{
    struct Rounded {
        double value;
        int digits;
        std::string text;
    };
    // The regression library's worked figures among them: North 1253.90, South 111.850, their
    // area-weighted 967.69, a prediction error of 23.33 % and North's interval 858.5 to 1831.3.
    const std::vector<Rounded> rounded = {
        {30.45678, 3, "30.5"}, {0.012345, 3, "0.0123"}, {1234.5, 3, "1230"}, {99.96, 3, "100"},
        {0.12345, 3, "0.12"},  {1253.90, 3, "1250"},    {111.850, 3, "112"}, {967.69, 3, "968"},
        {23.33, 2, "23"},      {858.5, 3, "859"},       {1831.3, 3, "1830"}, {45.6, 2, "46"},
        {0, 3, "0"},           {-1234.5, 3, "-1230"}};
    for (const auto& [value, digits, text] : rounded)
        EXPECT_EQ(ParamTexts::SignificantDigits(value, digits), text) << value;

    const std::vector<std::array<std::string, 3>> formatted = {
        {"7.5", "0.00", "7.50"}, {"12.3456", "0.0", "12.3"}, {"0.5", "#.00", ".50"},
        {"2.25", "0", "2"},      {"-0.004", "0.00", "0.00"}, {"n/a", "0.00", "n/a"}};
    for (const auto& [value, pattern, text] : formatted)
        EXPECT_EQ(ParamTexts::Formatted(value, pattern), text) << value << " " << pattern;

    EXPECT_EQ(ParamTexts::Total(30.5 + 10.2), "40.7");
    EXPECT_EQ(ParamTexts::Xml("a<b & \"c\">"), "a&lt;b &amp; &quot;c&quot;&gt;");
}

} // namespace
} // namespace basin::server
