#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::watershed
{

/// Smooth 3D Line: each line of Line3D (the selected ones, or all) copied into SmoothLine3D
/// with elevations that never rise from its first vertex to its last, linked back by Line3DID.
class clsSmooth3DLine final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Smooth 3D Line"; }
    std::string Message() override { return "Smooth 3D Line"; }
    std::string Name() override { return "Smooth3DLine"; }
    std::string Tooltip() override { return "Smooth 3D Line"; }

  protected:
    std::int32_t HelpContext() const override { return 115; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::watershed
