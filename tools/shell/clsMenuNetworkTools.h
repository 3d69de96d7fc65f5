/*
 * Describes a five-item menu as a constant table that the host reads position by position; the
 * classes behind the ProgIDs are not needed to compile it.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace tools::shell
{

/// The Network Tools definition of the library ("NetworkTools").
class clsMenuNetworkTools final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Network Tools"; }
    std::string Name() override { return "NetworkTools"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        GetBarItemInfo(kItems, pos, itemDef);
    }

    // The flags give three groups: position 0 alone, 1 to 2, and 3 to 4. A row inserted with true
    // splits the group it lands in.
    static constexpr std::array<BarItem, 5> kItems = {{
        {"Quellith9.clsDataMgmtNet", true},
        {"Quellith9.clsNerinNetworkGen", true},
        {"Quellith9.clsWAMSchemaGeneration", false},
        {"Quellith9.clsGetFlowDir", true},
        {"Quellith9.clsSetFlowDir", false},
    }};
};

} // namespace tools::shell
