#include "exchange/frmBrowseLocation.h"

#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/sys/OutputRun.h"

namespace exchange
{

namespace gdb = platform::gdb;

namespace
{

std::intptr_t HostWindow()
{
    const auto app = platform::host::Application::Running();
    return app ? app->hWnd() : 0;
}

bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A personal geodatabase path names its file by one of the two endings.
bool PersonalGeodatabasePath(const std::string& path)
{
    const std::string upper = modConst::UCase(modConst::Trim(path));
    return EndsWith(upper, ".MDB") || EndsWith(upper, ".GPKG");
}

} // namespace

bool BrowseWorkspace(std::string& sLocation, std::string& sName, const char* title)
{
    auto chosen = Shuttleway9Context::Instance().OwnUtils().BrowseForWorkSpace(
        HostWindow(), sLocation, sName, false, title);
    return chosen && !sName.empty();
}

frmBrowseLocation::frmBrowseLocation() : platform::ui::Form("frmBrowseLocation")
{
    SetCaption("Set Workspace");
    SetSize(7710, 2010);
    SetTopMost(true);
    Label3.SetCaption("Source Workspace");
    Label4.SetCaption("Target Workspace");
    cmdBrowseSourceWks.SetCaption("...");
    cmdBrowseTargetWks.SetCaption("...");
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdBrowseSourceWks.Click = [this] {
        BrowseInto(txtSourceWks, SourceWks, m_browsing, "Select Source Workspace");
    };
    cmdBrowseTargetWks.Click = [this] {
        BrowseInto(txtTargetWks, TargetWks, m_browsing, "Select Target Workspace");
    };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdHelp.Click = [this] { modConst::ShowDialogHelp(HostWindow(), m_manager, m_helpTopic); };
    cmdCancel.Click = [this] {
        bOk = false;
        Unload();
    };
}

void frmBrowseLocation::init(framework::common::dCollection& dParams,
                             framework::QvProgWorkMgr* oNerinMgrIn)
{
    m_manager = oNerinMgrIn;
    bOk = false;
    m_browsing = false;
    m_functionName = dParams.GetValueString("FunctionName");
    m_title = dParams.GetValueString("Title");
    m_helpTopic = dParams.GetValueString("HelpTopic");
    SourceWks = dParams.GetValueString("FromWorkspace");
    TargetWks = dParams.GetValueString("ToWorkspace");
    txtSourceWks.SetText(SourceWks);
    txtTargetWks.SetText(TargetWks);
    if (m_title.empty())
        m_title = "Set Workspaces";
    SetCaption(m_title);
}

void BrowseInto(platform::ui::TextBox& box, std::string& property, bool& browsing,
                const char* title)
{
    if (browsing)
        return;
    browsing = true;
    std::string location = box.Text();
    std::string name;
    bool chosen = false;
    try {
        chosen = BrowseWorkspace(location, name, title);
    } catch (const std::exception&) {
        chosen = false;
    }
    browsing = false;
    if (chosen) {
        property = name;
        box.SetText(name);
    }
}

std::string frmBrowseLocation::CheckSource()
{
    if (SourceWks.empty())
        return "The Source workspace is not set.";
    std::string path = SourceWks;
    auto workspace = m_manager->pUtils()->OpenVectorWorkSpace(path, HostWindow());
    if (!workspace)
        return SourceWks + " is not a correct source workspace.";
    if (workspace->Kind() == gdb::WorkspaceKind::PersonalGeodatabase &&
        !PersonalGeodatabasePath(SourceWks))
        return "Source workspace " + SourceWks + " is not a correct geodatabase workspace.";
    if (workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
        return "Source workspace must be a geodatabase.";
    return {};
}

std::string frmBrowseLocation::CheckTarget(bool& missing)
{
    missing = false;
    if (TargetWks.empty())
        return "The Target workspace is not set.";
    auto& utils = *m_manager->pUtils();
    std::string path = TargetWks;
    auto workspace = utils.OpenVectorWorkSpace(path, HostWindow());
    if (workspace) {
        if (workspace->Kind() == gdb::WorkspaceKind::PersonalGeodatabase &&
            !PersonalGeodatabasePath(TargetWks))
            return "Target workspace " + TargetWks + " is not a correct workspace.";
        if (workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
            return "Target workspace must be a geodatabase (local or Dembrel).";
        return {};
    }
    if (!PersonalGeodatabasePath(TargetWks))
        return "Target workspace " + TargetWks + " is not a correct workspace.";
    missing = true;
    return {};
}

std::string frmBrowseLocation::CreateTarget()
{
    auto& utils = *m_manager->pUtils();
    bool existed = false;
    std::string folder;
    auto created = utils.CreateMDBWorkSpace(modConst::Trim(TargetWks), existed, folder);
    if (!created)
        return "Target workspace " + TargetWks + " is not a correct workspace.";
    if (!existed) {
        std::string source = SourceWks;
        if (auto from = utils.OpenVectorWorkSpace(source, HostWindow()))
            utils.CopyDomains(from, created);
    }
    return {};
}

void frmBrowseLocation::cmdOK_Click()
{
    SourceWks = txtSourceWks.Text();
    TargetWks = txtTargetWks.Text();
    bOk = false;
    if (!m_manager)
        return;
    // Both locations are checked before either is written, so that a refused target leaves
    // the configuration as it was. The checks open the workspaces for a look: that belongs to
    // no run. A target still to be made is the run's first output.
    std::string refusal;
    bool missing = false;
    {
        const platform::sys::OutsideRun outside;
        refusal = CheckSource();
        if (refusal.empty())
            refusal = CheckTarget(missing);
    }
    if (refusal.empty() && missing)
        refusal = CreateTarget();
    if (!refusal.empty()) {
        modConst::Message(refusal);
        return;
    }
    // A function the user wrote without the locations gets them: the run then exchanges between
    // the workspaces chosen here, not whatever an empty location opens.
    modConst::PutFunctionParam(m_functionName, "FromWorkspace", SourceWks);
    modConst::PutFunctionParam(m_functionName, "ToWorkspace", TargetWks);
    modConst::SetFunctionParam("UniqueIDXRef", "Workspace", TargetWks);
    bOk = true;
    Hide();
}

} // namespace exchange
