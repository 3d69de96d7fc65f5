#include "morphology/modConst.h"

#include "framework/ProgWorkMgr.h"
#include "morphology/Dralith9Context.h"
#include "platform/com/ClassId.h"
#include "platform/host/Application.h"
#include "platform/sys/LibraryLocation.h"

namespace morphology::modConst
{

std::string LibraryFolder()
{
    std::string folder = platform::sys::LibraryFile(reinterpret_cast<const void*>(&LibraryFolder))
                             .parent_path()
                             .string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool ConnectFramework(const platform::host::Application* pApp, std::string_view sXmlName)
{
    auto& context = Dralith9Context::Instance();
    if (context.bFrameworkBound)
        return false;
    context.sLibraryPath = LibraryFolder();
    context.pProgWorkMgr =
        pApp ? std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
                   pApp->FindExtensionByCLSID(platform::com::ClassId::FromProgId(kFrameworkProgId)))
             : nullptr;
    if (!context.pProgWorkMgr)
        return false;
    context.sConfigName =
        context.pProgWorkMgr->LoadXml(context.sLibraryPath + std::string(sXmlName));
    context.sHelpFile =
        context.sLibraryPath + context.pProgWorkMgr->GetHelpFileName(context.sConfigName);
    return !context.sConfigName.empty();
}

} // namespace morphology::modConst
