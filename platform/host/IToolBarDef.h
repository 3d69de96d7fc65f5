#pragma once

#include "platform/com/Object.h"
#include "platform/host/ItemDef.h"

#include <cstdint>
#include <string>

namespace platform::host
{

/// A toolbar the host builds: its caption, its name and its items. An item whose ProgID names
/// a menu definition becomes a drop-down menu on the toolbar.
class IToolBarDef : public virtual com::Object
{
  public:
    virtual std::string Caption() = 0;
    virtual std::string Name() = 0;
    virtual std::int32_t ItemCount() = 0;
    /// Fills itemDef for the item at pos (0 first); a pos out of range leaves it unchanged.
    virtual void GetItemInfo(std::int32_t pos, ItemDef& itemDef) = 0;
};

} // namespace platform::host
