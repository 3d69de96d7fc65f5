/*
 * Describes the toolbar the host builds at its start. Its rows mix menus and single commands in
 * one table of ProgIDs, and the host finds out which is which when it resolves them, showing a
 * "Missing:" caption for those it cannot.
 */
#pragma once

#include "platform/host/IToolBarDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace tools::shell
{

/// The toolbar of the library ("Quellith Tools 9").
class clsToolBar final : public platform::host::IToolBarDef
{
  public:
    std::string Caption() override { return "Quellith Tools 9"; }
    std::string Name() override { return "Quellith Tools 9"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        GetBarItemInfo(kItems, pos, itemDef);
    }

    // The toolbar test repeats these rows in this order and reaches the watershed and attribute
    // menus at positions 2 and 3, so a moved row must be moved there as well.
    static constexpr std::array<BarItem, 13> kItems = {{
        {"Quellith9.clsMenuTerPreProcessing", false},
        {"Dralith9.clsMenu", false},
        {"Quellith9.clsMenuWshProcessing", false},
        {"Quellith9.clsMenuAttributeTools", false},
        {"Quellith9.clsMenuNetworkTools", false},
        {"Toolgrove9.QvUtilityTools", false},
        {"Quellith9.clsFlowPathTracing", false},
        {"Quellith9.clsPntDelineate", false},
        {"Quellith9.clsBatchPointGeneration", false},
        {"Quellith9.clsRelateTool", false},
        {"Quellith9.clsGlobalDelineation", false},
        {"Quellith9.clsNextDownIDTrace", false},
        {"Quellith9.clsHelp", false},
    }};
};

} // namespace tools::shell
