#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"

#include <vector>

namespace platform::geometry
{

/// The clean-up of a polygon joined from several: of a polygon of more than one ring it keeps
/// only the rings whose perimeter, rounded to a whole number (halves to the even one), equals the
/// largest rounded perimeter of its rings, and removes every other ring (islands and slivers as
/// well as holes), from the last ring to the first. A polygon of one ring, and any other
/// geometry, stays as it is. The geometry is changed in place.
void KeepLongestRings(Geometry& polygon);

/// A watershed joined from polygons that share borders (a local part and whole units): their
/// union, snapped to the reference's XY grid coarsened `coarsen` times (made simple only
/// without a reference) so that the slivers and gaps along the shared borders close, and made
/// simple again. Of what the join made, only the slivers and gaps go: the ring of the largest
/// whole-number perimeter stays (as KeepLongestRings keeps it); so does every other part wider
/// than two cells of the coarse grid (the local part where it does not touch the units, with its
/// pour point; a patch a user added) and every hole that lies in a hole of the polygons joined
/// (a cut a user made, a unit's own enclave). Holes that only the join made (the gaps between
/// neighbours) are filled. The order of the parts does not matter. The result carries the
/// reference.
Geometry JoinedPolygon(const std::vector<Geometry>& parts, const SpatialReference* reference,
                       double coarsen = 250.0);

} // namespace platform::geometry
