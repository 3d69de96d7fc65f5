#pragma once

#include "tools/attributes/UpstreamStatistics.h"
#include "tools/shell/modUtilsGeneral.h"

#include <cstdint>
#include <utility>

namespace tools::attributes
{

/// The statistic code of the option chosen on a form with the statistic options of the
/// accumulation and consolidation forms (optSum to optStandardDeviation, optWeightedAverage);
/// Sum when none is chosen.
template <class Form> std::int32_t ChosenStatistic(const Form& form)
{
    using namespace shell::modUtilsGeneral;
    const std::pair<const platform::ui::OptionButton*, std::int32_t> options[] = {
        {&form.optSum, kSum},
        {&form.optMin, kMinimum},
        {&form.optMax, kMaximum},
        {&form.optAverage, kMean},
        {&form.optCount, kCount},
        {&form.optMedian, kMedian},
        {&form.optMode, kMode},
        {&form.optStandardDeviation, kStandardDeviation},
        {&form.optWeightedAverage, UpstreamStatistics::kWeightedAverage}};
    for (const auto& [option, code] : options)
        if (option->Value() != 0)
            return code;
    return kSum;
}

} // namespace tools::attributes
