#pragma once

#include "tools/shell/RequestCommand.h"

#include <memory>

namespace tools::watershed
{

class frmFlowPathTQRS;

/// Longest Flow Path TQRS Method: for each drainage area (the selected ones, or all) the flow
/// path started from the small headwater basins of its stream heads (by a big and a small
/// stream threshold the user confirms in "Stream Thresholds"), or, without a stream head, from
/// its rim cell of greatest flow length; the longest trace is written to LongestFlowPath with
/// the area's NerinID in DrainID. Each area is stored in an edit session of its own.
class clsWshLongestFPTQRS final : public shell::RequestCommand
{
  public:
    clsWshLongestFPTQRS();
    ~clsWshLongestFPTQRS() override;

    std::string Caption() override { return "Longest Flow Path TQRS Method"; }
    std::string Message() override
    {
        return "Determine longest flow path in a drainage area using TQRS method";
    }
    std::string Name() override { return "LongestFlowPathTQRS"; }
    std::string Tooltip() override
    {
        return "Computes longest flow path in the drainage area using TQRS method";
    }

  protected:
    std::int32_t HelpContext() const override { return 67; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;

  private:
    /// The thresholds dialog: loaded at first use, kept hidden after OK, unloaded after Cancel.
    std::unique_ptr<frmFlowPathTQRS> m_form;
};

} // namespace tools::watershed
