/*
 * Walks a line over an elevation grid in one-cell steps, collects the vertices that fall on the
 * grid and their elevations in two parallel lists, fills the missing heights and builds one path
 * from both. Distances run along all parts joined end to end, without the gaps between them, so a
 * vertex and a fill probe can be compared by distance alone. Vertices and probes are read through
 * the same sampler, so their elevations already include the Z factor.
 */
#include "basin/common/Curve3D.h"

#include "basin/common/RasterCells.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace basin::common
{

namespace
{

namespace geometry = platform::geometry;

// What an identify of the elevation grid answers at a point: nothing off the grid, else the
// cell's elevation (nothing on NoData).
class ElevationSampler
{
  public:
    ElevationSampler(RasterCellReader& cells, double zFactor) : m_cells(cells), m_zFactor(zFactor)
    {
    }

    // Scales only a value that exists and passes onRaster through untouched, so the caller can
    // still tell a point off the grid from one on a NoData cell.
    RasterCellReader::Answer At(const geometry::Point& point)
    {
        auto answer = m_cells.At(point.x, point.y);
        if (answer.value)
            *answer.value *= m_zFactor;
        return answer;
    }

  private:
    RasterCellReader& m_cells;
    double m_zFactor;
};

// The points at increasing distances along paths, as Geometry::PointAlong finds them (clamped
// to the ends), found in one walk instead of one walk from the start per point.
class Walker
{
  public:
    explicit Walker(std::vector<geometry::Path> paths) : m_paths(std::move(paths)) {}

    // The position only moves forward, so successive targets must not decrease. Several may fall
    // in one segment, since its length is added to m_walked only once the segment has been passed.
    geometry::Point At(double target)
    {
        target = std::max(target, 0.0);
        for (; m_part < m_paths.size(); ++m_part, m_index = 0) {
            const geometry::Path& path = m_paths[m_part];
            for (; m_index + 1 < path.size(); ++m_index) {
                const geometry::Point& a = path[m_index];
                const geometry::Point& b = path[m_index + 1];
                const double segment = a.DistanceTo(b);
                // Coincident vertices give a zero-length segment, which must be stepped over
                // because its length is the divisor below. With 10 already walked, a segment of 4
                // and a target of 11, t is 0.25.
                if (m_walked + segment >= target && segment > 0) {
                    const double t = (target - m_walked) / segment;
                    geometry::Point p = a;
                    p.x = a.x + (b.x - a.x) * t;
                    p.y = a.y + (b.y - a.y) * t;
                    p.z = a.z + (b.z - a.z) * t;
                    p.m = a.m + (b.m - a.m) * t;
                    return p;
                }
                m_walked += segment;
            }
        }
        // The target lies beyond the end, so the answer is the last vertex of the last part that
        // has one.
        for (auto part = m_paths.rbegin(); part != m_paths.rend(); ++part)
            if (!part->empty())
                return part->back();
        return {};
    }

  private:
    std::vector<geometry::Path> m_paths;
    std::size_t m_part = 0;
    std::size_t m_index = 0;
    double m_walked = 0.0;
};

// A vertex of the profile under construction: where it lies along the whole line.
struct ProfilePoint {
    geometry::Point point;
    double along = 0.0;
    BridgedPoint::Role role = BridgedPoint::Role::Other;
};

// The valid elevations along the whole line every half cell, for the points that fall on NoData.
class FillSource
{
  public:
    FillSource(const geometry::Geometry& line, ElevationSampler& sampler, double halfCell)
    {
        const double total = line.Length();
        // A total of 12 with a half cell of 5 gives 3 probes, at 0, 5 and 10; the end at 12 is
        // added after the loop because a step need not land on it.
        const std::size_t count = std::size_t(std::floor(total / halfCell)) + 1;
        Walker along(line.Parts());
        for (std::size_t i = 0; i < count; ++i) {
            const geometry::Point p = along.At(double(i) * halfCell);
            m_probes.push_back({double(i) * halfCell, p, sampler.At(p).value});
        }
        m_probes.push_back({total, line.LastPoint(), sampler.At(line.LastPoint()).value});
    }

    bool Any() const
    {
        for (const auto& probe : m_probes)
            if (probe.z)
                return true;
        return false;
    }

    // The valid probe nearest to the distance along the line; at equal distances the one on the
    // preferred side (downstream or upstream) wins.
    struct Fill {
        double z = 0.0;
        geometry::Point at;
        bool downstream = false;
    };
    std::optional<Fill> Nearest(double along, bool preferDownstream) const
    {
        std::optional<Fill> best;
        double bestDistance = 0.0;
        for (const auto& probe : m_probes) {
            if (!probe.z)
                continue;
            const double distance = std::fabs(probe.along - along);
            const bool downstream = probe.along > along;
            // Probes come in increasing distance, so at a tie the upstream one is already held.
            // For a vertex at 10 with valid probes at 5 and 15, the one at 15 wins if downstream
            // is preferred; otherwise 5 stays.
            const bool better = !best || distance < bestDistance ||
                                (distance == bestDistance && downstream == preferDownstream &&
                                 best->downstream != preferDownstream);
            if (better) {
                best = Fill{*probe.z, probe.at, downstream};
                bestDistance = distance;
            }
        }
        return best;
    }

  private:
    struct Probe {
        double along;
        geometry::Point at;
        std::optional<double> z;
    };
    std::vector<Probe> m_probes;
};

} // namespace

bool CheckSameCell(double XMin, double YMax, const geometry::Point& pPoint1,
                   const geometry::Point& pPoint2, double dCellSize)
{
    // A point on a border counts to the cell further from the corner: with XMin 100 and cells of
    // 10, X 109 is in column 0 and X 110 in column 1.
    const auto column = [&](const geometry::Point& p) {
        return std::floor(std::fabs(p.x - XMin) / dCellSize);
    };
    const auto row = [&](const geometry::Point& p) {
        return std::floor(std::fabs(p.y - YMax) / dCellSize);
    };
    return column(pPoint1) == column(pPoint2) && row(pPoint1) == row(pPoint2);
}

std::optional<Curve3D> Create3DCurve(const geometry::Geometry& pLine, RasterCellReader& cells,
                                     double zFactor)
{
    const auto extent = cells.Raster().GetExtent();
    const double c = cells.Raster().CellSizeX();
    ElevationSampler sampler(cells, zFactor);

    // The profile's points in order, with the elevation each finds at its own cell.
    std::vector<ProfilePoint> profile;
    // Runs parallel to profile: add appends to both or to neither, so one index serves both.
    std::vector<std::optional<double>> heights;
    const auto add = [&](const geometry::Point& p, double along, BridgedPoint::Role role) {
        const auto answer = sampler.At(p);
        if (!answer.onRaster)
            return; // an identify without answer: the point is left out
        profile.push_back({p, along, role});
        heights.push_back(answer.value);
    };
    double before = 0.0;
    for (std::size_t k = 0; k < pLine.PartCount(); ++k) {
        const geometry::Path& part = pLine.Part(k);
        if (part.empty())
            continue;
        const bool last = k + 1 == pLine.PartCount();
        const geometry::Geometry partLine = geometry::Geometry::MakePolyline({part});
        const double length = partLine.Length();
        const geometry::Point& from = part.front();
        const geometry::Point& to = part.back();
        if (k == 0)
            add(from, 0.0, BridgedPoint::Role::From);
        Walker along({part});
        // A part of length 35 with cells of 10 is sampled at 5, 15 and 25; the strict comparison
        // leaves out 35, where the to-point is added below.
        for (double o = c / 2; o < length; o += c) {
            const geometry::Point q = along.At(o);
            if (!CheckSameCell(extent.xMin, extent.yMax, q, from, c) &&
                !CheckSameCell(extent.xMin, extent.yMax, q, to, c))
                add(q, before + o, BridgedPoint::Role::Other);
        }
        add(to, before + length, last ? BridgedPoint::Role::Outlet : BridgedPoint::Role::Other);
        before += length;
    }

    Curve3D curve;
    bool anyNull = false;
    for (const auto& h : heights)
        anyNull = anyNull || !h;
    if (anyNull) {
        // The probes cost about two grid reads per cell, so they are taken only when some vertex
        // lacks a height.
        const FillSource source(pLine, sampler, c / 2);
        // Past this check at least one probe is valid, so Nearest cannot come back empty and its
        // result is used below without a test.
        if (!source.Any())
            return std::nullopt;
        for (std::size_t i = 0; i < profile.size(); ++i) {
            if (heights[i])
                continue;
            const ProfilePoint& p = profile[i];
            // At a tie every vertex except the outlet prefers the downstream probe.
            const auto fill = source.Nearest(p.along, p.role != BridgedPoint::Role::Outlet);
            heights[i] = fill->z;
            geometry::Point bridged = p.point;
            bridged.z = fill->z;
            // The source point keeps the Z of the input line; the elevation taken from the grid is
            // in the Z of the bridged vertex.
            curve.bridged.push_back({p.role, bridged, fill->at, fill->downstream});
        }
    }

    geometry::Path path;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        geometry::Point p = profile[i].point;
        // Each height is set by now, from the vertex's own cell or from the fill.
        p.z = *heights[i];
        path.push_back(p);
    }
    curve.line = geometry::Geometry::MakePolyline({path});
    curve.line.SetZAware(true);
    curve.line.SetSpatialReference(pLine.GetSpatialReference());
    return curve;
}

} // namespace basin::common
