#include "utilities/modToolgrove.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvXmlMgr.h"
#include "framework/common/QvKeyConstants.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/ui/ListDialog.h"
#include "platform/xml/XmlNode.h"
#include "utilities/ToolgroveCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace utilities::modToolgrove
{

namespace
{
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
} // namespace

void ShowHelpFile(framework::QvProgWorkMgr* framework, std::string_view configuration,
                  std::string_view helpTopic, std::intptr_t)
{
    if (framework == nullptr)
        return;
    std::string helpFile = framework->GetHelpFileName(configuration);
    std::string folder = framework->GetProgramParam(
        configuration, framework->GetResString(framework::common::E_DllPath), "");
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (Upper(helpFile).find(Upper(folder)) == std::string::npos)
        helpFile = folder + helpFile;
    const auto& app = framework->pApp();
    if (!app)
        return;
    try {
        // The host's help shows documents of its help folders only, and never runs a file.
        app->Help().Show(helpFile, std::string(helpTopic));
    } catch (const platform::Error& error) {
        ShowMessage(error.Description());
    }
}

void ShowConfigHelp(framework::QvProgWorkMgr* framework, std::string_view helpTopic,
                    std::intptr_t hWnd)
{
    if (framework == nullptr || !framework->pXMLMgr())
        return;
    const auto root = framework->pXMLMgr()->GetNodeByName(
        framework->GetResString(framework::common::E_RootNodeName));
    if (!root)
        return;
    const std::string defaultName = framework->GetResString(framework::common::E_DefaultNodeName);
    std::vector<std::string> names;
    for (auto child = root.FirstChild(); child; child = child.NextSibling())
        if (child.NodeType() == platform::xml::XmlNodeType::Element &&
            child.NodeName() != defaultName)
            names.push_back(child.NodeName());
    std::string chosen;
    if (names.size() > 1) {
        const auto& app = framework->pApp();
        const auto position = platform::ui::ShowListDialog("Select a Node to set target location.",
                                                           names, 0, app ? app->hWnd() : 0);
        if (position)
            chosen = names[static_cast<std::size_t>(*position)];
    } else if (names.size() == 1) {
        chosen = names.front();
    }
    if (!chosen.empty())
        ShowHelpFile(framework, chosen, helpTopic, hWnd);
}

bool IsInRange(std::string_view text, double lower, double upper)
{
    const std::string value(text);
    const char* begin = value.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    if (*begin == '\0')
        return false;
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0' && lower <= number && number <= upper;
}

} // namespace utilities::modToolgrove
