/*
 * Describes a menu and a toolbar to the host from constant tables. Both classes answer ItemCount
 * from the size of their own kItems and pass the asked position with that table to GetBarItemInfo,
 * so count and entries stay in step.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "platform/host/IToolBarDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace morphology
{

/// The "Terrain Morphology" menu: data management, then the three characterisations.
class clsMenu final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Terrain Morphology"; }
    std::string Name() override { return "TerrainMorphology"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        tools::shell::GetBarItemInfo(kItems, pos, itemDef);
    }

    // Table order is menu order. The array size must change with the entries: too many do not
    // compile, while too few leave an empty item that ItemCount still counts.
    static constexpr std::array<tools::shell::BarItem, 4> kItems = {{
        {"Dralith9.clsLayerSetup", false},
        {"Dralith9.clsDrainageArea", true},
        {"Dralith9.clsDrainageBoundary", false},
        {"Dralith9.clsDrainageConnectivity", false},
    }};
};

/// The library's toolbar: the morphology menu alone.
class clsToolbar final : public platform::host::IToolBarDef
{
  public:
    std::string Caption() override { return "Terrain Morphology"; }
    std::string Name() override { return "Terrain Morphology"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        tools::shell::GetBarItemInfo(kItems, pos, itemDef);
    }

    // The menu is referred to by its program id, a string the compiler does not check against the
    // class.
    static constexpr std::array<tools::shell::BarItem, 1> kItems = {{
        {"Dralith9.clsMenu", false},
    }};
};

} // namespace morphology
