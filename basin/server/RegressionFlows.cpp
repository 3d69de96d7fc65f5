/*
 * Runs a regression document through the library and shapes its statistics for the reply.
 * CalculateFlows copies the scenario's figures into parallel lists, where one index stands for the
 * same statistic throughout. MonthOrder yields the sequence in which to list them, StatisticNames
 * their names and FlowLine the finished line. MonthOrder counts from 1, whereas FlowLine's index
 * into the lists counts from 0.
 */
#include "basin/server/RegressionFlows.h"

#include "basin/server/ParamTexts.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/outside/QrfProject.h"

#include <cmath>

namespace basin::server
{

namespace
{

namespace texts = ParamTexts;

/// The month names statistics are matched by: the same on every machine.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Attribute(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + texts::Xml(value) + "\"";
}

} // namespace

bool CalculateFlows(const std::string& document, platform::outside::QrfProject* project,
                    FlowResults& results, ParamsRequest& request)
{
    // Reset here because the caller's results may still hold the kind of an earlier run.
    results.errorKind = "Standard Error";
    try {
        // Thrown inside the try so that a missing library ends in the same log line and false as a
        // failed run.
        if (!project)
            throw platform::Error(platform::errors::kNotFound, "CalculateFlows",
                                  "The regression library is not loaded");
        project->LoadProject(document);
        request.pQrfScenario = project->Scenarios().at(0);
        const auto& scenario = *request.pQrfScenario;
        results.flows = scenario.Flows();
        results.years = scenario.EquivalentYears();
        results.errors = scenario.StandardErrors();
        // The first element alone decides for the whole list: prediction errors starting with 0
        // are passed over, and the estimation errors are then tested in the same way.
        if (!scenario.PredictionErrors().empty() && scenario.PredictionErrors()[0] != 0) {
            results.errors = scenario.PredictionErrors();
            results.errorKind = "Prediction Error";
        } else if (!scenario.EstimationErrors().empty() && scenario.EstimationErrors()[0] != 0) {
            results.errors = scenario.EstimationErrors();
            results.errorKind = "Estimation Error";
        }
    } catch (const platform::Error& e) {
        if (request.log)
            request.log("Error in calculate flow " + e.Description() + ".");
        return false;
    } catch (const std::exception& e) {
        if (request.log)
            request.log(std::string("Error in calculate flow ") + e.what() + ".");
        return false;
    }
    // Kept apart from the run above: a failure here costs only the intervals, while flows and
    // errors stay valid and the result is still true. The flag is only ever cleared here, never
    // set.
    try {
        results.intervals = request.pQrfScenario->PredictionIntervals();
    } catch (const std::exception&) {
        results.intervals.clear();
        request.bHasPredInt = false;
    }
    return true;
}

void StatisticNames(const std::string& statistic, std::string& replyName, std::string& fieldName)
{
    const std::string name = framework::modUtils::Trim(statistic);
    if (texts::IsNumber(name)) {
        replyName = "Q" + name;
        fieldName = replyName;
        // Only fractions have their dot replaced, and only in the field name: "2.33" gives Q2.33
        // for the reply and Q2_33 for the field.
        const double value = texts::Number(name);
        if (value != std::floor(value))
            for (char& c : fieldName)
                if (c == '.')
                    c = '_';
        return;
    }
    // Names that are not numbers lose their dots in both results, so "Q.a" becomes Qa twice.
    replyName.clear();
    for (const char c : name)
        if (c != '.')
            replyName += c;
    fieldName = replyName;
}

std::vector<std::int32_t> MonthOrder(const std::vector<std::string>& statistics)
{
    const auto n = std::int32_t(statistics.size());
    // The block size per month: 37 statistics give 36 / 12 = 3. Up to 7 statistics it is 0, since
    // 6 / 12 rounds to the even 0, and then no month is placed.
    const auto per = std::int32_t(platform::com::RoundHalfEven(double(n - 1) / 12.0));
    // Slot 0 is unused so that positions count from 1; a 0 elsewhere marks a free position.
    std::vector<std::int32_t> order(std::size_t(n) + 1, 0);
    if (n >= 1)
        order[1] = 1;
    for (std::int32_t i = 2; i <= n; ++i) {
        const std::string head =
            framework::modUtils::Trim(statistics[std::size_t(i - 1)]).substr(0, 3);
        for (std::int32_t m = 1; m <= 12; ++m) {
            if (head != kMonths[m - 1])
                continue;
            // The first statistic of a month places its whole block, so a month's statistics must
            // stand together. With 3 per month, "Mar_Q20" as statistic 2 fills positions 8, 9 and
            // 10 with 2, 3 and 4; "Mar_Q50" then finds them taken and changes nothing.
            for (std::int32_t k = 0; k < per; ++k) {
                const std::int32_t position = (m - 1) * per + k + 2;
                if (position <= n && order[std::size_t(position)] == 0)
                    order[std::size_t(position)] = i + k;
            }
            break;
        }
    }
    // Free positions, and blocks running past the end of the list, fall back to their own number.
    // Each result thus lies between 1 and n, and a caller can subtract 1 to index the list.
    for (std::int32_t p = 1; p <= n; ++p)
        if (order[std::size_t(p)] == 0 || order[std::size_t(p)] > n)
            order[std::size_t(p)] = p;
    order.erase(order.begin());
    return order;
}

std::string FlowLine(const std::string& name, const std::string& value, const FlowResults& results,
                     std::size_t j, bool hasIntervals, bool outOfRange)
{
    // An index past the end of a list gives a blank, as does a figure that rounds to 0. With two
    // digits 45.6 becomes "46".
    const auto figure = [&](const std::vector<double>& values, int digits) {
        if (j >= values.size())
            return std::string();
        const std::string text = texts::SignificantDigits(values[j], digits);
        return texts::Number(text) == 0 ? std::string() : text;
    };
    const std::string error = outOfRange ? std::string() : figure(results.errors, 2);
    std::string low, high;
    // The bounds do not go through the blanking of zeros above. 858.49 and 1831.3 are written as
    // 858 and 1830.
    if (hasIntervals && !outOfRange && j < results.intervals.size()) {
        low = texts::ThreeDigits(results.intervals[j][0]);
        high = texts::ThreeDigits(results.intervals[j][1]);
    }
    // The equivalent years are written even when a parameter is out of range; only error and
    // interval depend on that.
    return "<FLOW" + Attribute("name", name) + Attribute("value", value) +
           Attribute("error", error) + Attribute("equivyears", figure(results.years, 2)) +
           Attribute("lowpredint", low) + Attribute("highpredint", high) + "/>";
}

} // namespace basin::server
