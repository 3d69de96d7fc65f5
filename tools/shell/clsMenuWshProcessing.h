/*
 * Describes a menu whose last entry is itself a menu; the host nests it by following the ProgID,
 * so nothing here refers to the submenu's class.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace tools::shell
{

/// The Watershed Processing definition of the library ("WatershedProcessing").
class clsMenuWshProcessing final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Watershed Processing"; }
    std::string Name() override { return "WatershedProcessing"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        GetBarItemInfo(kItems, pos, itemDef);
    }

    // The flags give five groups: position 0, 1 to 2, 3 to 6, 7 to 8 and 9. The toolbar test
    // expects ten rows with the submenu at position 9, so a new row means changing that test too.
    static constexpr std::array<BarItem, 10> kItems = {{
        {"Quellith9.clsDataMgmtWshed", true},
        {"Quellith9.clsBatchWshDelineation", true},
        {"Quellith9.BatchSubWshDelineation", false},
        {"Quellith9.clsWshCentroid", true},
        {"Quellith9.clsWshLongestFP", false},
        {"Quellith9.clsWshLongestFPAdj", false},
        {"Quellith9.clsSubWshLongestFP", false},
        {"Quellith9.clsConstruct3DLine", true},
        {"Quellith9.clsSmooth3DLine", false},
        {"Quellith9.clsSubMenuLFPParams", true},
    }};
};

} // namespace tools::shell
