/*
 * Helpers for the viewer's forms: finding a menu by caption, sorting a list by a column and
 * showing a form.
 */
#include "viewer/modUtils.h"

#include "platform/com/Error.h"

namespace leafscope::modUtils
{

platform::ui::Menu* FindMenuByCaption(platform::ui::ControlArray<platform::ui::Menu>& menu,
                                      std::string_view caption)
{
    for (int i = 0; i < menu.Count(); ++i)
        if (menu(i).Caption() == caption)
            return &menu(i);
    return nullptr;
}

void SortListByColumn(platform::ui::ListView& list, int column)
{
    list.SetSorted(false);
    // The same column again reverses the order, 0 to 1 and back; another column starts at 0.
    if (list.SortKey() == column)
        list.SetSortOrder(list.SortOrder() == 0 ? 1 : 0);
    else {
        list.SetSortKey(column);
        list.SetSortOrder(0);
    }
    list.SetSorted(true);
}

void ShowModelessOrModal(platform::ui::Form& form)
{
    // If showing it modeless throws, the form is shown modally.
    try {
        form.Show(platform::ui::kModeless);
    } catch (const platform::Error&) {
        form.Show(platform::ui::kModal);
    }
}

} // namespace leafscope::modUtils
