#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Stream Definition: the cells of FlowAccGrid whose flow accumulation reaches the threshold
/// the user confirms in frmStreamThreshold become StreamGrid (1, NoData elsewhere); the
/// threshold is kept as the tag value "Threshold" of StreamGrid.
class clsStreamDefinition final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Stream Definition"; }
    std::string Message() override
    {
        return "Determine synthetic stream grid based on a flow accumulation threshold";
    }
    std::string Name() override { return "StreamDefinition"; }
    std::string Tooltip() override { return "StreamDefinition"; }

  protected:
    std::int32_t HelpContext() const override { return 5; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
