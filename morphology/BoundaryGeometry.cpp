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

bool Same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

/// Pieces of line joined end to end where they meet, in the order they chain.
std::vector<Path> Joined(std::vector<Path> pieces)
{
    std::vector<Path> lines;
    while (!pieces.empty()) {
        Path line = std::move(pieces.front());
        pieces.erase(pieces.begin());
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                Path& p = pieces[i];
                if (Same(line.back(), p.front())) {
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
        const Geometry shared = sa->RingsAsPolyline().Intersection(
            sb->RingsAsPolyline(), platform::geometry::Dimension::Lines);
        if (shared.IsEmpty())
            return shared;
        auto line = Geometry::MakePolyline(Joined(shared.Parts()));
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
        return Geometry::UnionAll(shapes);
    } catch (const std::exception&) {
        platform::ui::MsgBox("Error in Function GetExternalBoundary");
        return std::nullopt;
    }
}

std::optional<Geometry> BuildLineZFromSurface(const Geometry& line,
                                              const platform::geometry::Surface& surface,
                                              const TerrainCells* cells)
{
    try {
        std::vector<Path> paths;
        for (const Path& part : line.Parts()) {
            Path path;
            for (const Point& vertex : part) {
                double z = surface.ElevationAt(vertex.x, vertex.y).value_or(kNoElevation);
                if (z == kNoElevation) {
                    // A TIN has no cells to ask, and a vertex off the raster none to give.
                    if (!cells)
                        return std::nullopt;
                    const auto found = cells->At(vertex.x, vertex.y);
                    if (found.found == TerrainCells::Found::OffGrid)
                        return std::nullopt;
                    if (found.found == TerrainCells::Found::Value)
                        z = found.value;
                }
                path.push_back({vertex.x, vertex.y, z});
            }
            paths.push_back(std::move(path));
        }
        auto result = Geometry::MakePolyline(std::move(paths));
        result.SetZAware(true);
        result.SetSpatialReference(line.GetSpatialReference());
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double Profile::Length() const
{
    double length = 0.0;
    for (const auto& piece : pieces)
        length += piece.back().first - piece.front().first;
    return length;
}

std::optional<Profile> GetBoundaryProfile(const Geometry& line, double factor,
                                          const GroundMeasure& measure, bool noElevationMarks)
{
    try {
        Profile profile;
        double along = 0.0;
        for (const Path& part : line.Parts()) {
            bool open = false; // the last piece takes the next vertex with a height
            for (std::size_t k = 0; k < part.size(); ++k) {
                if (k > 0)
                    along += measure.Between(part[k - 1], part[k]);
                const double z = part[k].z;
                if (std::isnan(z))
                    return std::nullopt;
                if (noElevationMarks && z == kNoElevation) {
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
                if (piece.empty() || piece.back().first != along)
                    piece.emplace_back(along, z * factor);
            }
        }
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
        if (piece.size() < 2)
            continue;
        const Section s = CalcSliceWidthAreaPerimeter(h, piece, flatAtLevel);
        sum.width += s.width;
        sum.area += s.area;
        sum.perimeter += s.perimeter;
    }
    return sum;
}

Section CalcSliceWidthAreaPerimeter(double h, const ProfilePiece& profile, bool flatAtLevel)
{
    Section s;
    if (profile.empty())
        return s;
    if (profile.front().second < h)
        s.perimeter = h - profile.front().second;
    for (std::size_t i = 1; i < profile.size(); ++i) {
        const auto [sa, za] = profile[i - 1];
        const auto [sb, zb] = profile[i];
        const double lo = std::min(za, zb), hi = std::max(za, zb), ds = sb - sa;
        if (h > hi) {
            s.area += ((h - za) + (h - zb)) / 2 * ds;
            s.width += ds;
            s.perimeter += std::sqrt((zb - za) * (zb - za) + ds * ds);
        } else if (h == hi && hi > lo) {
            s.area += (h - lo) * 0.5 * ds;
            s.width += ds;
            s.perimeter += std::sqrt((h - lo) * (h - lo) + ds * ds);
        } else if (h == hi && hi == lo) {
            if (flatAtLevel) {
                s.width += ds;
                s.perimeter += ds;
            }
        } else if (lo <= h && h < hi) {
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
