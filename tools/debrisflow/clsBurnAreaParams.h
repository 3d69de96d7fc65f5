#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::debrisflow
{

/// Debris Flow Parameters: for every drainage area (the selected ones when the layer has a
/// selection) the areas burned at low, moderate and high severity (square metres), the basin
/// means of the four soil grids, the mean slope and the percentage of the basin sloping 30 per
/// cent or more, written into nine fields of the drainage areas.
class clsBurnAreaParams final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Debris Flow Parameters"; }
    std::string Message() override { return "Compute debris flow parameters for drainage area"; }
    std::string Name() override { return "DebrisFlowParameters"; }
    std::string Tooltip() override { return Message(); }

  protected:
    std::int32_t HelpContext() const override { return 104; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::debrisflow
