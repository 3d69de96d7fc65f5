#include "platform/host/GraphicsContainer.h"

#include "platform/com/Error.h"

#include <algorithm>

namespace platform::host
{

namespace
{

struct ElementKindEntry {
    ElementKind kind;
    const char* name;
};

constexpr ElementKindEntry kElementKinds[] = {{ElementKind::Marker, "marker"},
                                              {ElementKind::Line, "line"},
                                              {ElementKind::Polygon, "polygon"},
                                              {ElementKind::Text, "text"},
                                              {ElementKind::MapFrame, "mapFrame"}};

} // namespace

std::string ElementKindName(ElementKind kind)
{
    for (const auto& entry : kElementKinds) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "marker";
}

ElementKind ElementKindFromName(const std::string& name)
{
    for (const auto& entry : kElementKinds) {
        if (name == entry.name) {
            return entry.kind;
        }
    }
    throw Error(errors::kInvalidArgument, "platform::host::GraphicsContainer",
                "Unknown graphic element kind \"" + name + "\".");
}

void GraphicsContainer::AddElement(std::shared_ptr<GraphicElement> element, int zOrder)
{
    if (!element) {
        throw Error(errors::kInvalidArgument, "platform::host::GraphicsContainer",
                    "Cannot add Nothing to a graphics container.");
    }
    if (zOrder <= 0 || zOrder > static_cast<int>(m_elements.size())) {
        m_elements.push_back(std::move(element));
    } else {
        m_elements.insert(m_elements.begin() + (zOrder - 1), std::move(element));
    }
}

bool GraphicsContainer::DeleteElement(const std::shared_ptr<GraphicElement>& element)
{
    const auto before = m_elements.size();
    std::erase(m_elements, element);
    return m_elements.size() != before;
}

int GraphicsContainer::DeleteElementsNamed(std::string_view name)
{
    const auto before = m_elements.size();
    std::erase_if(m_elements, [&](const auto& element) { return element->name == name; });
    return static_cast<int>(before - m_elements.size());
}

std::shared_ptr<GraphicElement> GraphicsContainer::FindByName(std::string_view name) const
{
    for (const auto& element : m_elements) {
        if (element->name == name) {
            return element;
        }
    }
    return nullptr;
}

} // namespace platform::host
