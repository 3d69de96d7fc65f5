/*
 * Keeps a request's edits in order in two parallel vectors, with an edit and its key at the same
 * position, so adding and removing must always change both.
 */
#include "basin/server/EditPolygons.h"

#include <algorithm>

namespace basin::server
{

bool EditPolygons::Add(std::shared_ptr<EditPolygon> edit, const std::string& key)
{
    // Empty keys are not compared, so any number of edits can go without one.
    if (!key.empty() && std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end())
        return false;
    m_edits.push_back(std::move(edit));
    m_keys.push_back(key);
    return true;
}

std::shared_ptr<EditPolygon> EditPolygons::Item(std::int32_t index) const
{
    // Index 1 is m_edits[0]; 0 and Count() + 1 both give null.
    if (index < 1 || index > Count())
        return nullptr;
    return m_edits[std::size_t(index - 1)];
}

std::shared_ptr<EditPolygon> EditPolygons::Item(const std::string& key) const
{
    const auto at = std::find(m_keys.begin(), m_keys.end(), key);
    if (key.empty() || at == m_keys.end())
        return nullptr;
    return m_edits[std::size_t(at - m_keys.begin())];
}

void EditPolygons::Remove(std::int32_t index)
{
    if (index < 1 || index > Count())
        return;
    m_edits.erase(m_edits.begin() + (index - 1));
    m_keys.erase(m_keys.begin() + (index - 1));
}

void EditPolygons::Remove(const std::string& key)
{
    const auto at = std::find(m_keys.begin(), m_keys.end(), key);
    // The other overload counts from 1, hence the added one.
    if (!key.empty() && at != m_keys.end())
        Remove(std::int32_t(at - m_keys.begin()) + 1);
}

} // namespace basin::server
