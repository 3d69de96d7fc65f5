/*
 * Judges the text of one threshold box and works out the text for the same threshold in the other
 * unit. Validate parses the entry, compares it with the other threshold in the same unit, then
 * converts it, returning at the first test that fails, so a verdict carries at most one of its
 * three texts. Nothing is kept between calls.
 */
#include "tools/watershed/StreamThresholds.h"

#include "platform/com/Variant.h"

namespace tools::watershed::StreamThresholds
{

namespace
{

std::optional<double> NumberOf(const std::string& text)
{
    if (!platform::com::IsNumericText(text))
        return std::nullopt;
    return platform::com::Variant(text).ToDouble();
}

} // namespace

std::optional<double> WholeCells(const std::string& text)
{
    const auto value = NumberOf(text);
    if (!value)
        return std::nullopt;
    return platform::com::RoundHalfEven(*value);
}

Verdict Validate(Box box, const Boxes& boxes, double dCF)
{
    const bool big = box == Box::CellsBig || box == Box::AreaBig;
    const bool cells = box == Box::CellsBig || box == Box::CellsSmall;
    const std::string& own =
        cells ? (big ? boxes.cellsBig : boxes.cellsSmall) : (big ? boxes.areaBig : boxes.areaSmall);
    const std::string& other =
        cells ? (big ? boxes.cellsSmall : boxes.cellsBig) : (big ? boxes.areaSmall : boxes.areaBig);
    Verdict verdict;
    const auto value = NumberOf(own);
    if (!value || *value <= 0) {
        verdict.refusal = kNotPositive;
        return verdict;
    }
    // The other threshold's box read as a number; a text there makes the check itself fail,
    // as the conversion of a text to a number does.
    const auto bound = NumberOf(other);
    // The entry itself was tested first, so a bad entry is refused even when the other box holds
    // text.
    if (!bound) {
        verdict.failure = "Type mismatch";
        return verdict;
    }
    // Equal thresholds are refused too: 500 against 500 fails from either side.
    if (big ? *bound >= *value : *bound <= *value) {
        verdict.refusal = big ? kNotAboveSmall : kNotBelowBig;
        return verdict;
    }
    // With dCF 0.5, 2.5 cells round to 2 and give area 1, while area 1.25 gives 2.5 cells,
    // unrounded.
    if (big ? boxes.bigEnabled : boxes.smallEnabled)
        verdict.converted = platform::com::FormatDouble(
            cells ? platform::com::RoundHalfEven(*value) * dCF : *value / dCF);
    return verdict;
}

} // namespace tools::watershed::StreamThresholds
