#include "exchange/modConst.h"

#include "exchange/Shuttleway9Context.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/modUtils.h"
#include "platform/com/ClassId.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"

#include <chrono>
#include <cmath>

namespace exchange::modConst
{

namespace xml = platform::xml;

std::string LibraryFolder()
{
    std::string folder = platform::sys::LibraryFile(reinterpret_cast<const void*>(&LibraryFolder))
                             .parent_path()
                             .string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool initApp(const std::shared_ptr<platform::host::Application>& pApp, std::string_view sXmlName)
{
    auto& context = Shuttleway9Context::Instance();
    context.m_bInitAppCalled = true;
    try {
        if (!context.m_pProgWorkMgr) {
            if (!pApp)
                return false;
            context.m_pProgWorkMgr = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
                pApp->FindExtensionByCLSID(platform::com::ClassId::FromProgId(kFrameworkProgId)));
            if (!context.m_pProgWorkMgr)
                return false;
            context.m_pUtils = context.m_pProgWorkMgr->pUtils();
        }
        context.m_sAppPath = LibraryFolder();
        context.m_sConfigName =
            context.m_pProgWorkMgr->LoadXml(context.m_sAppPath + std::string(sXmlName));
        context.m_sHelpFile =
            context.m_sAppPath + context.m_pProgWorkMgr->GetHelpFileName(context.m_sConfigName);
        return !context.m_sConfigName.empty();
    } catch (...) {
        Message("From initApp:" + ErrorText(std::current_exception()));
        return false;
    }
}

int Message(std::string_view text, int style, std::string_view title)
{
    return platform::ui::MsgBox(std::string(text), style, std::string(title));
}

double SecondsOfDay()
{
    using namespace std::chrono;
    return std::fmod(duration<double>(system_clock::now().time_since_epoch()).count(), 86400.0);
}

std::string ErrorText(std::exception_ptr error)
{
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    return std::to_string(trapped.Number()) + ", " + trapped.Description();
}

void ShowDialogHelp(std::intptr_t hWnd, framework::QvProgWorkMgr* manager, std::string_view topic)
{
    try {
        if (!manager)
            return;
        const auto& context = Shuttleway9Context::Instance();
        // The library's own configuration first: a configuration of another root name would
        // otherwise never find its help file.
        std::string config = context.m_sConfigName;
        std::string helpFile = manager->GetHelpFileName(config);
        if (helpFile.empty()) {
            config = "NerinConfig";
            helpFile = manager->GetHelpFileName(config);
        }
        if (helpFile.empty()) {
            Message(topic);
            return;
        }
        std::string folder = manager->GetProgramParam(config, manager->GetResString(138), "");
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        if (UCase(helpFile).find(UCase(folder)) == std::string::npos)
            helpFile = folder + helpFile;
        if (context.m_pUtils)
            context.m_pUtils->OpenHelpFile(hWnd, helpFile, topic);
    } catch (const std::exception&) {
        // help that cannot be shown leaves the dialog as it is
    }
}

xml::XmlNode FunctionNode(std::string_view function)
{
    const auto& context = Shuttleway9Context::Instance();
    if (!context.m_pProgWorkMgr)
        throw platform::Error(91, "Shuttleway9", std::string(kMsgNotLoaded));
    return context.m_pProgWorkMgr->GetFunctionNode(context.m_sConfigName, function, "");
}

xml::XmlNode ChildNamed(const xml::XmlNode& parent, std::string_view name, bool bIgnoreCase)
{
    if (!parent)
        return {};
    const std::string wanted = bIgnoreCase ? UCase(name) : std::string(name);
    for (const auto& child : parent.ChildNodes()) {
        if (child.NodeType() != xml::XmlNodeType::Element)
            continue;
        if ((bIgnoreCase ? UCase(child.NodeName()) : child.NodeName()) == wanted)
            return child;
    }
    return {};
}

xml::XmlNode ChildWithTag(const xml::XmlNode& parent, std::string_view name,
                          std::string_view tagName)
{
    if (!parent)
        return {};
    for (const auto& child : parent.ChildNodes())
        if (child.NodeType() == xml::XmlNodeType::Element && child.NodeName() == name &&
            child.GetAttribute("TagName").value_or("") == tagName)
            return child;
    return {};
}

std::string FunctionParam(std::string_view function, std::string_view param)
{
    const auto node = ChildNamed(FunctionNode(function), param);
    return node ? node.Text() : std::string();
}

bool SetFunctionParam(std::string_view function, std::string_view param, std::string_view text)
{
    auto node = ChildNamed(FunctionNode(function), param);
    if (!node)
        return false;
    node.SetText(text);
    return true;
}

bool PutFunctionParam(std::string_view function, std::string_view param, std::string_view text)
{
    auto functionNode = FunctionNode(function);
    if (!functionNode)
        return false;
    auto node = ChildNamed(functionNode, param);
    if (!node) {
        const auto document = functionNode.OwnerDocument();
        if (!document)
            return false;
        node = functionNode.AppendChild(document->CreateElement(param));
    }
    node.SetText(text);
    return true;
}

bool IsNumeric(std::string_view text) { return platform::com::IsNumericText(text); }

std::int64_t RoundedNumber(std::string_view text)
{
    return static_cast<std::int64_t>(
        platform::com::RoundHalfEven(platform::com::Variant(std::string(text)).ToDouble()));
}

std::string UCase(std::string_view text) { return framework::modUtils::UCase(text); }
std::string Trim(std::string_view text) { return framework::modUtils::Trim(text); }

} // namespace exchange::modConst
