#pragma once

#include "platform/geometry/Geometry.h"

namespace platform::geometry
{

/// The clean-up of a polygon joined from several: of a polygon of more than one ring it keeps
/// only the rings whose perimeter, rounded to a whole number (halves to the even one), equals the
/// largest rounded perimeter of its rings, and removes every other ring (islands and slivers as
/// well as holes), from the last ring to the first. A polygon of one ring, and any other
/// geometry, stays as it is. The geometry is changed in place.
void KeepLongestRings(Geometry& polygon);

} // namespace platform::geometry
