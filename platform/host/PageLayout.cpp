/*
 * Ties map frames to maps by name, not by pointer: AddFrame stores the map's name in the element
 * and FindFrame compares it. After a map is renamed its frame is found again only once RenameMap
 * has run with the old name.
 */
#include "platform/host/PageLayout.h"

#include "platform/host/Map.h"

namespace platform::host
{

std::shared_ptr<GraphicElement> PageLayout::FindFrame(const Map& map) const
{
    for (const auto& element : m_graphics.Elements()) {
        if (element->kind == ElementKind::MapFrame && element->mapName == map.Name()) {
            return element;
        }
    }
    return nullptr;
}

std::shared_ptr<GraphicElement> PageLayout::AddFrame(const Map& map, std::string elementName,
                                                     Extent bounds)
{
    auto frame = std::make_shared<GraphicElement>();
    frame->kind = ElementKind::MapFrame;
    // The element name may differ from mapName, which is what lookups use.
    frame->name = elementName.empty() ? map.Name() : std::move(elementName);
    frame->mapName = map.Name();
    frame->bounds = bounds;
    m_graphics.AddElement(frame);
    return frame;
}

std::string PageLayout::ElementName(const Map& map) const
{
    auto frame = FindFrame(map);
    return frame ? frame->name : std::string{};
}

void PageLayout::RenameMap(const std::string& oldName, const std::string& newName)
{
    for (const auto& element : m_graphics.Elements()) {
        if (element->kind == ElementKind::MapFrame && element->mapName == oldName) {
            element->mapName = newName;
        }
    }
}

void PageLayout::RemoveFrame(const Map& map)
{
    // Removes just the first match; a map without a frame changes nothing.
    if (auto frame = FindFrame(map)) {
        m_graphics.DeleteElement(frame);
    }
}

} // namespace platform::host
