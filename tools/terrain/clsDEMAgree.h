#pragma once

#include "tools/terrain/TerrainFormCommand.h"
#include "tools/terrain/frmDEMAgree.h"

namespace tools::terrain
{

/// DEM Reconditioning: the stream lines AgreeStream imposed on the raw elevation grid RawDEM by
/// the AGREE method (platform::analysis::Recondition), with the buffer in cells and the smooth
/// and sharp drops the user gives on frmDEMAgree, written as AgreeDEM. A result with negative
/// elevations may be raised at the user's word; an integer grid gives an integer result.
class clsDEMAgree final : public TerrainFormCommand<frmDEMAgree>
{
  public:
    std::string Caption() override { return "DEM Reconditioning"; }
    std::string Message() override { return "Impose drainage pattern in a DEM using AGREE method"; }
    std::string Name() override { return "DEMAgree"; }
    std::string Tooltip() override { return "DEM Reconditioning (AGREE)"; }

  protected:
    std::string FunctionName() override { return "DEMReconditioning"; }
    std::int32_t HelpContext() const override { return 22; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    /// Sets the form from the function "DEMReconditioning" of the configuration, then runs the
    /// driver.
    void Run() override;

  private:
};

} // namespace tools::terrain
