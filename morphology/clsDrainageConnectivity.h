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
/// pitted drainage area gets one link per side, from its lowest vertex with a height down the
/// flow directions into the area, to the area's junction, its drainage point or where the path
/// leaves the area: a NerinEdge with junctions at both ends (made where none is) and a
/// BoundaryDrainageLine; the link row is then done. A vertex at the boundary command's mark for
/// NoData cells has no height, unless the whole line is at the mark and has a MinElev (a flat at
/// that height); a boundary whose points all lie on NoData cells is left as it is and named in
/// the closing text. One edit session holds the run; a failure discards it.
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
    /// The lines the last run's closing text adds: the boundaries it left unlinked for want of
    /// a point with a height, each named on a line of its own ("" when there were none).
    const std::string& UnlinkedText() const { return m_unlinked; }

  protected:
    std::int32_t Wrapper(std::int16_t silent,
                         const std::shared_ptr<platform::host::Application>& app) override
    {
        return DrainageConnectivityWp(silent, app);
    }

  private:
    std::string m_unlinked;
};

} // namespace morphology
