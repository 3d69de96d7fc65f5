#pragma once

#include "tools/shell/RequestCommand.h"

#include <cstdint>
#include <string>

namespace tools::watershed
{

/// Batch Subwatershed Delineation: the open batch points (BatchDone 0) become pour points of
/// one watershed operation over the flow directions, so that each subwatershed ends where the
/// next one upstream begins; the subwatersheds get new NerinIDs and their points the DrainID
/// of their subwatershed.
class BatchSubWshDelineation final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Batch Subwatershed Delineation"; }
    std::string Message() override { return "Batch subwatershed delineation"; }
    std::string Name() override { return "BatchSubWatershedDelineation"; }
    std::string Tooltip() override { return "Batch Subwatershed Delineation"; }

    std::int16_t SnapToleranceNumCells() const noexcept { return m_snapCells; }

  protected:
    std::int32_t HelpContext() const override { return 75; }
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
