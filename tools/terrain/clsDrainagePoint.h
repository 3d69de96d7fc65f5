#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Drainage Point Processing: within every zone of CatchmentGrid the cells of largest flow
/// accumulation (FlowAccGrid) become points of DrainagePoint with the zone's GridID, a new
/// NerinID and as DrainID the NerinID of the Catchment polygon they lie in.
class clsDrainagePoint final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Drainage Point Processing"; }
    std::string Message() override { return "Determine drainage points"; }
    std::string Name() override { return "DrainagePointProcessing"; }
    std::string Tooltip() override { return "Drainage Point Processing"; }

  protected:
    std::int32_t HelpContext() const override { return 26; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    void Run() override;
};

} // namespace tools::terrain
