#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

#include <cstdint>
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

/// "Set Workspace" of an export or import: the source and target geodatabases. OK checks both
/// and writes them into the configuration function only when both are accepted (a missing
/// personal geodatabase target is created first, with the source's domains); the target also
/// becomes the workspace of the identifier steps.
class frmBrowseLocation final : public platform::ui::Form
{
  public:
    frmBrowseLocation();

    /// Takes "FunctionName", "Title", "HelpTopic", "FromWorkspace" and "ToWorkspace".
    void init(framework::common::dCollection& dParams, framework::QvProgWorkMgr* oNerinMgrIn);

    bool bOk = false;
    std::string SourceWks;
    std::string TargetWks;

    platform::ui::Label Label3{*this, "Label3", {120, 120, 2000, 255}};
    platform::ui::TextBox txtSourceWks{*this, "txtSourceWks", {120, 390, 6900, 315}};
    platform::ui::CommandButton cmdBrowseSourceWks{
        *this, "cmdBrowseSourceWks", {7080, 390, 375, 315}};
    platform::ui::Label Label4{*this, "Label4", {120, 780, 2000, 255}};
    platform::ui::TextBox txtTargetWks{*this, "txtTargetWks", {120, 1050, 6900, 315}};
    platform::ui::CommandButton cmdBrowseTargetWks{
        *this, "cmdBrowseTargetWks", {7080, 1050, 375, 315}};
    platform::ui::Frame fraCommands{*this, "fraCommands", {2160, 1380, 3255, 615}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {120, 180, 915, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {1170, 180, 915, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2220, 180, 915, 375}};

  private:
    void cmdOK_Click();
    /// The refusal of the source, "" when it is accepted.
    std::string CheckSource();
    /// The refusal of the target, "" when it is accepted; missing: the target is a personal
    /// geodatabase still to be made.
    std::string CheckTarget(bool& missing);
    /// Makes the missing target with the source's domains, as an output of the run the dialog
    /// serves: a run that fails or is cancelled takes it back.
    std::string CreateTarget();

    framework::QvProgWorkMgr* m_manager = nullptr;
    std::string m_functionName;
    std::string m_title;
    std::string m_helpTopic;
    bool m_browsing = false;
};

/// Opens the workspace the user picks with the library's own GIS helper, as both workspace
/// dialogs browse: sName the chosen geodatabase or connection file, sLocation its folder.
bool BrowseWorkspace(std::string& sLocation, std::string& sName, const char* title);

/// A "..." button of a workspace dialog: browses from the box's text (ignored while a browse of
/// the dialog is open) and puts the chosen workspace into the box and the property.
void BrowseInto(platform::ui::TextBox& box, std::string& property, bool& browsing,
                const char* title);

} // namespace exchange
