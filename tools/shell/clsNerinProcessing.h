/*
 * Describes a three-item menu to the host from a constant table, under a caption that differs from
 * its name, so a look-up by one does not find the other.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace tools::shell
{

/// The QuellithProcessing definition of the library ("VectorProcessing").
class clsNerinProcessing final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "QuellithProcessing"; }
    std::string Name() override { return "VectorProcessing"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        GetBarItemInfo(kItems, pos, itemDef);
    }

    // No row starts a group, so the three entries stand together without a division.
    static constexpr std::array<BarItem, 3> kItems = {{
        {"Quellith9.clsRasterProcessing", false},
        {"Quellith9.clsVectorProcessing", false},
        {"Toolgrove9.QvUtilityTools", false},
    }};
};

} // namespace tools::shell
