#pragma once

#include <cstdint>
#include <vector>

namespace platform::network
{

/// Element kinds of a logical network, by their stored codes.
enum class ElementType : std::int32_t { Junction = 1, Edge = 2 };

/// Feature types of the classes of a geometric network, by their stored codes.
enum class FeatureType : std::int32_t {
    SimpleJunction = 7,
    SimpleEdge = 8,
    ComplexJunction = 9,
    ComplexEdge = 10,
};

/// Flow direction of an edge element, relative to the digitised direction of its feature.
enum class FlowDirection : std::int32_t {
    Uninitialized = 0,
    WithDigitized = 1,
    AgainstDigitized = 2,
    Indeterminate = 3,
};

/// Role of a junction when flow is established: flow leaves sources and reaches sinks.
enum class AncillaryRole : std::int32_t { None = 0, Source = 1, Sink = 2 };

/// Element identifier; unique within its kind, 1 and up. 0 means "no element".
using Eid = std::int32_t;

/// The feature that owns an element: its class, its object id and, for the elements of a
/// complex edge, which piece (0 up, in digitised order); 0 for every other element.
struct ElementOwner {
    std::int32_t classId = 0;
    std::int32_t objectId = 0;
    std::int32_t subId = 0;
    bool operator==(const ElementOwner&) const = default;
};

/// A location in the map units of the network's feature dataset.
struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

/// The vertices of a line, all parts as one sequence, in digitised order.
using Polyline = std::vector<Point>;

} // namespace platform::network
