#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::network
{

/// Data Management Network Tools: one layer request for the nine tags of the network tools,
/// all inputs that may stay unset, with the layer dialog always shown; the framework keeps the
/// choices in the map's view of the configuration, where the other network tools find them
/// preselected. Nothing in the data changes; OK shows no message.
class clsDataMgmtNet final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Data Management Network Tools"; }
    std::string Message() override
    {
        return "Specify existing feature classes to be used in analyses";
    }
    std::string Name() override { return "NetDataMgmt"; }
    std::string Tooltip() override { return "Data management for network tools"; }

  protected:
    std::int32_t HelpContext() const override { return 91; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr&, const std::shared_ptr<framework::QvLayers>&,
                        const std::string&) override
    {
        return 0;
    }
    bool HasWorker() const override { return false; }
};

} // namespace tools::network
