#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Drainage Line Processing: the stream links of LinkGrid traced along FlowDirGrid as the line
/// class DrainageLine, one line per link with a new NerinID, GridID = the link value, the nodes
/// FROM_NODE and TO_NODE of its ends and NextDownID, the NerinID of the line that starts where
/// it ends (-1 at an outlet).
class clsStreamSegmentlinePro final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Drainage Line Processing"; }
    std::string Message() override { return "Determine streams based on a stream link grid"; }
    std::string Name() override { return "DrainageLineProcessing"; }
    std::string Tooltip() override { return "Stream Segment Processing"; }

  protected:
    std::int32_t HelpContext() const override { return 33; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;

  private:
    /// Writes NextDownID of every line of the DrainageLine class in one edit operation
    /// "NEXTDOWN": 0, 20000 after Esc (nothing written), 20002 for a missing field or a line
    /// without nodes, or the number of another error. Reports its own errors.
    std::int16_t FindNextDownstreamIDSameFCWk(framework::QvProgWorkMgr& manager,
                                              const std::shared_ptr<framework::QvLayers>& layers,
                                              const std::string& title);
};

} // namespace tools::terrain
