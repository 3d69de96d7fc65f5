#pragma once

#include "platform/host/BarItems.h"
#include "platform/host/IMenuDef.h"

#include <array>
#include <string>

namespace basin::regression
{

/// The menu "QRFMenu" of the regression commands, in six groups: layer management; watershed
/// removal; parameters and the interactive regression; gage extrapolation; gage selection and
/// basin comparison; batch regression and slope recomputation.
class QRFMenu final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "QRFMenu"; }
    std::string Name() override { return "QRFMenu"; }
    std::int32_t ItemCount() override { return std::int32_t(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        platform::host::GetBarItemInfo(kItems, pos, itemDef);
    }

  private:
    // The gage extrapolation's ProgID is written as the menu has always named it; ProgIDs
    // compare without regard to case, so it names the class QrfLPGageExtr.
    static constexpr std::array<platform::host::BarItem, 9> kItems = {{
        {"Basinkit9.QRFLayersMgr", false},
        {"Basinkit9.QRFWatershedRemove", true},
        {"Basinkit9.QRFGetParameters", true},
        {"Basinkit9.QRFInteractive", false},
        {"Basinkit9.QRFLPGageExtr", true},
        {"Basinkit9.QRFGageSelect", true},
        {"Basinkit9.QRFBasinCompare", false},
        {"Basinkit9.QRFBatch", true},
        {"Basinkit9.QRFSlopeReCalc", false},
    }};
};

} // namespace basin::regression
