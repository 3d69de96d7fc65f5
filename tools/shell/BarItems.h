#pragma once

#include "platform/host/BarItems.h"

namespace tools::shell
{

using platform::host::BarItem;
using platform::host::GetBarItemInfo;

} // namespace tools::shell
