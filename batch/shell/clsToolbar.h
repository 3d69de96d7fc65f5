#pragma once

#include "platform/host/IToolBarDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace batch::shell
{

/// The toolbar of the library: the batch menu, the contact information and the help command.
class clsToolbar final : public platform::host::IToolBarDef
{
  public:
    std::string Caption() override { return "Batch Terrain Preprocessing 9"; }
    std::string Name() override { return "Batch Terrain Preprocessing 9"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        tools::shell::GetBarItemInfo(kItems, pos, itemDef);
    }

    static constexpr std::array<tools::shell::BarItem, 3> kItems = {{
        {"Stagerun9.clsMenuBatch", false},
        {"Stagerun9.clsContact", false},
        {"Stagerun9.clsHelp", false},
    }};
};

} // namespace batch::shell
