/*
 * Gives the host a fixed menu: it asks ItemCount for the number of positions, then GetItemInfo for
 * each one's ProgID and group flag, which come from a single table.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace tools::shell
{

/// The Attribute Tools definition of the library ("AttributeTools").
class clsMenuAttributeTools final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Attribute Tools"; }
    std::string Name() override { return "AttributeTools"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        GetBarItemInfo(kItems, pos, itemDef);
    }

    // True starts a new group. Position 9 stays in the group begun at 8, 10 and 11 each begin one,
    // and 12 joins that of 11. Tests address these positions by number.
    static constexpr std::array<BarItem, 13> kItems = {{
        {"Quellith9.clsDataMgmtAttrib", true},
        {"Quellith9.clsAssignNerinID", true},
        {"Quellith9.clsGenerateFNTN", false},
        {"Quellith9.NextDownStreamIDSameFC", false},
        {"Quellith9.clsCalcDSLEdges", true},
        {"Quellith9.clsCalcDSLJunctions", false},
        {"Quellith9.clsNextDSJunctions", false},
        {"Quellith9.clsStoreAreaOutlets", false},
        {"Quellith9.clsConsolidate", true},
        {"Quellith9.clsAccumulate", false},
        {"Chronel9.TSMenu", true},
        {"Basinkit9.WSHGetParams", true},
        {"Quellith9.clsGlobalParameter", false},
    }};
};

} // namespace tools::shell
