/*
 * Describes a menu to the host as data: the row order is the menu order, and the host creates the
 * entries from their ProgIDs. Both the count and the item look-up read the same table, so they
 * cannot disagree.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace tools::shell
{

/// The Terrain Preprocessing definition of the library ("TerrainPreprocessing").
class clsMenuTerPreProcessing final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Terrain Preprocessing"; }
    std::string Name() override { return "TerrainPreprocessing"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        GetBarItemInfo(kItems, pos, itemDef);
    }

    // The flags give six groups: position 0, 1 to 3, 4 to 8, 9 to 11, 12 to 14 and 15 to 18. The
    // declared length must grow with the rows: too many rows fail to compile, but too few leave
    // empty entries that ItemCount still counts.
    static constexpr std::array<BarItem, 19> kItems = {{
        {"Quellith9.clsDataMgmtTerrain", true},
        {"Quellith9.clsDEMAgree", true},
        {"Quellith9.clsBuildWalls", false},
        {"Quellith9.clsFillSinks", false},
        {"Quellith9.clsFlowDirection", true},
        {"Quellith9.clsFlowAccumulation", false},
        {"Quellith9.clsStreamDefinition", false},
        {"Quellith9.clsStreamSegmentation", false},
        {"Quellith9.clsWatershedDelineation", false},
        {"Quellith9.clsWatershedPolyPro", true},
        {"Quellith9.clsStreamSegmentlinePro", false},
        {"Quellith9.clsAggregatedWatershed", false},
        {"Quellith9.clsDrainagePoint", true},
        {"Quellith9.clsCatchmentLongestFp", false},
        {"Quellith9.clsAdjointLongestFP", false},
        {"Quellith9.clsSlope", true},
        {"Quellith9.clsSlopeGE30", false},
        {"Quellith9.clsSlopeGE30N", false},
        {"Quellith9.clsWeightFac", false},
    }};
};

} // namespace tools::shell
