#pragma once

#include "framework/common/dCollection.h"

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
    /// Where the statements of the request's databases go, when they are traced.
    std::shared_ptr<std::vector<std::string>> statementTrace;
    /// The server's log (the window's LogMessage without a start time).
    std::function<void(const std::string&)> log;
};

/// A region of a flow type and the watershed's area in it (numeric text).
struct RegionArea {
    std::string id;
    std::string area;
};

/// Named documents in the order they were added; a name already there keeps its document.
using NamedDocuments = std::vector<std::pair<std::string, std::string>>;

} // namespace basin::server
