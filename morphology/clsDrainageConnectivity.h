#pragma once

#include "morphology/MorphologyCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework

namespace morphology
{

/// Drainage Connectivity Characterization: every included, not yet done boundary next to a
/// pitted drainage area gets one link per side, from its lowest vertex down the flow directions
/// into the area, to the area's junction, its drainage point or where the path leaves the area:
/// a NerinEdge with junctions at both ends (made where none is) and a BoundaryDrainageLine; the
/// link row is then done. One edit session holds the run; a failure discards it.
class clsDrainageConnectivity final : public MorphologyCommand
{
  public:
    clsDrainageConnectivity();

    std::int32_t DrainageConnectivityWp(std::int16_t isilent,
                                        const std::shared_ptr<platform::host::Application>& pApp);
    std::int32_t DrainageConnectivityWk(framework::QvProgWorkMgr& pQvProgMgr,
                                        const std::shared_ptr<framework::QvLayers>& cQvLayers,
                                        const std::string& sTitle, std::int64_t& lTotalCount,
                                        std::int64_t& lProcessedCount);

  protected:
    std::int32_t Wrapper(std::int16_t silent,
                         const std::shared_ptr<platform::host::Application>& app) override
    {
        return DrainageConnectivityWp(silent, app);
    }
};

} // namespace morphology
