#pragma once

#include "platform/host/DisplayTransformation.h"
#include "platform/host/Extent.h"
#include "platform/host/Symbol.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::host
{

enum class ElementKind { Marker, Line, Polygon, Text, MapFrame };

/// A graphic of a map's graphics container (map units) or of the page layout (page units): a
/// marker, line, polygon or text with its symbol and vertices, or a map frame showing a map.
/// Elements are told apart by name ("DelineationPnt"); a map frame's name keys its map.
struct GraphicElement {
    ElementKind kind = ElementKind::Marker;
    std::string name;
    /// The vertices; a polygon's rings (a line's paths) one after the other, split by ringStarts.
    std::vector<MapPoint> points;
    /// Where each ring or path begins in points, as a DrawCall keeps them; empty for a shape of
    /// one part.
    std::vector<std::size_t> ringStarts;
    std::shared_ptr<Symbol> symbol;
    std::string text;
    Extent bounds;       ///< a map frame's place on the page
    std::string mapName; ///< the map a map frame shows
};

/// Sets the element's vertices from parts (rings or paths): one after the other, with the start
/// of each when there is more than one.
void SetParts(GraphicElement& element, const std::vector<std::vector<MapPoint>>& parts);
/// The parts of an element's vertices (one part when it keeps no starts).
std::vector<std::vector<MapPoint>> PartsOf(const GraphicElement& element);

/// The text of a kind as the document stores it; and back (throws platform::Error).
std::string ElementKindName(ElementKind kind);
ElementKind ElementKindFromName(const std::string& name);

} // namespace platform::host
