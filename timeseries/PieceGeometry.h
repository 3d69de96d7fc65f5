#pragma once

#include "platform/geometry/Geometry.h"

namespace timeseries
{

/// What the transfer searches the areas with for a piece: the piece shrunk inward by a tenth of
/// its envelope's smaller side, so that areas merely touching it are not found; a piece the
/// shrinking empties (a narrow, slanted sliver) is searched by a point on its surface instead.
platform::geometry::Geometry SearchShapeOfPiece(const platform::geometry::Geometry& piece);

} // namespace timeseries
