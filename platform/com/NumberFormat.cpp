/*
 * Turns a number into text in one pass over the format and one over the digits. The first pass
 * counts the digit places and gathers the literal text before and after them; the value is then
 * rounded, printed with all its decimals, trimmed or padded to those counts and put between the
 * literals.
 */
#include "platform/com/NumberFormat.h"

#include "platform/com/Variant.h"

#include <cmath>
#include <cstdio>

namespace platform::com
{

std::string FormatNumber(double value, std::string_view format)
{
    if (format.empty() || !std::isfinite(value))
        return Variant(value).ToString();
    std::string prefix, suffix;
    int integerZeros = 0, decimalZeros = 0, decimalHashes = 0;
    bool grouping = false, inDecimals = false, seenDigit = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // The character after the backslash is consumed here, so an escaped "0" or "#" counts as
        // no digit place.
        if (c == '\\' && i + 1 < format.size()) {
            (seenDigit ? suffix : prefix) += format[++i];
        } else if (c == '0' || c == '#') {
            seenDigit = true;
            if (inDecimals)
                ++(c == '0' ? decimalZeros : decimalHashes);
            else if (c == '0')
                ++integerZeros;
        } else if (c == '.' && !inDecimals) {
            inDecimals = true;
            seenDigit = true;
        } else if (c == ',' && seenDigit && !inDecimals) {
            // A comma before the first digit place or after the point is literal text.
            grouping = true;
        } else {
            (seenDigit ? suffix : prefix) += c;
        }
    }
    const int decimals = decimalZeros + decimalHashes;
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::abs(value) * scale) / scale;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
    std::string digits = buffer;
    std::string whole = digits, fraction;
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        whole = digits.substr(0, dot);
        fraction = digits.substr(dot + 1);
    }
    // Only places given by "#" may vanish: 10.2 with "0.##" prints as 10.20 and becomes 10.2,
    // while "0.00" keeps both.
    while (static_cast<int>(fraction.size()) > decimalZeros && !fraction.empty() &&
           fraction.back() == '0')
        fraction.pop_back();
    if (whole == "0" && integerZeros == 0)
        whole.clear();
    if (static_cast<int>(whole.size()) < integerZeros)
        whole = std::string(static_cast<std::size_t>(integerZeros) - whole.size(), '0') + whole;
    if (grouping) {
        std::string grouped;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // Counts from the right: 1234567 gets commas before indexes 1 and 4, giving 1,234,567.
            if (i > 0 && (whole.size() - i) % 3 == 0)
                grouped += ',';
            grouped += whole[i];
        }
        whole = grouped;
    }
    std::string number = whole;
    if (!fraction.empty())
        number += "." + fraction;
    if (number.empty() || number.front() == '.')
        number = "0" + number;
    // Tests the rounded value, so -0.04 with "0.0" gives "0.0" without a sign.
    const bool negative = value < 0 && rounded != 0;
    return (negative ? "-" : "") + prefix + number + suffix;
}

} // namespace platform::com
