/*
 * Binds the library to the host's framework extension and gives the commands their shared message
 * boxes. BindFramework writes its findings into the one Stagerun9Context but only reads
 * bFrameworkBound; its callers store the returned value there, so a failed bind is tried again by
 * the next command created. RefusedInLayoutView is the test a command makes before it acts.
 */
#include "batch/engine/modConst.h"

#include "batch/engine/Stagerun9Context.h"
#include "framework/ProgWorkMgr.h"
#include "platform/com/ClassId.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/ui/MsgBox.h"

namespace batch::engine::modConst
{

std::string LibraryFolder()
{
    // The function's own address tells which loaded library contains it, so the path is this
    // library's and not the host program's.
    std::string folder = platform::sys::LibraryFile(reinterpret_cast<const void*>(&LibraryFolder))
                             .parent_path()
                             .string();
    // parent_path drops the separator: "/opt/gis/lib.so" gives "/opt/gis", then "/opt/gis/". A
    // root folder already ends in one and gets no second.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool BindFramework(const std::shared_ptr<platform::host::Application>& pApp,
                   std::string_view sXMLFileName)
{
    auto& context = Stagerun9Context::Instance();
    if (context.bFrameworkBound)
        return true;
    context.sLibraryPath = LibraryFolder();
    context.pProgWorkMgr =
        pApp ? std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
                   pApp->FindExtensionByCLSID(platform::com::ClassId::FromProgId(kFrameworkProgId)))
             : nullptr;
    if (!context.pProgWorkMgr)
        return false;
    context.sConfigName =
        context.pProgWorkMgr->LoadXml(context.sLibraryPath + std::string(sXMLFileName));
    // An empty name makes the framework answer from its default configuration.
    if (context.sConfigName.empty())
        context.sConfigName = "DefaultConfig";
    context.sHelpFile = context.pProgWorkMgr->GetHelpFileName(context.sConfigName);
    return true;
}

void ShowMessage(std::string_view text, std::string_view title)
{
    platform::ui::MsgBox(std::string(text), platform::ui::kOkOnly,
                         std::string(title.empty() ? kTitle : title));
}

bool RefusedInLayoutView(const platform::host::Application& application, std::string_view title)
{
    const auto document = application.Document();
    if (!document || !document->IsPageLayoutActive())
        return false;
    ShowMessage(kMsgLayoutView, title);
    return true;
}

} // namespace batch::engine::modConst
