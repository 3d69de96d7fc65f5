#pragma once

#include <string>
#include <string_view>

namespace framework
{
class QvField;
}

/// The texts of numbers and values in the parameter requests' documents.
namespace basin::server::ParamTexts
{

/// The value rounded to three significant digits, in single precision, in its shortest form of
/// at most 7 significant digits (30.45678 gives "30.5", 1234.5 "1230", 0.12345 "0.12").
std::string ThreeDigits(double value);
/// Rounded to n significant digits the same way.
std::string SignificantDigits(double value, int digits);
/// A double in its shortest form of at most 15 significant digits.
std::string Total(double value);
/// The text formatted with a pattern of digit placeholders ("0", "#") and one decimal point
/// ("0.00" gives 7.5 as "7.50"); halves round away from zero. Text that is no number is
/// returned unchanged.
std::string Formatted(const std::string& value, const std::string& pattern);
/// A parameter's value as the documents write it: by the definition's FORMAT when it has one,
/// else a number to three significant digits, else unchanged.
std::string ParameterValue(framework::QvField& definition, const std::string& value);
/// The FORMAT of a definition's additional parameters ("" when none).
std::string FormatOf(framework::QvField& definition);
/// True for text that reads as a number.
bool IsNumber(const std::string& text);
double Number(const std::string& text);

/// The text escaped for an XML attribute or element: & < > and the double quote.
std::string Xml(std::string_view text);

} // namespace basin::server::ParamTexts
