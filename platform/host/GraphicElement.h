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
    std::vector<MapPoint> points;
    std::shared_ptr<Symbol> symbol;
    std::string text;
    Extent bounds;       ///< a map frame's place on the page
    std::string mapName; ///< the map a map frame shows
};

/// The text of a kind as the document stores it; and back (throws platform::Error).
std::string ElementKindName(ElementKind kind);
ElementKind ElementKindFromName(const std::string& name);

} // namespace platform::host
