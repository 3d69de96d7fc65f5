#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Longest Flow Path for Adjoint Catchments: for every adjoint catchment (AdjointCatchment, with
/// its NerinID assigned) the catchment path of LongestFlowPathCat with the greatest LengthDown
/// among those whose midpoint lies inside it; from that path's start the flow is traced down
/// FlowDirGrid once more and clipped to the adjoint catchment, into LongestFlowPathAdjCat with
/// the adjoint catchment's NerinID as DrainID.
class clsAdjointLongestFP final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Longest Flow Path for Adjoint Catchments"; }
    std::string Message() override { return "Determine longest flow path for Adjoint Catchments"; }
    std::string Name() override { return "LongestFlowPathAdjCatchment"; }
    std::string Tooltip() override { return "Computes longest flow path for adjoint catchments"; }

  protected:
    std::int32_t HelpContext() const override { return 107; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    void Run() override;
};

} // namespace tools::terrain
