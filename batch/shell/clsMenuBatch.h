/*
 * Describes a menu to the host by answering its questions about caption, name, item count and
 * items, with the items taken from one compile-time array.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace batch::shell
{

/// The batch menu: the five batch options, from the shortest chain to the full one.
class clsMenuBatch final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Batch Terrain Preprocessing"; }
    std::string Name() override { return "MenuBatch"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        tools::shell::GetBarItemInfo(kItems, pos, itemDef);
    }

    // The declared size 5 is what ItemCount reports; with fewer initialisers the remaining entries
    // would be value-initialised and still be counted.
    static constexpr std::array<tools::shell::BarItem, 5> kItems = {{
        {"Stagerun9.clsOption3", false},
        {"Stagerun9.clsOption5", false},
        {"Stagerun9.clsOption2", false},
        {"Stagerun9.clsOption4", false},
        {"Stagerun9.clsOption1", false},
    }};
};

} // namespace batch::shell
