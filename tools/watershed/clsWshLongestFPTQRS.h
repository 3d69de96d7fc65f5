#pragma once

#include "tools/shell/RequestCommand.h"

#include <memory>
#include <string>
#include <vector>

namespace tools::watershed
{

class frmFlowPathTQRS;

/// Longest Flow Path TQRS Method: for each drainage area (the selected ones, or all) the flow
/// path started from the small headwater basins of its stream heads (by a big and a small
/// stream threshold the user confirms in "Stream Thresholds"), or, without a stream head, from
/// its rim cell of greatest flow length; the longest trace is written to LongestFlowPath with
/// the area's NerinID in DrainID. Each area is stored in an edit session of its own; an area
/// where no path can start is skipped, and the closing text names it.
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
    /// The success text, naming the areas the run skipped.
    std::string SuccessText(const shell::DriverTexts& texts) const override;

  private:
    /// The NerinIDs ("Null" for none) of the areas of the last run that had no start cell:
    /// skipped, they keep what they had, and the run goes on.
    std::vector<std::string> m_skipped;
    /// The thresholds dialog: loaded at first use, kept hidden after OK, unloaded after Cancel.
    std::unique_ptr<frmFlowPathTQRS> m_form;
};

} // namespace tools::watershed
