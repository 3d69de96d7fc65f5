#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::watershed
{

/// Drainage Area Centroid: for each drainage area (the selected ones, or all) its area centroid, or
/// the point of its boundary nearest to it when the centroid lies outside, written to Centroid with
/// the area's NerinID in DrainID.
class clsWshCentroid final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Drainage Area Centroid"; }
    std::string Message() override { return "Determine drainage area centroid"; }
    std::string Name() override { return "DrainageAreaCentroid"; }
    std::string Tooltip() override { return "Catchment Centroid"; }

  protected:
    std::int32_t HelpContext() const override { return 68; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::watershed
