/*
 * Sorts the rows in place at the moment sorting is switched on. Changing the key or order, or
 * adding rows, does not sort again until the next SetSorted(true).
 */
#include "platform/ui/ListView.h"

#include <algorithm>

namespace platform::ui
{

void ListView::SetSorted(bool sorted)
{
    m_sorted = sorted;
    if (!m_sorted)
        return;
    const auto text = [this](const ListItem& item) -> const std::string& {
        static const std::string empty;
        if (m_sortKey <= 0)
            return item.text;
        // Key 0 is the row's own text, so key 2 reads subItems[1]; a row without that column sorts
        // as empty text.
        const auto column = static_cast<std::size_t>(m_sortKey - 1);
        return column < item.subItems.size() ? item.subItems[column] : empty;
    };
    std::stable_sort(m_items.begin(), m_items.end(), [&](const ListItem& a, const ListItem& b) {
        return m_sortOrder == 0 ? text(a) < text(b) : text(b) < text(a);
    });
}

} // namespace platform::ui
