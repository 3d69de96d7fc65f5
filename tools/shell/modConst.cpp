#include "tools/shell/modConst.h"

#include "framework/ProgWorkMgr.h"
#include "platform/com/ClassId.h"
#include "platform/host/Application.h"
#include "platform/sys/LibraryLocation.h"
#include "tools/shell/Quellith9Context.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tools::shell::modConst
{

namespace
{

std::string TrimmedUpper(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    std::string out(text.substr(first, last - first + 1));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

} // namespace

bool SameTag(std::string_view left, std::string_view right)
{
    return TrimmedUpper(left) == TrimmedUpper(right);
}

framework::QvLayerCreation CreationRuleOf(std::string_view outputTag)
{
    static const std::set<std::string> createdByTool = {
        "AGREEDEM",      "WALLEDDEM",   "NERINDEM",      "FLOWDIRGRID", "FLOWACCGRID",
        "STREAMGRID",    "LINKGRID",    "CATCHMENTGRID", "WSHSLOPE",    "WSHSLOPEGE30",
        "WSHSLOPEGE30N", "WEIGHTEDFAC", "SHADEDRELIEF",  "CATCHMENT",   "DRAINAGELINE"};
    static const std::set<std::string> cleared = {
        "ADJOINTCATCHMENT", "DRAINAGEPOINT", "LONGESTFLOWPATHADJCAT", "NERINEDGE", "NERINJUNCTION",
        "WAMLINK",          "WAMNODE",       "HUCREGIONTABLE"};
    static const std::set<std::string> clearedVerbose = {"SUBWATERSHED", "SUBWATERSHEDPOINT"};
    const std::string tag = TrimmedUpper(outputTag);
    if (createdByTool.contains(tag))
        return framework::E_CreatedByBIF;
    if (cleared.contains(tag))
        return framework::E_CanCreateAndClear;
    if (clearedVerbose.contains(tag))
        return framework::E_CanCreateAndClearVerbose;
    return framework::E_CanCreateOrAppend;
}

std::string LibraryFolder()
{
    std::string folder = platform::sys::LibraryFile(reinterpret_cast<const void*>(&LibraryFolder))
                             .parent_path()
                             .string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool BindFramework(const std::shared_ptr<platform::host::Application>& pApp,
                   std::string_view sXMLFileName)
{
    auto& context = Quellith9Context::Instance();
    if (context.bFrameworkBound)
        return false;
    context.sLibraryPath = LibraryFolder();
    const auto classId = platform::com::ClassId::FromProgId(kFrameworkProgId);
    context.pProgWorkMgr = pApp ? std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
                                      pApp->FindExtensionByCLSID(classId))
                                : nullptr;
    if (!context.pProgWorkMgr)
        return false;
    context.sConfigName =
        context.pProgWorkMgr->LoadXml(context.sLibraryPath + std::string(sXMLFileName));
    // An empty name makes the framework answer from its default configuration, whose name it
    // then gives back.
    if (context.sConfigName.empty())
        context.sConfigName = "DefaultConfig";
    context.sHelpFile = context.pProgWorkMgr->GetHelpFileName(context.sConfigName);
    return !context.sConfigName.empty();
}

} // namespace tools::shell::modConst
