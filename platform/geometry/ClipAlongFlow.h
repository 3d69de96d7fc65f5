#pragma once

#include "platform/geometry/Geometry.h"

namespace platform::geometry
{

/// The pieces of a traced flow line inside the polygon, each running with the flow (the trace's
/// direction) and in flow order, as one polyline; empty when no piece of length lies inside.
/// An overlay's pieces come in any orientation and order, so each is put back in the trace's.
/// Pieces that meet, one starting where the other ends, are one part: the polyline has a part
/// for each stretch of the trace inside the polygon between stretches outside it.
Geometry ClipAlongFlow(const Geometry& trace, const Geometry& polygon);

} // namespace platform::geometry
