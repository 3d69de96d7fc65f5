#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Slope grid from the raw elevation grid RawDEM in percent rise, with the z-factor of its vertical
/// unit (questions when the unit must be assumed), written as WshSlope.
class clsSlope final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Slope"; }
    std::string Message() override { return "Determine Slope grid for a DEM"; }
    std::string Name() override { return "Slope"; }
    std::string Tooltip() override { return "Slope"; }

  protected:
    std::int32_t HelpContext() const override { return 25; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
