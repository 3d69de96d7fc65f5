#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Stream Segmentation: the stream links of StreamGrid along FlowDirGrid, one value per link,
/// writtenn/// as LinkGrid; the tag value "Threshold" of StreamGrid travels on to LinkGrid.
class clsStreamSegmentation final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Stream Segmentation"; }
    std::string Message() override { return "Determine stream segment grid"; }
    std::string Name() override { return "StreamSegmentation"; }
    std::string Tooltip() override { return "StreamSegmentation"; }

  protected:
    std::int32_t HelpContext() const override { return 6; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
