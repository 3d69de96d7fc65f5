#pragma once

#include "platform/host/ICommand.h"

#include <memory>
#include <string>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Application;
}

namespace basin::regression
{

/// "Basin Comparison": compares the one selected watershed with the selected stream gages in a
/// comparison table of the watershed's workspace (one row for the watershed, one per gage), the
/// gages' flows carried over to the watershed with the exponents of the regression workbook
/// (GageRatios.h), and shows the table in the host's table window. The workbook is only read.
/// The rows of the table are written in one edit of the watershed's workspace: a run that fails
/// leaves them as they were.
class QRFBasinCompare final : public platform::host::ICommand
{
  public:
    static constexpr const char* kProgId = "Basinkit9.QRFBasinCompare";

    /// Exposed by every command class of the library; not read by this one.
    std::string K_FUNCTIONNAME = "QRFParam";

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Basin Comparison"; }
    std::string Category() override { return "Basinkit"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return "QRF Basin Comparison."; }
    std::string Name() override { return "QRFBasinCompare"; }
    std::string Tooltip() override { return "QRF Basin Comparison."; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

  private:
    bool CompareBasinWithGages(framework::QvProgWorkMgr& manager);

    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace basin::regression
