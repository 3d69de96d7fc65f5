#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::watershed
{

/// Data Management Watershed Processing: one layer dialog binding every tag of watershed
/// processing to an existing layer of the map (all optional inputs); nothing else.
class clsDataMgmtWshed final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Data Management Watershed Processing"; }
    std::string Message() override
    {
        return "Specify existing feature classes to be used in analyses";
    }
    std::string Name() override { return "WshedDataMgmt"; }
    std::string Tooltip() override { return "Data management for watershed processing"; }

  protected:
    std::int32_t HelpContext() const override { return 89; }
    bool HasWorker() const override { return false; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr&, const std::shared_ptr<framework::QvLayers>&,
                        const std::string&) override
    {
        return 0;
    }
};

} // namespace tools::watershed
