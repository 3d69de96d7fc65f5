#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::watershed
{

/// Flow Path Parameters from 3D Line: the length, slopes and elevations of each longest flow path
/// (the selected ones, or all), from the Z values of each 3D path, and its 10 % and 85 % points in
/// Slp1085Point.
class clsFlowPathParameters3D final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Flow Path Parameters from 3D Line"; }
    std::string Message() override { return "Determine flow path Parameters from 3D line"; }
    std::string Name() override { return "FlowPathParameters3D"; }
    std::string Tooltip() override { return "Computes flow path Parameters"; }

  protected:
    std::int32_t HelpContext() const override { return 119; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::watershed
