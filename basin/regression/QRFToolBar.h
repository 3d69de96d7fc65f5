/*
 * Describes a toolbar to the host, with the item count and the item lookup both served from one
 * constexpr array, so they cannot disagree.
 */
#pragma once

#include "platform/host/BarItems.h"
#include "platform/host/IToolBarDef.h"

#include <array>
#include <string>

namespace basin::regression
{

/// The toolbar "QRF Regressions 9": the regression menu alone.
class QRFToolBar final : public platform::host::IToolBarDef
{
  public:
    std::string Caption() override { return "QRF Regressions 9"; }
    std::string Name() override { return "QRF Regressions"; }
    std::int32_t ItemCount() override { return std::int32_t(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        platform::host::GetBarItemInfo(kItems, pos, itemDef);
    }

  private:
    // The size is written out, so adding an item means raising the 1 as well.
    static constexpr std::array<platform::host::BarItem, 1> kItems = {
        {{"Basinkit9.QRFMenu", false}}};
};

} // namespace basin::regression
