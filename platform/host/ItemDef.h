#pragma once

#include <string>

namespace platform::host
{

/// What a menu or toolbar definition tells the host about one of its items: the ProgID of the
/// command (or of a sub-menu's definition), a sub-type for commands with several faces, and
/// whether a separator (a new group) comes before it.
struct ItemDef {
    std::string ID;
    int SubType = 0;
    bool Group = false;
};

} // namespace platform::host
