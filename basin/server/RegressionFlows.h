#pragma once

#include "basin/server/ParamsRequest.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::outside
{
class QrfProject;
class QrfScenario;
} // namespace platform::outside

namespace basin::server
{

/// The results of one regression run, one element per flow statistic.
struct FlowResults {
    std::vector<double> flows, errors, years;
    std::vector<std::array<double, 2>> intervals;
    /// "Standard Error", "Prediction Error" or "Estimation Error".
    std::string errorKind = "Standard Error";
};

/// Runs a QRFproject document: request.pQrfScenario becomes the project's scenario 1, the
/// errors the prediction errors (or, without them, the estimation errors, or the standard
/// errors). Intervals that cannot be read clear request.bHasPredInt. False, after "Error in
/// calculate flow <reason>." in the log, when the document cannot be run.
bool CalculateFlows(const std::string& document, platform::outside::QrfProject* project,
                    FlowResults& results, ParamsRequest& request);

/// The reply's name of a statistic ("2" gives Q2, "2.33" Q2.33, "Jan_Q20" Jan_Q20) and its
/// field's name (Q2, Q2_33, Jan_Q20).
void StatisticNames(const std::string& statistic, std::string& replyName, std::string& fieldName);

/// The statistic index (from 1) written at each list position (from 1) of a low-flow list:
/// statistic 1 first, then the months' statistics in calendar order (English abbreviations),
/// (n - 1) / 12 per month, rounded halves to even.
std::vector<std::int32_t> MonthOrder(const std::vector<std::string>& statistics);

/// A FLOW line of a list: value to 3 significant digits, error and equivalent years to 2
/// (blank when they round to 0), the interval to 3; error and interval blank when a parameter
/// is out of range, the interval also without intervals.
std::string FlowLine(const std::string& name, const std::string& value, const FlowResults& results,
                     std::size_t j, bool hasIntervals, bool outOfRange);

} // namespace basin::server
