#pragma once

#include "platform/geometry/Geometry.h"

namespace platform::geometry
{

/// The fraction of a cell within which the ends of two pieces of a trace are one point. The
/// overlay computes each end on its own, and two ends at one cell corner can come out a rounding
/// step apart (about 1e-9 m at UTM coordinates, 1e-14 of a degree), while a trace through cell
/// centres that truly leaves a polygon of cells stays outside for half a cell or more: a
/// millionth of a cell is far above the one and far below the other at any cell size in use.
inline constexpr double kJoinCells = 1e-6;

/// The pieces of a traced flow line inside the polygon, each running with the flow (the trace's
/// direction) and in flow order, as one polyline; empty when no piece of length lies inside.
/// An overlay's pieces come in any orientation and order, so each is put back in the trace's.
/// Pieces that meet, one starting no farther than joinDistance from where the other ends, are
/// one part: the polyline has a part for each stretch of the trace inside the polygon between
/// stretches outside it. A part no longer than joinDistance (a corner the trace only touches)
/// is none.
Geometry ClipAlongFlow(const Geometry& trace, const Geometry& polygon, double joinDistance);

} // namespace platform::geometry
