#pragma once

#include <string>
#include <string_view>

namespace platform::com
{

/// A number as a number-format text shows it: "0" a digit always shown, "#" a digit shown only
/// when it matters, "." the decimal point, "," (between integer digits) thousands grouping;
/// other characters (and any character after "\") stand as they are, before or after the
/// number. The value is rounded half away from zero to the decimals the format has. An empty
/// format gives the plain text of the number.
std::string FormatNumber(double value, std::string_view format);

} // namespace platform::com
