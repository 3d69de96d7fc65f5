/*
 * Keeps graphic elements in one ordered list and converts their kinds and vertices to and from
 * other forms. A constant table links kinds and their texts in both directions. SetParts and
 * PartsOf are a pair: one flattens rings or paths into a single vertex list with start indexes,
 * the other cuts it up again. The container shares ownership of its elements, and its lookups by
 * name rely on AddElement refusing null.
 */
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

// Both name functions read this table. A kind without a row would be written as "marker" with no
// error, so a new enumerator needs one here.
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

// Parts of 3 and 4 points give seven points and ringStarts {0, 3}; a single part leaves ringStarts
// empty.
void SetParts(GraphicElement& element, const std::vector<std::vector<MapPoint>>& parts)
{
    element.points.clear();
    element.ringStarts.clear();
    for (const auto& part : parts) {
        if (parts.size() > 1) {
            element.ringStarts.push_back(element.points.size());
        }
        element.points.insert(element.points.end(), part.begin(), part.end());
    }
}

std::vector<std::vector<MapPoint>> PartsOf(const GraphicElement& element)
{
    std::vector<std::size_t> starts = element.ringStarts;
    // Starts of {3} become {0, 3}, so the points before the first start are kept as a part.
    if (starts.empty() || starts.front() != 0) {
        starts.insert(starts.begin(), 0);
    }
    std::vector<std::vector<MapPoint>> parts;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Clamping keeps a start beyond the last point from producing an iterator out of range.
        const std::size_t from = std::min(starts[i], element.points.size());
        const std::size_t to = i + 1 < starts.size()
                                   ? std::min(starts[i + 1], element.points.size())
                                   : element.points.size();
        // A part without points is dropped, unless the element has no points at all: then each
        // start yields an empty part.
        if (from < to || element.points.empty()) {
            parts.emplace_back(element.points.begin() + static_cast<std::ptrdiff_t>(from),
                               element.points.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return parts;
}

void GraphicsContainer::AddElement(std::shared_ptr<GraphicElement> element, int zOrder)
{
    if (!element) {
        throw Error(errors::kInvalidArgument, "platform::host::GraphicsContainer",
                    "Cannot add Nothing to a graphics container.");
    }
    // zOrder counts from 1: among three elements, 2 inserts at index 1, while 0 or 4 appends.
    if (zOrder <= 0 || zOrder > static_cast<int>(m_elements.size())) {
        m_elements.push_back(std::move(element));
    } else {
        m_elements.insert(m_elements.begin() + (zOrder - 1), std::move(element));
    }
}

bool GraphicsContainer::DeleteElement(const std::shared_ptr<GraphicElement>& element)
{
    const auto before = m_elements.size();
    // Compares pointers, not contents, so an equal copy is not removed, while an element added
    // twice goes entirely.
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
