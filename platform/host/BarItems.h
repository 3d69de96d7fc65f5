#pragma once

#include "platform/host/ItemDef.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::host
{

/// One item of a toolbar or menu definition: the ProgID the host creates, and whether a new
/// group starts with it.
struct BarItem {
    std::string_view progId;
    bool group = false;
};

/// Writes the item at pos into the host's item definition; a position outside the items leaves
/// the definition untouched. No item sets a subtype.
inline void GetBarItemInfo(std::span<const BarItem> items, std::int32_t pos, ItemDef& itemDef)
{
    if (pos < 0 || static_cast<std::size_t>(pos) >= items.size())
        return;
    itemDef.ID = std::string(items[static_cast<std::size_t>(pos)].progId);
    itemDef.Group = items[static_cast<std::size_t>(pos)].group;
}

} // namespace platform::host
