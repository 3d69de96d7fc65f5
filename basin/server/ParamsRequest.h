#pragma once

#include "framework/common/dCollection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::outside
{
class QrfScenario;
}

namespace basin::server
{

/// The seconds the parameter requests spent in each of their steps, summed over requests (the
/// benchmark reads them).
struct ParamsStepTimes {
    /// The regions on the region grid and the units' table; the parameters' set-up, extraction,
    /// aggregation and read-back; the regression and schema databases, the QRFproject documents
    /// and the regression runs; the whole request (the rest of it is the reply document).
    /// Apart: finding the stored watershed, and saving the edit.
    double zonal = 0, extraction = 0, database = 0, total = 0, lookup = 0, save = 0;
    std::int64_t requests = 0;
};

/// Adds the seconds from its making to its end to one of the step times.
class StepTimer
{
  public:
    StepTimer(ParamsStepTimes* times, double ParamsStepTimes::*step)
        : m_times(times), m_step(step), m_start(std::chrono::steady_clock::now())
    {
    }
    ~StepTimer()
    {
        if (m_times)
            m_times->*m_step +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

  private:
    ParamsStepTimes* m_times;
    double ParamsStepTimes::*m_step;
    std::chrono::steady_clock::time_point m_start;
};

/// What the steps of one parameter request share (the server window's members of these
/// requests), renewed by each request.
struct ParamsRequest {
    /// The TagName of the definition that computes the watershed's area.
    std::string sAreaParamTag;
    /// True while the regression may run for the current flow type.
    bool bRunRegression = true;
    /// Written by the QRFproject document: value text by regression parameter code, area text
    /// by region name (keys without regard to case, the first kept), and the code of the area
    /// parameter.
    std::shared_ptr<framework::common::dCollection> dParamValues =
        std::make_shared<framework::common::dCollection>();
    std::shared_ptr<framework::common::dCollection> dRegionAreas =
        std::make_shared<framework::common::dCollection>();
    std::string sAreaParamCode;
    /// Scenario 1 of the regression's last run.
    std::shared_ptr<const platform::outside::QrfScenario> pQrfScenario;
    bool bHasPredInt = true;
    std::string sFlowName;
    /// The debug level read at the start of the request.
    std::int16_t iDebug = 0;
    /// Where the request's step times are summed (nothing: not timed).
    ParamsStepTimes* times = nullptr;
    /// Where the statements of the request's databases go, when they are traced.
    std::shared_ptr<std::vector<std::string>> statementTrace;
    /// The server's log (the window's LogMessage without a start time).
    std::function<void(const std::string&)> log;
};

/// A line in the request's log.
inline void Log(const ParamsRequest& request, const std::string& text)
{
    if (request.log)
        request.log(text);
}

/// A region of a flow type and the watershed's area in it (numeric text).
struct RegionArea {
    std::string id;
    std::string area;
};

/// Named documents in the order they were added; a name already there keeps its document.
using NamedDocuments = std::vector<std::pair<std::string, std::string>>;

} // namespace basin::server
