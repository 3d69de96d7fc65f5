/*
 * Searches a bar and turns it into text, both by recursion: an item that holds a sub-menu hands
 * the request on to that bar.
 */
#include "platform/host/CommandBar.h"

#include <algorithm>

namespace platform::host
{

namespace
{

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter too: tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string CommandItem::Caption() const
{
    // Missing wins over everything else; an item with neither sub-menu nor command falls back to
    // its ProgID.
    if (missing) {
        return "Missing: " + progId;
    }
    if (subMenu) {
        return subMenu->Caption();
    }
    return command ? command->Caption() : progId;
}

const CommandItem* CommandBar::Find(std::string_view progId) const
{
    for (const CommandItem& item : m_items) {
        if (EqualNoCase(item.progId, progId)) {
            return &item;
        }
        if (item.subMenu) {
            // Depth first: a match inside this sub-menu is returned before the bar's next item is
            // looked at.
            if (const CommandItem* found = item.subMenu->Find(progId)) {
                return found;
            }
        }
    }
    return nullptr;
}

std::vector<std::string> CommandBar::Describe(int indent) const
{
    std::vector<std::string> lines;
    const std::string margin(indent, ' ');
    for (const CommandItem& item : m_items) {
        // A bar draws no separator above its first item, whatever the item asks.
        if (item.beginGroup && &item != &m_items.front()) {
            lines.push_back(margin + "----");
        }
        std::string line = margin + item.Caption() + " (" + item.progId + ")";
        if (item.missing && !item.missingReason.empty()) {
            line += ": " + item.missingReason;
        }
        lines.push_back(line);
        if (item.subMenu) {
            for (std::string& sub : item.subMenu->Describe(indent + 2)) {
                lines.push_back(std::move(sub));
            }
        }
    }
    return lines;
}

} // namespace platform::host
