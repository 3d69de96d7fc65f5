/*
 * Describes a two-item menu that the host hangs below the watershed menu, whose last row carries
 * this definition's ProgID.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace tools::shell
{

/// The Longest Flow Path Parameters definition of the library ("LFPParamsTools").
class clsSubMenuLFPParams final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Longest Flow Path Parameters"; }
    std::string Name() override { return "LFPParamsTools"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        GetBarItemInfo(kItems, pos, itemDef);
    }

    // Both rows form one group here; the division before the submenu comes from the flag in the
    // parent's row. The toolbar test expects the 3D entry at position 1.
    static constexpr std::array<BarItem, 2> kItems = {{
        {"Quellith9.clsFlowPathParameters", false},
        {"Quellith9.clsFlowPathParameters3D", false},
    }};
};

} // namespace tools::shell
