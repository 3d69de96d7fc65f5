#pragma once

#include <array>
#include <string>

namespace framework
{
class QvFields;
}
namespace platform::office
{
class Workbook;
class Worksheet;
} // namespace platform::office

namespace basin::regression
{

/// The return periods of the regression equations, in years, in the order of the rows of a
/// region's block of exponents.
inline constexpr std::array<int, 6> kReturnPeriods = {2, 5, 10, 25, 50, 100};

/// Gives every parameter field the number of the worksheet column that holds its exponents: the
/// value, as text, of the name that is the field's Alias. A name the worksheet does not define
/// leaves the field's Value as it was.
void ReadParameterColumns(const platform::office::Workbook& book,
                          const platform::office::Worksheet& sheet,
                          framework::QvFields& parameterFields);

/// Carries one gage's flows over to the watershed with the regression exponents of the gage's
/// region: per return period T, RQ<T> = the product over the parameters that have a term in T's
/// equation of ((watershed value + a) / (gage value + a)) ^ exponent (a = 1 for FORESTPCT and
/// STORAGEPCT, -4.2 for PRECIP25YR, else 0; only values positive before and after the
/// adjustment count), and QCA<T> = C_Q<T> x RQ<T>. The gage fields tagged RQ<T> and QCA<T> get
/// the texts; a region without a row start in the workbook gives no ratios. At debug level 2 or
/// more the exponents used are shown. Always true.
bool ComputeGageRatios(framework::QvFields& parameterFields, framework::QvFields& gageFields,
                       framework::QvFields& gageParameters,
                       framework::QvFields& watershedParameters,
                       const platform::office::Workbook& book,
                       const platform::office::Worksheet& sheet, const std::string& region,
                       int debugLevel);

} // namespace basin::regression
