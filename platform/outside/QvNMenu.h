#pragma once

#include "platform/host/BarItems.h"
#include "platform/host/IMenuDef.h"

#include <array>

namespace platform::com
{
class ComponentRegistry;
}
namespace platform::host
{
class ComponentCategories;
}

namespace platform::outside
{

/// Stands in for the outside network-utilities library's menu: "Network Utilities", listing the
/// commands of the tool library's "Network Tools" menu by ProgID.
class QvNMenu final : public host::IMenuDef
{
  public:
    static constexpr const char* kProgId = "QvUtilsNet9.QvNMenu";

    std::string Caption() override { return "Network Utilities"; }
    std::string Name() override { return "QvNMenu"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, host::ItemDef& itemDef) override
    {
        host::GetBarItemInfo(kItems, pos, itemDef);
    }

    static constexpr std::array<host::BarItem, 5> kItems = {{
        {"Quellith9.clsDataMgmtNet", false},
        {"Quellith9.clsNerinNetworkGen", false},
        {"Quellith9.clsWAMSchemaGeneration", false},
        {"Quellith9.clsGetFlowDir", false},
        {"Quellith9.clsSetFlowDir", false},
    }};
};

void RegisterNetworkMenu(com::ComponentRegistry& registry, host::ComponentCategories& categories);

} // namespace platform::outside
