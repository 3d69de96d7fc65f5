#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::attributes
{

/// "Generate From/To Node for Lines": numbers the end points of the lines of one polyline class
/// (ends within the search tolerance form one node) into FROM_NODE and TO_NODE.
class clsGenerateFNTN final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Generate From/To Node for Lines"; }
    std::string Name() override { return "GenerateFNodeTNode"; }
    std::string Message() override
    {
        return "Generate From_Node and To_Node attributes in a line feature class";
    }
    std::string Tooltip() override { return "Generate FromNode and ToNode fields"; }

    /// The driver; silent suppresses only the closing texts.
    void GenerateFNodeTNodeWp(std::int16_t& silent) { Driver(silent != 0); }
    /// The worker: 0 when all lines are written, 20000 after Esc, else the error's number.
    std::int32_t GenerateFNodeTNodeWk(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title);

  protected:
    std::string HelpTopicFallback() override { return "Generate From To Node for Lines"; }
    std::int32_t HelpContext() const override { return 79; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override
    {
        return GenerateFNodeTNodeWk(manager, layers, title);
    }
};

} // namespace tools::attributes
