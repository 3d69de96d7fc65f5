/*
 * Gathers the numbers of the local part and the upstream units into an array whose position 0 is a
 * placeholder, reduces it to one statistic and stores that in the global feature; a weighted
 * average is summed directly instead. The result is written last, after all inputs have been read,
 * so a missing input leaves the global feature untouched. Exceptions thrown during an aggregation
 * end as the return value -1.
 */
#include "basin/common/GlobalAggregation.h"

#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace basin::common::GlobalAggregation
{

namespace
{

using platform::com::Variant;
namespace gdb = platform::gdb;

std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // The early return guarantees a character to keep, so the second search succeeds too. Text
    // with two leading blanks, then a, a blank, b and a trailing blank starts at 2, ends at 4 and
    // yields 3 characters, inner blank included.
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

/// Shell sort of positions 1 to n, ascending.
void SortAscending(std::vector<Variant>& values, std::int32_t n)
{
    // Each gap is repeated until a pass makes no swap, and the final gap of 1 leaves neighbours in
    // order. Position 0 is never touched.
    for (std::int32_t gap = n / 2; gap > 0; gap /= 2) {
        std::int32_t limit = n - gap;
        for (;;) {
            std::int32_t lastSwap = 0;
            for (std::int32_t i = 1; i <= limit; ++i) {
                if (values.at(i).ToDouble() > values.at(i + gap).ToDouble()) {
                    std::swap(values[i], values[i + gap]);
                    lastSwap = i;
                }
            }
            if (lastSwap == 0)
                break;
            // Pairs beyond the last swap are already in order, so the next pass can stop earlier:
            // after a last swap at 5 with gap 1 it ends at 4. A limit below 1 gives a pass without
            // swaps, which ends the loop.
            limit = lastSwap - gap;
        }
    }
}

/// The value of a field of a feature as a number; nothing when the field is missing or the
/// value Null.
std::optional<double> NumberOf(const gdb::Row& row, const std::string& field)
{
    const int index = row.GetFields().FindField(field);
    if (index < 0)
        return std::nullopt;
    const Variant value = row.Value(index);
    // Tested before the conversion so that a missing value stays distinct from a real 0.
    if (value.IsNull() || value.IsEmpty())
        return std::nullopt;
    return value.ToDouble();
}

// A missing field is reported before the row is changed. An exception from SetValue or Store is
// not caught here; the calling aggregations turn it into -1.
std::int16_t WriteResult(gdb::Row& global, const std::string& field, double value)
{
    const int index = global.GetFields().FindField(field);
    if (index < 0)
        return -1;
    global.SetValue(index, Variant(value));
    global.Store();
    return 0;
}

} // namespace

std::optional<std::int32_t> StatisticCodeOf(std::string_view name)
{
    std::string key = Trim(name);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The texts must be lower case, since the name is lowered before the comparison. The mean is
    // found under "average" only.
    static const std::pair<const char*, std::int32_t> kNames[] = {
        {"sum", kSum},         {"minimum", kMinimum},
        {"maximum", kMaximum}, {"average", kMean},
        {"count", kCount},     {"median", kMedian},
        {"mode", kMode},       {"standarddeviation", kStandardDeviation}};
    for (const auto& [text, code] : kNames)
        if (key == text)
            return code;
    return std::nullopt;
}

double GetArrayStatistic(std::vector<Variant>& vArray, std::int32_t n, std::int32_t lStatCode,
                         bool* pFailed)
{
    // Cleared first, so the early returns for an empty array or an unknown code do not count as
    // failures.
    if (pFailed)
        *pFailed = false;
    if (n <= 0)
        return 0.0;
    try {
        if (lStatCode == kMedian || lStatCode == kMode) {
            SortAscending(vArray, n);
            if (lStatCode == kMedian) {
                // Five values give position 3; four give the mean of positions 2 and 3.
                if (n % 2 == 1)
                    return vArray.at((n - 1) / 2 + 1).ToDouble();
                return (vArray.at(n / 2).ToDouble() + vArray.at(n / 2 + 1).ToDouble()) / 2.0;
            }
            // After the sort position n holds the largest value, which stands if nothing repeats.
            double mode = vArray.at(n).ToDouble();
            std::int32_t bestRun = 0;
            std::int32_t run = 0;
            for (std::int32_t i = 2; i <= n; ++i) {
                if (vArray.at(i).ToDouble() == vArray.at(i - 1).ToDouble()) {
                    ++run;
                    // The run counts repeats, not values, and only a longer run replaces the mode:
                    // for 2, 2, 3, 3 both runs reach 1, so the result stays 2.
                    if (run > bestRun) {
                        bestRun = run;
                        mode = vArray[i].ToDouble();
                    }
                } else {
                    run = 0;
                }
            }
            return mode;
        }
        // With median and mode handled above, this check leaves standard deviation as the one code
        // that can reach the default branch below.
        if (lStatCode < kSum || lStatCode > kStandardDeviation)
            return 0.0;
        std::vector<double> values;
        values.reserve(static_cast<std::size_t>(n));
        // All values are converted before the code is looked at, so even a count fails on a Null.
        // If n exceeds the last position, at() throws and the handler below reports the failure.
        for (std::int32_t i = 1; i <= n; ++i) {
            const Variant& value = vArray.at(i);
            if (value.IsNull() || value.IsEmpty())
                throw platform::Error(platform::errors::kTypeMismatch, "GetArrayStatistic",
                                      "A value is not a number.");
            values.push_back(value.ToDouble());
        }
        double sum = 0.0;
        for (double v : values)
            sum += v;
        switch (lStatCode) {
        case kSum:
            return sum;
        case kMinimum:
            return *std::min_element(values.begin(), values.end());
        case kMaximum:
            return *std::max_element(values.begin(), values.end());
        case kMean:
            return sum / static_cast<double>(n);
        case kCount:
            return static_cast<double>(n);
        default: {
            // The divisor n - 1 would be 0 for a single value. For 2, 4 and 6 the mean is 4, the
            // squares sum to 8, and the root of 8 / 2 is 2.
            if (n < 2)
                return 0.0;
            const double mean = sum / static_cast<double>(n);
            double squares = 0.0;
            for (double v : values)
                squares += (v - mean) * (v - mean);
            return std::sqrt(squares / static_cast<double>(n - 1));
        }
        }
    } catch (const std::exception&) {
        if (pFailed)
            *pFailed = true;
        return 0.0;
    }
}

std::int16_t AggregateRangeParameter(const Units& units, gdb::Row& pGlobalFeature,
                                     framework::QvFields& cQvFields,
                                     const std::string& sInputField1,
                                     const std::string& sInputField2,
                                     const std::string& sOutputField)
{
    try {
        const auto parameter = cQvFields.GetQvFieldByTagName(sOutputField);
        if (!parameter)
            return -1;
        const auto keys = parameter->GetAdditionalParams();
        const std::string minimum = Trim(keys->GetValueString("MINVALUE"));
        const std::string maximum = Trim(keys->GetValueString("MAXVALUE"));
        if (minimum.empty() || maximum.empty())
            return -1;
        // Position 0 is the placeholder. A parameter range of 100 to 250 and one unit with 80 and
        // 300 give n = 4 and the result 300 - 80 = 220; without units it is 150.
        std::vector<Variant> values{Variant(), Variant(Variant(minimum).ToDouble()),
                                    Variant(Variant(maximum).ToDouble())};
        for (const auto& unit : units) {
            // A null unit pointer counts as a missing value, and one missing value ends the
            // aggregation, so no partial range is written.
            const auto low = unit ? NumberOf(*unit, sInputField1) : std::nullopt;
            const auto high = unit ? NumberOf(*unit, sInputField2) : std::nullopt;
            if (!low || !high)
                return -1;
            values.emplace_back(*low);
            values.emplace_back(*high);
        }
        const auto n = static_cast<std::int32_t>(values.size() - 1);
        bool failed = false;
        const double largest = GetArrayStatistic(values, n, kMaximum, &failed);
        const double smallest = GetArrayStatistic(values, n, kMinimum, &failed);
        if (failed)
            return -1;
        return WriteResult(pGlobalFeature, sOutputField, largest - smallest);
    } catch (const std::exception&) {
        return -1;
    }
}

std::int16_t AggregateStatisticParameter(const Units& units, gdb::Row& pLocalFeature,
                                         gdb::Row& pGlobalFeature, const std::string& sInputField,
                                         const std::string& sOutputField,
                                         const std::string& sWeightedField,
                                         const std::string& sOperation)
{
    try {
        std::string operation = Trim(sOperation);
        std::transform(operation.begin(), operation.end(), operation.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (operation == "WEIGHTEDAVERAGE") {
            const auto value = NumberOf(pLocalFeature, sOutputField);
            const auto weight = NumberOf(pLocalFeature, sWeightedField);
            if (!value || !weight)
                return -1;
            // A local value of 10 with weight 2 and one unit of 40 with weight 1 give 60 / 3 = 20.
            double products = *value * *weight;
            double weights = *weight;
            for (const auto& unit : units) {
                const auto unitValue = unit ? NumberOf(*unit, sInputField) : std::nullopt;
                const auto unitWeight = unit ? NumberOf(*unit, sWeightedField) : std::nullopt;
                if (!unitValue || !unitWeight)
                    return -1;
                products += *unitValue * *unitWeight;
                weights += *unitWeight;
            }
            // Floating-point division by zero does not throw, so without this test an infinity or
            // NaN could reach the field.
            if (weights == 0.0)
                return -1;
            return WriteResult(pGlobalFeature, sOutputField, products / weights);
        }
        // The operation is passed as received, because the lookup trims and lowers it itself.
        const auto code = StatisticCodeOf(sOperation);
        if (!code)
            return -1;
        const auto own = NumberOf(pLocalFeature, sOutputField);
        if (!own)
            return -1;
        // The local value takes position 1, so a count over three units gives 4.
        std::vector<Variant> values{Variant(), Variant(*own)};
        for (const auto& unit : units) {
            const auto unitValue = unit ? NumberOf(*unit, sInputField) : std::nullopt;
            if (!unitValue)
                return -1;
            values.emplace_back(*unitValue);
        }
        bool failed = false;
        const double result =
            GetArrayStatistic(values, static_cast<std::int32_t>(values.size() - 1), *code, &failed);
        if (failed)
            return -1;
        return WriteResult(pGlobalFeature, sOutputField, result);
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace basin::common::GlobalAggregation
