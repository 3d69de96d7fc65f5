#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

#include <string>

namespace framework
{
class QvProgWorkMgr;
}
namespace framework::common
{
class dCollection;
}

namespace exchange
{

/// "Set Workspace" of the identifier steps: the geodatabase whose layers are cross-referenced and
/// updated. OK stores an accepted path as the "Workspace" of the function "UniqueIDXRef".
class frmBrowseForWorkspace final : public platform::ui::Form
{
  public:
    frmBrowseForWorkspace();

    /// Takes "FunctionName", "Title", "HelpTopic" and "Workspace".
    void init(framework::common::dCollection& dParams, framework::QvProgWorkMgr* oNerinMgrIn);

    bool bOk = false;
    std::string SourceWks;
    std::string DefaultLocation;

    platform::ui::Label Label3{*this, "Label3", {120, 150, 1000, 255}};
    platform::ui::TextBox txtSourceWks{*this, "txtSourceWks", {1140, 120, 6000, 315}};
    platform::ui::CommandButton cmdBrowseSourceWks{
        *this, "cmdBrowseSourceWks", {7200, 120, 375, 315}};
    platform::ui::Frame fraCommands{*this, "fraCommands", {2280, 480, 3255, 615}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {120, 180, 915, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {1170, 180, 915, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2220, 180, 915, 375}};

  private:
    void cmdOK_Click();

    framework::QvProgWorkMgr* m_manager = nullptr;
    std::string m_title;
    std::string m_helpTopic;
    bool m_browsing = false;
};

} // namespace exchange
