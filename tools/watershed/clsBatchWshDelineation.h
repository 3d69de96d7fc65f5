#pragma once

#include "tools/shell/RequestCommand.h"

#include <cstdint>
#include <string>

namespace tools::watershed
{

/// Batch Watershed Delineation: for every batch point still open (BatchDone 0) the watershed of
/// its pour point, written to Watershed and WatershedPoint, and the point marked delineated (1)
/// or failed (-1). A point in a catchment is delineated inside the catchment and joined with the
/// adjoint catchment upstream; a point outside every catchment on the whole grid.
class clsBatchWshDelineation final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Batch Watershed Delineation"; }
    std::string Message() override { return "Batch watershed delineation"; }
    std::string Name() override { return "BatchWatershedDelineation"; }
    std::string Tooltip() override { return "Batch Watershed Delineation"; }

    /// The snap tolerance in cells read at creation (6 unless configured).
    std::int16_t SnapToleranceNumCells() const noexcept { return m_snapCells; }
    /// The result text of the last run.
    const std::string& ResultText() const noexcept { return m_resultText; }

  protected:
    std::int32_t HelpContext() const override { return 34; }
    void OnCreated() override;
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::string SuccessText(const shell::DriverTexts&) const override { return m_resultText; }
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;

  private:
    std::int16_t m_snapCells = 6;
    std::string m_resultText;
};

} // namespace tools::watershed
