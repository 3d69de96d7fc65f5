/*
 * Derives the common and outer borders of areas, gives border lines heights from a surface, and
 * measures the section between such a line and a level. A BoundaryLine pairs a geometry with one
 * height flag per vertex; Draped and BuildLineZFromSurface produce it, and GetBoundaryProfile
 * turns it into pieces of distance and height. SectionOf then sums CalcSliceWidthAreaPerimeter
 * over those pieces. An empty optional means failure, which is different from an empty geometry.
 */
#include "morphology/BoundaryGeometry.h"

#include "morphology/GroundMeasure.h"
#include "morphology/MiscUtil.h"
#include "morphology/TerrainCells.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/geometry/Surface.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace morphology::BoundaryGeometry
{

using platform::geometry::Geometry;
using platform::geometry::Path;
using platform::geometry::Point;

namespace
{

// Exact comparison without a tolerance, and z is ignored: points that differ in the last digit do
// not meet.
bool Same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

/// Pieces of line joined end to end where they meet, in the order they chain.
std::vector<Path> Joined(std::vector<Path> pieces)
{
    std::vector<Path> lines;
    while (!pieces.empty()) {
        Path line = std::move(pieces.front());
        pieces.erase(pieces.begin());
        // Each join restarts the scan, because the new end may meet a piece that was passed over
        // before. The line is finished when a whole scan joins nothing.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                Path& p = pieces[i];
                if (Same(line.back(), p.front())) {
                    // The four cases attach a piece at either end, reversed where needed, and
                    // leave out the shared vertex so that it appears once: line A-B with piece C-B
                    // becomes A-B-C.
                    line.insert(line.end(), p.begin() + 1, p.end());
                } else if (Same(line.back(), p.back())) {
                    line.insert(line.end(), p.rbegin() + 1, p.rend());
                } else if (Same(line.front(), p.back())) {
                    line.insert(line.begin(), p.begin(), p.end() - 1);
                } else if (Same(line.front(), p.front())) {
                    line.insert(line.begin(), p.rbegin(), p.rend() - 1);
                } else {
                    continue;
                }
                // The erase invalidates both p and the index, so the scan must stop right after
                // it.
                pieces.erase(pieces.begin() + std::ptrdiff_t(i));
                grew = true;
                break;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

std::optional<Geometry> GetSharedGeometry(const Geometry& a, const Geometry& b)
{
    try {
        const auto sa = MiscUtil::SimplifyInNarrowDomain(a);
        const auto sb = MiscUtil::SimplifyInNarrowDomain(b);
        if (!sa || !sb)
            return std::nullopt;
        // Intersecting the rings as lines yields the common border rather than a common area, and
        // asking for lines leaves out places where the polygons meet in a single point.
        const Geometry shared = sa->RingsAsPolyline().Intersection(
            sb->RingsAsPolyline(), platform::geometry::Dimension::Lines);
        // Polygons without a common border are a valid outcome, returned as an empty geometry and
        // not as a failure.
        if (shared.IsEmpty())
            return shared;
        auto line = Geometry::MakePolyline(Joined(shared.Parts()));
        // The polyline is rebuilt from bare paths, so the spatial reference has to be set again.
        line.SetSpatialReference(a.GetSpatialReference());
        return line;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Geometry> GetExternalBoundary(platform::gdb::FeatureClass& areas)
{
    try {
        std::vector<Geometry> shapes;
        auto cursor = areas.Search(nullptr, true);
        while (auto row = cursor->NextRow())
            shapes.push_back(row->Shape());
        // The union dissolves the borders between neighbouring areas, leaving the outline of the
        // whole.
        return Geometry::UnionAll(shapes);
    } catch (const std::exception&) {
        platform::ui::MsgBox("Error in Function GetExternalBoundary");
        return std::nullopt;
    }
}

BoundaryLine BoundaryLine::Draped(Geometry line)
{
    BoundaryLine draped{std::move(line), {}};
    // Flags every vertex as having a height, so the line passed in must already carry valid z
    // values throughout. The loop reads draped.line because the parameter has been moved from.
    for (const Path& part : draped.line.Parts())
        draped.hasHeight.emplace_back(part.size(), true);
    return draped;
}

namespace
{

/// A vertex of a gap: its height where the surface gives one, else its DEM cell's.
struct GapVertex {
    double z = kNoElevation;
    bool hasHeight = false;
};
/// Nothing where neither can answer: off the DEM, or on a TIN (no cells) without an elevation.
std::optional<GapVertex> GapVertexAt(const Point& at, const platform::geometry::Surface& surface,
                                     const TerrainCells* cells)
{
    // The surface is asked first and the cells are only the fallback. A cell without data still
    // gives a vertex, one without a height, while an empty result makes the caller give up the
    // whole line.
    if (const auto z = surface.ElevationAt(at.x, at.y))
        return GapVertex{*z, true};
    if (!cells)
        return std::nullopt;
    const auto found = cells->At(at.x, at.y);
    if (found.found == TerrainCells::Found::OffGrid)
        return std::nullopt;
    if (found.found == TerrainCells::Found::NoData)
        return GapVertex{};
    return GapVertex{found.value, true};
}

} // namespace

std::optional<BoundaryLine> BuildLineZFromSurface(const Geometry& line,
                                                  const platform::geometry::Surface& surface,
                                                  const TerrainCells* cells)
{
    try {
        BoundaryLine rebuilt;
        std::vector<Path> paths;
        for (const Path& part : line.Parts()) {
            Path path;
            std::vector<bool> heights;
            const auto add = [&](const Point& at, const GapVertex& v) {
                path.push_back({at.x, at.y, v.z});
                heights.push_back(v.hasHeight);
            };
            // A gap between two vertices with heights gets a vertex of its own: where it has
            // none the profile stops at the gap, where its cell has one the section runs on.
            const auto fillGap = [&](const Point& next, bool nextHasHeight) {
                // True means the line can go on, including when either neighbour lacks a height
                // and no extra vertex is needed. False arises only when the middle point cannot be
                // answered.
                if (!heights.back() || !nextHasHeight)
                    return true;
                const Point& last = path.back();
                // The middle is copied out before add runs, since push_back may move the path and
                // leave the reference to its last point dangling.
                const Point middle{(last.x + next.x) / 2, (last.y + next.y) / 2};
                const auto v = GapVertexAt(middle, surface, cells);
                if (v)
                    add(middle, *v);
                return v.has_value();
            };
            if (part.empty())
                continue;
            const auto first = GapVertexAt(part.front(), surface, cells);
            if (!first)
                return std::nullopt;
            // This first vertex must be in place before the loop, because fillGap reads the last
            // entries of path and heights.
            add(part.front(), *first);
            for (std::size_t i = 1; i < part.size(); ++i) {
                const Point& a = part[i - 1];
                const Point& b = part[i];
                const auto end = GapVertexAt(b, surface, cells);
                if (!end)
                    return std::nullopt;
                // Two equal points span no segment to drape, but the vertex is kept so that none
                // of the input is lost.
                if (Same(a, b)) {
                    add(b, *end);
                    continue;
                }
                // The segment's draped stretches; the surface runs on from one point to the next
                // only within one of them.
                const Geometry draped =
                    surface.InterpolateShape(Geometry::MakePolyline({{{a.x, a.y}, {b.x, b.y}}}));
                int stretch = -1; // that of the last point added
                int endStretch = -1;
                const auto& stretches = draped.Parts();
                for (std::size_t k = 0; k < stretches.size(); ++k)
                    for (const Point& p : stretches[k]) {
                        // The ends a and b only record which stretch holds them, as their heights
                        // come from GapVertexAt; the points between are added with the draped z.
                        if (Same(p, a)) {
                            stretch = int(k);
                        } else if (Same(p, b)) {
                            endStretch = int(k);
                        } else {
                            // A change of stretch means the surface was interrupted. With a at 0,
                            // b at 10 and stretches 0 to 4 and 6 to 10, the point at 6 belongs to
                            // a new stretch, so a vertex at 5 goes in before it.
                            if (stretch != int(k) && !fillGap(p, true))
                                return std::nullopt;
                            add(p, {p.z, true});
                            stretch = int(k);
                        }
                    }
                // The test for a negative value is needed when nothing was draped: both indices
                // are then -1 and would look like the same stretch, although the whole segment is
                // a gap.
                if ((endStretch < 0 || stretch != endStretch) && !fillGap(b, end->hasHeight))
                    return std::nullopt;
                add(b, *end);
            }
            paths.push_back(std::move(path));
            rebuilt.hasHeight.push_back(std::move(heights));
        }
        rebuilt.line = Geometry::MakePolyline(std::move(paths));
        rebuilt.line.SetZAware(true);
        rebuilt.line.SetSpatialReference(line.GetSpatialReference());
        return rebuilt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double Profile::Length() const
{
    double length = 0.0;
    // Gaps between pieces do not count: pieces from 0 to 100 and 140 to 200 give 160. No piece may
    // be empty here, which holds because GetBoundaryProfile opens one only when it has a vertex to
    // put in.
    for (const auto& piece : pieces)
        length += piece.back().first - piece.front().first;
    return length;
}

std::optional<Profile> GetBoundaryProfile(const BoundaryLine& line, double factor,
                                          const GroundMeasure& measure)
{
    try {
        Profile profile;
        // The distance runs on over vertices without height and from part to part, so later pieces
        // keep their position along the line. The step from one part to the next adds nothing.
        double along = 0.0;
        const auto& parts = line.line.Parts();
        // Flags and vertices are matched by index, so differing counts are refused here and again
        // for each part.
        if (parts.size() != line.hasHeight.size())
            return std::nullopt;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const Path& part = parts[p];
            if (part.size() != line.hasHeight[p].size())
                return std::nullopt;
            bool open = false; // the last piece takes the next vertex with a height
            for (std::size_t k = 0; k < part.size(); ++k) {
                if (k > 0)
                    along += measure.Between(part[k - 1], part[k]);
                const double z = part[k].z;
                if (std::isnan(z))
                    return std::nullopt;
                if (!line.hasHeight[p][k]) {
                    // A vertex without height closes the piece; the next one with a height starts
                    // another.
                    open = false;
                    continue;
                }
                if (!profile.HasHeights()) {
                    profile.zmin = profile.zmax = z;
                } else if (z < profile.zmin) {
                    profile.zmin = z;
                } else if (z > profile.zmax) {
                    profile.zmax = z;
                }
                if (!open)
                    profile.pieces.emplace_back();
                open = true;
                // Distances only grow along a piece: a repeated one is the last one's.
                auto& piece = profile.pieces.back();
                // Of two vertices at the same distance, the height of the first stays in the
                // piece.
                if (piece.empty() || piece.back().first != along)
                    piece.emplace_back(along, z * factor);
            }
        }
        // The range was collected in unscaled heights, so it is multiplied once here, matching the
        // scaled heights in the pieces.
        profile.zmin *= factor;
        profile.zmax *= factor;
        return profile;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Section SectionOf(double h, const Profile& profile, bool flatAtLevel)
{
    Section sum;
    for (const auto& piece : profile.pieces) {
        // A single vertex has no width, yet the function below would count its two end walls: a
        // height of 5 under level 8 would add 6 to the perimeter.
        if (piece.size() < 2)
            continue;
        const Section s = CalcSliceWidthAreaPerimeter(h, piece, flatAtLevel);
        sum.width += s.width;
        sum.area += s.area;
        sum.perimeter += s.perimeter;
    }
    return sum;
}

// Sums, segment by segment, the part of the profile below level h. For heights 10, 0, 10 at
// distances 0, 10, 20 and h = 5, each segment adds width 5, area 12.5 and perimeter 7.07, together
// 10, 25 and 14.14.
Section CalcSliceWidthAreaPerimeter(double h, const ProfilePiece& profile, bool flatAtLevel)
{
    Section s;
    if (profile.empty())
        return s;
    // Where the profile starts below the level, a vertical wall up to h closes the section; the
    // last vertex gets the same treatment after the loop.
    if (profile.front().second < h)
        s.perimeter = h - profile.front().second;
    for (std::size_t i = 1; i < profile.size(); ++i) {
        const auto [sa, za] = profile[i - 1];
        const auto [sb, zb] = profile[i];
        const double lo = std::min(za, zb), hi = std::max(za, zb), ds = sb - sa;
        if (h > hi) {
            // A fully covered segment is a trapezoid, its mean depth times its length. One lying
            // wholly above h matches no branch and adds nothing.
            s.area += ((h - za) + (h - zb)) / 2 * ds;
            s.width += ds;
            s.perimeter += std::sqrt((zb - za) * (zb - za) + ds * ds);
        } else if (h == hi && hi > lo) {
            s.area += (h - lo) * 0.5 * ds;
            s.width += ds;
            s.perimeter += std::sqrt((h - lo) * (h - lo) + ds * ds);
        } else if (h == hi && hi == lo) {
            // A flat stretch exactly at the level has no depth and so no area; the caller chooses
            // whether it counts as width and perimeter.
            if (flatAtLevel) {
                s.width += ds;
                s.perimeter += ds;
            }
        } else if (lo <= h && h < hi) {
            // The covered width follows from similar triangles: heights 0 to 10 over a length of
            // 20 with h = 4 give 8. Here hi is greater than lo, so the division is defined.
            const double w = ds * (h - lo) / (hi - lo);
            s.area += (h - lo) * 0.5 * w;
            s.width += w;
            s.perimeter += std::sqrt((h - lo) * (h - lo) + w * w);
        }
    }
    if (profile.back().second < h)
        s.perimeter += h - profile.back().second;
    return s;
}

} // namespace morphology::BoundaryGeometry
