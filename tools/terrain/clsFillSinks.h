#pragma once

#include "tools/terrain/TerrainCommand.h"

#include <memory>

namespace tools::terrain
{

class frmFillSink;

/// Fill Sinks: the elevation grid DEM with its sinks filled (all of them, or those no deeper than
/// the threshold the user gives on frmFillSink, in the grid's z-units), except inside the sink
/// polygons SinkPoly (the selected ones, else all), where the input elevations stay; written as
/// NerinDEM in the DEM's cell type.
class clsFillSinks final : public TerrainCommand
{
  public:
    clsFillSinks();
    ~clsFillSinks() override;

    std::string Caption() override { return "Fill Sinks"; }
    std::string Message() override { return "Fill sinks in a DEM"; }
    std::string Name() override { return "FillSinks"; }
    std::string Tooltip() override { return "Fill Sinks"; }

    /// The command's form, loaded with the command and kept while it lives.
    frmFillSink& Form() const { return *m_form; }

  protected:
    std::int32_t HelpContext() const override { return 2; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    platform::com::ObjectPtr UserForm() override;
    void OnCreated() override;
    /// Sets the form from the function "FillSinks" of the configuration, then runs the driver.
    void Run() override;

  private:
    std::shared_ptr<frmFillSink> m_form;
    double m_fillThreshold = 10;
    double m_fillAll = 1;
};

} // namespace tools::terrain
