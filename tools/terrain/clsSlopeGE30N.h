#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Slope greater than 30 and facing North: the WshSlopeGE30 value where the aspect of RawDEM, in
/// whole degrees, lies from 0 to 60 or from 300 on, 0 elsewhere (flat cells too), written as
/// WshSlopeGE30N.
class clsSlopeGE30N final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Slope greater than 30 and facing North"; }
    std::string Message() override
    {
        return "Determine Slope greater than 30 grid for a DEM and facing North";
    }
    std::string Name() override { return "Slope greater than 30 and facing North"; }
    std::string Tooltip() override { return "Slope greater than 30 and facing North"; }

  protected:
    std::string FunctionName() override { return "SlopeGreaterThan30N"; }
    std::int32_t HelpContext() const override { return 99; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
