#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{
class QvFields;
}
namespace platform::gdb
{
class Row;
}

/// The arithmetic of a global watershed's parameters: the value of the whole watershed from its
/// local part and its upstream units, as the tool library's aggregation and the watershed
/// server's parameter requests both compute it.
namespace basin::common::GlobalAggregation
{

/// Statistic codes of GetArrayStatistic.
enum StatisticCode : std::int32_t {
    kSum = 1,
    kMinimum = 2,
    kMaximum = 3,
    kMean = 4,
    kCount = 5,
    kMedian = 6,
    kMode = 7,
    kStandardDeviation = 8,
};

/// The code of a statistic name ("Sum", "Minimum", "Maximum", "Average", "Count", "Median",
/// "Mode", "StandardDeviation"), trimmed and without regard to case; nothing for another name.
std::optional<std::int32_t> StatisticCodeOf(std::string_view name);

/// The statistic of positions 1 to n of the array: 1 sum, 2 minimum, 3 maximum, 4 mean,
/// 5 count, 6 median, 7 mode (the value of the first longest run of equal values after an
/// ascending sort; the largest value when none repeats), 8 standard deviation (of a sample:
/// divided by n - 1; 0 for one value). Median and mode sort the caller's array. Returns 0 for
/// n = 0, an unknown code, or values that are not numbers; *pFailed (when given) tells the
/// last case apart from a real 0.
double GetArrayStatistic(std::vector<platform::com::Variant>& vArray, std::int32_t n,
                         std::int32_t lStatCode, bool* pFailed = nullptr);

using Units = std::vector<std::shared_ptr<platform::gdb::Row>>;

/// Writes the largest minus the smallest of the parameter's MINVALUE and MAXVALUE (its
/// additional parameters, left there by the local part's computation) and each unit's
/// sInputField1 and sInputField2 values into sOutputField of the global feature and stores it.
/// 0, or -1 when a value is missing, Null or not a number.
std::int16_t AggregateRangeParameter(const Units& units, platform::gdb::Row& pGlobalFeature,
                                     framework::QvFields& cQvFields,
                                     const std::string& sInputField1,
                                     const std::string& sInputField2,
                                     const std::string& sOutputField);

/// Writes the statistic sOperation (a name of StatisticCodeOf, or "WeightedAverage") of the
/// local feature's sOutputField value followed by each unit's sInputField value into the global
/// feature's sOutputField and stores it. A weighted average, (local value x local weight +
/// sum of unit value x unit weight) / (sum of the weights), reads sWeightedField on all of them
/// and needs weights that do not sum to 0. 0, or -1 when a field or value is missing, Null or
/// not a number, or the operation is unknown.
std::int16_t AggregateStatisticParameter(const Units& units, platform::gdb::Row& pLocalFeature,
                                         platform::gdb::Row& pGlobalFeature,
                                         const std::string& sInputField,
                                         const std::string& sOutputField,
                                         const std::string& sWeightedField,
                                         const std::string& sOperation);

} // namespace basin::common::GlobalAggregation
