#pragma once

#include <vector>

namespace platform::analysis
{

/// A point in map coordinates.
struct Vertex {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Vertex&) const = default;
};

/// A line as its vertices in order.
using Polyline = std::vector<Vertex>;

} // namespace platform::analysis
