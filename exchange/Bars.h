#pragma once

#include "platform/host/IMenuDef.h"
#include "platform/host/IToolBarDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace exchange
{

/// The top menu "Shuttleway": the batch and the step-by-step submenus.
class QvSWYMenu final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Shuttleway"; }
    std::string Name() override { return "QvSWYMenu"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        tools::shell::GetBarItemInfo(kItems, pos, itemDef);
    }
    static constexpr std::array<tools::shell::BarItem, 2> kItems = {{
        {"Shuttleway9.QvBatch", true},
        {"Shuttleway9.QvStepByStep", true},
    }};
};

/// "Batch Data Exchange": the export and import that also update the identifiers.
class QvBatch final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Batch Data Exchange"; }
    std::string Name() override { return "QvBatchMenu"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        tools::shell::GetBarItemInfo(kItems, pos, itemDef);
    }
    static constexpr std::array<tools::shell::BarItem, 2> kItems = {{
        {"Shuttleway9.QvSWYDoExport", true},
        {"Shuttleway9.QvSWYDoImport", true},
    }};
};

/// "Step By Step Data Exchange": the four steps one at a time.
class QvStepByStep final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "Step By Step Data Exchange"; }
    std::string Name() override { return "QvStepByStepMenu"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        tools::shell::GetBarItemInfo(kItems, pos, itemDef);
    }
    static constexpr std::array<tools::shell::BarItem, 4> kItems = {{
        {"Shuttleway9.ExportFCR", false},
        {"Shuttleway9.ImportFCR", false},
        {"Shuttleway9.UniqueIDXRef", true},
        {"Shuttleway9.UniqueIDUpdate", false},
    }};
};

/// The toolbar: the set-up selection, the top menu and the utility menu of the tool set.
class QvSWYToolBar final : public platform::host::IToolBarDef
{
  public:
    std::string Caption() override { return "Shuttleway Tools 9"; }
    std::string Name() override { return "Shuttleway Tools 9"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        tools::shell::GetBarItemInfo(kItems, pos, itemDef);
    }
    static constexpr std::array<tools::shell::BarItem, 3> kItems = {{
        {"Shuttleway9.ShuttlewayR", false},
        {"Shuttleway9.QvSWYMenu", false},
        {"Toolgrove9.QvUtilityTools", true},
    }};
};

} // namespace exchange
