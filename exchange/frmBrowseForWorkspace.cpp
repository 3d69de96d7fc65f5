#include "exchange/frmBrowseForWorkspace.h"

#include "exchange/frmBrowseLocation.h"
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

} // namespace

frmBrowseForWorkspace::frmBrowseForWorkspace() : platform::ui::Form("frmBrowseForWorkspace")
{
    SetCaption("Set Workspace");
    SetSize(7830, 1500);
    SetTopMost(true);
    Label3.SetCaption("Workspace");
    cmdBrowseSourceWks.SetCaption("...");
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdBrowseSourceWks.Click = [this] {
        if (m_browsing)
            return;
        m_browsing = true;
        std::string location = txtSourceWks.Text(), name;
        bool chosen = false;
        try {
            chosen = BrowseWorkspace(location, name, "Select Source Workspace");
        } catch (const std::exception&) {
            chosen = false;
        }
        m_browsing = false;
        if (chosen) {
            SourceWks = name;
            txtSourceWks.SetText(name);
        }
    };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdHelp.Click = [this] { modConst::ShowDialogHelp(HostWindow(), m_manager, m_helpTopic); };
    cmdCancel.Click = [this] {
        bOk = false;
        Unload();
    };
}

void frmBrowseForWorkspace::init(framework::common::dCollection& dParams,
                                 framework::QvProgWorkMgr* oNerinMgrIn)
{
    m_manager = oNerinMgrIn;
    bOk = false;
    m_browsing = false;
    m_title = dParams.GetValueString("Title");
    m_helpTopic = dParams.GetValueString("HelpTopic");
    SourceWks = dParams.GetValueString("Workspace");
    txtSourceWks.SetText(SourceWks);
    if (m_title.empty())
        m_title = "Set Workspaces";
    SetCaption(m_title);
}

void frmBrowseForWorkspace::cmdOK_Click()
{
    bOk = false;
    SourceWks = txtSourceWks.Text();
    // The check opens the workspace for a look only: it belongs to no run.
    const platform::sys::OutsideRun outside;
    if (SourceWks.empty()) {
        modConst::Message("The workspace is not set.");
        return;
    }
    if (!m_manager)
        return;
    std::string path = SourceWks;
    auto workspace = m_manager->pUtils()->OpenVectorWorkSpace(path, HostWindow());
    if (!workspace) {
        modConst::Message(SourceWks + " is not a correct workspace.");
        return;
    }
    if (workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder) {
        modConst::Message("Source workspace must be a geodatabase.");
        return;
    }
    const std::string upper = modConst::UCase(modConst::Trim(SourceWks));
    const auto endsWith = [&upper](std::string_view end) {
        return upper.size() >= end.size() &&
               upper.compare(upper.size() - end.size(), end.size(), end) == 0;
    };
    if (workspace->Kind() == gdb::WorkspaceKind::PersonalGeodatabase && !endsWith(".MDB") &&
        !endsWith(".GPKG")) {
        modConst::Message("Source workspace " + SourceWks +
                          " is not a correct geodatabase workspace.");
        return;
    }
    modConst::SetFunctionParam("UniqueIDXRef", "Workspace", SourceWks);
    bOk = true;
    Hide();
}

} // namespace exchange
