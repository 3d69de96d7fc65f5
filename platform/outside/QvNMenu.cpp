/*
 * Makes the network menu creatable by ProgID and files that same ProgID under the menus category,
 * where the host's menus are listed.
 */
#include "platform/outside/QvNMenu.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/host/ComponentCategories.h"

namespace platform::outside
{

void RegisterNetworkMenu(com::ComponentRegistry& registry, host::ComponentCategories& categories)
{
    registry.Register(QvNMenu::kProgId, [] { return com::ObjectPtr(std::make_shared<QvNMenu>()); });
    categories.Add(host::ComponentCategories::kMenus, QvNMenu::kProgId);
}

} // namespace platform::outside
