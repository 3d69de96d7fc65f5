#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::attributes
{

/// "Find Next Downstream Line": gives every line of one polyline class the NerinID of the line
/// that starts where it ends (judged by the digitised direction, through FROM_NODE and TO_NODE)
/// in NextDownID, -1 where no line follows. Of several lines starting there the one of the
/// lowest object id is taken; a line is never its own next line. When the layer request had to
/// add a node field, the lines are numbered first.
class NextDownStreamIDSameFC final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Find Next Downstream Line"; }
    std::string Name() override { return "FindNextDownstreamIDSameFC"; }
    std::string Message() override
    {
        return "Determine NextDownID in a line feature class (based on digitized direction)";
    }
    std::string Tooltip() override { return "Find Next DownstreamIDSameFC"; }

    /// The driver; silent suppresses only the closing texts.
    void FindNextDownstreamIDSameFCWp(std::int16_t& silent) { Driver(silent != 0); }
    /// The worker: 0 when all lines are written, 20000 after Esc, else the error's number.
    std::int32_t FindNextDownstreamIDSameFCWk(framework::QvProgWorkMgr& manager,
                                              const std::shared_ptr<framework::QvLayers>& layers,
                                              const std::string& title);
    /// The node step of the worker (no Esc); its caller does not use the result.
    std::int32_t GenerateFNodeTNodeWk(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title);

  protected:
    std::int32_t HelpContext() const override { return 80; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override
    {
        return FindNextDownstreamIDSameFCWk(manager, layers, title);
    }
};

} // namespace tools::attributes
