#pragma once

#include "platform/host/ICommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvProgWorkMgr;
}
namespace framework::common
{
class dCollection;
}
namespace platform::host
{
class Application;
}

namespace basin::regression
{

/// "Similar Gage Selection": from the one selected watershed's parameter values and a tolerance
/// per parameter (the "Select Parameters" dialog), selects the stream gages whose parameters all
/// lie within their bands, and optionally only those of the watershed's region. Nothing is
/// written; the gage layer's selection is the only result.
class QRFGageSelect final : public platform::host::ICommand
{
  public:
    /// Not read by the command.
    std::string K_FUNCTIONNAME = "QRFParam";

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Similar Gage Selection"; }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return "QRF Similar Gage Selection."; }
    std::string Name() override { return "QRFGageSelect"; }
    std::string Tooltip() override { return "QRF Simlar Gage Selection."; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

    /// Puts the region's entry (counted from 1) of "RANGES" into "DefaultRange": unchanged when
    /// there is no list or the region lies beyond it, "50" for a region that is not a number of
    /// 1 or more.
    static void SetRegionRange(framework::common::dCollection& params, const std::string& region);

  private:
    std::int32_t SelectSimilarGages(framework::QvProgWorkMgr& manager);

    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace basin::regression
