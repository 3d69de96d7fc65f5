/*
 * Moves flows from a gage to a watershed by multiplying one power term per parameter, with
 * exponents read from a worksheet. ReadParameterColumns has to run first, since ComputeGageRatios
 * takes each parameter's column number from the field Value that it fills. The parameter, gage and
 * watershed lists are joined by tag name, and the results go into the gage's flow fields. Text
 * that is no number is skipped without a message, so a bad cell can drop a term, a period's flow
 * or the whole region.
 */
#include "basin/regression/GageRatios.h"

#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/common/dCollection.h"
#include "platform/com/NumberFormat.h"
#include "platform/com/Variant.h"
#include "platform/office/Workbook.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace basin::regression
{

namespace
{

using platform::com::FormatDouble;
using platform::com::IsNumericText;
namespace office = platform::office;

std::optional<double> Number(const std::string& text)
{
    if (!IsNumericText(text))
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

// A number as a 16-bit integer, rounded as the conversion rounds (halves to even); nothing when
// it does not fit.
std::optional<int> Int16(const std::string& text)
{
    const auto value = Number(text);
    if (!value)
        return std::nullopt;
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; the range is tested after
    // rounding, so 32767.4 still fits.
    const double rounded = platform::com::RoundHalfEven(*value);
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<int>(rounded);
}

// The value of a name whose cell lies on the worksheet, as text; nothing when the name is not
// defined there.
std::optional<std::string> RangeText(const office::Workbook& book, const office::Worksheet& sheet,
                                     const std::string& name)
{
    const auto address = book.FindName(name);
    // Names are looked up in the whole workbook, so one that points to another sheet is turned
    // away here; its row and column would otherwise be read from the wrong sheet.
    if (!address || address->sheet != sheet.Name())
        return std::nullopt;
    return sheet.Cell(address->row, address->column).ToText();
}

double Adjustment(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "FORESTPCT" || name == "STORAGEPCT")
        return 1.0;
    if (name == "PRECIP25YR")
        return -4.2;
    return 0.0;
}

} // namespace

void ReadParameterColumns(const office::Workbook& book, const office::Worksheet& sheet,
                          framework::QvFields& parameterFields)
{
    for (const auto& field : parameterFields)
        if (const auto column = RangeText(book, sheet, field->Alias()))
            field->SetValue(*column);
}

bool ComputeGageRatios(framework::QvFields& parameterFields, framework::QvFields& gageFields,
                       framework::QvFields& gageParameters,
                       framework::QvFields& watershedParameters, const office::Workbook& book,
                       const office::Worksheet& sheet, const std::string& region, int debugLevel)
{
    // Region 3 is looked up as Region3, while a region such as North is itself the name.
    const std::string rangeName = IsNumericText(region) ? "Region" + region : region;
    const auto startText = RangeText(book, sheet, rangeName);
    // A row start that is not a number, or too large for a row of the block, gives no ratios.
    const auto start = startText ? Int16(*startText) : std::nullopt;
    // Leaving here keeps whatever texts the RQ and QCA fields had before the call.
    if (!start)
        return true;

    std::string debug;
    std::shared_ptr<framework::common::dCollection> formats;
    for (std::size_t k = 0; k < kReturnPeriods.size(); ++k) {
        const std::string period = std::to_string(kReturnPeriods[k]);
        double ratio = 1.0;
        // With a block starting at row 10, the 2-year exponents are in row 10 and the 100-year
        // ones in row 15.
        const int row = *start + static_cast<int>(k);
        for (const auto& parameter : parameterFields) {
            const auto column = Int16(parameter->Value());
            if (!column || row < 1 || *column < 1)
                continue;
            const std::string exponentText = sheet.Cell(row, *column).ToText();
            const auto exponent = Number(exponentText);
            // A zero exponent would only multiply by 1; skipping it also keeps the parameter out
            // of the debug text.
            if (!exponent || *exponent == 0)
                continue;
            const auto watershed = watershedParameters.GetQvFieldByTagName(parameter->TagName());
            const auto gage = gageParameters.GetQvFieldByTagName(parameter->TagName());
            const double xB = watershed ? Number(watershed->Value()).value_or(0) : 0;
            const double xG = gage ? Number(gage->Value()).value_or(0) : 0;
            // Values that are missing, no numbers or not positive leave the ratio alone.
            if (xB > 0 && xG > 0) {
                // The adjustment goes by the field's name, not its tag, and serves both values.
                // Gage precipitation of 14.2 becomes 10, while 4 becomes negative and drops the
                // term, which keeps pow away from such a base.
                const double a = Adjustment(watershed->Name());
                if (xB + a > 0 && xG + a > 0)
                    ratio *= std::pow((xB + a) / (xG + a), *exponent);
            }
            debug += parameter->Name() + "=" + exponentText + ", ";
        }
        debug += "\r\n";

        const auto rq = gageFields.GetQvFieldByTagName("RQ" + period);
        if (!rq)
            continue;
        // The ratio is written as 1 when no term applied, and also when the period has no usable
        // flow; QCA then keeps its old text.
        rq->SetValue(FormatDouble(ratio));
        const auto qca = gageFields.GetQvFieldByTagName("QCA" + period);
        const auto cq = gageFields.GetQvFieldByTagName("C_Q" + period);
        const auto q = cq ? Number(cq->Value()) : std::nullopt;
        if (!qca || !q)
            continue;
        // The first flow field reached gives the format of every flow of this gage.
        if (!formats)
            formats = cq->GetAdditionalParams(nullptr, ";", "=", false);
        const std::string format = formats ? formats->GetValueString("FORMAT") : std::string();
        qca->SetValue(format.empty() ? FormatDouble(*q * ratio)
                                     : platform::com::FormatNumber(*q * ratio, format));
    }
    if (debugLevel >= 2)
        platform::ui::MsgBox(debug);
    return true;
}

} // namespace basin::regression
