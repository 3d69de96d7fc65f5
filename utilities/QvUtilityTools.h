#pragma once

#include "platform/host/BarItems.h"
#include "platform/host/IMenuDef.h"

#include <array>

namespace utilities
{

/// The library's menu "Toolgrove": its commands and the outside network-utilities menu.
class QvUtilityTools final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Toolgrove"; }
    std::string Name() override { return "QvUtilityTools"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        platform::host::GetBarItemInfo(kItems, pos, itemDef);
    }

    static constexpr std::array<platform::host::BarItem, 9> kItems = {{
        {"Toolgrove9.QvListMaps", false},
        {"Toolgrove9.AddNewMap", false},
        {"Toolgrove9.SetTargetLocations", true},
        {"Toolgrove9.XmlEdit", true},
        {"Toolgrove9.QvMergeConfigXml", false},
        {"Toolgrove9.CreateIDTables", true},
        {"Toolgrove9.QvNerinIDSwitch", false},
        {"Toolgrove9.clsAssignNerinID", true},
        {"QvUtilsNet9.QvNMenu", true},
    }};
};

} // namespace utilities
