/*
 * Splits polygons into their rings and uses those parts to cut a raster to a polygon, holes
 * included. The sign of a ring's area carries the meaning throughout: above zero is an outer part,
 * below zero a hole. getPolygons puts the longest ring first, and extractByPolygon builds its
 * result in that order, merging the outer parts before it cuts the holes. PolygonCleanUp and
 * PolygonCleanUpInternal change the polygon they are given, so extractByPolygon passes a copy.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/com/Error.h"
#include "platform/geometry/RingCleanUp.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace framework
{

namespace
{

namespace analysis = platform::analysis;
namespace geometry = platform::geometry;

// Rounding makes nearly equal rings tie: lengths 99.8 and 100.2 both count as 100.
double RoundedLength(const geometry::Geometry& polygon, std::size_t ring)
{
    return std::nearbyint(polygon.PartLength(ring)); // halves to the even neighbour
}

// Uses the same rounding as the search in getPolygons, which compares with == and relies on one
// ring giving exactly this value. Without rings the result is 0.
double LongestRoundedLength(const geometry::Geometry& polygon)
{
    double longest = 0;
    for (std::size_t ring = 0; ring < polygon.PartCount(); ++ring)
        longest = std::max(longest, RoundedLength(polygon, ring));
    return longest;
}

/// All rings of the polygon: a cell is inside when its centre lies within an odd number of them.
analysis::VectorPolygon AsVectorPolygon(const geometry::Geometry& polygon)
{
    analysis::VectorPolygon rings;
    for (const auto& ring : polygon.Parts()) {
        analysis::VectorRing vectorRing;
        for (const auto& point : ring)
            vectorRing.points.push_back({point.x, point.y});
        rings.rings.push_back(std::move(vectorRing));
    }
    return rings;
}

// Gives the number and description of a platform error; other exceptions get the number 0.
std::string ErrorText(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const platform::Error*>(&e))
        return std::to_string(error->Number()) + ", " + error->Description();
    return std::string("0, ") + e.what();
}

} // namespace

// Returns the longest ring first and the others from last to first, named by their ring index. The
// longest ring is kept whatever its area. On an exception the whole polygon comes back as one part
// with area 0, so callers always have a first part.
std::vector<QvUtilsGen::PolygonPart>
QvUtilsGen::getPolygons(const platform::geometry::Geometry& pPolygon, std::string& indexOfMaxPoly,
                        double ThresholdPCT) const
{
    try {
        std::vector<PolygonPart> parts;
        const bool threshold = ThresholdPCT > 0;
        // A percentage of the whole area: with area 200 and 10 percent the limit is 20, so a ring
        // of 20 is dropped and one of 21 kept. Holes have areas below zero and fall under such a
        // limit too.
        const double minimumArea = threshold ? ThresholdPCT / 100.0 * pPolygon.Area() : 0.0;
        // A polygon with one ring or none is returned whole, without applying the threshold.
        if (pPolygon.PartCount() < 2) {
            indexOfMaxPoly = "0";
            parts.push_back({"0", pPolygon, pPolygon.Area()});
            return parts;
        }
        const double longest = LongestRoundedLength(pPolygon);
        std::size_t longestRing = 0;
        // Counts down, so the last of several tied rings wins. The test comes before the
        // decrement, which lets the unsigned index stop after ring 0 without wrapping.
        for (std::size_t ring = pPolygon.PartCount(); ring-- > 0;)
            if (RoundedLength(pPolygon, ring) == longest) {
                longestRing = ring;
                break;
            }
        const auto partOf = [&](std::size_t ring) {
            // The area is read from the source polygon, where its sign still tells a hole from an
            // outer ring.
            return PolygonPart{std::to_string(ring),
                               geometry::Geometry::MakePolygon({pPolygon.Part(ring)}),
                               pPolygon.RingArea(ring)};
        };
        parts.push_back(partOf(longestRing));
        indexOfMaxPoly = std::to_string(longestRing);
        for (std::size_t ring = pPolygon.PartCount(); ring-- > 0;) {
            if (ring == longestRing)
                continue;
            PolygonPart part = partOf(ring);
            if (!threshold || part.area > minimumArea)
                parts.push_back(std::move(part));
        }
        return parts;
    } catch (const std::exception& e) {
        modUtils::WriteToLog("getPolygons: " + ErrorText(e));
        return {PolygonPart{"0", pPolygon, 0.0}};
    }
}

// Works in place and returns the same object, so the caller's polygon is changed.
platform::geometry::Geometry& QvUtilsGen::PolygonCleanUp(platform::geometry::Geometry& pGeom) const
{
    try {
        geometry::KeepLongestRings(pGeom);
    } catch (const std::exception&) {
        // the rings removed so far stay removed
    }
    return pGeom;
}

// Returns the number of rings removed, or -1 on an exception, in which case rings already removed
// stay removed. A polygon with a single ring is left alone whatever its sign.
std::int32_t QvUtilsGen::PolygonCleanUpInternal(platform::geometry::Geometry& pPolygon) const
{
    try {
        if (pPolygon.PartCount() < 2)
            return 0;
        std::int32_t removed = 0;
        // Runs from the end, so a removal does not shift the rings still to be visited. The
        // negated comparison below also removes a ring whose area is not a number.
        for (std::size_t ring = pPolygon.PartCount(); ring-- > 0;)
            if (!(pPolygon.RingArea(ring) >= 0)) {
                pPolygon.RemovePart(ring);
                ++removed;
            }
        return removed;
    } catch (const std::exception&) {
        return -1;
    }
}

std::optional<platform::raster::AnyGrid>
QvUtilsGen::extractByPolygon(const platform::raster::AnyGrid& pRaster,
                             const platform::geometry::Geometry& pPolygon, std::int32_t nBufferDist,
                             double ThresholdPCT) const
{
    try {
        std::string longest;
        const std::vector<PolygonPart> parts = getPolygons(pPolygon, longest, ThresholdPCT);
        const auto extract = [&](const geometry::Geometry& polygon) {
            const analysis::VectorPolygon rings = AsVectorPolygon(polygon);
            return analysis::ExtractByPolygon(pRaster, std::span(&rings, 1));
        };
        // One part needs no merging. This also covers a threshold that left only the longest ring
        // and the fallback part of getPolygons.
        if (parts.size() == 1)
            return extract(parts.front().polygon);

        // The first outer part comes from an extraction by the part grown by the buffer, cut
        // back to the part itself; the buffer reaches as far as the other outer parts are large
        // (and at least nBufferDist cells), so a result that takes its extent from that
        // intermediate still holds them. On the lattice of the analysis environment the cells
        // kept are those of the parts whatever the buffer.
        const std::int32_t cells = nBufferDist < 0 ? 5 : nBufferDist;
        const auto& lattice = platform::raster::GeometryOf(pRaster);
        const double cellSize = std::max(lattice.cellWidth, lattice.cellHeight);
        double distance = 0;
        // Holes are left out, as the root of a negative area is not a number. Other parts of 100
        // and 400 give 10 + 20, doubled to 60; with cells of size 10 and a buffer of 5 cells the
        // minimum is 50, so 60 stands.
        for (std::size_t i = 1; i < parts.size(); ++i)
            if (parts[i].area > 0)
                distance += std::sqrt(parts[i].area);
        distance *= 2;
        if (cells * cellSize > distance)
            distance = cells * cellSize;

        std::optional<platform::raster::AnyGrid> result;
        bool holes = false;
        for (const PolygonPart& part : parts) {
            // Parts without a positive area are only noted here, since a hole can come before the
            // outer ring around it in the list.
            if (!(part.area > 0)) {
                holes = true;
                continue;
            }
            const platform::raster::AnyGrid inside = extract(part.polygon);
            if (!result) {
                const platform::raster::AnyGrid buffered = extract(part.polygon.Buffer(distance));
                // Keeps the buffered cells outside the part; the next step inverts that. A cell of
                // the part is null here and so takes its buffered value, while a cell only in the
                // buffer has a value here and becomes null.
                const platform::raster::AnyGrid around =
                    analysis::Con(analysis::IsNull(inside), buffered);
                result = analysis::Con(analysis::IsNull(around), buffered);
            } else {
                // Later parts fill only cells that are still null, so values already set stay.
                result = analysis::Con(analysis::IsNull(*result), inside, *result);
            }
        }
        // Runs after the merge, so that no outer part can fill a hole again. A cell keeps its
        // value where the extraction by the hole is null.
        if (result && holes)
            for (const PolygonPart& part : parts)
                if (part.area < 0)
                    result = analysis::Con(analysis::IsNull(extract(part.polygon)), *result);
        // Empty when no part had an area above zero.
        return result;
    } catch (const std::exception& e) {
        // Never the caller's polygon: the longest ring of a copy stands in, and the warning
        // says that its holes were not cut out.
        modUtils::WriteToLog("ExtractByPolygon:" + ErrorText(e) +
                             " - the longest ring is used, holes are not removed");
        // The substitute extraction can fail as well; the caller then gets an empty result instead
        // of an exception.
        try {
            geometry::Geometry copy = pPolygon;
            PolygonCleanUp(copy);
            const analysis::VectorPolygon longest = AsVectorPolygon(copy);
            return analysis::ExtractByPolygon(pRaster, std::span(&longest, 1));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
}

} // namespace framework
