/*
 * Builds a triangulated surface on CGAL's constrained Delaunay triangulation and answers
 * elevation, draping, selection and volume queries on it. Construction inserts nodes, then
 * constraint edges, then gives elevations to vertices that crossing constraints created, and
 * finally refuses a result without triangles. Elevation lookups and draping locate a position and
 * interpolate on the plane of its triangle. InsertConstraint drapes a polygon and feeds the result
 * back as nodes and constraints, so that SelectTriangles can then follow its boundary and
 * AreaVolumeBelow can sum over the selection. The selection holds face handles and must be dropped
 * before the triangulation changes.
 */
#include "platform/tin/Tin.h"

#include "platform/com/Error.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace platform::tin
{
namespace
{

// Marks a vertex without an elevation. NaN is unequal even to itself, so tests for it need
// std::isnan, not a comparison.
constexpr double kNoZ = std::numeric_limits<double>::quiet_NaN();

// The z starts as NaN, which is how SettleNewNodes recognizes a vertex that CGAL made at a
// constraint crossing. The index means something only after Nodes has numbered the vertices.
struct VertexInfo {
    double z = kNoZ;
    std::uint32_t index = 0;
};
// The flag mirrors membership in Impl::selected, and both must change together:
// ClearTriangleSelection resets flags by going through that list.
struct FaceInfo {
    bool selected = false;
};

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, K>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;
using P2 = K::Point_2;

[[noreturn]] void Fail(const std::string& text) { throw platform::Error(5, "Tin", text); }

/// The ring test of a point: inside when an odd number of rings surround it; a point on a ring
/// counts as inside.
bool InsidePolygon(const std::vector<geometry::Path>& rings, double x, double y)
{
    // Each ring edge crossed on the way towards larger x flips the answer, whatever the ring's
    // direction. With a ring from 0 to 10 and a hole from 4 to 6, the point (5, 5) crosses at x =
    // 6 and x = 10 and ends up outside.
    bool inside = false;
    for (const auto& ring : rings) {
        const std::size_t n = ring.size();
        // The edge from the last point back to the first is tested too, so a ring may repeat its
        // first point or not. An empty ring never enters the loop, so the wrapped value of j is
        // not used.
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const auto& a = ring[i];
            const auto& b = ring[j];
            // On the segment: inside.
            const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
            // A cross product near zero only says that the point is on the edge's infinite line;
            // the range checks limit that to the edge itself.
            if (std::abs(cross) <= 1e-12 * (std::abs(b.x - a.x) + std::abs(b.y - a.y) + 1.0) &&
                x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) && y >= std::min(a.y, b.y) &&
                y <= std::max(a.y, b.y))
                return true;
            // One comparison pattern for both ends makes a vertex exactly at height y count for
            // one side only, so a ring passing through it is not counted twice. It also rules out
            // horizontal edges, so the division has a nonzero divisor.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
    }
    return inside;
}

// Writes the position as a + u(b - a) + v(c - a) and applies the same weights to the elevations.
// For a = (0, 0, 0), b = (10, 0, 10) and c = (0, 10, 20), the point (2, 3) has u = 0.2 and v =
// 0.3, so z = 2 + 6 = 8.
double PlaneZ(const Cdt::Face_handle& f, double x, double y)
{
    const auto& a = f->vertex(0)->point();
    const auto& b = f->vertex(1)->point();
    const auto& c = f->vertex(2)->point();
    const double za = f->vertex(0)->info().z;
    const double zb = f->vertex(1)->info().z;
    const double zc = f->vertex(2)->info().z;
    const double det = (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
    // A triangle with no plan area has no unique plane; the first corner's elevation stands in and
    // the division by zero is avoided.
    if (det == 0)
        return za;
    const double u = ((x - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (y - a.y())) / det;
    const double v = ((b.x() - a.x()) * (y - a.y()) - (x - a.x()) * (b.y() - a.y())) / det;
    return za + u * (zb - za) + v * (zc - za);
}

} // namespace

// Keeps the CGAL types out of the header. The handles in selected stay usable only while the faces
// they name exist, so code that inserts into cdt has to clear them first.
struct Tin::Impl {
    Cdt cdt;
    std::string wkt;
    /// The selected triangles (their info marks them too, so none is taken twice).
    std::vector<Cdt::Face_handle> selected;

    /// Inserts nodes in spatial order, each found from the last; a point already there keeps
    /// its first elevation. Returns the vertex of every node.
    std::vector<Cdt::Vertex_handle> InsertNodes(const std::vector<P2>& points,
                                                const std::vector<double>& zs)
    {
        // Indices are sorted instead of the points, so each vertex can be stored at its input
        // position. Callers rely on this to join consecutive path vertices or to look up stored
        // node numbers.
        std::vector<std::size_t> order(points.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        using Map = CGAL::Pointer_property_map<P2>::const_type;
        using Traits = CGAL::Spatial_sort_traits_adapter_2<K, Map>;
        CGAL::spatial_sort(order.begin(), order.end(), Traits(CGAL::make_property_map(points)));
        std::vector<Cdt::Vertex_handle> vertices(points.size());
        Cdt::Face_handle hint;
        for (const std::size_t i : order) {
            const std::size_t before = cdt.number_of_vertices();
            auto v = cdt.insert(points[i], hint);
            // The vertex count grows only when the point was new. An unchanged count means insert
            // returned an existing vertex, whose elevation must not be overwritten.
            if (cdt.number_of_vertices() != before)
                v->info().z = zs[i];
            vertices[i] = v;
            // Spatial order puts the next point near this one, so starting the search from this
            // face keeps the location walk short.
            hint = v->face();
        }
        return vertices;
    }

    /// Gives the nodes that an insertion made where constraints cross the elevation of their
    /// nearest neighbour with one.
    void SettleNewNodes()
    {
        // Vertices settled earlier in this pass can serve as neighbours for later ones. A vertex
        // whose neighbours all lack an elevation keeps NaN.
        for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
            if (!std::isnan(v->info().z))
                continue;
            double best = std::numeric_limits<double>::infinity();
            double z = kNoZ;
            auto around = cdt.incident_vertices(v);
            const auto done = around;
            if (around != nullptr) {
                do {
                    // The infinite vertex is CGAL's device for closing the outline and has no real
                    // position, so it must not be measured.
                    if (!cdt.is_infinite(around) && !std::isnan(around->info().z)) {
                        const double d = CGAL::squared_distance(around->point(), v->point());
                        if (d < best) {
                            best = d;
                            z = around->info().z;
                        }
                    }
                } while (++around != done);
            }
            v->info().z = z;
        }
    }

    void Check() const
    {
        // Dimension 2 means that at least one real triangle exists; coincident or collinear nodes
        // stay below it.
        if (cdt.dimension() < 2)
            Fail("A TIN needs at least three nodes that do not lie on one line.");
    }

    /// The convex outline, counter-clockwise.
    std::vector<P2> Hull() const
    {
        std::vector<P2> hull;
        if (cdt.dimension() < 2)
            return hull;
        // The neighbours of the infinite vertex are exactly the vertices on the outline, including
        // those in the middle of a straight side.
        auto c = cdt.incident_vertices(cdt.infinite_vertex());
        const auto done = c;
        do {
            hull.push_back(c->point());
        } while (++c != done);
        // The circulator runs clockwise around the infinite vertex, which is the hull counter-
        // clockwise seen from inside; make sure of the orientation.
        double area = 0;
        for (std::size_t i = 0; i < hull.size(); ++i) {
            const auto& a = hull[i];
            const auto& b = hull[(i + 1) % hull.size()];
            // Shoelace sum, twice the signed area: positive for counter-clockwise. DrapeSegment
            // depends on that orientation to tell inside from outside.
            area += a.x() * b.y() - b.x() * a.y();
        }
        if (area < 0)
            std::reverse(hull.begin(), hull.end());
        return hull;
    }

    /// Z at every vertex and triangle-edge crossing of the segment a-b inside the data area, in
    /// order along it; pieces outside are left out (the result may be empty).
    std::vector<geometry::Point> DrapeSegment(const geometry::Point& a, const geometry::Point& b,
                                              const std::vector<P2>& hull, bool withEnd) const
    {
        std::vector<geometry::Point> out;
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Clip to the convex hull (Cyrus-Beck).
        double t0 = 0, t1 = 1;
        // Each hull edge narrows the range t0 to t1 of the segment. For a unit square and a
        // segment from (-1, 0.5) to (2, 0.5), the left side raises t0 to 1/3 and the right side
        // lowers t1 to 2/3, which are x = 0 and x = 1.
        for (std::size_t i = 0; i < hull.size() && t0 <= t1; ++i) {
            const auto& p = hull[i];
            const auto& q = hull[(i + 1) % hull.size()];
            const double ex = q.x() - p.x(), ey = q.y() - p.y();
            // inside: cross(e, x - p) >= 0
            const double num = ex * (a.y - p.y()) - ey * (a.x - p.x());
            const double den = ex * dy - ey * dx;
            // The segment is parallel to this edge, or has no length, so the edge cannot cut it:
            // it is either wholly out or not limited here. Since num grows with the edge's length,
            // so does the tolerance, which lets a segment on the outline itself pass.
            if (den == 0) {
                if (num < -1e-9 * (std::abs(ex) + std::abs(ey)))
                    return out;
                continue;
            }
            const double t = -num / den;
            // A positive den means the segment is heading inwards across this edge, so the
            // crossing is an entry; a negative one is an exit.
            if (den > 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        if (t0 > t1)
            return out;
        struct Crossing {
            double t;
            double z;
        };
        std::vector<Crossing> crossings;
        const auto at = [&](double t) { return P2(a.x + t * dx, a.y + t * dy); };
        const P2 start = at(t0), end = at(t1);
        // The elevation at a clipped end. Unlike ElevationAt, it accepts a position slightly
        // outside the outline, because computing the clipped point rounds and may push it over the
        // edge.
        const auto z = [&](const P2& p) -> std::optional<double> {
            Cdt::Locate_type lt;
            int li;
            auto f = cdt.locate(p, lt, li);
            if (lt == Cdt::OUTSIDE_AFFINE_HULL)
                return std::nullopt;
            if (lt == Cdt::VERTEX)
                return f->vertex(li)->info().z;
            if (cdt.is_infinite(f)) {
                // Just outside the outline (rounding): the nearest point of its hull edge.
                const int inf = f->index(cdt.infinite_vertex());
                const auto u = f->vertex(Cdt::cw(inf)), w = f->vertex(Cdt::ccw(inf));
                const double ux = w->point().x() - u->point().x();
                const double uy = w->point().y() - u->point().y();
                const double len = ux * ux + uy * uy;
                // Projects the point onto the hull edge as a fraction of its length; clamping
                // keeps the elevation between those of the two ends.
                double s =
                    len > 0 ? ((p.x() - u->point().x()) * ux + (p.y() - u->point().y()) * uy) / len
                            : 0;
                s = std::clamp(s, 0.0, 1.0);
                return u->info().z + s * (w->info().z - u->info().z);
            }
            return PlaneZ(f, p.x(), p.y());
        };
        if (const auto z0 = z(start))
            crossings.push_back({t0, *z0});
        // Both ends are added here by themselves because the walk below records only crossings
        // strictly between them.
        if (withEnd)
            if (const auto z1 = z(end))
                crossings.push_back({t1, *z1});
        // Distinct ends imply a nonzero dx or dy, so len2 can be divided by and the walk has a
        // direction.
        if (start != end) {
            const double len2 = dx * dx + dy * dy;
            const auto param = [&](const P2& p) {
                return ((p.x() - a.x) * dx + (p.y() - a.y) * dy) / len2;
            };
            auto walk = cdt.line_walk(start, end);
            const auto first = walk;
            std::size_t guard = 0;
            if (walk != nullptr) {
                // Visits the faces along the line. The loop stops on return to the first face, on
                // passing the end, or at a step limit that grows with the number of triangles.
                do {
                    if (!cdt.is_infinite(walk)) {
                        bool beyond = true;
                        for (int i = 0; i < 3; ++i) {
                            const auto u = walk->vertex(Cdt::cw(i)), w = walk->vertex(Cdt::ccw(i));
                            const auto ou = CGAL::orientation(start, end, u->point());
                            const auto ow = CGAL::orientation(start, end, w->point());
                            std::optional<P2> hit;
                            double zh = 0;
                            // A vertex exactly on the line gives its own position and elevation
                            // without interpolation. An edge lying along the line reports one end
                            // here, and the triangle's other edges report the other.
                            if (ou == CGAL::COLLINEAR) {
                                hit = u->point();
                                zh = u->info().z;
                            } else if (ow == CGAL::COLLINEAR) {
                                hit = w->point();
                                zh = w->info().z;
                            } else if (ou != ow) {
                                // The ends are on opposite sides, so the edge is crossed. For a
                                // segment from (0, 0) to (10, 0) and an edge from (4, -2) with z
                                // 10 to (4, 2) with z 20, den is 40, t is 16 / 40 = 0.4, s is 2 /
                                // 4 = 0.5 and the elevation is 15.
                                const double ux = u->point().x(), uy = u->point().y();
                                const double ex = w->point().x() - ux, ey = w->point().y() - uy;
                                const double den = dx * ey - dy * ex;
                                if (den != 0) {
                                    const double t = ((ux - a.x) * ey - (uy - a.y) * ex) / den;
                                    // Dividing by the edge's larger component avoids a zero or
                                    // tiny divisor for vertical or horizontal edges.
                                    const double s = std::abs(ex) > std::abs(ey)
                                                         ? (a.x + t * dx - ux) / ex
                                                         : (a.y + t * dy - uy) / ey;
                                    hit = at(t);
                                    zh = u->info().z +
                                         std::clamp(s, 0.0, 1.0) * (w->info().z - u->info().z);
                                }
                            }
                            if (!hit)
                                continue;
                            const double t = param(*hit);
                            // A triangle with no hit at or before t1 lies past the end, and the
                            // walk can stop there.
                            if (t <= t1 + 1e-12)
                                beyond = false;
                            if (t > t0 + 1e-12 && t < t1 - 1e-12)
                                crossings.push_back({t, zh});
                        }
                        if (beyond)
                            break;
                    }
                    ++walk;
                } while (walk != first && ++guard < 4 * cdt.number_of_faces() + 8);
            }
        }
        // The ends went in before the crossings, and neighbouring triangles report their shared
        // edge twice. Sorting brings such repeats together so the next loop can drop them.
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.t < r.t; });
        for (const auto& c : crossings) {
            // Compared with the last point kept, within a distance that grows with the segment:
            // for a length of 999 it is 1e-6. A segment without length thus gives a single point.
            if (!out.empty() &&
                std::hypot(a.x + c.t * dx - out.back().x, a.y + c.t * dy - out.back().y) <=
                    1e-9 * (1 + std::hypot(dx, dy)))
                continue;
            geometry::Point p{a.x + c.t * dx, a.y + c.t * dy, c.z};
            out.push_back(p);
        }
        return out;
    }

    /// Draped paths of a path: consecutive pieces inside the data area, split where it leaves.
    std::vector<geometry::Path> DrapePath(const geometry::Path& path,
                                          const std::vector<P2>& hull) const
    {
        std::vector<geometry::Path> pieces;
        geometry::Path current;
        // A path of one vertex has no segment and gives nothing here; InterpolateShape handles
        // that case itself.
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            auto points = DrapeSegment(path[i], path[i + 1], hull, true);
            if (points.empty()) {
                // A lone point, such as where a path only touches the outline, is not a line and
                // is dropped.
                if (current.size() >= 2)
                    pieces.push_back(std::move(current));
                // A moved-from vector has no guaranteed content, so it is cleared before reuse.
                current.clear();
                continue;
            }
            // Two segments belong to one piece only if the second starts where the first ended.
            // When their shared vertex lies outside, the first stops at one place on the outline
            // and the second starts at another, which begins a new piece.
            const bool joins =
                !current.empty() &&
                std::hypot(current.back().x - points.front().x,
                           current.back().y - points.front().y) <=
                    1e-9 * (1 + std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y));
            if (!joins) {
                if (current.size() >= 2)
                    pieces.push_back(std::move(current));
                current.clear();
                current.insert(current.end(), points.begin(), points.end());
            } else {
                // The first point repeats the end of the current piece and is skipped.
                current.insert(current.end(), points.begin() + 1, points.end());
            }
        }
        if (current.size() >= 2)
            pieces.push_back(std::move(current));
        return pieces;
    }
};

// The constructor, destructor and moves are defined here because unique_ptr needs the complete
// Impl to destroy it. A moved-from Tin has no Impl and may only be destroyed or assigned to.
Tin::Tin() : m_impl(std::make_unique<Impl>()) {}
Tin::~Tin() = default;
Tin::Tin(Tin&&) noexcept = default;
Tin& Tin::operator=(Tin&&) noexcept = default;

Tin Tin::FromPoints(std::span<const geometry::Point> points,
                    std::span<const geometry::Path> breaklines, std::string wkt)
{
    Tin tin;
    tin.m_impl->wkt = std::move(wkt);
    std::vector<P2> xy;
    std::vector<double> zs;
    xy.reserve(points.size());
    zs.reserve(points.size());
    for (const auto& p : points) {
        if (!p.HasZ())
            Fail("A node of a TIN needs an elevation.");
        xy.emplace_back(p.x, p.y);
        zs.push_back(p.z);
    }
    // Points go in before breaklines, so where a breakline vertex falls on a point, the point's
    // elevation stays.
    tin.m_impl->InsertNodes(xy, zs);
    for (const auto& line : breaklines) {
        std::vector<P2> lxy;
        std::vector<double> lz;
        for (const auto& p : line) {
            if (!p.HasZ())
                Fail("A breakline of a TIN needs an elevation at every vertex.");
            lxy.emplace_back(p.x, p.y);
            lz.push_back(p.z);
        }
        const auto vertices = tin.m_impl->InsertNodes(lxy, lz);
        // Vertices come back in line order despite the sorted insertion, so neighbours here are
        // neighbours on the breakline. Repeated positions share one vertex and are skipped, since
        // a constraint needs two distinct ends.
        for (std::size_t i = 0; i + 1 < vertices.size(); ++i)
            if (vertices[i] != vertices[i + 1])
                tin.m_impl->cdt.insert_constraint(vertices[i], vertices[i + 1]);
    }
    tin.m_impl->SettleNewNodes();
    tin.m_impl->Check();
    return tin;
}

// Cells without data add no node, but the triangulation still fills its convex outline, so
// triangles span such gaps. A grid with fewer than three data cells is refused by the check in
// FromPoints.
Tin Tin::FromRaster(const raster::AnyGrid& grid, std::string wkt)
{
    std::vector<geometry::Point> points;
    std::visit(
        [&](const auto& g) {
            const auto& geometry = g.Geometry();
            points.reserve(std::size_t(g.CellCount()));
            for (std::int64_t r = 0; r < g.Rows(); ++r)
                for (std::int64_t c = 0; c < g.Cols(); ++c)
                    if (!g.IsNoData(r, c))
                        points.push_back(
                            {geometry.CellCenterX(c), geometry.CellCenterY(r), double(g(r, c))});
        },
        grid);
    return FromPoints(points, {}, std::move(wkt));
}

Tin Tin::FromStored(std::span<const Node> nodes,
                    std::span<const std::pair<std::uint32_t, std::uint32_t>> constraints,
                    std::string wkt)
{
    Tin tin;
    tin.m_impl->wkt = std::move(wkt);
    std::vector<P2> xy;
    std::vector<double> zs;
    for (const auto& n : nodes) {
        xy.emplace_back(n.x, n.y);
        zs.push_back(n.z);
    }
    // The result has one entry per stored node, even where two share a position, so the stored
    // indices can be used on it directly.
    const auto vertices = tin.m_impl->InsertNodes(xy, zs);
    for (const auto& [a, b] : constraints) {
        // Indices start at 0: with four nodes, 3 is the last one accepted and 4 is refused.
        if (a >= vertices.size() || b >= vertices.size())
            Fail("A constraint of the TIN names a node it does not have.");
        if (vertices[a] != vertices[b])
            tin.m_impl->cdt.insert_constraint(vertices[a], vertices[b]);
    }
    tin.m_impl->SettleNewNodes();
    tin.m_impl->Check();
    return tin;
}

const std::string& Tin::SpatialReferenceWkt() const { return m_impl->wkt; }
std::size_t Tin::NodeCount() const { return m_impl->cdt.number_of_vertices(); }
std::size_t Tin::TriangleCount() const { return m_impl->cdt.number_of_faces(); }

// Numbers the vertices in the triangulation's own iteration order, which need not be the order
// they were supplied in. The numbers hold until the next insertion, so take nodes, triangles and
// constraint edges from the same state.
std::vector<Node> Tin::Nodes() const
{
    std::vector<Node> nodes;
    nodes.reserve(NodeCount());
    std::uint32_t index = 0;
    for (auto v = m_impl->cdt.finite_vertices_begin(); v != m_impl->cdt.finite_vertices_end();
         ++v) {
        v->info().index = index++;
        nodes.push_back({v->point().x(), v->point().y(), v->info().z});
    }
    return nodes;
}

std::vector<std::array<std::uint32_t, 3>> Tin::Triangles() const
{
    Nodes(); // numbers the vertices
    std::vector<std::array<std::uint32_t, 3>> triangles;
    triangles.reserve(TriangleCount());
    for (auto f = m_impl->cdt.finite_faces_begin(); f != m_impl->cdt.finite_faces_end(); ++f)
        triangles.push_back(
            {f->vertex(0)->info().index, f->vertex(1)->info().index, f->vertex(2)->info().index});
    return triangles;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Tin::ConstraintEdges() const
{
    // Called for its side effect: it refreshes the vertex numbers read below.
    Nodes();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (auto e = m_impl->cdt.constrained_edges_begin(); e != m_impl->cdt.constrained_edges_end();
         ++e) {
        const auto f = e->first;
        const int i = e->second;
        // CGAL names an edge by a face and the index of the corner opposite, so the ends are the
        // other two corners. A constraint split by a node on it comes out as several edges.
        edges.emplace_back(f->vertex(Cdt::cw(i))->info().index,
                           f->vertex(Cdt::ccw(i))->info().index);
    }
    return edges;
}

geometry::Geometry Tin::DataArea() const
{
    geometry::Path ring;
    for (const auto& p : m_impl->Hull())
        ring.push_back({p.x(), p.y()});
    // Without an area there is no outline, and the result is an empty geometry.
    if (ring.size() < 3)
        return {};
    ring.push_back(ring.front());
    return geometry::Geometry::MakePolygon({ring});
}

std::optional<double> Tin::ElevationAt(double x, double y) const
{
    const auto& cdt = m_impl->cdt;
    // An empty or collinear triangulation has no triangle to interpolate on, as with a
    // default-constructed Tin.
    if (cdt.dimension() < 2)
        return std::nullopt;
    Cdt::Locate_type lt;
    int li;
    const auto f = cdt.locate(P2(x, y), lt, li);
    if (lt == Cdt::OUTSIDE_CONVEX_HULL || lt == Cdt::OUTSIDE_AFFINE_HULL)
        return std::nullopt;
    if (lt == Cdt::VERTEX)
        return f->vertex(li)->info().z;
    // Location may report an outline edge from its infinite side, where one corner has no position
    // to interpolate from. Here li is the index opposite the edge, so that neighbour is the real
    // triangle.
    if (cdt.is_infinite(f)) {
        // On a hull edge: the finite face on its other side.
        const auto g = f->neighbor(li);
        return PlaneZ(g, x, y);
    }
    return PlaneZ(f, x, y);
}

geometry::Geometry Tin::InterpolateShape(const geometry::Geometry& shape) const
{
    std::vector<geometry::Path> paths;
    // Computed once, because the outline does not change while the parts are draped.
    const auto hull = m_impl->Hull();
    for (const auto& part : shape.Parts()) {
        if (part.size() == 1) {
            if (const auto z = ElevationAt(part[0].x, part[0].y))
                paths.push_back({{part[0].x, part[0].y, *z}});
            continue;
        }
        for (auto& piece : m_impl->DrapePath(part, hull))
            paths.push_back(std::move(piece));
    }
    return DrapedLine(std::move(paths), shape);
}

void Tin::InsertConstraint(const geometry::Geometry& polygon)
{
    // The insertion replaces triangles: a selection would name triangles that are gone.
    ClearTriangleSelection();
    // The whole polygon is draped before the first insertion, so the elevations come from the
    // surface as it was, not from one already altered by an earlier ring.
    const auto draped = InterpolateShape(polygon);
    for (const auto& path : draped.Parts()) {
        std::vector<P2> xy;
        std::vector<double> zs;
        for (const auto& p : path) {
            xy.emplace_back(p.x, p.y);
            zs.push_back(p.z);
        }
        // Vertices in path order, each located from the previous one.
        std::vector<Cdt::Vertex_handle> vertices;
        Cdt::Face_handle hint;
        for (std::size_t i = 0; i < xy.size(); ++i) {
            const std::size_t before = m_impl->cdt.number_of_vertices();
            auto v = m_impl->cdt.insert(xy[i], hint);
            // Where the path meets an existing node, that node's elevation stays.
            if (m_impl->cdt.number_of_vertices() != before)
                v->info().z = zs[i];
            vertices.push_back(v);
            hint = v->face();
        }
        for (std::size_t i = 0; i + 1 < vertices.size(); ++i)
            if (vertices[i] != vertices[i + 1])
                m_impl->cdt.insert_constraint(vertices[i], vertices[i + 1]);
    }
    // The new edges may cross older constraints, which creates vertices that have no elevation
    // yet.
    m_impl->SettleNewNodes();
}

std::vector<Node> Tin::SelectNodes(const geometry::Geometry& polygon) const
{
    std::vector<Node> nodes;
    const auto box = polygon.GetEnvelope();
    for (auto v = m_impl->cdt.finite_vertices_begin(); v != m_impl->cdt.finite_vertices_end();
         ++v) {
        const double x = v->point().x(), y = v->point().y();
        // A cheap rejection before the ring test, which goes through the polygon's edges for each
        // node.
        if (x < box.xMin || x > box.xMax || y < box.yMin || y > box.yMax)
            continue;
        if (InsidePolygon(polygon.Parts(), x, y))
            nodes.push_back({x, y, v->info().z});
    }
    return nodes;
}

// Judges a triangle by its centroid, so one that straddles the boundary is taken whole or not at
// all. Calls accumulate: a triangle selected earlier is skipped, so overlapping polygons never
// enter it twice and the count covers new ones only.
std::size_t Tin::SelectTriangles(const geometry::Geometry& polygon)
{
    std::size_t added = 0;
    const auto box = polygon.GetEnvelope();
    for (auto f = m_impl->cdt.finite_faces_begin(); f != m_impl->cdt.finite_faces_end(); ++f) {
        const auto& a = f->vertex(0)->point();
        const auto& b = f->vertex(1)->point();
        const auto& c = f->vertex(2)->point();
        const double x = (a.x() + b.x() + c.x()) / 3, y = (a.y() + b.y() + c.y()) / 3;
        if (x < box.xMin || x > box.xMax || y < box.yMin || y > box.yMax || f->info().selected)
            continue;
        if (InsidePolygon(polygon.Parts(), x, y)) {
            f->info().selected = true;
            m_impl->selected.push_back(f);
            ++added;
        }
    }
    return added;
}

// Writes to the selected faces, so it has to run while they still exist, which is why
// InsertConstraint calls it before inserting.
void Tin::ClearTriangleSelection()
{
    for (const auto& f : m_impl->selected)
        f->info().selected = false;
    m_impl->selected.clear();
}

std::size_t Tin::SelectedTriangleCount() const { return m_impl->selected.size(); }

// Cuts each selected triangle at h, splits the lower part into triangles and adds up their areas
// and volumes. With nothing selected, or with the surface wholly above h, the totals are zero.
AreaVolume Tin::AreaVolumeBelow(double h) const
{
    AreaVolume result;
    struct V3 {
        double x, y, z;
    };
    for (const auto& f : m_impl->selected) {
        V3 tri[3];
        for (int i = 0; i < 3; ++i)
            tri[i] = {f->vertex(i)->point().x(), f->vertex(i)->point().y(), f->vertex(i)->info().z};
        // The part of the triangle at or below h (one cut of Sutherland-Hodgman in z).
        V3 part[4];
        // Counts the corners of the lower part: 0 when the triangle is above h, otherwise 3 or 4,
        // or fewer when it only touches h. Corner elevations 0, 0 and 10 with h = 5 keep two
        // corners and add two cuts, which fills the array of four.
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            const V3& p = tri[i];
            const V3& q = tri[(i + 1) % 3];
            const bool pIn = p.z <= h, qIn = q.z <= h;
            if (pIn)
                part[n++] = p;
            if (pIn != qIn) {
                // One end is at or below h and the other above, so their elevations differ and the
                // divisor is not zero.
                const double s = (h - p.z) / (q.z - p.z);
                part[n++] = {p.x + s * (q.x - p.x), p.y + s * (q.y - p.y), h};
            }
        }
        // Fans the lower part out from its first corner: three corners give one triangle, four
        // give two, and fewer than three give none.
        for (int i = 1; i + 1 < n; ++i) {
            const V3& a = part[0];
            const V3& b = part[i];
            const V3& c = part[i + 1];
            const double plan = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
            const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
            result.planArea += plan;
            result.surfaceArea += std::sqrt(cx * cx + cy * cy + cz * cz) / 2;
            // Depth varies linearly over the triangle, so plan area times mean depth is exact. A
            // plan area of 10 with corners at 1, 2 and 3 and h = 5 gives 10 * (5 - 2) = 30.
            result.volume += plan * (h - (a.z + b.z + c.z) / 3);
        }
    }
    return result;
}

} // namespace platform::tin
