#include "utilities/SetTargetLocations.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvXmlMgr.h"
#include "framework/common/QvKeyConstants.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/ui/ListDialog.h"
#include "utilities/LibraryWindows.h"

#include <vector>

namespace utilities
{

void SetTargetLocations::OnClick()
{
    try {
        UnloadXmlManagerWindow();
        const auto framework = FindFramework();
        if (!framework || !framework->pXMLMgr())
            return;
        const auto configRoot = framework->pXMLMgr()->GetNodeByName(
            framework->GetResString(framework::common::E_RootNodeName));
        if (!configRoot || !configRoot.FirstChild())
            return;
        std::vector<std::string> names;
        int preselected = 0;
        for (auto child = configRoot.FirstChild(); child; child = child.NextSibling()) {
            names.push_back(child.NodeName());
            if (!m_lastConfiguration.empty() && names.back() == m_lastConfiguration)
                preselected = static_cast<int>(names.size()) - 1;
        }
        const auto& app = framework->pApp();
        const auto chosen = platform::ui::ShowListDialog("Select a Node to set target location.",
                                                         names, preselected, app ? app->hWnd() : 0);
        if (!chosen) {
            platform::host::Application::ReportCancel("");
            return;
        }
        const auto map = framework->pMap();
        const std::string mapName = map ? map->Name() : std::string();
        m_lastConfiguration = names.at(static_cast<std::size_t>(*chosen));
        // Left without locations (the user's cancel, or a refusal the host tells from it).
        if (!framework->VerifyTargetLocation(1, m_lastConfiguration, mapName))
            platform::host::Application::ReportCancel("");
    } catch (const std::exception& error) {
        EndClickQuietly(error);
    }
}

} // namespace utilities
