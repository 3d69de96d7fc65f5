/*
 * Declares the command that marks slopes above 30, with its fixed menu texts. Request names the
 * grids, Texts supplies the titles and closing messages, and Worker does the computing and returns
 * a status. Worker relies on the tags that Request lists, so the two must change together.
 */
#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Slope greater than 30: 1 where the slope grid WshSlope (percent rise) is above 30, 0 elsewhere,
/// written as WshSlopeGE30.
class clsSlopeGE30 final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Slope greater than 30"; }
    std::string Message() override { return "Determine Slope greater than 30 grid for a DEM"; }
    std::string Name() override { return "Slope greater than 30"; }
    std::string Tooltip() override { return "Slope greater than 30"; }

  protected:
    std::string FunctionName() override { return "SlopeGreaterThan30"; }
    std::int32_t HelpContext() const override { return 97; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
