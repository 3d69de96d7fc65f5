#include "timeseries/modShell.h"

#include "framework/ProgWorkMgr.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/StatusBar.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/Chronel9Context.h"

namespace timeseries
{

namespace
{

std::string ProgIdOf(std::string_view className)
{
    return std::string(kLibraryName) + "." + std::string(className);
}

} // namespace

std::shared_ptr<framework::QvProgWorkMgr> FindFramework(const platform::host::Application& pApp)
{
    return std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
        pApp.FindExtensionByCLSID(platform::com::ClassId::FromProgId(kFrameworkProgId)));
}

bool ConnectFramework(const platform::host::Application& pApp, std::string_view)
{
    auto& context = Chronel9Context::Instance();
    if (context.FrameworkBound)
        return false;
    try {
        if (context.LibraryFolder.empty())
            context.LibraryFolder =
                platform::sys::LibraryFile(reinterpret_cast<const void*>(&ConnectFramework))
                    .parent_path()
                    .string();
        if (context.LibraryFolder.empty() ||
            (context.LibraryFolder.back() != '/' && context.LibraryFolder.back() != '\\'))
            context.LibraryFolder += '/';
        auto manager = FindFramework(pApp);
        if (!manager)
            return false;
        context.ConfigName = manager->LoadXml(context.LibraryFolder + kConfigurationFile);
        context.LibraryHelpFile =
            context.LibraryFolder + manager->GetHelpFileName(context.ConfigName);
        return !context.ConfigName.empty();
    } catch (const std::exception&) {
        return false;
    }
}

void TSMenu::GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef)
{
    switch (pos) {
    case 0:
        itemDef.ID = ProgIdOf("TSDisplay");
        itemDef.Group = false;
        break;
    case 1:
        itemDef.ID = ProgIdOf("TSIdTrans");
        itemDef.Group = true;
        break;
    case 2:
        itemDef.ID = ProgIdOf("TSValueTrans");
        itemDef.Group = false;
        break;
    case 3:
        itemDef.ID = "Ferrywell9.clsDSSExport";
        itemDef.Group = true;
        break;
    default:
        break;
    }
}

void TSTools::GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef)
{
    if (pos != 0)
        return;
    itemDef.ID = ProgIdOf("TSMenu");
    itemDef.Group = false;
}

std::string TSCommand::HelpFile() { return Chronel9Context::Instance().LibraryHelpFile; }

void TSCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    if (!m_app)
        return;
    m_document = m_app->Document();
    if (KeepsStatusBar())
        m_statusBar = &m_app->GetStatusBar();
    auto& context = Chronel9Context::Instance();
    if (!context.FrameworkBound)
        context.FrameworkBound = ConnectFramework(*m_app, kConfigurationFile);
}

void TSCommand::OnClick()
{
    if (!m_app)
        return;
    auto progMgr = FindFramework(*m_app);
    if (!progMgr) {
        platform::ui::MsgBox(kNotLoaded);
        platform::host::Application::ReportFailure(kNotLoaded);
        return;
    }
    if (!progMgr->ConfigurationReadable(
            Chronel9Context::Instance().LibraryFolder + kConfigurationFile, Caption()))
        return;
    Run(*progMgr);
}

void TSCommand::ShowMsg(const std::string& strMsg)
{
    if (!m_statusBar)
        return;
    m_statusBar->SetMessage(0, strMsg);
    if (!m_statusBar->Visible())
        m_statusBar->SetVisible(true);
}

} // namespace timeseries
