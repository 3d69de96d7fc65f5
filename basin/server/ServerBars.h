/*
 * Describes a toolbar and a menu to the host as fixed lists of component identifiers. A caller
 * reads ItemCount and then asks GetItemInfo for the positions from 0 up; the commands themselves
 * are named here, not created.
 */
#pragma once

#include "platform/host/IMenuDef.h"
#include "platform/host/IToolBarDef.h"

#include <array>
#include <string>

namespace basin::server
{

/// The toolbar "Quiverel Setup 9": the server, Delete All, the preparation menu and the
/// Delineate map tool.
class WSHPToolBar final : public platform::host::IToolBarDef
{
  public:
    std::string Caption() override { return "Quiverel Setup 9"; }
    std::string Name() override { return "Quiverel Setup"; }
    std::int32_t ItemCount() override { return std::int32_t(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        // Positions 0 to 3 are valid; for another one itemDef keeps what the caller had in it.
        if (pos >= 0 && pos < ItemCount())
            itemDef = {kItems[std::size_t(pos)], 0, false};
    }

  private:
    // The size is written out: one entry too many does not compile, while one too few leaves a
    // null pointer that ItemCount still counts.
    static constexpr std::array<const char*, 4> kItems = {
        "Basinkit9.WSHSocket", "Basinkit9.WSHDeleteAll", "Basinkit9.MenuPrepro",
        "Basinkit9.WSHDelineate"};
};

/// The menu "Prepro Tools" of the server's data preparation commands.
class MenuPrepro final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Prepro Tools"; }
    std::string Name() override { return "PreproTools"; }
    std::int32_t ItemCount() override { return std::int32_t(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        if (pos >= 0 && pos < ItemCount())
            itemDef = {kItems[std::size_t(pos)], 0, false};
    }

  private:
    static constexpr std::array<const char*, 3> kItems = {
        "Basinkit9.WSHPreproRegions", "Basinkit9.WSHPreproZLine", "Basinkit9.WSHPreproZPoint"};
};

} // namespace basin::server
