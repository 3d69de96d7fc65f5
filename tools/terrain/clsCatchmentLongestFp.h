#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Longest Flow Path for Catchments: for every catchment polygon (Catchment) the flow path down
/// FlowDirGrid from the cell of its outline farthest, in flow length, from the end of the
/// drainage, clipped to the catchment, in LongestFlowPathCat with the catchment's NerinID as
/// DrainID and the whole path's length as LengthDown. A run replaces the paths of the catchments
/// it processes and leaves the others; a catchment whose path has no length inside it is named
/// in the closing text.
class clsCatchmentLongestFp final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Longest Flow Path for Catchments"; }
    std::string Message() override { return "Determine longest flow path for Catchments"; }
    std::string Name() override { return "LongestFlowPathCatchment"; }
    std::string Tooltip() override { return "Computes longest flow path for catchments"; }

    /// The worker: 0, 20000 when cancelled, else the number of the error that stopped it (the
    /// worker has shown it). The title is not used.
    std::int32_t LongestFlowpathCatWk(const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title);

  protected:
    std::int32_t HelpContext() const override { return 106; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    void Run() override;
    std::string SuccessText(const DriverTexts& texts) const override;

  private:
    std::string m_withoutPath; // the last run's lines naming the catchments without a path
};

} // namespace tools::terrain
