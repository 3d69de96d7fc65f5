// The vector steps of the terrain chain (TerrainSteps.h): the computations the single commands
// and the batch chain share.
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/StreamToFeature.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/StatusBar.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/NextDownLines.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/clsAggregatedWatershed.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace tools::terrain::steps
{

namespace
{

namespace analysis = platform::analysis;
namespace fns = shell::modQuellithFunctions;
namespace gdb = platform::gdb;
namespace raster = platform::raster;
using platform::com::Variant;

constexpr std::int32_t kGeneralFailure = 20003;
constexpr const char* kCancelled = "Operation cancelled by the user!";

std::shared_ptr<framework::QvField> FieldOf(framework::QvLayer& layer, const char* tag,
                                            const std::string& source)
{
    const auto definition = layer.Fields() ? layer.Fields()->GetQvFieldByTagName(tag) : nullptr;
    if (!definition)
        modTerrain::Fail(20002, source, "Problem with the field definition,Operation cancelled!");
    return definition;
}

// The status bar's progressor, shown with a step for each of count features until the object
// goes.
class ShownProgressor
{
  public:
    ShownProgressor(platform::host::Application& app, std::int64_t count)
        : progressor(app.GetStatusBar().Progressor())
    {
        progressor.Show();
        if (count > 0) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(static_cast<int>(count));
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
        }
    }
    ~ShownProgressor() { progressor.Hide(); }
    ShownProgressor(const ShownProgressor&) = delete;
    ShownProgressor& operator=(const ShownProgressor&) = delete;

    platform::host::StepProgressor& progressor;
};

} // namespace

namespace
{

// The output's class made as its definition's layer (its fields, no more), shown in the map
// under layerName, and filled in one edit with `count` features, identifiers set as they are
// stored: feature k takes the k-th identifier of a block the identifier manager reserves for the
// layer as NerinID, and its shape and other values from fill(k, feature, identifiers), which gives
// its GridID. Esc discards the edit and raises 20000; nothing is ever written twice.
template <class Fill>
VectorOutput StoreIdentified(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                             framework::QvUtilsGen& utils, framework::QvLayer& output,
                             const std::shared_ptr<gdb::Workspace>& target, const std::string& wkt,
                             const std::string& layerName, std::size_t count,
                             const std::string& source, const std::string& notCreated,
                             const std::string& notIdentified, Fill&& fill)
{
    const auto created = modTerrain::CreateTargetClass(manager, output, target, wkt);
    if (!created)
        modTerrain::Fail(kGeneralFailure, source, notCreated);
    modTerrain::SetUpTargetClass(app, utils, output, created, layerName);
    const int idIndex = created->FindField(FieldOf(output, "NERINID", source)->Name());
    const int gridIndex = created->FindField(FieldOf(output, "GRIDID", source)->Name());
    if (idIndex < 0 || gridIndex < 0)
        modTerrain::Fail(20002, source, "Problem with the field definition,Operation cancelled!");

    const ShownProgressor shown(app, static_cast<std::int64_t>(count));
    auto& progressor = shown.progressor;
    progressor.SetMessage("Assigning NerinID and GridID for  " + created->AliasName());
    app.GetMouseCursor().SetCursor(2);
    app.GetStatusBar().SetMessage(0, "Assigning NerinID and GridID ..");

    std::shared_ptr<gdb::Table> table = created;
    std::optional<shell::modQuellithFunctions::HeldIdentifierManager> identifiers;
    std::vector<double> ids;
    try {
        identifiers.emplace(&app);
        ids = identifiers->Reserve(output.Name(), table, static_cast<std::int32_t>(count));
    } catch (const std::exception& e) {
        // The cause (a counter at its limit, a store that cannot be reached) is what the user
        // can act on.
        modTerrain::Fail(kGeneralFailure, source, notIdentified + " " + e.what());
    }
    if (ids.size() < count)
        modTerrain::Fail(kGeneralFailure, source, notIdentified);

    auto& cancel = app.GetCancelTracker();
    shell::WorkspaceEditScope edit(created->GetWorkspace());
    auto insert = created->Insert(true);
    for (std::size_t k = 0; k < count; ++k) {
        // Esc keeps nothing of the run: the edit is discarded when the scope goes.
        if (!cancel.Continue())
            modTerrain::Fail(20000, source, kCancelled);
        auto feature = insert->CreateRowBuffer();
        const std::int32_t gridId = fill(k, *feature, ids);
        feature->SetValue(idIndex, Variant(ids[k]));
        feature->SetValue(gridIndex, Variant(gridId));
        insert->InsertRow(*feature);
        progressor.Step();
        progressor.SetMessage("Assigning NerinID and GridID " + std::to_string(k + 1) +
                              ".. Hit Esc to Cancel");
    }
    insert->Flush();
    insert.reset();
    edit.Commit("NerinIDGridID");
    return {created, 0};
}

// A catchment's shape from its rings: each area's outer ring (counter-clockwise) starts a part,
// its holes follow it.
platform::geometry::Geometry
CatchmentShape(const analysis::VectorPolygon& polygon,
               const std::shared_ptr<const platform::geometry::SpatialReference>& reference)
{
    namespace geometry = platform::geometry;
    std::vector<std::vector<geometry::Path>> parts;
    for (const auto& ring : polygon.rings) {
        geometry::Path path;
        path.reserve(ring.points.size());
        for (const auto& p : ring.points)
            path.push_back({p.x, p.y});
        if (geometry::SignedArea(path) > 0 || parts.empty())
            parts.emplace_back();
        parts.back().push_back(std::move(path));
    }
    auto shape = geometry::Geometry::MakePolygonOfParts(std::move(parts));
    shape.SetSpatialReference(reference);
    return shape;
}

} // namespace

VectorOutput CatchmentPolygons(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                               framework::QvUtilsGen& utils, const raster::AnyGrid& catchments,
                               const std::string& gridName, const std::string& wkt,
                               framework::QvLayer& output, const std::string& layerName,
                               const std::string& source)
{
    const std::string notCreated =
        "Could not create the Catchment feature class in the target dataset.";
    std::string location = output.TargetLocation();
    const auto target = utils.OpenVectorWorkSpace(location, app.hWnd());
    if (!target)
        modTerrain::Fail(kGeneralFailure, source, notCreated);

    utils.SetMsg("Converting Catchment Grid to Polygon ..");
    utils.SetMsg("Dissolving Catchment Polygon ..");
    // One polygon per value: what the dissolve by value of the grid's polygons per area would
    // give, made from the grid's rings directly. Areas of one value never share an edge, so their
    // union is the set of their polygons (touching at most at corners).
    std::vector<analysis::VectorPolygon> polygons;
    try {
        polygons = analysis::RasterToPolygonPerValue(analysis::GridRef(catchments, gridName),
                                                     analysis::AnalysisEnvironment{});
    } catch (const std::exception& e) {
        platform::ui::MsgBox(e.what());
        modTerrain::Fail(kGeneralFailure, source, "Could not convert Grid to Polygon!");
    }
    const auto reference = modTerrain::ReferenceOfWkt(wkt);
    return StoreIdentified(app, manager, utils, output, target, wkt, layerName, polygons.size(),
                           source, notCreated, "Could not populate NerinID and GridID!",
                           [&](std::size_t k, gdb::Row& feature, const std::vector<double>&) {
                               feature.SetShape(CatchmentShape(polygons[k], reference));
                               return std::int32_t(polygons[k].value);
                           });
}

VectorOutput DrainageLines(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                           framework::QvUtilsGen& utils, const raster::AnyGrid& links,
                           const raster::Grid<std::uint8_t>& codes, const std::string& wkt,
                           const std::string& threshold, framework::QvLayer& output,
                           const std::string& source)
{
    namespace geometry = platform::geometry;
    const std::string notCreated =
        "Could not create the DrainageLine feature class in the target dataset.";
    std::string location = output.TargetLocation();
    const auto target = utils.OpenVectorWorkSpace(location, app.hWnd());
    if (!target)
        modTerrain::Fail(kGeneralFailure, source, notCreated);

    utils.SetMsg("Converting Stream Grid into DrainageLine ..");
    std::vector<analysis::StreamLine> lines;
    try {
        lines = analysis::StreamToFeature(analysis::GridRef(links, "LinkGrid"), codes);
    } catch (const std::exception&) {
        modTerrain::Fail(kGeneralFailure, source,
                         "Could not convert stream grid to Feature Class!");
    }
    const auto reference = modTerrain::ReferenceOfWkt(wkt);

    // Of the lines of each link only the longest stays, the first of equally long ones in the
    // order of the conversion; the survivors keep that order.
    utils.SetMsg("Cleaning stream features ..");
    std::vector<geometry::Geometry> shapes;
    std::vector<std::size_t> kept;
    {
        struct Best {
            std::size_t line;
            double length;
        };
        std::unordered_map<std::int32_t, Best> best;
        shapes.reserve(lines.size());
        auto& cancel = app.GetCancelTracker();
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (!cancel.Continue())
                modTerrain::Fail(20000, source, kCancelled); // nothing of the run is written yet
            geometry::Path path;
            path.reserve(lines[k].vertices.size());
            for (const auto& vertex : lines[k].vertices)
                path.push_back({vertex.x, vertex.y});
            shapes.push_back(geometry::Geometry::MakePolyline({std::move(path)}));
            shapes.back().SetSpatialReference(reference);
            const double length = shapes.back().Length();
            const auto [entry, inserted] = best.try_emplace(lines[k].gridCode, Best{k, length});
            if (!inserted && length > entry->second.length)
                entry->second = Best{k, length};
        }
        for (const auto& [code, survivor] : best)
            kept.push_back(survivor.line);
        std::sort(kept.begin(), kept.end());
    }

    // The line each line flows into, by the rule of the next-downstream line tool: of the lines
    // starting where it ends, the first stored (the lowest object id).
    attributes::NextDownLines startsAt;
    startsAt.Reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k)
        startsAt.Add(std::int64_t(k), double(lines[kept[k]].fromNode), Variant(std::int64_t(k)));

    int nextIndex = -1, fromIndex = -1, toIndex = -1;
    output.SetTagValue("Threshold", threshold);
    return StoreIdentified(
        app, manager, utils, output, target, wkt, output.Name(), kept.size(), source, notCreated,
        "Could not populate NerinID GridID!",
        [&](std::size_t k, gdb::Row& feature, const std::vector<double>& ids) {
            if (k == 0) {
                const auto& fields = feature.GetFields();
                nextIndex = fields.FindField("NextDownID");
                fromIndex = fields.FindField("FROM_NODE");
                toIndex = fields.FindField("TO_NODE");
                if (nextIndex < 0 || fromIndex < 0 || toIndex < 0)
                    modTerrain::Fail(20002, "FindNextDownstreamIDSameFCWk",
                                     "Problem with the field definition,Operation cancelled!");
            }
            const auto& line = lines[kept[k]];
            feature.SetShape(std::move(shapes[kept[k]]));
            feature.SetValue(fromIndex, Variant(line.fromNode));
            feature.SetValue(toIndex, Variant(line.toNode));
            const Variant* next = startsAt.NextOf(std::int64_t(k), double(line.toNode));
            feature.SetValue(nextIndex, next ? Variant(ids[std::size_t(next->ToLong())])
                                             : Variant(std::int32_t(-1)));
            return line.gridCode;
        });
}

void NextDownstreamIds(platform::host::Application& app, framework::QvUtilsGen& utils,
                       framework::QvLayer& lines, const std::string& source)
{
    const std::string badDefinition = "Problem with the field definition,Operation cancelled!";
    const auto table = utils.TableOfDefinition(lines);
    const auto idDefinition =
        lines.Fields() ? lines.Fields()->GetQvFieldByTagName("NERINID") : nullptr;
    if (!table || !idDefinition)
        modTerrain::Fail(20002, source, badDefinition);
    framework::QvFields nextDown;
    nextDown.Add(framework::QvFields::Create("NEXTDOWNID", 3, 3, "NextDownID", "NextDownID", 8, 0,
                                             "NextDownID", 0),
                 "NextDownID");
    utils.AddMissingFields(*table, nextDown);
    const int fromIndex = table->FindField("FROM_NODE");
    const int toIndex = table->FindField("TO_NODE");
    const int idIndex = table->FindField(idDefinition->Name());
    const int nextIndex = table->FindField("NextDownID");
    if (fromIndex < 0 || toIndex < 0 || idIndex < 0 || nextIndex < 0)
        modTerrain::Fail(20002, source, badDefinition);

    const std::int64_t count = table->RowCount();
    const ShownProgressor shown(app, count);
    auto& progressor = shown.progressor;
    if (count > 0)
        progressor.SetMessage("Finding next down.");
    progressor.SetMessage("Finding next downstream for  " + table->AliasName());

    // The line each line flows into, by the rule of the next-downstream line tool: of the
    // lines starting where it ends, the one of the lowest object id; read once for all lines.
    attributes::NextDownLines startsAt;
    {
        auto reader = table->Search();
        while (const auto row = reader->NextRow()) {
            const Variant from = row->Value(fromIndex);
            if (from.IsNull() || row->Value(toIndex).IsNull())
                modTerrain::Fail(20002, source, "Null value found,Operation cancelled!");
            startsAt.Add(row->OID(), from.ToDouble(), row->Value(idIndex));
        }
    }

    shell::WorkspaceEditScope edit(table->GetWorkspace());
    auto cursor = table->Update();
    app.GetMouseCursor().SetCursor(2);
    utils.SetMsg("Finding the next downstream ..");
    auto& cancel = app.GetCancelTracker();
    std::int64_t done = 0;
    while (const auto row = cursor->NextRow()) {
        if (!cancel.Continue())
            modTerrain::Fail(20000, source, kCancelled);
        const Variant* next = startsAt.NextOf(row->OID(), row->Value(toIndex).ToDouble());
        row->SetValue(nextIndex, next ? *next : Variant(std::int32_t(-1)));
        cursor->UpdateRow(*row);
        progressor.Step();
        progressor.SetMessage("Finding downstream " + std::to_string(++done) +
                              ".. Hit Esc to Cancel");
    }
    cursor.reset();
    edit.Commit("NEXTDOWN");
}

std::int32_t AdjointCatchments(platform::host::Application& app, framework::QvUtilsGen& utils,
                               framework::QvLayer& lines, framework::QvLayer& catchments,
                               framework::QvLayer& adjoints, const std::string& source)
{
    if (!adjoints.pLayer())
        modTerrain::Fail(
            kGeneralFailure, source,
            "Could not create the AdjointCatchment feature class in the target dataset.");
    if (!lines.pLayer() || !catchments.pLayer())
        modTerrain::Fail(kGeneralFailure, source, "Problem with input layers,Operation cancelled!");
    const auto lineClass = fns::FeatureClassOfLayer(*lines.pLayer());
    const auto catchmentClass = fns::FeatureClassOfLayer(*catchments.pLayer());
    const auto adjointClass = fns::FeatureClassOfLayer(*adjoints.pLayer());

    const auto fromNode = FieldOf(lines, "FROMNODE", source);
    const auto toNode = FieldOf(lines, "TONODE", source);
    const auto drainId = FieldOf(lines, "DRAINID", source);
    const auto lineGridId = FieldOf(lines, "GRIDID", source);
    const auto catchmentGridId = FieldOf(catchments, "GRIDID", source);
    const auto catchmentNerinId = FieldOf(catchments, "NERINID", source);
    const auto catchmentNextDown = FieldOf(catchments, "NEXTDOWNID", source);
    const auto adjointGridId = FieldOf(adjoints, "GRIDID", source);
    utils.AddMissingFields(*lineClass, *lines.Fields());
    utils.AddMissingFields(*catchmentClass, *catchments.Fields());
    utils.AddMissingFields(*adjointClass, *adjoints.Fields());

    if (lineClass->RowCount() == 0)
        modTerrain::Fail(kGeneralFailure, source, "No record found for DrainageLine!");

    NetworkTable network;
    app.GetMouseCursor().SetCursor(2);
    utils.SetMsg("Computing Adjoint Catchment..");
    const std::int32_t populated = PopulateNextDownIDDrainID(
        app, utils, *catchmentClass, *catchmentGridId, *catchmentNerinId, *catchmentNextDown,
        *lineClass, *fromNode, *toNode, *lineGridId, *drainId, network);
    if (populated == 20000)
        modTerrain::Fail(20000, source, kCancelled);
    if (populated != 0)
        modTerrain::Fail(kGeneralFailure, source, "Could not populate NextDownID!");

    app.GetMouseCursor().SetCursor(2);
    const std::int32_t status = GetAggregation(app, utils, *catchmentClass, *catchmentGridId,
                                               *adjointClass, *adjointGridId, network);
    if (status != 0 && status != 20000)
        modTerrain::Fail(kGeneralFailure, source, "Could not compute adjoint catchment!");
    return status;
}

namespace
{

// The value a field has in the catchment a point lies in: the first catchment in storage order
// whose polygon holds the point or has it on its boundary, as a search by the point finds it.
// The candidates come from the envelopes of the catchments' parts (an outer ring with its holes)
// in a grid of buckets and are tested part by part, so a point is not tested against every
// catchment whose envelope holds it (on flat ground most do: their parts are strewn across it).
class CatchmentFinder
{
  public:
    CatchmentFinder(gdb::FeatureClass& catchments, int valueIndex)
    {
        namespace geometry = platform::geometry;
        auto cursor = catchments.Search();
        while (const auto row = cursor->NextRow()) {
            const geometry::Geometry& shape = row->Shape();
            const std::size_t catchment = m_values.size();
            m_values.push_back(row->Value(valueIndex));
            for (std::size_t k = 0; k < shape.PartCount(); ++k) {
                if (shape.Type() != geometry::GeometryType::Polygon || shape.Part(k).empty())
                    continue;
                if (shape.IsOuterRing(k) || m_parts.empty() ||
                    m_parts.back().catchment != catchment)
                    m_parts.push_back({catchment, {}, {}});
                Part& part = m_parts.back();
                part.rings.push_back(shape.Part(k));
                for (const geometry::Point& p : shape.Part(k))
                    part.envelope = geometry::Envelope::Of(
                        std::min(part.envelope.xMin, p.x), std::min(part.envelope.yMin, p.y),
                        std::max(part.envelope.xMax, p.x), std::max(part.envelope.yMax, p.y));
            }
        }
        for (const Part& part : m_parts)
            m_all = geometry::Envelope::Of(
                std::min(m_all.xMin, part.envelope.xMin), std::min(m_all.yMin, part.envelope.yMin),
                std::max(m_all.xMax, part.envelope.xMax), std::max(m_all.yMax, part.envelope.yMax));
        if (m_parts.empty())
            return;
        // About one bucket per part.
        m_side = std::max<std::int64_t>(1, std::int64_t(std::sqrt(double(m_parts.size()))));
        m_buckets.resize(std::size_t(m_side * m_side));
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            const auto& e = m_parts[i].envelope;
            for (std::int64_t by = Bucket(e.yMin, m_all.yMin, m_all.Height());
                 by <= Bucket(e.yMax, m_all.yMin, m_all.Height()); ++by)
                for (std::int64_t bx = Bucket(e.xMin, m_all.xMin, m_all.Width());
                     bx <= Bucket(e.xMax, m_all.xMin, m_all.Width()); ++bx)
                    m_buckets[std::size_t(by * m_side + bx)].push_back(i);
        }
    }

    /// The catchment's value, or nothing when no catchment holds the point.
    std::optional<Variant> ValueAt(const platform::geometry::Point& p) const
    {
        if (m_parts.empty() || p.x < m_all.xMin || p.x > m_all.xMax || p.y < m_all.yMin ||
            p.y > m_all.yMax)
            return std::nullopt;
        std::optional<std::size_t> first;
        const auto& candidates =
            m_buckets[std::size_t(Bucket(p.y, m_all.yMin, m_all.Height()) * m_side +
                                  Bucket(p.x, m_all.xMin, m_all.Width()))];
        for (const std::size_t i : candidates) {
            const Part& part = m_parts[i];
            if ((!first || part.catchment < *first) && Holds(part, p))
                first = part.catchment;
        }
        if (!first)
            return std::nullopt;
        return m_values[*first];
    }

  private:
    struct Part {
        std::size_t catchment;
        std::vector<platform::geometry::Path> rings;
        platform::geometry::Envelope envelope;
    };

    std::int64_t Bucket(double v, double from, double size) const
    {
        if (!(size > 0))
            return 0;
        return std::clamp<std::int64_t>(std::int64_t((v - from) / size * double(m_side)), 0,
                                        m_side - 1);
    }

    // Inside (an odd number of the part's rings around it) or on one of its rings.
    static bool Holds(const Part& part, const platform::geometry::Point& p)
    {
        const auto& e = part.envelope;
        if (p.x < e.xMin || p.x > e.xMax || p.y < e.yMin || p.y > e.yMax)
            return false;
        bool inside = false;
        for (const auto& ring : part.rings)
            for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
                const auto& a = ring[k];
                const auto& b = ring[k + 1];
                const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                if (cross == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) &&
                    p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y))
                    return true; // on the boundary
                if ((a.y > p.y) != (b.y > p.y) &&
                    p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                    inside = !inside;
            }
        return inside;
    }

    std::vector<Variant> m_values;
    std::vector<Part> m_parts;
    platform::geometry::Envelope m_all;
    std::int64_t m_side = 1;
    std::vector<std::vector<std::size_t>> m_buckets;
};

// Starts reading the catchment polygons on a thread of their own, so that the read overlaps the
// zonal pass over the grids in memory (the two share nothing). Nothing is started when the layer
// lacks what the finder needs: the checks of the step then report it as they always have.
std::future<CatchmentFinder> ReadCatchmentsAside(framework::QvLayer& catchmentPolygons)
{
    if (!catchmentPolygons.pLayer() || !catchmentPolygons.Fields())
        return {};
    const auto catchmentId = catchmentPolygons.Fields()->GetQvFieldByTagName("NERINID");
    if (!catchmentId)
        return {};
    std::shared_ptr<gdb::FeatureClass> catchmentClass;
    try {
        catchmentClass = fns::FeatureClassOfLayer(*catchmentPolygons.pLayer());
    } catch (const std::exception&) {
        return {};
    }
    const int valueIndex = catchmentClass ? catchmentClass->FindField(catchmentId->Name()) : -1;
    if (valueIndex < 0)
        return {};
    try {
        return std::async(std::launch::async, [catchmentClass, valueIndex] {
            return CatchmentFinder(*catchmentClass, valueIndex);
        });
    } catch (const std::system_error&) {
        return {}; // no thread to spare: the finder reads them in turn
    }
}

} // namespace

std::int32_t DrainagePoints(platform::host::Application& app, framework::QvUtilsGen& utils,
                            const raster::AnyGrid& accumulation, const raster::AnyGrid& catchments,
                            const analysis::AnalysisEnvironment& environment,
                            framework::QvLayer& catchmentPolygons, framework::QvLayer& points,
                            const modTerrain::DebugGrids& debug, const std::string& source)
{
    const std::string badDefinition = "Problem with the field definition,Operation cancelled!";
    if (!points.pLayer())
        modTerrain::Fail(kGeneralFailure, source,
                         "Could not create the DrainagePoint feature class in the target dataset.");
    utils.SetMsg("Computing Drainage Point Grid..");
    // The cells of each catchment's largest accumulation, as a record per cell: one pass for the
    // maxima, one for the cells, without a grid of them or of the maxima.
    auto catchmentsRead = ReadCatchmentsAside(catchmentPolygons);
    const auto cells = analysis::ZonalMaximumCellList(catchments, accumulation, environment);
    // The workspace is the reader's alone until it is done; a failure of the read is reported
    // where the finder is taken, after the checks that come first.
    if (catchmentsRead.valid())
        catchmentsRead.wait();
    if (debug.on) {
        const auto below = analysis::NotEqual(
            analysis::ZonalStatistics(catchments, accumulation, analysis::ZonalStatistic::Maximum,
                                      true, environment),
            accumulation, environment);
        modTerrain::ShowIntermediateGrid(debug, app, below, environment, "dpcmp", "DrainagePoint");
        modTerrain::ShowIntermediateGrid(
            debug, app, analysis::ZonalMaximumCells(catchments, accumulation, environment),
            environment, "dpset", "DrainagePointSetNull");
    }

    // Each point is stored once, with its GridID (the catchment's value), its NerinID and its
    // DrainID (the NerinID of the catchment polygon it lies in) set as it is stored.
    if (!catchmentPolygons.pLayer())
        modTerrain::Fail(kGeneralFailure, source, "Problem with input layers,Operation cancelled!");
    const auto catchmentClass = fns::FeatureClassOfLayer(*catchmentPolygons.pLayer());
    const auto catchmentId = catchmentPolygons.Fields()
                                 ? catchmentPolygons.Fields()->GetQvFieldByTagName("NERINID")
                                 : nullptr;
    auto table = utils.TableOfDefinition(points);
    if (!catchmentId || !points.Fields() || !table)
        modTerrain::Fail(20002, source, badDefinition);
    utils.AddMissingFields(*table, *points.Fields());
    const int nerinIndex = catchmentClass->FindField(catchmentId->Name());
    const int idIndex = table->FindField(FieldOf(points, "NERINID", source)->Name());
    const int gridIndex = table->FindField(FieldOf(points, "GRIDID", source)->Name());
    const int drainIndex = table->FindField(FieldOf(points, "DRAINID", source)->Name());
    if (nerinIndex < 0 || idIndex < 0 || gridIndex < 0 || drainIndex < 0)
        modTerrain::Fail(20002, source, badDefinition);
    const CatchmentFinder finder = catchmentsRead.valid()
                                       ? catchmentsRead.get()
                                       : CatchmentFinder(*catchmentClass, nerinIndex);

    // Every point of the class takes a NerinID of one block, in storage order: those it held
    // before the new ones.
    utils.SetMsg("Converting Drainage Point Grid into points ..");
    const std::int64_t before = table->RowCount();
    const std::size_t count = std::size_t(before) + cells.cells.size();
    std::optional<fns::HeldIdentifierManager> identifiers;
    std::vector<double> ids;
    try {
        identifiers.emplace(&app);
        ids = identifiers->Reserve(points.Name(), table, static_cast<std::int32_t>(count));
    } catch (const std::exception& e) {
        modTerrain::Fail(kGeneralFailure, source,
                         std::string("Could not populate NerinID and GridID! ") + e.what());
    }
    if (ids.size() < count)
        modTerrain::Fail(kGeneralFailure, source, "Could not populate NerinID and GridID!");

    const ShownProgressor shown(app, static_cast<std::int64_t>(count));
    auto& progressor = shown.progressor;
    auto& cancel = app.GetCancelTracker();
    const auto reference = modTerrain::ReferenceOfWkt(environment.outputSpatialReference);
    // Esc discards the edit: nothing of the run is kept.
    shell::WorkspaceEditScope edit(table->GetWorkspace());
    std::size_t done = 0;
    if (before > 0) {
        auto cursor = table->Update();
        while (done < std::size_t(before)) {
            const auto row = cursor->NextRow();
            if (!row)
                break;
            if (!cancel.Continue())
                modTerrain::Fail(20000, source, kCancelled);
            row->SetValue(idIndex, Variant(ids[done++]));
            if (const auto value = finder.ValueAt(row->Shape().AsPoint()))
                row->SetValue(drainIndex, *value);
            cursor->UpdateRow(*row);
            progressor.Step();
        }
    }
    const auto& g = cells.lattice;
    auto insert = table->Insert(true);
    for (const auto& cell : cells.cells) {
        if (!cancel.Continue())
            modTerrain::Fail(20000, source, kCancelled);
        const std::int64_t r = cell.cell / g.cols, c = cell.cell % g.cols;
        const platform::geometry::Point at{g.CellCenterX(c), g.CellCenterY(r)};
        auto shape = platform::geometry::Geometry::MakePoint(at);
        shape.SetSpatialReference(reference);
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(std::move(shape));
        feature->SetValue(gridIndex, Variant(static_cast<std::int32_t>(cell.zone)));
        feature->SetValue(idIndex, Variant(ids[done++]));
        if (const auto value = finder.ValueAt(at))
            feature->SetValue(drainIndex, *value);
        insert->InsertRow(*feature);
        progressor.Step();
        progressor.SetMessage("Storing drainage point " + std::to_string(done) +
                              ".. Hit Esc to Cancel");
    }
    insert->Flush();
    insert.reset();
    edit.Commit("DrainagePoints");
    return 0;
}

} // namespace tools::terrain::steps
