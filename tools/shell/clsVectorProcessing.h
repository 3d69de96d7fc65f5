#pragma once

#include "platform/host/IMenuDef.h"
#include "tools/shell/BarItems.h"

#include <array>

namespace tools::shell
{

/// The VectorProcessing definition of the library ("VectorProcessing").
class clsVectorProcessing final : public platform::host::IMenuDef
{
  public:
    std::string Caption() override { return "VectorProcessing"; }
    std::string Name() override { return "VectorProcessing"; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(kItems.size()); }
    void GetItemInfo(std::int32_t pos, platform::host::ItemDef& itemDef) override
    {
        GetBarItemInfo(kItems, pos, itemDef);
    }

    static constexpr std::array<BarItem, 2> kItems = {{
        {"Quellith9.clsGenerateFNTN", false},
        {"Quellith9.NextDownStreamIDSameFC", false},
    }};
};

} // namespace tools::shell
