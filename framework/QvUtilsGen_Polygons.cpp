#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/com/Error.h"

#include <cmath>

namespace framework
{

namespace
{

namespace analysis = platform::analysis;
namespace geometry = platform::geometry;

double RoundedLength(const geometry::Geometry& polygon, std::size_t ring)
{
    return std::nearbyint(polygon.PartLength(ring)); // halves to the even neighbour
}

double LongestRoundedLength(const geometry::Geometry& polygon)
{
    double longest = 0;
    for (std::size_t ring = 0; ring < polygon.PartCount(); ++ring)
        longest = std::max(longest, RoundedLength(polygon, ring));
    return longest;
}

analysis::VectorPolygon AsVectorPolygon(const geometry::Path& ring)
{
    analysis::VectorPolygon polygon;
    analysis::VectorRing vectorRing;
    for (const auto& point : ring)
        vectorRing.points.push_back({point.x, point.y});
    polygon.rings.push_back(std::move(vectorRing));
    return polygon;
}

std::string ErrorText(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const platform::Error*>(&e))
        return std::to_string(error->Number()) + ", " + error->Description();
    return std::string("0, ") + e.what();
}

} // namespace

std::vector<QvUtilsGen::PolygonPart>
QvUtilsGen::getPolygons(const platform::geometry::Geometry& pPolygon, std::string& indexOfMaxPoly,
                        double ThresholdPCT) const
{
    try {
        std::vector<PolygonPart> parts;
        const bool threshold = ThresholdPCT > 0;
        const double minimumArea = threshold ? ThresholdPCT / 100.0 * pPolygon.Area() : 0.0;
        if (pPolygon.PartCount() < 2) {
            indexOfMaxPoly = "0";
            parts.push_back({"0", pPolygon, pPolygon.Area()});
            return parts;
        }
        const double longest = LongestRoundedLength(pPolygon);
        std::size_t longestRing = 0;
        for (std::size_t ring = pPolygon.PartCount(); ring-- > 0;)
            if (RoundedLength(pPolygon, ring) == longest) {
                longestRing = ring;
                break;
            }
        const auto partOf = [&](std::size_t ring) {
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

platform::geometry::Geometry& QvUtilsGen::PolygonCleanUp(platform::geometry::Geometry& pGeom) const
{
    try {
        if (pGeom.PartCount() > 1) {
            const double longest = LongestRoundedLength(pGeom);
            for (std::size_t ring = pGeom.PartCount(); ring-- > 0;)
                if (RoundedLength(pGeom, ring) != longest)
                    pGeom.RemovePart(ring);
        }
    } catch (const std::exception&) {
        // the rings removed so far stay removed
    }
    return pGeom;
}

std::int32_t QvUtilsGen::PolygonCleanUpInternal(platform::geometry::Geometry& pPolygon) const
{
    try {
        if (pPolygon.PartCount() < 2)
            return 0;
        std::int32_t removed = 0;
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
    // The platform's extraction keeps the lattice of the analysis environment, so the outer
    // parts need no buffer around them to line up; the distance is accepted for callers.
    (void)nBufferDist;
    try {
        std::string longest;
        const std::vector<PolygonPart> parts = getPolygons(pPolygon, longest, ThresholdPCT);
        if (parts.size() == 1) {
            std::vector<analysis::VectorPolygon> whole;
            analysis::VectorPolygon polygon;
            for (const auto& ring : parts.front().polygon.Parts())
                polygon.rings.push_back(AsVectorPolygon(ring).rings.front());
            whole.push_back(std::move(polygon));
            return analysis::ExtractByPolygon(pRaster, whole);
        }
        // Each outer part on its own (a cell inside any of them keeps its value), then every
        // hole cut out.
        std::vector<analysis::VectorPolygon> outers, holes;
        for (const PolygonPart& part : parts) {
            if (part.area > 0)
                outers.push_back(AsVectorPolygon(part.polygon.Part(0)));
            else if (part.area < 0)
                holes.push_back(AsVectorPolygon(part.polygon.Part(0)));
        }
        if (outers.empty())
            return std::nullopt;
        platform::raster::AnyGrid result = analysis::ExtractByPolygon(pRaster, outers);
        for (const auto& hole : holes) {
            const platform::raster::AnyGrid inside =
                analysis::ExtractByPolygon(pRaster, std::span(&hole, 1));
            result = analysis::Con(analysis::IsNull(inside), result);
        }
        return result;
    } catch (const std::exception& e) {
        // Never the caller's polygon: the longest ring of a copy stands in, and the warning
        // says that its holes were not cut out.
        modUtils::WriteToLog("ExtractByPolygon:" + ErrorText(e) +
                             " - the longest ring is used, holes are not removed");
        try {
            geometry::Geometry copy = pPolygon;
            PolygonCleanUp(copy);
            std::vector<analysis::VectorPolygon> whole{AsVectorPolygon(copy.Part(0))};
            return analysis::ExtractByPolygon(pRaster, whole);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
}

} // namespace framework
