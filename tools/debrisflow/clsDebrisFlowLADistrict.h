#pragma once

#include "tools/shell/RequestCommand.h"

#include <memory>

namespace tools::debrisflow
{

class frmDebrisFlowLADistrict;

/// Debris Flow Computation (LA District): for every drainage area (the selected ones when the
/// layer has a selection) the debris flow of the LA District method, from its area, the relief
/// ratio of its longest flow path and the peak flow, rainfall and fire factor fields chosen on
/// the form, written into the chosen field with a status text in its Comment field.
class clsDebrisFlowLADistrict final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Debris Flow Computation (LA District)"; }
    std::string Message() override
    {
        return "Debris flow computation for a drainage area using LA District Method";
    }
    std::string Name() override { return "DebrisFlowLADistrict"; }
    std::string Tooltip() override { return Message(); }

    /// The library's one LA District form, made on first use.
    static std::shared_ptr<frmDebrisFlowLADistrict> Form();

  protected:
    std::int32_t HelpContext() const override { return 106; }
    std::string HelpTopicFallback() override { return "Debris Flow Computation LA District"; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    platform::com::ObjectPtr UserForm() override;
    void OnCreated() override;
};

} // namespace tools::debrisflow
