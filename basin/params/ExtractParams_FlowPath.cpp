// The longest flow path of a watershed and its 3D profile: the path from the tracer shared with
// the flow-path operations, the elevations identified at its vertices, the 10-85 slope and the
// flow-path features.
#include "basin/common/LongestFlowPathTrace.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/GridRef.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Color.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

namespace basin::params
{

using common::LongestFlowPathTrace;
using common::TraceGrid;
using common::TraceLongestFlowPath;
using common::TraceOutcome;

namespace
{

namespace geometry = platform::geometry;
using platform::com::Variant;

// NaN marks a value that is missing. It carries through arithmetic, so a missing elevation
// multiplied by a unit factor is still NaN and SetNumber leaves its field alone. It equals
// nothing, itself included, so test for it with std::isnan or HasZ.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Prefers the utilities of the caller's manager and falls back to those of the shared context, so
// callers get a usable reference even when they pass a null manager.
framework::QvUtilsGen& UtilsOf(framework::QvProgWorkMgr* manager)
{
    if (manager && manager->pUtils())
        return *manager->pUtils();
    return Basinkit9Context::Instance().Utils();
}

// A null manager counts as level 0, which keeps the markers and the vertex listing switched off
// for calls made without one.
std::int16_t DebugLevel(framework::QvProgWorkMgr* manager)
{
    return manager ? manager->iProgDebug() : std::int16_t(0);
}

// Runs one statement of a procedure whose failing statements are skipped.
void Attempt(const std::function<void()>& statement)
{
    // Only exceptions derived from std::exception are swallowed; others pass through. Whatever the
    // statement did before it threw stays done, and a return inside the lambda ends that statement
    // alone, not the procedure around it.
    try {
        statement();
    } catch (const std::exception&) {
    }
}

// The file's identity for the cache of its cells: path, size and time of the last write.
std::string FileKey(const std::filesystem::path& path)
{
    // The overloads that take an error code do not throw, so a file that cannot be queried still
    // gets a key. The failure then shows up where the raster is read.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const auto time = std::filesystem::last_write_time(path, error);
    return path.string() + "|" + std::to_string(size) + "|" +
           std::to_string(time.time_since_epoch().count());
}

// Vertices without an elevation (NoData under them, or outside the elevation model) take the
// elevation interpolated by distance along the line between the nearest vertices that have one,
// or the nearest one's beyond the last: a missing elevation is never read as 0. Nothing changes
// when no vertex has an elevation.
geometry::Geometry FillMissingElevations(const geometry::Geometry& line)
{
    if (line.PartCount() != 1)
        return line;
    geometry::Path path = line.Part(0);
    // Distance of each vertex from the first one, measured along the line. It is the weight for
    // the interpolation, so unevenly spaced vertices are bridged by length and not by their index.
    std::vector<double> along(path.size(), 0.0);
    for (std::size_t i = 1; i < path.size(); ++i)
        along[i] = along[i - 1] + path[i - 1].DistanceTo(path[i]);
    std::vector<std::size_t> known;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i].HasZ())
            known.push_back(i);
    // With nothing known there is nothing to interpolate from, and with everything known there is
    // nothing to fill. Past this point known has at least one entry, which front() and back()
    // below rely on.
    if (known.empty() || known.size() == path.size())
        return line;
    std::size_t next = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].HasZ())
            continue;
        // Moves next to the first known vertex after i. Both i and known only increase, so next is
        // never set back and the whole line is filled in one pass.
        while (next < known.size() && known[next] < i)
            ++next;
        if (next == 0) {
            path[i].z = path[known.front()].z;
        } else if (next == known.size()) {
            path[i].z = path[known.back()].z;
        } else {
            const std::size_t a = known[next - 1], b = known[next];
            // Known 116 at 150 m and 110 at 240 m, with gaps at 180 m and 210 m: the span is 90, t
            // is 1/3 and then 2/3, and the gaps become 114 and 112. A zero span, from coincident
            // vertices, takes the first elevation and avoids dividing by zero.
            const double span = along[b] - along[a];
            const double t = span > 0 ? (along[i] - along[a]) / span : 0.0;
            path[i].z = path[a].z + t * (path[b].z - path[a].z);
        }
    }
    geometry::Geometry filled = geometry::Geometry::MakePolyline({std::move(path)});
    filled.SetZAware(true);
    filled.SetSpatialReference(line.GetSpatialReference());
    return filled;
}

// The replacement of a watershed's features in one class as one unit: an edit session of its
// own, or an edit operation of the caller's session when one is open. Kept only when the new
// features were stored, so a failing store leaves the earlier ones in place.
class Replacement
{
  public:
    // Picks the session or the operation from the state of the class's workspace, so construct it
    // before the first change to the class. If no workspace is found or the start fails, both
    // members stay empty and Finish does nothing.
    explicit Replacement(const platform::gdb::FeatureClass& features)
    {
        Attempt([&] {
            const auto workspace = features.GetWorkspace();
            if (!workspace)
                return;
            if (workspace->IsBeingEdited())
                m_operation.emplace(workspace);
            else
                m_session.emplace(workspace);
        });
    }
    // Call once, after the last store. True saves the session or closes the operation under its
    // name; false takes back the removal together with whatever was stored.
    void Finish(bool keep)
    {
        Attempt([&] {
            if (m_operation)
                keep ? m_operation->Stop("Longest flow path") : m_operation->Abort();
            if (m_session)
                keep ? m_session->Save() : m_session->Discard();
        });
    }

  private:
    // At most one of the two is set, and Finish uses that to tell which kind of unit is open.
    std::optional<platform::gdb::EditSession> m_session;
    std::optional<platform::gdb::EditOperation> m_operation;
};

// The class through the editor's workspace while the user edits its database; the class as given
// when that cannot be done.
std::shared_ptr<platform::gdb::FeatureClass>
JoinUsersSession(const std::shared_ptr<platform::gdb::FeatureClass>& features,
                 framework::QvProgWorkMgr* manager)
{
    // Starts as the class passed in, so if ThroughEditor throws, the assignment does not happen
    // and the caller still gets a class to work with.
    std::shared_ptr<platform::gdb::FeatureClass> edited = features;
    if (manager)
        Attempt([&] { edited = ThroughEditor(features, manager->pApp().get()); });
    return edited;
}

// Sets a field by name when the feature has it and the value is a number.
void SetNumber(platform::gdb::Row& feature, const char* field, double value)
{
    if (std::isnan(value) || feature.GetFields().FindField(field) < 0)
        return;
    Attempt([&] { feature.SetValue(field, Variant(value)); });
}

} // namespace

// Returns the traced path, or an empty geometry. The directions are kept in the object between
// calls, so a run over many watersheds on one raster reads the file once. Messages are appended to
// sMsg, so what earlier steps wrote there is kept.
geometry::Geometry ExtractParams::GetLFLine(const platform::raster::RasterDataset& pFlowDirRaster,
                                            framework::QvProgWorkMgr* pQvProgmgr,
                                            const geometry::Geometry& pPolygon, std::string& sMsg)
{
    const platform::raster::AnyGrid* cells = nullptr;
    try {
        const std::string key = FileKey(pFlowDirRaster.Path());
        if (!m_flowDirCells || m_flowDirPath != key) {
            // Dropped before the read so that the old and the new grid are not held in memory
            // together. If the read throws, the member stays empty and the next call tries again,
            // whatever key is recorded.
            m_flowDirCells.reset();
            // Kept as D8 bytes: the codes are all the tracer reads, in a quarter of the memory
            // of a 32-bit grid.
            m_flowDirCells = std::make_shared<const platform::raster::AnyGrid>(
                platform::analysis::AsFlowDirection(
                    platform::analysis::GridRef(pFlowDirRaster.Read(), pFlowDirRaster.Name())));
            // Recorded only after the grid has been built, so the key does not claim cells that
            // failed to load.
            m_flowDirPath = key;
        }
        // A borrowed pointer: the cells stay owned by m_flowDirCells, which must not be reset
        // until the trace below is done.
        cells = m_flowDirCells.get();
    } catch (const std::exception&) {
        cells = nullptr; // the tracer reads the raster and reports what fails
    }
    const LongestFlowPathTrace trace =
        TraceLongestFlowPath(pFlowDirRaster, pPolygon, pQvProgmgr, TraceGrid::Whole, true, cells);
    const std::string step = std::to_string(trace.step);
    switch (trace.outcome) {
    case TraceOutcome::Traced:
        return trace.path;
    // No path without an error: the caller gets an empty geometry and sMsg is unchanged, unlike
    // the outcomes below, which say why.
    case TraceOutcome::NoPath:
        return {};
    case TraceOutcome::OneCell:
        sMsg += "\r\nGetLFLine: 0,  lnumber=" + step;
        return {};
    case TraceOutcome::NoInlet:
        sMsg += "\r\nGetLFLine: The polygon is too small: longest flowpath cannot be computed. "
                "lnumber=" +
                step;
        return {};
    case TraceOutcome::Failed:
        break;
    }
    // Reached only from Failed; the other outcomes return inside the switch.
    sMsg += "\r\nGetLFLine: " + std::to_string(trace.errorNumber) + ", " + trace.errorDescription +
            " lnumber=" + step;
    return {};
}

// Looks up the value of the one cell that holds the point, without blending neighbours. An empty
// result means there is no elevation there, and a point outside the raster gets it before a reader
// is opened. The reader is kept for the next vertex and replaced when the file's key changes, in
// the same order as the flow-direction cells.
std::optional<double> ExtractParams::ElevationAt(const platform::raster::RasterDataset& dem,
                                                 double x, double y)
{
    const auto cell = CellUnder(dem, x, y);
    if (!cell)
        return std::nullopt;
    const std::string key = FileKey(dem.Path());
    if (!m_profileDem || m_profileDemPath != key) {
        m_profileDem.reset();
        m_profileDem = std::make_shared<RasterCellReader>(dem);
        m_profileDemPath = key;
    }
    return m_profileDem->Value(cell->first, cell->second);
}

// Copies the line vertex by vertex and gives each the elevation of its cell times zScale. Vertices
// it cannot resolve stay without one, for GetFLine3D to fill. zScale works both ways: a negative
// value asks for the elevation model's own factor, which is handed back to the caller.
geometry::Geometry ExtractParams::GetFLine3DWk(const geometry::Geometry& pLine,
                                               framework::QvProgWorkMgr* pProgmgr,
                                               const platform::host::Layer* pDEMLayer,
                                               double& zScale)
{
    geometry::Geometry line3D = geometry::Geometry::MakePolyline({});
    line3D.SetZAware(true);
    line3D.SetSpatialReference(pLine.GetSpatialReference());
    std::optional<platform::raster::RasterDataset> dem;
    Attempt([&] {
        if (pDEMLayer)
            dem = RasterOfLayer(*pDEMLayer);
    });
    if (zScale < 0) {
        // Without an elevation model, or when it yields no factor, elevations are taken as they
        // are. The reset in the branch matters because the failed call may have written to factor.
        double factor = 1.0;
        if (!dem || !GetDatasetZFactor(&*dem, factor))
            factor = 1.0;
        zScale = factor;
    }
    m_flowLineListing.clear();
    const std::vector<geometry::Point> vertices = pLine.Points();
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const geometry::Point& vertex = vertices[i];
        // Vertices without coordinates are left out, so the result can be shorter than the input.
        // The listing keeps the index i of the input line.
        if (std::isnan(vertex.x) || std::isnan(vertex.y))
            continue;
        // Z starts as NaN, so a read that fails or finds nothing leaves the vertex recognisably
        // without an elevation.
        geometry::Point point{vertex.x, vertex.y, kNoValue, kNoValue};
        Attempt([&] {
            if (dem)
                if (const auto value = ElevationAt(*dem, vertex.x, vertex.y))
                    point.z = *value * zScale;
        });
        line3D.AddPoint(point);
        m_flowLineListing += "\r\n" + std::to_string(i) + ". x,y,z=" + NumberText(point.x) + ", " +
                             NumberText(point.y) + ", " +
                             (point.HasZ() ? NumberText(point.z) : std::string()) + ", " +
                             NumberText(zScale);
    }
    if (pProgmgr && DebugLevel(pProgmgr) >= 1)
        Diagnose(*pProgmgr, m_flowLineListing, "ExtraParams.GetFLine3DWk");
    return line3D;
}

// Builds the 3D line, measures the 10-85 slope on it, then replaces the watershed's line and slope
// points. r10 and r85 are fractions measured up from the outlet, while the path runs from inlet to
// outlet, hence the 1 - r below. Null classes, feature or manager skip their part.
geometry::Geometry ExtractParams::GetFLine3D(
    platform::gdb::Row* pWshFeature, const geometry::Geometry& pLFPath,
    framework::QvProgWorkMgr* pProgmgr, const platform::host::Layer* pDEMLayer,
    const std::shared_ptr<platform::gdb::FeatureClass>& pLFL3dFC,
    const std::shared_ptr<platform::gdb::FeatureClass>& pLFL3dPntsFC, double r10, double r85,
    double& dSlp1085, bool bRemoveExisting, double* zScale, double Unit2FT)
{
    double L = 0;
    // If the length cannot be had, L stays 0, which in turn disables both slope calculations.
    Attempt([&] { L = pLFPath.Length(); });

    if (pProgmgr && DebugLevel(pProgmgr) != 0)
        Attempt([&] {
            const auto map = pProgmgr->pMap();
            if (!map)
                return;
            const std::pair<geometry::Point, platform::host::Color> markers[] = {
                {pLFPath.PointAlong(1 - r10, true), {255, 0, 0}},
                {pLFPath.PointAlong(1 - r85, true), {0, 160, 0}},
                {pLFPath.FirstPoint(), {0, 0, 255}},
                {pLFPath.LastPoint(), {255, 200, 0}}};
            for (const auto& [point, colour] : markers) {
                const auto marker = geometry::Geometry::MakePoint(point);
                std::optional<platform::host::Color> c = colour;
                UtilsOf(pProgmgr).AddGraphicPoint(&marker, *map, 8, &c, 0, "pnt");
            }
        });

    // A caller that passes no scale gets the elevation model's factor, since -1 is the request for
    // it in GetFLine3DWk.
    double scale = zScale ? *zScale : -1.0;
    geometry::Geometry line3D = GetFLine3DWk(pLFPath, pProgmgr, pDEMLayer, scale);
    if (zScale)
        *zScale = scale;
    // Must come before the points are taken: the slope, the end elevations and the stored shape
    // all read the filled line. If filling throws, the line is used as read.
    Attempt([&] { line3D = FillMissingElevations(line3D); });

    geometry::Point P10{kNoValue, kNoValue}, P85{kNoValue, kNoValue};
    geometry::Point PFrom{kNoValue, kNoValue}, PTo{kNoValue, kNoValue};
    // Each point has its own Attempt, so one that cannot be located stays NaN and does not cost
    // the others. With r10 = 0.1 on a 348 m path, the point lies 313.2 m from the inlet.
    Attempt([&] { P10 = line3D.PointAlong(1 - r10, true); });
    Attempt([&] { P85 = line3D.PointAlong(1 - r85, true); });
    Attempt([&] { PFrom = line3D.FirstPoint(); });
    Attempt([&] { PTo = line3D.LastPoint(); });

    // Horizontal distance between the two points: 0.75 of 348 m is 261 m. With elevations 127.2
    // and 105.12 the slope is 22.08 / 261, about 0.0846, positive when the path falls towards the
    // outlet.
    const double d = std::abs(r10 - r85) * L;
    // When the fractions are equal, the length is 0 or an elevation is missing, dSlp1085 keeps the
    // value the caller passed in.
    if (d != 0 && P10.HasZ() && P85.HasZ()) {
        dSlp1085 = (P85.z - P10.z) / d;
        // The value is only set on the row; storing the watershed feature is left to the caller.
        if (pWshFeature)
            Attempt([&] {
                if (pWshFeature->GetFields().FindField("SLP1085") > 0)
                    pWshFeature->SetValue("SLP1085", Variant(dSlp1085));
            });
    }
    const double slp = L > 0 ? (PFrom.z - PTo.z) / L : kNoValue;

    // Links the new features to the watershed: NERINID of the watershed becomes DRAINID of the
    // line and points, and the same number selects the earlier features to remove. It stays 0
    // without a feature or without the field.
    std::int32_t identifier = 0;
    if (pWshFeature)
        Attempt([&] {
            if (pWshFeature->GetFields().FindField("NERINID") >= 0)
                identifier = pWshFeature->Value("NERINID").ToLong();
        });
    const std::string filter = platform::gdb::Where::Equals("DRAINID", Variant(identifier));
    framework::QvUtilsGen& utils = UtilsOf(pProgmgr);

    if (pLFL3dFC) {
        const auto lines = JoinUsersSession(pLFL3dFC, pProgmgr);
        // Opened on the joined class, because that class's workspace decides between a session and
        // an operation, and before the removal, so that the removal can be undone.
        Replacement replacement(*lines);
        bool stored = false;
        if (bRemoveExisting)
            Attempt([&] { utils.Try2RemoveRecords(lines, filter); });
        Attempt([&] {
            auto feature = lines->CreateFeature();
            if (feature->GetFields().FindField("DRAINID") >= 0)
                Attempt([&] { feature->SetValue("DRAINID", Variant(identifier)); });
            const double slp1085 = dSlp1085;
            SetNumber(*feature, "ELEVDS", PTo.z);
            SetNumber(*feature, "ELEVUP", PFrom.z);
            SetNumber(*feature, "SLP", slp);
            SetNumber(*feature, "SLPFM", slp * 5280);
            SetNumber(*feature, "ELEV10", P10.z);
            SetNumber(*feature, "ELEV10FT", P10.z * Unit2FT);
            SetNumber(*feature, "ELEV85", P85.z);
            SetNumber(*feature, "ELEV85FT", P85.z * Unit2FT);
            SetNumber(*feature, "LONGESTFT", L * Unit2FT);
            SetNumber(*feature, "SLP1085", slp1085);
            SetNumber(*feature, "SLP1085FM", slp1085 * 5280);
            // L * Unit2FT is the length in feet, and 5280 feet make a mile. The slopes above are
            // multiplied by the same 5280 to give the fall per mile.
            SetNumber(*feature, "LENGTHMI", L * Unit2FT / 5280);
            Attempt([&] { feature->SetShape(line3D); });
            feature->Store();
            // Reached only when Store did not throw, so a failure in CreateFeature or Store makes
            // Finish discard the removal too.
            stored = true;
        });
        replacement.Finish(stored);
    }

    if (pLFL3dPntsFC) {
        const auto slopePoints = JoinUsersSession(pLFL3dPntsFC, pProgmgr);
        // A unit separate from the line's: the points can be replaced even when the line could not
        // be stored, and the other way round.
        Replacement replacement(*slopePoints);
        int stored = 0;
        if (bRemoveExisting)
            Attempt([&] { utils.Try2RemoveRecords(slopePoints, filter); });
        const std::pair<const geometry::Point*, const char*> points[] = {{&P10, "10PNT"},
                                                                         {&P85, "85PNT"}};
        for (const auto& [point, name] : points)
            Attempt([&] {
                auto feature = slopePoints->CreateFeature();
                Attempt([&] {
                    auto shape = geometry::Geometry::MakePoint(*point);
                    shape.SetZAware(true);
                    shape.SetSpatialReference(line3D.GetSpatialReference());
                    feature->SetShape(shape);
                });
                if (feature->GetFields().FindField("DRAINID") >= 0)
                    Attempt([&] { feature->SetValue("DRAINID", Variant(identifier)); });
                if (feature->GetFields().FindField("NAME") >= 0)
                    Attempt([&] { feature->SetValue("NAME", Variant(std::string(name))); });
                SetNumber(*feature, "ELEV", point->z);
                feature->Store();
                ++stored;
            });
        // The two points belong together: if only one was stored, the whole replacement is
        // discarded and the earlier pair remains.
        replacement.Finish(stored == 2);
    }
    return line3D;
}

} // namespace basin::params
