#pragma once

#include "tools/shell/RequestCommand.h"

#include <memory>

namespace tools::debrisflow
{

class frmDebrisFlowDischarge;

/// Debris Flow Computation: for every burned drainage area (the selected ones when the layer
/// has a selection) the peak discharge and the probability of a debris flow in the 25-, 10-, 5-
/// and 2-year storms whose rainfall intensities the form takes, from the nine parameters Debris
/// Flow Parameters wrote, into twelve fields of the drainage areas.
class clsDebrisFlow final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Debris Flow Computation"; }
    std::string Message() override { return "Debris flow computation for a drainage area"; }
    std::string Name() override { return "DebrisFlow"; }
    std::string Tooltip() override { return Message(); }

    /// The library's one discharge form, made on first use.
    static std::shared_ptr<frmDebrisFlowDischarge> Form();

  protected:
    std::int32_t HelpContext() const override { return 105; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    std::string SuccessText(const shell::DriverTexts& texts) const override;
    platform::com::ObjectPtr UserForm() override;
    void OnCreated() override;

  private:
    std::int64_t m_negativeDischarges = 0;
};

} // namespace tools::debrisflow
