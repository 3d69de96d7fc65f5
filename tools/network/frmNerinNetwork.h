#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

#include <memory>
#include <string>

namespace platform::gdb
{
class Workspace;
}

namespace tools::network
{

/// "NerinNetwork Properties": the name and snap tolerance of the network that Nerin Network
/// Generation builds. The worker sets pWorkspace (the edge class's workspace), pFeatureDataset
/// (its feature dataset) and dMinSnapTolerance, shows the form modally and reads bCancel and the
/// two boxes. OK hides the form once the name is free in the workspace or the user had the
/// network of that name in the same feature dataset deleted; a name used in another feature
/// dataset gets "1" appended and the form stays.
class frmNerinNetwork final : public platform::ui::Form
{
  public:
    frmNerinNetwork();

    std::shared_ptr<platform::gdb::Workspace> pWorkspace;
    std::string pFeatureDataset;
    double dMinSnapTolerance = 0.0;
    /// True when the user cancelled.
    bool bCancel = true;

    platform::ui::Label lblNetworkName{*this, "lblNetworkName", {240, 240, 1455, 255}};
    platform::ui::TextBox txtNetworkName{*this, "txtNetworkName", {1800, 180, 2415, 315}};
    platform::ui::Label lblSnapTolerance{*this, "lblSnapTolerance", {240, 720, 1455, 255}};
    platform::ui::TextBox txtSnapTolerance{*this, "txtSnapTolerance", {1800, 660, 2415, 315}};
    platform::ui::Label lblWarning{*this, "lblWarning", {240, 1140, 3975, 495}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1080, 1800, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2400, 1800, 1095, 375}};

    /// The minimum as the form writes it.
    std::string MinimumText() const;

  private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void txtSnapTolerance_LostFocus();
};

} // namespace tools::network
