/*
 * Turns numbers into the texts that the parameter documents show, and back. A value with a FORMAT
 * goes through a digit pattern, other numbers are rounded to three significant digits, and text
 * that is no number passes unchanged. Escaping for XML is a separate last step, which the callers
 * apply themselves.
 */
#include "basin/server/ParamTexts.h"

#include "basin/params/modUtilsGeneral.h"
#include "framework/QvField.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"

#include <cmath>
#include <cstdio>

namespace basin::server::ParamTexts
{

std::string SignificantDigits(double value, int digits)
{
    return platform::com::Variant(
               params::modQuellithFunctions::RoundToSignificantDigits(value, digits))
        .ToString();
}

std::string ThreeDigits(double value) { return SignificantDigits(value, 3); }

std::string Total(double value) { return platform::com::FormatDouble(value); }

bool IsNumber(const std::string& text) { return platform::com::IsNumericText(text); }

double Number(const std::string& text) { return platform::com::Variant(text).ToDouble(); }

std::string Formatted(const std::string& value, const std::string& pattern)
{
    if (!IsNumber(value))
        return value;
    const auto point = pattern.find('.');
    int decimals = 0, minimumInteger = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '0' && pattern[i] != '#')
            continue;
        // Placeholders after the point set the decimals. Before it, or without a point, only "0"
        // asks for a digit, so "#.00" gives two decimals and no leading zero.
        if (point != std::string::npos && i > point)
            ++decimals;
        else if (pattern[i] == '0')
            ++minimumInteger;
    }
    const double scale = std::pow(10.0, decimals);
    const double number = Number(value);
    // Rounding the magnitude sends halves away from zero for both signs: with "0", 2.5 gives 3 and
    // -2.5 gives -3.
    const double rounded = std::round(std::fabs(number) * scale) / scale;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    std::string result = text;
    // "#.00" writes 0.5 as ".50".
    if (minimumInteger == 0 && result.rfind("0", 0) == 0 && result.size() > 1 && result[1] == '.')
        result.erase(0, 1);
    const std::size_t integerDigits =
        result.find('.') == std::string::npos ? result.size() : result.find('.');
    if (integerDigits < std::size_t(minimumInteger))
        result.insert(0, std::size_t(minimumInteger) - integerDigits, '0');
    // The sign is left out when rounding ends at zero: -0.004 with "0.00" gives "0.00".
    return (number < 0 && rounded != 0 ? "-" : "") + result;
}

std::string FormatOf(framework::QvField& definition)
{
    const auto params = definition.GetAdditionalParams();
    return params ? params->GetValueString("FORMAT") : std::string();
}

std::string ParameterValue(framework::QvField& definition, const std::string& value)
{
    if (const std::string pattern = FormatOf(definition); !pattern.empty())
        return Formatted(value, pattern);
    return IsNumber(value) ? ThreeDigits(Number(value)) : value;
}

std::string Xml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input keeps the ampersands of the added entities from being escaped again.
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace basin::server::ParamTexts
