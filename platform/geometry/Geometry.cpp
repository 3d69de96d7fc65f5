/*
 * Keeps a geometry as a type and a flat list of vertex paths, and measures, edits and walks those
 * paths directly. Overlays, predicates, buffers and text or binary exchange go through OGR
 * instead: ToOgr builds a library object, and FromOgr flattens the answer again by way of Collect.
 * Polygon rings carry no explicit grouping: a clockwise ring opens a polygon and the
 * counter-clockwise rings after it are its holes, so direction and order both matter. OGR objects
 * built here carry no spatial reference, so operations copy it onto their results. QuietCplErrors
 * must exist before a library call for FailOgr to report the right message.
 */
#include "platform/geometry/Geometry.h"

#include "platform/com/Error.h"
#include "platform/geometry/GeometryOgr.h"

#include <algorithm>
#include <cmath>
#include <cpl_error.h>
#include <cstring>
#include <ogr_api.h>
#include <ogr_spatialref.h>

namespace platform::geometry
{

namespace
{

constexpr const char* kSource = "platform.geometry.Geometry";

[[noreturn]] void Fail(std::int32_t number, std::string description)
{
    throw platform::Error(number, kSource, std::move(description));
}

// Builds the text from the last message the library recorded. That message belongs to the failed
// call only if a QuietCplErrors cleared the earlier one first. The operation is a noun phrase,
// since it is placed in "The ... of the geometries failed".
[[noreturn]] void FailOgr(const std::string& operation)
{
    std::string reason = CPLGetLastErrorMsg();
    if (reason.empty())
        reason = "the geometry library gave no result";
    Fail(errors::kGeneric, "The " + operation + " of the geometries failed: " + reason + ".");
}

const char* TypeName(GeometryType type)
{
    switch (type) {
    case GeometryType::Point:
        return "point";
    case GeometryType::Multipoint:
        return "multipoint";
    case GeometryType::Polyline:
        return "polyline";
    case GeometryType::Polygon:
        return "polygon";
    default:
        return "null geometry";
    }
}

} // namespace

// Taken about the ring's first vertex: on a projected grid the products of absolute coordinates
// (about 1e12) round away the square millimetres of a sliver ring, which then changed its role
// (a hole read as an outer ring) and made overlays invalid. Differences of nearby coordinates are
// exact, and the edges at the first vertex add nothing, closed or not.
double SignedArea(const Path& ring) noexcept
{
    // Two points or fewer enclose nothing, and an empty ring has no front() to read below.
    if (ring.size() < 3)
        return 0.0;
    const double x0 = ring.front().x, y0 = ring.front().y;
    double sum = 0.0;
    // Sums the cross products of a triangle fan about the first vertex; the sign gives the
    // direction. For the clockwise square (0,0), (0,1), (1,1), (1,0), (0,0) the terms are -1, -1
    // and 0, so the area is -1. Counter-clockwise rings come out positive.
    for (std::size_t i = 1; i + 1 < ring.size(); ++i)
        sum += (ring[i].x - x0) * (ring[i + 1].y - y0) - (ring[i + 1].x - x0) * (ring[i].y - y0);
    return sum / 2.0;
}

namespace
{

double PathLength(const Path& path)
{
    double length = 0.0;
    // Comparing i + 1 with the size, rather than i with size - 1, keeps an empty path from
    // wrapping the unsigned size around. Paths of no or one vertex have length 0.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        length += path[i].DistanceTo(path[i + 1]);
    return length;
}

// NaN stands for a missing z or m. If one end lacks the value, the other end's value is taken
// unchanged; if both lack it, the result is NaN and stays missing.
double Lerp(double a, double b, double t)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) ? b : a;
    return a + (b - a) * t;
}

// The factor is not limited here, so callers must keep t between 0 and 1 to stay on the segment.
// Only z and m get the treatment for missing values.
Point Interpolate(const Point& a, const Point& b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, Lerp(a.z, b.z, t), Lerp(a.m, b.m, t)};
}

// NaN is unequal to itself, so a plain comparison would make two vertices that both lack a z
// differ.
bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Takes over the raw pointer that an OGR operation returns and frees it later. A null pointer is
// how those operations report failure, so it becomes an exception here and callers can use the
// result without a check.
std::unique_ptr<OGRGeometry> Owned(OGRGeometry* geometry, const std::string& operation)
{
    if (geometry == nullptr)
        FailOgr(operation);
    return std::unique_ptr<OGRGeometry>(geometry);
}

// These numbers are also cast to and from Dimension, and FromOgr switches on them: 0 for points, 1
// for lines, 2 for areas. They must stay in step with that enumeration. A null geometry ranks
// below the others with -1, which lets Union compare ranks directly.
int DimensionOf(GeometryType type)
{
    switch (type) {
    case GeometryType::Point:
    case GeometryType::Multipoint:
        return 0;
    case GeometryType::Polyline:
        return 1;
    case GeometryType::Polygon:
        return 2;
    default:
        return -1;
    }
}

// Names the type of an empty overlay result. Points map to a multipoint because an overlay can
// yield several, which is why Clip has to turn the type back for a single point.
GeometryType TypeOfDimension(Dimension dimension)
{
    switch (dimension) {
    case Dimension::Points:
        return GeometryType::Multipoint;
    case Dimension::Lines:
        return GeometryType::Polyline;
    case Dimension::Areas:
        return GeometryType::Polygon;
    default:
        return GeometryType::Null;
    }
}

void FillCurve(OGRSimpleCurve& curve, const Path& path, bool hasZ, bool hasM)
{
    // FALSE leaves the new vertices without zero filling, which is enough because the loop writes
    // each index once.
    curve.setNumPoints(static_cast<int>(path.size()), FALSE);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const Point& p = path[i];
        const int index = static_cast<int>(i);
        // The setter decides which ordinates the curve carries, so the choice depends on the flags
        // of the whole geometry and not on the single vertex. Otherwise the vertices of one curve
        // could disagree about having z or m.
        if (hasZ && hasM)
            curve.setPoint(index, p.x, p.y, p.z, p.m);
        else if (hasZ)
            curve.setPoint(index, p.x, p.y, p.z);
        else if (hasM)
            curve.setPointM(index, p.x, p.y, p.m);
        else
            curve.setPoint(index, p.x, p.y);
    }
}

// Sized once: adding the points one by one grew the ring's arrays point by point, which took a
// tenth of the time of writing catchment polygons.
OGRLinearRing* MakeRing(const Path& ring, bool hasZ, bool hasM)
{
    auto* out = new OGRLinearRing();
    FillCurve(*out, ring, hasZ, hasM);
    // Adds the first vertex again if the ring is still open, so open and closed paths are both
    // accepted. The caller owns the returned ring until it hands it to a polygon.
    out->closeRings();
    return out;
}

Path ReadCurve(const OGRSimpleCurve& curve)
{
    Path path(static_cast<std::size_t>(curve.getNumPoints()));
    // Without z or m in the curve, the field keeps the default of Point instead of receiving a
    // zero that would look like a real value.
    const bool hasZ = curve.Is3D(), hasM = curve.IsMeasured();
    for (int i = 0; i < curve.getNumPoints(); ++i) {
        Point& p = path[static_cast<std::size_t>(i)];
        p.x = curve.getX(i);
        p.y = curve.getY(i);
        if (hasZ)
            p.z = curve.getZ(i);
        if (hasM)
            p.m = curve.getM(i);
    }
    return path;
}

// The flattened content of an OGR geometry, sorted by dimension. Nesting is lost, but FromOgr can
// then pick one dimension and drop the rest.
struct Collected {
    std::vector<Point> points;
    std::vector<Path> lines;
    // Holds the rings of one polygon together, outer ring first and then its holes. ToOgr relies
    // on this order to group them again.
    std::vector<Path> rings;
    bool hasZ = false, hasM = false;
};

// Walks collections recursively and appends to the same output, so a mixed collection ends up
// spread over the three lists. The z and m flags are joined with "or": one member with z is enough
// to mark the whole result.
void Collect(const OGRGeometry& g, Collected& out)
{
    out.hasZ = out.hasZ || g.Is3D();
    out.hasM = out.hasM || g.IsMeasured();
    switch (wkbFlatten(g.getGeometryType())) {
    case wkbPoint: {
        const auto& p = *g.toPoint();
        // An empty point has no coordinates to read, and adding it would create a vertex that was
        // not there.
        if (!p.IsEmpty())
            out.points.push_back(
                {p.getX(), p.getY(), p.Is3D() ? p.getZ() : NAN, p.IsMeasured() ? p.getM() : NAN});
        break;
    }
    case wkbLineString:
        if (!g.IsEmpty())
            out.lines.push_back(ReadCurve(*g.toLineString()));
        break;
    case wkbPolygon: {
        const auto& polygon = *g.toPolygon();
        for (const OGRLinearRing* ring : polygon) {
            if (ring->IsEmpty())
                continue;
            Path path = ReadCurve(*ring);
            // The role comes from the ring's place in the polygon, not from its direction, which
            // sources may store either way. A positive area means counter-clockwise, so the test
            // below holds for a counter-clockwise outer ring and for a hole that is not
            // counter-clockwise, and these are reversed. An outer ring of area 100 is turned to
            // -100, while a hole of area 4 is left alone.
            const bool outer = ring == polygon.getExteriorRing();
            // Outer rings clockwise, holes counter-clockwise.
            if ((SignedArea(path) > 0) == outer)
                std::reverse(path.begin(), path.end());
            out.rings.push_back(std::move(path));
        }
        break;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (const OGRGeometry* member : *g.toGeometryCollection())
            Collect(*member, out);
        break;
    default: {
        // Curved types are replaced by a version made of straight segments and collected again; a
        // circular string, for example, comes back as a line string. If the type did not change,
        // there is nothing simpler to collect, and calling Collect again would recurse without
        // end, so the type is refused.
        std::unique_ptr<OGRGeometry> linear(g.getLinearGeometry());
        if (linear && wkbFlatten(linear->getGeometryType()) != wkbFlatten(g.getGeometryType()))
            Collect(*linear, out);
        else
            Fail(errors::kNotSupported,
                 std::string("The geometry type ") + g.getGeometryName() + " is not supported.");
    }
    }
}

} // namespace

// Silences the library's error output for the lifetime of the object. Handlers form a stack, so
// use it as a local variable: nested scopes then remove their handlers in reverse order, also when
// an exception passes through.
QuietCplErrors::QuietCplErrors()
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // The quiet handler still lets the library record its last message. Clearing the old one
    // prevents FailOgr from blaming the current operation for an earlier failure.
    CPLErrorReset();
}

QuietCplErrors::~QuietCplErrors() { CPLPopErrorHandler(); }

// Builds a new library object that the caller owns. A polyline or polygon with one member becomes
// the plain type, otherwise the multi type, and a null geometry becomes an empty collection.
// Callers that test the resulting type, such as UnionAll, must expect both forms.
std::unique_ptr<OGRGeometry> GeometryOgr::ToOgr(const Geometry& g)
{
    std::unique_ptr<OGRGeometry> out;
    switch (g.m_type) {
    case GeometryType::Null:
        out = std::make_unique<OGRGeometryCollection>();
        break;
    case GeometryType::Point: {
        auto point = std::make_unique<OGRPoint>();
        // An empty geometry leaves the point without coordinates, which the library treats as an
        // empty point; there is no first vertex to read in that case.
        if (!g.IsEmpty()) {
            const Point& p = g.m_parts[0][0];
            point->setX(p.x);
            point->setY(p.y);
            if (g.m_hasZ)
                point->setZ(p.z);
            if (g.m_hasM)
                point->setM(p.m);
        }
        out = std::move(point);
        break;
    }
    case GeometryType::Multipoint: {
        auto multi = std::make_unique<OGRMultiPoint>();
        for (const Path& part : g.m_parts)
            for (const Point& p : part) {
                // addGeometryDirectly takes ownership of the raw pointer, so it must not be
                // deleted here. The same holds for the lines, polygons and rings added further
                // down.
                auto* point = new OGRPoint(p.x, p.y);
                if (g.m_hasZ)
                    point->setZ(p.z);
                if (g.m_hasM)
                    point->setM(p.m);
                multi->addGeometryDirectly(point);
            }
        out = std::move(multi);
        break;
    }
    case GeometryType::Polyline: {
        auto makeLine = [&](const Path& path) {
            auto* line = new OGRLineString();
            FillCurve(*line, path, g.m_hasZ, g.m_hasM);
            return line;
        };
        // No paths at all also take the multi branch and give an empty multi line string, so an
        // empty polyline is still recognisable as lines.
        if (g.m_parts.size() == 1) {
            out.reset(makeLine(g.m_parts[0]));
        } else {
            auto multi = std::make_unique<OGRMultiLineString>();
            for (const Path& path : g.m_parts)
                multi->addGeometryDirectly(makeLine(path));
            out = std::move(multi);
        }
        break;
    }
    case GeometryType::Polygon: {
        auto multi = std::make_unique<OGRMultiPolygon>();
        OGRPolygon* current = nullptr;
        for (const Path& ring : g.m_parts) {
            // Rebuilds the grouping from the ring direction. Rings with signed areas -100, 4 and
            // -9 give two polygons: the first with one hole, the second without. The first ring
            // opens a polygon whatever its direction, because a hole needs one to belong to. The
            // multi polygon owns current, which is just a pointer to the member being filled.
            if (current == nullptr || SignedArea(ring) <= 0) {
                current = new OGRPolygon();
                multi->addGeometryDirectly(current);
            }
            current->addRingDirectly(MakeRing(ring, g.m_hasZ, g.m_hasM));
        }
        // The single member still belongs to the multi polygon, which is destroyed at the end of
        // this block, so it is cloned and not taken.
        if (multi->getNumGeometries() == 1)
            out.reset(multi->getGeometryRef(0)->clone());
        else if (multi->getNumGeometries() == 0)
            out = std::make_unique<OGRPolygon>();
        else
            out = std::move(multi);
        break;
    }
    }
    // An empty geometry has no vertex through which a setter could mark the dimension, so the
    // flags are set on the finished object as well.
    if (g.m_hasZ)
        out->set3D(TRUE);
    if (g.m_hasM)
        out->setMeasured(TRUE);
    return out;
}

// Keeps just the parts of one dimension and discards the others: when areas are asked for, a line
// left over where two polygons share an edge disappears. A null source gives a default geometry.
// The spatial reference is left unset for the caller to fill in.
Geometry GeometryOgr::FromOgr(const OGRGeometry* source, Dimension dimension,
                              GeometryType emptyType)
{
    Geometry result;
    if (source == nullptr)
        return result;
    Collected parts;
    Collect(*source, parts);
    int wanted = static_cast<int>(dimension);
    // The highest dimension present wins, so a collection of one polygon and two points becomes a
    // polygon and the points are dropped. With nothing present, the dimension follows from
    // emptyType, which keeps an empty result typed.
    if (dimension == Dimension::Natural)
        wanted = !parts.rings.empty()    ? 2
                 : !parts.lines.empty()  ? 1
                 : !parts.points.empty() ? 0
                                         : DimensionOf(emptyType);
    result.m_hasZ = parts.hasZ;
    result.m_hasM = parts.hasM;
    switch (wanted) {
    case 0: {
        const auto flat = wkbFlatten(source->getGeometryType());
        // A point type is possible only if the source was a point or the caller expects one, and
        // then only for at most one vertex. Two vertices always make a multipoint, since a point
        // has room for one.
        const bool single = flat == wkbPoint || emptyType == GeometryType::Point;
        result.m_type =
            single && parts.points.size() <= 1 ? GeometryType::Point : GeometryType::Multipoint;
        // The points of a multipoint share one part. Without points the part list stays empty,
        // with no empty path in it.
        if (!parts.points.empty())
            result.m_parts.push_back(std::move(parts.points));
        break;
    }
    case 1:
        result.m_type = GeometryType::Polyline;
        result.m_parts = std::move(parts.lines);
        break;
    case 2:
        result.m_type = GeometryType::Polygon;
        result.m_parts = std::move(parts.rings);
        break;
    default:
        result.m_type = emptyType;
        break;
    }
    return result;
}

// Rebuilds the ring list so that outer rings and holes have the order and direction ToOgr depends
// on. Each ring becomes a polygon of its own, the library decides which lies in which, and FromOgr
// reads the answer back. The order of the parts can change, so part indexes and references taken
// earlier no longer hold. Callers set up QuietCplErrors themselves.
void GeometryOgr::Normalise(Geometry& polygon)
{
    std::vector<OGRGeometry*> rings;
    for (const Path& ring : polygon.m_parts) {
        if (ring.size() < 3)
            Fail(errors::kInvalidArgument,
                 "A polygon ring needs at least three vertices, this one has " +
                     std::to_string(ring.size()) + ".");
        auto* single = new OGRPolygon();
        single->addRingDirectly(MakeRing(ring, polygon.m_hasZ, polygon.m_hasM));
        // The list holds raw pointers because organizePolygons takes ownership of the polygons,
        // though not of the array that lists them.
        rings.push_back(single);
    }
    if (rings.empty())
        return;
    int valid = FALSE;
    // Grouping by containment: callers draw rings in either direction.
    std::unique_ptr<OGRGeometry> organised(OGRGeometryFactory::organizePolygons(
        rings.data(), static_cast<int>(rings.size()), &valid, nullptr));
    // The assignment from FromOgr replaces the whole object, so the flags and the spatial
    // reference have to be saved before it and put back after it.
    const bool hasZ = polygon.m_hasZ, hasM = polygon.m_hasM;
    auto sr = polygon.m_spatialReference;
    polygon = FromOgr(organised.get(), Dimension::Areas);
    polygon.m_hasZ = hasZ;
    polygon.m_hasM = hasM;
    polygon.m_spatialReference = std::move(sr);
}

// A point is stored as one part with one vertex, so the code that loops over parts needs no
// special case for it.
Geometry Geometry::MakePoint(const Point& point)
{
    Geometry g;
    g.m_type = GeometryType::Point;
    g.m_hasZ = point.HasZ();
    g.m_hasM = point.HasM();
    g.m_parts = {{point}};
    return g;
}

Geometry Geometry::MakeMultipoint(std::vector<Point> points)
{
    Geometry g;
    g.m_type = GeometryType::Multipoint;
    // One point with z or m is enough to set the flag for the whole geometry. This must come
    // before the points are moved into the part list.
    for (const Point& p : points) {
        g.m_hasZ = g.m_hasZ || p.HasZ();
        g.m_hasM = g.m_hasM || p.HasM();
    }
    if (!points.empty())
        g.m_parts.push_back(std::move(points));
    return g;
}

// Empty paths are dropped silently, but a path with a single vertex is an error, because it has a
// position and no line. The z and m flags are gathered from the vertices of the paths.
Geometry Geometry::MakePolyline(std::vector<Path> paths)
{
    Geometry g;
    g.m_type = GeometryType::Polyline;
    for (const Path& path : paths) {
        if (path.size() == 1)
            Fail(errors::kInvalidArgument, "A polyline path needs at least two vertices.");
        for (const Point& p : path) {
            g.m_hasZ = g.m_hasZ || p.HasZ();
            g.m_hasM = g.m_hasM || p.HasM();
        }
    }
    std::erase_if(paths, [](const Path& path) { return path.empty(); });
    g.m_parts = std::move(paths);
    return g;
}

// Takes rings in any order and direction, open or closed, and leaves the sorting into outer rings
// and holes to Normalise. No rings at all give an empty polygon. Use MakePolygonOfParts when the
// grouping is already known.
Geometry Geometry::MakePolygon(std::vector<Path> rings)
{
    Geometry g;
    g.m_type = GeometryType::Polygon;
    // Empty rings must go first: the loop reads front() and back(), which an empty vector does not
    // have.
    std::erase_if(rings, [](const Path& ring) { return ring.empty(); });
    for (Path& ring : rings) {
        for (const Point& p : ring) {
            g.m_hasZ = g.m_hasZ || p.HasZ();
            g.m_hasM = g.m_hasM || p.HasM();
        }
        // Closes an open ring by repeating its first vertex. Lengths, areas and the removal of
        // vertices elsewhere count on the closing vertex being stored.
        if (!ring.front().SameXY(ring.back()))
            ring.push_back(ring.front());
    }
    g.m_parts = std::move(rings);
    QuietCplErrors quiet;
    GeometryOgr::Normalise(g);
    return g;
}

// The caller supplies the grouping: in each part the first ring is the outer one and the rest are
// its holes. No containment test is run, so a wrong grouping is taken as given. The nested list
// can be flattened because the directions set here mark where each polygon starts.
Geometry Geometry::MakePolygonOfParts(std::vector<std::vector<Path>> parts)
{
    Geometry g;
    g.m_type = GeometryType::Polygon;
    for (std::vector<Path>& part : parts) {
        for (std::size_t k = 0; k < part.size(); ++k) {
            Path& ring = part[k];
            if (ring.empty())
                continue;
            for (const Point& p : ring) {
                g.m_hasZ = g.m_hasZ || p.HasZ();
                g.m_hasM = g.m_hasM || p.HasM();
            }
            if (!ring.front().SameXY(ring.back()))
                ring.push_back(ring.front());
            // The ring is closed by now, so a triangle has four entries. Two distinct vertices
            // give three entries and are refused, and the message subtracts the closing vertex to
            // report 2.
            if (ring.size() < 4)
                Fail(errors::kInvalidArgument,
                     "A polygon ring needs at least three vertices, this one has " +
                         std::to_string(ring.size() - 1) + ".");
            // Outer rings clockwise, holes counter-clockwise.
            const bool clockwise = SignedArea(ring) < 0;
            // Reverses a ring whose direction does not match its role: a counter-clockwise ring at
            // k = 0, or a clockwise one at k = 1 and beyond.
            if (clockwise != (k == 0))
                std::reverse(ring.begin(), ring.end());
            g.m_parts.push_back(std::move(ring));
        }
    }
    return g;
}

// An empty envelope has infinite or crossed limits that make no usable corners, so it becomes a
// polygon without rings. Otherwise the corners run clockwise from the lower left, already closed,
// which is the direction of an outer ring.
Geometry Geometry::MakePolygon(const Envelope& e)
{
    if (e.IsEmpty())
        return MakePolygon(std::vector<Path>{});
    return MakePolygon(std::vector<Path>{{{e.xMin, e.yMin},
                                          {e.xMin, e.yMax},
                                          {e.xMax, e.yMax},
                                          {e.xMax, e.yMin},
                                          {e.xMin, e.yMin}}});
}

Geometry Geometry::FromWkt(const std::string& wkt)
{
    QuietCplErrors quiet;
    OGRGeometry* parsed = nullptr;
    if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &parsed) != OGRERR_NONE)
        Fail(errors::kInvalidArgument, "The text \"" + wkt.substr(0, 60) + "\" is not a geometry.");
    // Ownership is taken before anything else can throw, so the parsed object is also freed when
    // the conversion fails on an unsupported type.
    std::unique_ptr<OGRGeometry> owned(parsed);
    // Text such as "POLYGON EMPTY" yields no parts from which a type could be derived, so the type
    // is read from the parsed object and passed along for that case.
    GeometryType emptyType = GeometryType::Null;
    switch (wkbFlatten(parsed->getGeometryType())) {
    case wkbPoint:
        emptyType = GeometryType::Point;
        break;
    case wkbMultiPoint:
        emptyType = GeometryType::Multipoint;
        break;
    case wkbLineString:
    case wkbMultiLineString:
        emptyType = GeometryType::Polyline;
        break;
    case wkbPolygon:
    case wkbMultiPolygon:
        emptyType = GeometryType::Polygon;
        break;
    default:
        break;
    }
    Geometry g = GeometryOgr::FromOgr(parsed, Dimension::Natural, emptyType);
    if (g.m_type == GeometryType::Multipoint &&
        wkbFlatten(parsed->getGeometryType()) == wkbMultiPoint)
        g.m_type = GeometryType::Multipoint;
    return g;
}

Geometry Geometry::FromWkb(std::span<const std::uint8_t> wkb)
{
    QuietCplErrors quiet;
    OGRGeometry* parsed = nullptr;
    // The size is passed so that the parser stops at the end of the buffer when the bytes promise
    // more than they contain.
    if (OGRGeometryFactory::createFromWkb(wkb.data(), nullptr, &parsed, wkb.size()) != OGRERR_NONE)
        Fail(errors::kInvalidArgument, "The bytes are not a well-known binary geometry.");
    std::unique_ptr<OGRGeometry> owned(parsed);
    return GeometryOgr::FromOgrAsStored(*parsed);
}

// Converts with the natural dimension but remembers the type of the source, so that an empty line
// string stays a polyline instead of turning into a null geometry. The source is only read and
// remains the caller's.
Geometry GeometryOgr::FromOgrAsStored(const OGRGeometry& stored)
{
    const OGRGeometry* parsed = &stored;
    const auto flat = wkbFlatten(parsed->getGeometryType());
    const GeometryType emptyType =
        flat == wkbPoint                                      ? GeometryType::Point
        : flat == wkbMultiPoint                               ? GeometryType::Multipoint
        : flat == wkbLineString || flat == wkbMultiLineString ? GeometryType::Polyline
        : flat == wkbPolygon || flat == wkbMultiPolygon       ? GeometryType::Polygon
                                                              : GeometryType::Null;
    Geometry g = GeometryOgr::FromOgr(parsed, Dimension::Natural, emptyType);
    if (flat == wkbMultiPoint)
        g.m_type = GeometryType::Multipoint;
    return g;
}

// Parts can exist and still be empty, because RemoveLastPoint clears a path without removing it. A
// list of nothing but empty paths therefore counts as empty, just like no list.
bool Geometry::IsEmpty() const noexcept
{
    return std::all_of(m_parts.begin(), m_parts.end(), [](const Path& p) { return p.empty(); });
}

// The bounds check for part indexes; other methods call it just for its exception. The reference
// points into this geometry and is lost when the parts change.
const Path& Geometry::Part(std::size_t index) const
{
    if (index >= m_parts.size())
        Fail(errors::kInvalidArgument, "Part " + std::to_string(index) + " of the " +
                                           TypeName(m_type) + " does not exist; it has " +
                                           std::to_string(m_parts.size()) + ".");
    return m_parts[index];
}

// Counts stored vertices, so the repeated closing vertex of a ring is included: a square counts
// five.
std::size_t Geometry::PointCount() const noexcept
{
    std::size_t count = 0;
    for (const Path& p : m_parts)
        count += p.size();
    return count;
}

std::vector<Point> Geometry::Points() const
{
    std::vector<Point> all;
    all.reserve(PointCount());
    for (const Path& p : m_parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Point& Geometry::AsPoint() const
{
    if (m_type != GeometryType::Point || IsEmpty())
        Fail(errors::kInvalidArgument,
             std::string("The ") + TypeName(m_type) + " is not a point with coordinates.");
    return m_parts[0][0];
}

// Skips empty leading parts, which can remain after vertices were removed. The geometry as a whole
// must not be empty.
const Point& Geometry::FirstPoint() const
{
    if (IsEmpty())
        Fail(errors::kInvalidArgument,
             std::string("The ") + TypeName(m_type) + " is empty and has no first point.");
    for (const Path& p : m_parts)
        if (!p.empty())
            return p.front();
    return m_parts[0][0];
}

const Point& Geometry::LastPoint() const
{
    if (IsEmpty())
        Fail(errors::kInvalidArgument,
             std::string("The ") + TypeName(m_type) + " is empty and has no last point.");
    for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it)
        if (!it->empty())
            return it->back();
    return m_parts[0][0];
}

// Replaces the vertex of a point; for other types the vertex goes to the end of the last part,
// which is created if there is none. It does not begin a new part when one exists. The flags only
// ever gain z or m here.
void Geometry::AddPoint(const Point& point)
{
    m_hasZ = m_hasZ || point.HasZ();
    m_hasM = m_hasM || point.HasM();
    if (m_type == GeometryType::Point) {
        m_parts = {{point}};
        return;
    }
    if (m_parts.empty())
        m_parts.emplace_back();
    m_parts.back().push_back(point);
    // A ring closed vertex by vertex takes its place and direction among the others.
    const Path& ring = m_parts.back();
    // Four entries are the fewest that close a ring: A, B, C and A again. Until then the ring is
    // unfinished and is left as drawn. Normalise replaces the part list, so the ring reference
    // must not be used after that call.
    if (m_type == GeometryType::Polygon && ring.size() >= 4 && ring.front().SameXY(ring.back())) {
        QuietCplErrors quiet;
        GeometryOgr::Normalise(*this);
    }
}

void Geometry::RemovePart(std::size_t index)
{
    // Called for its exception on a bad index; erasing past the end would be undefined.
    Part(index);
    m_parts.erase(m_parts.begin() + static_cast<std::ptrdiff_t>(index));
}

void Geometry::RemoveLastPoint(std::size_t part)
{
    Part(part);
    Path& path = m_parts[part];
    if (path.empty())
        return;
    // The last entry of a closed ring repeats the first, so the vertex to remove is the one before
    // it: A, B, C, D, A becomes A, B, C, A. Removing once more leaves A, B, A, which encloses
    // nothing, so the ring is cleared. The empty part stays in the list, and the indexes of the
    // other parts do not shift.
    if (m_type == GeometryType::Polygon && path.size() >= 2) {
        path.erase(path.end() - 2);
        if (path.size() < 4)
            path.clear();
        return;
    }
    path.pop_back();
}

Envelope Geometry::GetEnvelope() const noexcept
{
    // The envelope starts out empty and grows with each vertex, so an empty geometry returns an
    // empty envelope and not one at the origin.
    Envelope e;
    for (const Path& path : m_parts)
        for (const Point& p : path)
            e.Include(p);
    return e;
}

double Geometry::Length() const noexcept
{
    // For a polygon this is the full perimeter, holes included; the stored closing vertex supplies
    // the last side.
    if (m_type != GeometryType::Polyline && m_type != GeometryType::Polygon)
        return 0.0;
    double length = 0.0;
    for (const Path& p : m_parts)
        length += PathLength(p);
    return length;
}

double Geometry::Area() const noexcept
{
    if (m_type != GeometryType::Polygon)
        return 0.0;
    double area = 0.0;
    // Subtracting turns the clockwise outer rings positive and the holes negative. An outer ring
    // of 10 by 10 with a hole of 2 by 2 gives 100 - 4 = 96. This holds only while the ring
    // directions match their roles.
    for (const Path& ring : m_parts)
        area -= SignedArea(ring);
    return area;
}

double Geometry::RingArea(std::size_t ring) const
{
    if (m_type != GeometryType::Polygon)
        Fail(errors::kInvalidArgument, std::string("The ") + TypeName(m_type) + " has no rings.");
    // The sign is flipped so that outer rings are positive and holes negative, which is what
    // IsOuterRing tests. Part checks the index.
    return -SignedArea(Part(ring));
}

bool Geometry::IsOuterRing(std::size_t ring) const { return RingArea(ring) > 0; }

double Geometry::PartLength(std::size_t part) const { return PathLength(Part(part)); }

// The result has x and y only; z and m are not carried over. For a concave polygon the centroid
// can fall outside the shape, so use LabelPoint where the position has to lie on it.
Point Geometry::Centroid() const
{
    QuietCplErrors quiet;
    if (IsEmpty())
        Fail(errors::kInvalidArgument,
             std::string("The ") + TypeName(m_type) + " is empty and has no centroid.");
    auto ogr = GeometryOgr::ToOgr(*this);
    OGRPoint centroid;
    if (ogr->Centroid(&centroid) != OGRERR_NONE)
        FailOgr("centroid");
    return {centroid.getX(), centroid.getY()};
}

Point Geometry::LabelPoint() const
{
    QuietCplErrors quiet;
    if (IsEmpty())
        Fail(errors::kInvalidArgument,
             std::string("The ") + TypeName(m_type) + " is empty and has no label point.");
    auto ogr = GeometryOgr::ToOgr(*this);
    auto inside =
        Owned(OGRGeometry::FromHandle(OGR_G_PointOnSurface(OGRGeometry::ToHandle(ogr.get()))),
              "label point");
    const OGRPoint* p = inside->toPoint();
    return {p->getX(), p->getY()};
}

namespace
{

// The common path of the two-sided overlays: convert both, run the operation, take over its result
// and read back the wanted dimension. The coordinates are combined as they are, without
// projection, so both sides must already share a spatial reference; the result takes that of the
// first.
template <class Operation>
Geometry Binary(const Geometry& a, const Geometry& b, const std::string& name, Dimension dim,
                GeometryType emptyType, Operation operation)
{
    QuietCplErrors quiet;
    auto left = GeometryOgr::ToOgr(a);
    auto right = GeometryOgr::ToOgr(b);
    auto out = Owned(operation(*left, *right), name);
    Geometry result = GeometryOgr::FromOgr(out.get(), dim, emptyType);
    result.SetSpatialReference(a.GetSpatialReference());
    return result;
}

} // namespace

Geometry Geometry::Buffer(double distance) const
{
    QuietCplErrors quiet;
    // The 30 is the number of segments per quarter circle, so a buffered point becomes a ring of
    // about 120 sides. A negative distance can shrink a polygon to nothing, and the result is then
    // an empty polygon.
    auto out = Owned(GeometryOgr::ToOgr(*this)->Buffer(distance, 30), "buffer");
    Geometry result = GeometryOgr::FromOgr(out.get(), Dimension::Areas, GeometryType::Polygon);
    result.m_spatialReference = m_spatialReference;
    return result;
}

Geometry Geometry::Union(const Geometry& other) const
{
    if (IsEmpty() && other.IsEmpty())
        return *this;
    // The type of the higher-ranking side, with this geometry winning a tie. It serves as the type
    // of an empty result. Since the natural dimension keeps the highest one found, the union of a
    // polygon and a line keeps only the area.
    const GeometryType type =
        DimensionOf(m_type) >= DimensionOf(other.m_type) ? m_type : other.m_type;
    Geometry result =
        Binary(*this, other, "union", Dimension::Natural, type,
               [](const OGRGeometry& l, const OGRGeometry& r) { return l.Union(&r); });
    // A multipoint united with a point it already contains can come back from the library as a
    // single point. The type is set back so that the result does not depend on how many points
    // coincide.
    if (result.m_type == GeometryType::Point && type == GeometryType::Multipoint)
        result.m_type = GeometryType::Multipoint;
    return result;
}

Geometry Geometry::UnionAll(const std::vector<Geometry>& geometries)
{
    if (geometries.empty())
        return {};
    std::vector<const Geometry*> parts;
    for (const Geometry& g : geometries)
        if (!g.IsEmpty())
            parts.push_back(&g);
    // With nothing to unite, the first geometry supplies the type, the flags and the spatial
    // reference, and its leftover empty parts are cleared.
    if (parts.empty()) {
        Geometry empty = geometries.front();
        empty.m_parts.clear();
        return empty;
    }
    const bool areas = std::all_of(parts.begin(), parts.end(), [](const Geometry* g) {
        return g->m_type == GeometryType::Polygon;
    });
    // Anything but pure polygons is united pair by pair, starting from the first geometry that is
    // not empty. Union then decides at each step which dimension survives.
    if (!areas) {
        Geometry result = *parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i)
            result = result.Union(*parts[i]);
        return result;
    }
    QuietCplErrors quiet;
    OGRMultiPolygon all;
    for (const Geometry* g : parts) {
        // ToOgr returns a plain polygon for one member and a multi polygon for several. The plain
        // one is handed over with release(). Members of a multi polygon still belong to it, so
        // addGeometry copies them.
        auto ogr = GeometryOgr::ToOgr(*g);
        if (wkbFlatten(ogr->getGeometryType()) == wkbPolygon)
            all.addGeometryDirectly(ogr.release());
        else
            for (const OGRGeometry* member : *ogr->toGeometryCollection())
                all.addGeometry(member);
    }
    // Unites the collected polygons in one call instead of growing a single result step by step,
    // so the intermediate outlines are not converted back and forth each time.
    auto out = Owned(all.UnionCascaded(), "union");
    Geometry result = GeometryOgr::FromOgr(out.get(), Dimension::Areas, GeometryType::Polygon);
    result.m_spatialReference = geometries.front().m_spatialReference;
    return result;
}

Geometry Geometry::Intersection(const Geometry& other, Dimension dimension) const
{
    // The natural result of an overlap has the lower of the two dimensions: a polygon and a
    // polyline give min(2, 1) = 1, lines. Lower remains are dropped, so polygons that merely share
    // an edge give an empty polygon. The lower limit of 0 covers null geometries, which rank -1.
    if (dimension == Dimension::Natural)
        dimension = static_cast<Dimension>(
            std::max(0, std::min(DimensionOf(m_type), DimensionOf(other.m_type))));
    GeometryType emptyType = TypeOfDimension(dimension);
    if (dimension != Dimension::Points)
        return Binary(
            *this, other, "intersection", dimension, emptyType,
            [](const OGRGeometry& l, const OGRGeometry& r) { return l.Intersection(&r); });
    // Points asked of lines that overlap: each shared stretch gives its two end points.
    QuietCplErrors quiet;
    auto out = Owned(GeometryOgr::ToOgr(*this)->Intersection(GeometryOgr::ToOgr(other).get()),
                     "intersection");
    Collected parts;
    Collect(*out, parts);
    std::vector<Point> points;
    // Keeps the first vertex at each x and y and ignores later ones, even if their z or m differ.
    // The search compares with all points kept so far, so the cost grows with the square of their
    // number.
    auto add = [&points](const Point& p) {
        if (std::none_of(points.begin(), points.end(), [&](const Point& q) { return q.SameXY(p); }))
            points.push_back(p);
    };
    for (const Point& p : parts.points)
        add(p);
    for (const Path& line : parts.lines)
        if (!line.empty()) {
            add(line.front());
            add(line.back());
        }
    // Overlapping areas contribute all their ring vertices; the repeated closing vertex is
    // filtered out by add.
    for (const Path& ring : parts.rings)
        for (const Point& p : ring)
            add(p);
    Geometry result = MakeMultipoint(std::move(points));
    // MakeMultipoint derives the flags from the points it receives. They are set again from the
    // library's result so that an intersection without points keeps its dimensions too.
    result.m_hasZ = parts.hasZ;
    result.m_hasM = parts.hasM;
    result.m_spatialReference = m_spatialReference;
    return result;
}

Geometry Geometry::Difference(const Geometry& other) const
{
    // The result keeps the dimension and type of this geometry, also when the other one covers it
    // completely and nothing is left.
    return Binary(*this, other, "difference", static_cast<Dimension>(DimensionOf(m_type)), m_type,
                  [](const OGRGeometry& l, const OGRGeometry& r) { return l.Difference(&r); });
}

Geometry Geometry::Clip(const Envelope& envelope) const
{
    if (envelope.IsEmpty())
        return Intersection(Geometry::MakePolygon(std::vector<Path>{}));
    Geometry clipped = Intersection(MakePolygon(envelope),
                                    static_cast<Dimension>(std::max(0, DimensionOf(m_type))));
    // Intersection reports points as a multipoint. A clipped point has at most one vertex left, so
    // its own type can be put back.
    if (m_type == GeometryType::Point && clipped.m_type == GeometryType::Multipoint)
        clipped.m_type = GeometryType::Point;
    return clipped;
}

// Repairs polygons and removes repeated vertices elsewhere. A polygon that is already valid passes
// through unchanged except for rings that are too short. Paths left empty are removed from the
// result in both branches, so part indexes may differ from the source.
Geometry Geometry::Simplify() const
{
    Geometry result = *this;
    if (m_type == GeometryType::Polygon) {
        QuietCplErrors quiet;
        auto ogr = GeometryOgr::ToOgr(*this);
        if (!ogr->IsValid()) {
            auto valid = Owned(ogr->MakeValid(), "simplification");
            result = GeometryOgr::FromOgr(valid.get(), Dimension::Areas, GeometryType::Polygon);
            // FromOgr took the flags from the repaired shape. The m flag is set back to that of
            // the source, while z follows the library's result.
            result.m_hasM = m_hasM;
            result.m_spatialReference = m_spatialReference;
        }
        // A closed ring needs at least three distinct vertices plus the closing one. Shorter
        // rings, including emptied ones, bound no area.
        std::erase_if(result.m_parts, [](const Path& ring) { return ring.size() < 4; });
        return result;
    }
    for (Path& path : result.m_parts) {
        // Points have no order to respect, so a duplicate is removed wherever it occurs, and the
        // first one at a place is kept.
        if (m_type == GeometryType::Multipoint) {
            Path unique;
            for (const Point& p : path)
                if (std::none_of(unique.begin(), unique.end(),
                                 [&](const Point& q) { return q.SameXY(p); }))
                    unique.push_back(p);
            path = std::move(unique);
        } else if (m_type == GeometryType::Polyline) {
            // Only neighbours are compared: A, A, B, A becomes A, B, A, because a line may return
            // to an earlier place. A path that shrinks to one vertex is cleared and then removed
            // below.
            path.erase(std::unique(path.begin(), path.end(),
                                   [](const Point& a, const Point& b) { return a.SameXY(b); }),
                       path.end());
            if (path.size() < 2)
                path.clear();
        }
    }
    std::erase_if(result.m_parts, [](const Path& p) { return p.empty(); });
    return result;
}

Geometry Geometry::Generalize(double tolerance) const
{
    QuietCplErrors quiet;
    auto out =
        Owned(GeometryOgr::ToOgr(*this)->SimplifyPreserveTopology(tolerance), "generalisation");
    Geometry result =
        GeometryOgr::FromOgr(out.get(), static_cast<Dimension>(DimensionOf(m_type)), m_type);
    // The type is held to that of the source, so simplifying does not change it whatever form the
    // library returned.
    result.m_type = m_type;
    result.m_spatialReference = m_spatialReference;
    return result;
}

Geometry Geometry::ConvexHull() const
{
    QuietCplErrors quiet;
    auto out = Owned(GeometryOgr::ToOgr(*this)->ConvexHull(), "convex hull");
    // The dimension is left natural because a hull depends on the input: points on one straight
    // line give a line, and a single point gives a point.
    Geometry result = GeometryOgr::FromOgr(out.get(), Dimension::Natural, m_type);
    result.m_spatialReference = m_spatialReference;
    return result;
}

Geometry Geometry::Densify(double maxSegmentLength) const
{
    // Written as a negation so that NaN is refused too; it fails every comparison.
    if (!(maxSegmentLength > 0))
        Fail(errors::kInvalidArgument, "The densify segment length must be positive, not " +
                                           std::to_string(maxSegmentLength) + ".");
    Geometry result = *this;
    if (m_type != GeometryType::Polyline && m_type != GeometryType::Polygon)
        return result;
    for (Path& path : result.m_parts) {
        Path dense;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const double length = path[i].DistanceTo(path[i + 1]);
            // Rounds up so that no piece exceeds the limit: a segment of 10 with a limit of 3
            // gives 4 steps of 2.5. The minimum of 1 keeps the start vertex of a zero-length
            // segment.
            const int steps = std::max(1, static_cast<int>(std::ceil(length / maxSegmentLength)));
            // Adds the start of the segment but not its end, which is the start of the next one;
            // the last vertex of the path follows after the loop. Original vertices thus stay in
            // place and are not doubled.
            for (int s = 0; s < steps; ++s)
                dense.push_back(Interpolate(path[i], path[i + 1], double(s) / steps));
        }
        if (!path.empty())
            dense.push_back(path.back());
        path = std::move(dense);
    }
    return result;
}

// One dimension down: a polygon gives its rings as closed paths, and a polyline gives the two ends
// of each open path. A closed path has no ends, and an end shared by two paths is listed twice.
// For points the result is a null geometry that has just the spatial reference.
Geometry Geometry::Boundary() const
{
    Geometry result;
    if (m_type == GeometryType::Polygon) {
        result = MakePolyline(m_parts);
    } else if (m_type == GeometryType::Polyline) {
        std::vector<Point> ends;
        for (const Path& path : m_parts)
            if (path.size() > 1 &&
                !(path.front().x == path.back().x && path.front().y == path.back().y)) {
                ends.push_back(path.front());
                ends.push_back(path.back());
            }
        result = MakeMultipoint(std::move(ends));
    }
    result.m_spatialReference = m_spatialReference;
    return result;
}

Geometry Geometry::Reversed() const
{
    Geometry result = *this;
    // The direction of a ring says whether it is an outer ring or a hole, so reversing polygons
    // would swap these roles.
    if (m_type == GeometryType::Polygon)
        return result;
    for (Path& path : result.m_parts)
        std::reverse(path.begin(), path.end());
    return result;
}

// The size of a grid cell in coordinate units. With 1000 units per coordinate unit and a
// coarsening of 10 it is 1 / 100 = 0.01. The lower limit of 1 on the divisor means a cell is never
// larger than 1, however strong the coarsening.
double Geometry::SnapGridStep(const SpatialReference& reference, double coarsen)
{
    return 1.0 / std::max(reference.XYUnits() / coarsen, 1.0);
}

Geometry Geometry::SnappedToGrid(const SpatialReference& reference, double coarsen) const
{
    if (!(coarsen > 0))
        Fail(errors::kInvalidArgument, "The grid coarsening factor must be positive.");
    const double units = std::max(reference.XYUnits() / coarsen, 1.0); // 1 / SnapGridStep
    const double fx = reference.FalseOriginX(), fy = reference.FalseOriginY();
    Geometry result = *this;
    for (Path& path : result.m_parts)
        for (Point& p : path) {
            // Rounds to whole cells counted from the false origin, so that geometries with the
            // same reference and factor meet on the same grid. With an origin of 0 and 100 units,
            // 12.3456 becomes 1234.56, then 1235, then 12.35. SnapGridStep must use the same
            // divisor, or the step it reports would not fit this grid.
            p.x = fx + std::round((p.x - fx) * units) / units;
            p.y = fy + std::round((p.y - fy) * units) / units;
        }
    // Snapping can move neighbours onto the same place. Simplify removes such repeats from points
    // and polylines but not from a valid polygon, so the rings are handled here. First and last
    // vertex round alike, so a closed ring stays closed.
    if (m_type == GeometryType::Polygon)
        for (Path& ring : result.m_parts)
            ring.erase(std::unique(ring.begin(), ring.end(),
                                   [](const Point& a, const Point& b) { return a.SameXY(b); }),
                       ring.end());
    return result.Simplify();
}

Geometry Geometry::Projected(std::shared_ptr<const SpatialReference> target) const
{
    if (!m_spatialReference)
        Fail(errors::kInvalidArgument, std::string("The ") + TypeName(m_type) +
                                           " has no spatial reference, so it cannot be projected.");
    Geometry result = *this;
    result.m_spatialReference = target;
    // With nothing to compute from or to, the coordinates stay as they are and only the reference
    // is exchanged. The caller gets a relabelled geometry in this case, not an error.
    if (!target || m_spatialReference->Wkt().empty() || target->Wkt().empty() || IsEmpty())
        return result;
    QuietCplErrors quiet;
    OGRSpatialReference from, to;
    from.SetFromUserInput(m_spatialReference->Wkt().c_str());
    to.SetFromUserInput(target->Wkt().c_str());
    // Fixes the order as x before y on both sides. Without it the library follows the axis order
    // of the definition, which for many geographic systems is latitude first, and the coordinates
    // would come out swapped.
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&from, &to));
    if (!transform)
        FailOgr("projection from \"" + m_spatialReference->Name() + "\" to \"" + target->Name() +
                "\"");
    for (Path& path : result.m_parts)
        for (Point& p : path) {
            // The transformation needs a height, so 0 stands in for a missing one. The computed
            // value is then discarded and the vertex still has no z. The m value is not touched.
            double z = p.HasZ() ? p.z : 0.0;
            if (!transform->Transform(1, &p.x, &p.y, &z))
                FailOgr("projection from \"" + m_spatialReference->Name() + "\" to \"" +
                        target->Name() + "\"");
            if (p.HasZ())
                p.z = z;
        }
    return result;
}

namespace
{

// Runs a predicate on the converted pair. If either side is empty the answer is false for whatever
// predicate is given, so Equals has to settle empties before it comes here.
template <class Predicate> bool Relate(const Geometry& a, const Geometry& b, Predicate predicate)
{
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    QuietCplErrors quiet;
    auto left = GeometryOgr::ToOgr(a);
    auto right = GeometryOgr::ToOgr(b);
    return predicate(*left, *right);
}

} // namespace

bool Geometry::Intersects(const Geometry& other) const
{
    // Shapes whose envelopes are apart cannot meet, and this check avoids converting both
    // geometries. Empty geometries have empty envelopes and also end here.
    if (!GetEnvelope().Intersects(other.GetEnvelope()))
        return false;
    return Relate(*this, other,
                  [](const OGRGeometry& l, const OGRGeometry& r) { return l.Intersects(&r); });
}

bool Geometry::Within(const Geometry& other) const
{
    return Relate(*this, other,
                  [](const OGRGeometry& l, const OGRGeometry& r) { return l.Within(&r); });
}

bool Geometry::Contains(const Geometry& other) const
{
    return Relate(*this, other,
                  [](const OGRGeometry& l, const OGRGeometry& r) { return l.Contains(&r); });
}

bool Geometry::Touches(const Geometry& other) const
{
    return Relate(*this, other,
                  [](const OGRGeometry& l, const OGRGeometry& r) { return l.Touches(&r); });
}

bool Geometry::Crosses(const Geometry& other) const
{
    return Relate(*this, other,
                  [](const OGRGeometry& l, const OGRGeometry& r) { return l.Crosses(&r); });
}

bool Geometry::Overlaps(const Geometry& other) const
{
    return Relate(*this, other,
                  [](const OGRGeometry& l, const OGRGeometry& r) { return l.Overlaps(&r); });
}

bool Geometry::Equals(const Geometry& other) const
{
    // Two empty geometries are equal whatever their types, and an empty one never equals one with
    // vertices. Relate would answer false in both cases.
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() && other.IsEmpty();
    return Relate(*this, other,
                  [](const OGRGeometry& l, const OGRGeometry& r) { return l.Equals(&r) != 0; });
}

double Geometry::Distance(const Geometry& other) const
{
    if (IsEmpty() || other.IsEmpty())
        Fail(errors::kInvalidArgument, "The distance to or from an empty geometry is undefined.");
    QuietCplErrors quiet;
    const double d = GeometryOgr::ToOgr(*this)->Distance(GeometryOgr::ToOgr(other).get());
    // The library signals a failed computation with a negative distance, which must not reach the
    // caller as a measurement.
    if (d < 0)
        FailOgr("distance");
    return d;
}

namespace
{

// The precondition of the methods that walk along a curve. It guarantees at least one vertex,
// though not a length above zero, so those methods still guard their divisions.
void RequireCurve(const Geometry& g, const char* operation)
{
    if (g.Type() != GeometryType::Polyline && g.Type() != GeometryType::Polygon)
        Fail(errors::kInvalidArgument, std::string("The ") + operation + " needs a polyline or " +
                                           "polygon, not a " + TypeName(g.Type()) + ".");
    if (g.IsEmpty())
        Fail(errors::kInvalidArgument,
             std::string("The ") + operation + " needs a curve with vertices; this one is empty.");
}

} // namespace

// Walks the segments until the target distance falls inside one. On the path (0,0), (3,0), (3,4) a
// ratio of 0.5 means 3.5 of 7: the first segment ends at 3, and 0.5 / 4 = 0.125 along the second
// gives (3, 0.5). Distances run on across parts, and the gap between two parts counts for nothing.
Point Geometry::PointAlong(double distance, bool asRatio) const
{
    RequireCurve(*this, "point along a curve");
    const double total = Length();
    double target = asRatio ? distance * total : distance;
    // Values before the start or beyond the end are moved to the nearest end instead of being
    // refused.
    target = std::clamp(target, 0.0, total);
    double walked = 0.0;
    for (const Path& path : m_parts)
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const double segment = path[i].DistanceTo(path[i + 1]);
            if (walked + segment >= target && segment > 0)
                return Interpolate(path[i], path[i + 1], (target - walked) / segment);
            walked += segment;
        }
    // Reached when the curve has no length, or when rounding leaves the walked sum just short of
    // the total.
    return LastPoint();
}

// Cuts out the stretch between two distances measured over all parts. Swapped limits are put in
// order, so the result keeps the direction of the curve. A stretch that spans several parts gives
// one path for each part it touches.
Geometry Geometry::SubCurve(double from, double to, bool asRatio) const
{
    RequireCurve(*this, "sub-curve");
    const double total = Length();
    double start = std::clamp(asRatio ? from * total : from, 0.0, total);
    double end = std::clamp(asRatio ? to * total : to, 0.0, total);
    if (end < start)
        std::swap(start, end);
    std::vector<Path> paths;
    double walked = 0.0;
    for (const Path& path : m_parts) {
        Path stretch;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const double segment = path[i].DistanceTo(path[i + 1]);
            const double a = walked, b = walked + segment;
            walked = b;
            // The comparisons are strict, so a segment that meets the range in just one point
            // still contributes that point. This is what gives a result for a range of zero
            // length: a path of two equal vertices. Segments without length are passed over
            // because of the divisions below.
            if (b < start || a > end || segment == 0)
                continue;
            // The limits cut the segment at the range: if the range began earlier, (start - a) /
            // segment is negative and becomes 0, the segment's own start. For a segment from 10 to
            // 20 and a range from 4 to 15, the factors are 0 and 0.5.
            const Point p0 =
                Interpolate(path[i], path[i + 1], std::max(0.0, (start - a) / segment));
            const Point p1 = Interpolate(path[i], path[i + 1], std::min(1.0, (end - a) / segment));
            // Only the first segment adds its start, since later ones begin where the one before
            // ended.
            if (stretch.empty())
                stretch.push_back(p0);
            stretch.push_back(p1);
        }
        if (stretch.size() == 1)
            stretch.push_back(stretch.front());
        if (!stretch.empty())
            paths.push_back(std::move(stretch));
    }
    Geometry result = MakePolyline(std::move(paths));
    result.m_hasZ = m_hasZ;
    result.m_hasM = m_hasM;
    result.m_spatialReference = m_spatialReference;
    return result;
}

// Projects the point onto each segment and keeps the closest candidate. The distance along is
// measured from the start of the first part through all earlier parts, as in PointAlong and
// SubCurve.
CurvePosition Geometry::NearestPosition(const Point& point) const
{
    RequireCurve(*this, "nearest point on a curve");
    CurvePosition best;
    best.distanceFrom = std::numeric_limits<double>::infinity();
    double walked = 0.0;
    for (const Path& path : m_parts)
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const Point& a = path[i];
            const Point& b = path[i + 1];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double segment2 = dx * dx + dy * dy;
            // The share of the segment at which the perpendicular from the point meets it. For
            // (4,3) and the segment from (0,0) to (10,0) this is 40 / 100 = 0.4, so the candidate
            // is (4,0) at distance 3. The limits below move a foot beyond either end to that end,
            // and a segment without length uses its start.
            double t = segment2 > 0 ? ((point.x - a.x) * dx + (point.y - a.y) * dy) / segment2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const Point candidate = Interpolate(a, b, t);
            const double d = candidate.DistanceTo(point);
            // The strict comparison keeps the first of several equally close places, so the one
            // nearest the start of the curve is returned.
            if (d < best.distanceFrom) {
                best = {candidate, walked + std::sqrt(segment2) * t, d};
            }
            walked += std::sqrt(segment2);
        }
    return best;
}

// The point need not lie on the line; the cut is made at the nearest position on it. A cut at
// either end still returns two geometries, one of them with no length.
std::pair<Geometry, Geometry> Geometry::SplitAt(const Point& point) const
{
    if (m_type != GeometryType::Polyline || m_parts.size() != 1)
        Fail(errors::kInvalidArgument, "Only a polyline with one path can be split at a point.");
    const double at = NearestPosition(point).distanceAlong;
    return {SubCurve(0, at), SubCurve(at, Length())};
}

Geometry Geometry::RingsAsPolyline() const
{
    if (m_type != GeometryType::Polygon)
        Fail(errors::kInvalidArgument,
             std::string("The ") + TypeName(m_type) + " has no rings to turn into paths.");
    // Outer rings and holes alike become closed paths, in the same order and direction. The
    // grouping into polygons is no longer expressed by the type.
    Geometry result = MakePolyline(m_parts);
    result.m_hasZ = m_hasZ;
    result.m_hasM = m_hasM;
    result.m_spatialReference = m_spatialReference;
    return result;
}

// Compares by length for all types, which for a polygon means the perimeter of single rings. The
// earliest part wins a tie, and with one part or none the geometry is returned as it is.
Geometry Geometry::LongestPart() const
{
    Geometry result = *this;
    if (m_parts.size() <= 1)
        return result;
    std::size_t best = 0;
    for (std::size_t i = 1; i < m_parts.size(); ++i)
        if (PathLength(m_parts[i]) > PathLength(m_parts[best]))
            best = i;
    result.m_parts = {m_parts[best]};
    return result;
}

std::string Geometry::ToWkt() const
{
    QuietCplErrors quiet;
    auto ogr = GeometryOgr::ToOgr(*this);
    char* text = nullptr;
    // The library allocates the text, so it is copied and then released with CPLFree, not with
    // delete. If the export yields no text, the result is an empty string.
    ogr->exportToWkt(&text, wkbVariantIso);
    std::string result = text ? text : "";
    CPLFree(text);
    return result;
}

std::vector<std::uint8_t> Geometry::ToWkb() const
{
    QuietCplErrors quiet;
    auto ogr = GeometryOgr::ToOgr(*this);
    // The export writes into the buffer without being told its size, so the size must come from
    // the same object that is exported. The bytes are little-endian.
    std::vector<std::uint8_t> bytes(ogr->WkbSize());
    ogr->exportToWkb(wkbNDR, bytes.data(), wkbVariantIso);
    return bytes;
}

// Compares exactly as stored, without a tolerance: type, flags, and parts and vertices in order.
// The same ring starting at another vertex is therefore different. The spatial reference is not
// compared, and z and m count only if the flags say they are present.
bool operator==(const Geometry& a, const Geometry& b)
{
    if (a.m_type != b.m_type || a.m_hasZ != b.m_hasZ || a.m_hasM != b.m_hasM ||
        a.m_parts.size() != b.m_parts.size())
        return false;
    for (std::size_t i = 0; i < a.m_parts.size(); ++i) {
        const Path &pa = a.m_parts[i], &pb = b.m_parts[i];
        if (pa.size() != pb.size())
            return false;
        for (std::size_t j = 0; j < pa.size(); ++j)
            if (pa[j].x != pb[j].x || pa[j].y != pb[j].y ||
                (a.m_hasZ && !SameValue(pa[j].z, pb[j].z)) ||
                (a.m_hasM && !SameValue(pa[j].m, pb[j].m)))
                return false;
    }
    return true;
}

} // namespace platform::geometry
