#pragma once

#include "morphology/MorphologyCommand.h"

#include <memory>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework

namespace morphology
{

class frmElevAreaVol;

/// Drainage Area Characterization: for every drainage area (the selected ones, else all) the
/// elevation range inside it and, plane by plane, the plan area of the terrain below the plane
/// and the volume between the plane and the terrain, as rows of the table DrainEAV keyed by the
/// area's NerinID; the area gets MinElev, MaxElev and IsDone. An area without an elevation
/// range (on NoData cells only, off the terrain, or within the exclusion areas) is named in the
/// closing text. All writes of a run are one edit session, saved when the loop ends and discarded
/// on any failure.
class clsDrainageArea final : public MorphologyCommand
{
  public:
    clsDrainageArea();

    std::int32_t CalcElevationVolumeWp(std::int16_t isilent,
                                       const std::shared_ptr<platform::host::Application>& pApp);
    std::int32_t CalcElevationVolumeWk(framework::QvProgWorkMgr& pQvProgMgr,
                                       const std::shared_ptr<framework::QvLayers>& cQvLayers,
                                       const std::string& sTitle);

    /// The library's one dialog of the command.
    static std::shared_ptr<frmElevAreaVol> Form();

    const std::string& CompletionText() const { return m_completion; }
    const std::string& FailureText() const { return m_failure; }

  protected:
    std::int32_t Wrapper(std::int16_t silent,
                         const std::shared_ptr<platform::host::Application>& app) override
    {
        return CalcElevationVolumeWp(silent, app);
    }

  private:
    std::string m_completion;
    std::string m_failure;
};

} // namespace morphology
