/*
 * Keeps one process-wide table of ProgIDs by category, with a mutex held around each read and
 * change.
 */
#include "platform/host/ComponentCategories.h"

#include <algorithm>

namespace platform::host
{

ComponentCategories& ComponentCategories::Instance()
{
    static ComponentCategories categories;
    return categories;
}

void ComponentCategories::Add(std::string_view category, std::string_view progId)
{
    std::lock_guard lock(m_mutex);
    auto& members = m_members[std::string(category)];
    // The comparison is case-sensitive, so two spellings of one ProgID are both kept.
    if (std::find(members.begin(), members.end(), progId) == members.end()) {
        members.emplace_back(progId);
    }
}

std::vector<std::string> ComponentCategories::Members(std::string_view category) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_members.find(category);
    // The caller gets a copy, which stays valid when another thread adds or clears afterwards.
    return it == m_members.end() ? std::vector<std::string>{} : it->second;
}

void ComponentCategories::Clear()
{
    std::lock_guard lock(m_mutex);
    m_members.clear();
}

} // namespace platform::host
