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

class frmDrainBoundary;

/// Drainage Boundary Characterization: for every drainage area (the selected ones, else all)
/// the lines it shares with its neighbours, and optionally with the outer edge of all areas,
/// draped on the terrain as DrainageBoundary lines with their range, one DrainConn link per
/// pair and the elevation-width-area slices of the section above each line in BndEWA.
class clsDrainageBoundary final : public MorphologyCommand
{
  public:
    clsDrainageBoundary();

    std::int32_t CalcElevationVolumeWp(std::int16_t isilent,
                                       const std::shared_ptr<platform::host::Application>& pApp);
    std::int32_t CalcElevationVolumeWk(framework::QvProgWorkMgr& pQvProgMgr,
                                       const std::shared_ptr<framework::QvLayers>& cQvLayers,
                                       const std::string& sTitle);

    /// The library's one dialog of the command.
    static std::shared_ptr<frmDrainBoundary> Form();
    const std::string& FailureText() const { return m_failure; }
    /// The last successful run's closing text: the boundaries it could not drape on the
    /// terrain, one line each, follow the success line.
    const std::string& CompletionText() const { return m_completion; }

  protected:
    std::int32_t Wrapper(std::int16_t silent,
                         const std::shared_ptr<platform::host::Application>& app) override
    {
        return CalcElevationVolumeWp(silent, app);
    }

  private:
    std::string m_failure;
    std::string m_completion;
};

} // namespace morphology
