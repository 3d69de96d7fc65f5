#pragma once

#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"

#include <string_view>

namespace leafscope::modUtils
{

/// The first entry of the menu array, by index, whose caption is exactly caption; nullptr when
/// none.
platform::ui::Menu* FindMenuByCaption(platform::ui::ControlArray<platform::ui::Menu>& menu,
                                      std::string_view caption);
/// Sorts the list by the clicked column; a second click on the same column reverses the order.
void SortListByColumn(platform::ui::ListView& list, int column);
/// Shows the form modeless; where the host refuses a modeless window, modal instead.
void ShowModelessOrModal(platform::ui::Form& form);

} // namespace leafscope::modUtils
