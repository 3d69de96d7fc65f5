// The vector steps of the terrain chain (TerrainSteps.h): the computations the single commands
// and the batch chain share.
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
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
#include <optional>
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

// The personal geodatabase "QzTemp" of the temporary folder, opened or made.
std::shared_ptr<gdb::Workspace> TemporaryGeodatabase(framework::QvUtilsGen& utils)
{
    bool existed = false;
    std::string folder = framework::modUtils::ReturnTempPath();
    return utils.CreateMDBWorkSpace("QzTemp", existed, folder);
}

// The temporary classes of a step, deleted however it ends.
class ScratchClasses
{
  public:
    explicit ScratchClasses(std::shared_ptr<gdb::Workspace> workspace)
        : m_workspace(std::move(workspace))
    {
    }
    ~ScratchClasses()
    {
        for (const auto& name : m_names)
            modTerrain::DeleteClassQuietly(m_workspace, name);
    }
    ScratchClasses(const ScratchClasses&) = delete;
    ScratchClasses& operator=(const ScratchClasses&) = delete;
    /// A free name of that stem for a new temporary class.
    std::string Name(const std::string& stem)
    {
        m_names.push_back(modTerrain::FreeTemporaryClassName(m_workspace, stem));
        return m_names.back();
    }
    void Drop(const std::string& name)
    {
        modTerrain::DeleteClassQuietly(m_workspace, name);
        std::erase(m_names, name);
    }

  private:
    std::shared_ptr<gdb::Workspace> m_workspace;
    std::vector<std::string> m_names;
};

// The lines of the link grid as a class of the temporary geodatabase, with the fields the
// conversion gives every line.
std::shared_ptr<gdb::FeatureClass> ConvertStreams(const raster::AnyGrid& links,
                                                  const raster::Grid<std::uint8_t>& codes,
                                                  const std::string& wkt,
                                                  const std::shared_ptr<gdb::Workspace>& scratch,
                                                  const std::string& name)
{
    const auto lines = analysis::StreamToFeature(analysis::GridRef(links, "LinkGrid"), codes);
    const auto reference = modTerrain::ReferenceOfWkt(wkt);
    auto featureClass =
        modTerrain::CreateScratchClass(scratch, name, platform::geometry::GeometryType::Polyline,
                                       reference, {"GRID_CODE", "FROM_NODE", "TO_NODE"});
    shell::WorkspaceEditScope edit(scratch);
    auto insert = featureClass->Insert(true);
    const int gridCode = featureClass->FindField("GRID_CODE");
    const int fromNode = featureClass->FindField("FROM_NODE");
    const int toNode = featureClass->FindField("TO_NODE");
    for (const auto& line : lines) {
        platform::geometry::Path path;
        for (const auto& vertex : line.vertices)
            path.push_back({vertex.x, vertex.y});
        auto shape = platform::geometry::Geometry::MakePolyline({std::move(path)});
        shape.SetSpatialReference(reference);
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(std::move(shape));
        feature->SetValue(gridCode, Variant(line.gridCode));
        feature->SetValue(fromNode, Variant(line.fromNode));
        feature->SetValue(toNode, Variant(line.toNode));
        insert->InsertRow(*feature);
    }
    insert->Flush();
    insert.reset();
    edit.Commit("Stream to Feature");
    return featureClass;
}

// The points of the drainage-point grid as a class of the temporary geodatabase, the cell value
// in "GRID_CODE".
std::shared_ptr<gdb::FeatureClass> ConvertPoints(const raster::AnyGrid& grid,
                                                 const analysis::AnalysisEnvironment& environment,
                                                 const std::shared_ptr<gdb::Workspace>& scratch,
                                                 const std::string& name)
{
    const auto points = analysis::RasterToPoint(analysis::GridRef(grid), environment);
    const auto reference = modTerrain::ReferenceOfWkt(environment.outputSpatialReference);
    auto featureClass = modTerrain::CreateScratchClass(
        scratch, name, platform::geometry::GeometryType::Point, reference, {"GRID_CODE"});
    shell::WorkspaceEditScope edit(scratch);
    auto insert = featureClass->Insert(true);
    const int gridCode = featureClass->FindField("GRID_CODE");
    for (const auto& point : points) {
        auto shape = platform::geometry::Geometry::MakePoint({point.point.x, point.point.y});
        shape.SetSpatialReference(reference);
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(std::move(shape));
        feature->SetValue(gridCode, Variant(static_cast<std::int32_t>(point.value)));
        insert->InsertRow(*feature);
    }
    insert->Flush();
    insert.reset();
    edit.Commit("Raster to Point");
    return featureClass;
}

std::shared_ptr<framework::QvField> FieldOf(framework::QvLayer& layer, const char* tag,
                                            const std::string& source)
{
    const auto definition = layer.Fields() ? layer.Fields()->GetQvFieldByTagName(tag) : nullptr;
    if (!definition)
        modTerrain::Fail(20002, source, "Problem with the field definition,Operation cancelled!");
    return definition;
}

} // namespace

namespace
{

// The catchment grid as one polygon per value ("GRIDCODE") in a new class of the temporary
// geodatabase: what the dissolve by GRIDCODE of its polygons per area would give, made from the
// grid's rings directly. Areas of one value never share an edge, so their union is the set of
// their polygons (touching at most at corners); uniting them as geometries took time quadratic
// in a catchment's parts, this takes time linear in the cells and parts.
std::shared_ptr<gdb::FeatureClass>
DissolvedCatchments(const raster::AnyGrid& grid, const std::string& gridName,
                    const std::string& wkt, const std::shared_ptr<gdb::Workspace>& scratch,
                    const std::string& name)
{
    namespace geometry = platform::geometry;
    const auto polygons = analysis::RasterToPolygonPerValue(analysis::GridRef(grid, gridName),
                                                            analysis::AnalysisEnvironment{});
    const auto reference = modTerrain::ReferenceOfWkt(wkt);
    auto featureClass = modTerrain::CreateScratchClass(
        scratch, name, geometry::GeometryType::Polygon, reference, {"GRIDCODE"});
    shell::WorkspaceEditScope edit(scratch);
    auto insert = featureClass->Insert(true);
    const int gridCode = featureClass->FindField("GRIDCODE");
    for (const auto& polygon : polygons) {
        // Each area's outer ring (counter-clockwise) starts a part; its holes follow it.
        std::vector<std::vector<geometry::Path>> parts;
        for (const auto& ring : polygon.rings) {
            geometry::Path path;
            path.reserve(ring.points.size());
            double twice = 0;
            for (std::size_t k = 0; k < ring.points.size(); ++k) {
                const auto& p = ring.points[k];
                const auto& q = ring.points[(k + 1) % ring.points.size()];
                twice += p.x * q.y - q.x * p.y;
                path.push_back({p.x, p.y});
            }
            if (twice > 0 || parts.empty())
                parts.emplace_back();
            parts.back().push_back(std::move(path));
        }
        auto shape = geometry::Geometry::MakePolygonOfParts(std::move(parts));
        shape.SetSpatialReference(reference);
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(std::move(shape));
        feature->SetValue(gridCode, Variant(std::int32_t(polygon.value)));
        insert->InsertRow(*feature);
    }
    insert->Flush();
    insert.reset();
    edit.Commit("Raster to Polygon");
    return featureClass;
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
    const auto scratch = TemporaryGeodatabase(utils);
    if (!target || !scratch)
        modTerrain::Fail(kGeneralFailure, source, notCreated);
    ScratchClasses temporary(scratch);

    utils.SetMsg("Converting Catchment Grid to Polygon ..");
    utils.SetMsg("Dissolving Catchment Polygon ..");
    const std::string dissolveName = temporary.Name("xxdis");
    std::shared_ptr<gdb::FeatureClass> dissolved;
    try {
        dissolved = DissolvedCatchments(catchments, gridName, wkt, scratch, dissolveName);
    } catch (const std::exception& e) {
        platform::ui::MsgBox(e.what());
    }
    if (!dissolved)
        modTerrain::Fail(kGeneralFailure, source, "Could not convert Grid to Polygon!");

    const auto created = modTerrain::CreateTargetClass(manager, output, target, wkt);
    if (!created)
        modTerrain::Fail(kGeneralFailure, source, notCreated);
    // The fields go in through the target's own connection, which copies into it next.
    modTerrain::SetUpTargetClass(app, utils, output, created, "GRIDCODE", layerName);

    std::string targetName = output.Name();
    auto targetWorkspace = target;
    utils.CopyFeatureClassWithData(&app, dissolved, output.TargetDatasets(), targetName,
                                   targetWorkspace, 2);
    const auto written = modTerrain::TargetClass(utils, output, target);
    if (!written)
        modTerrain::Fail(kGeneralFailure, source, notCreated);
    temporary.Drop(dissolveName);
    output.SetpLayer(modTerrain::FeatureLayerOn(written));

    std::shared_ptr<gdb::Table> table = written;
    const std::int32_t status = fns::AssignNerinIDGridID(&app, output, table, "GRIDCODE");
    if (status != 0 && status != 20000)
        modTerrain::Fail(kGeneralFailure, source, "Could not populate NerinID and GridID!");
    modTerrain::DeleteFirstFieldOf(*written, {"GRIDCODE", "GRID_CODE"});
    return {written, status};
}

VectorOutput DrainageLines(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                           framework::QvUtilsGen& utils, const raster::AnyGrid& links,
                           const raster::Grid<std::uint8_t>& codes, const std::string& wkt,
                           const std::string& threshold, framework::QvLayer& output,
                           const std::string& source)
{
    const std::string notCreated =
        "Could not create the DrainageLine feature class in the target dataset.";
    std::string location = output.TargetLocation();
    const auto target = utils.OpenVectorWorkSpace(location, app.hWnd());
    const auto scratch = TemporaryGeodatabase(utils);
    if (!target || !scratch)
        modTerrain::Fail(kGeneralFailure, source, notCreated);
    ScratchClasses temporary(scratch);

    utils.SetMsg("Converting Stream Grid into DrainageLine ..");
    const std::string lineName = temporary.Name("xxstr");
    std::shared_ptr<gdb::FeatureClass> converted;
    try {
        converted = ConvertStreams(links, codes, wkt, scratch, lineName);
    } catch (const std::exception&) {
        converted.reset();
    }
    if (!converted)
        modTerrain::Fail(kGeneralFailure, source,
                         "Could not convert stream grid to Feature Class!");

    const std::int32_t cleaned = fns::CleanUpStreamFeatures(&app, *converted, "GRID_CODE");
    // Esc here ends the run: nothing of it is written yet.
    if (cleaned == 20000)
        modTerrain::Fail(20000, source, kCancelled);
    if (cleaned != 0)
        modTerrain::Fail(kGeneralFailure, source, "Could not cleanup stream features!");

    const auto created = modTerrain::CreateTargetClass(manager, output, target, wkt);
    if (!created)
        modTerrain::Fail(kGeneralFailure, source, notCreated);
    modTerrain::SetUpTargetClass(app, utils, output, created, "GRID_CODE", output.Name());
    output.SetTagValue("Threshold", threshold);

    std::string targetName = output.Name();
    auto targetWorkspace = target;
    utils.CopyFeatureClassWithData(&app, converted, output.TargetDatasets(), targetName,
                                   targetWorkspace, 2);
    converted.reset();
    temporary.Drop(lineName);
    const auto written = modTerrain::TargetClass(utils, output, target);
    if (!written)
        modTerrain::Fail(kGeneralFailure, source, notCreated);
    output.SetpLayer(modTerrain::FeatureLayerOn(written));

    std::shared_ptr<gdb::Table> table = written;
    const std::int32_t status = fns::AssignNerinIDGridID(&app, output, table, "GRID_CODE");
    if (status != 0 && status != 20000)
        modTerrain::Fail(kGeneralFailure, source, "Could not populate NerinID GridID!");
    // After Esc every NerinID is unset: the next-downstream pass would only write nulls.
    if (status == 0)
        NextDownstreamIds(app, utils, output, "FindNextDownstreamIDSameFCWk");
    modTerrain::DeleteFirstFieldOf(*written, {"GRID_CODE", "GRIDCODE"});
    return {written, status};
}

void NextDownstreamIds(platform::host::Application& app, framework::QvUtilsGen& utils,
                       framework::QvLayer& lines, const std::string& source)
{
    auto& progressor = app.GetStatusBar().Progressor();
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

    progressor.Show();
    struct Hide {
        platform::host::StepProgressor& progressor;
        ~Hide() { progressor.Hide(); }
    } hide{progressor};
    const std::int64_t count = table->RowCount();
    if (count > 0) {
        progressor.SetMinRange(0);
        progressor.SetMaxRange(static_cast<int>(count));
        progressor.SetMessage("Finding next down.");
        progressor.SetStepValue(1);
        progressor.SetPosition(0);
    }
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

} // namespace

std::int32_t DrainagePoints(platform::host::Application& app, framework::QvUtilsGen& utils,
                            const raster::AnyGrid& accumulation, const raster::AnyGrid& catchments,
                            const analysis::AnalysisEnvironment& environment,
                            framework::QvLayer& catchmentPolygons, framework::QvLayer& points,
                            bool debug, const std::string& source)
{
    if (!points.pLayer())
        modTerrain::Fail(kGeneralFailure, source,
                         "Could not create the DrainagePoint feature class in the target dataset.");
    utils.SetMsg("Computing Drainage Point Grid..");
    // The cells of each catchment's largest accumulation: one pass for the maxima, one for the
    // cells, without the grids of the maxima and of the comparison between.
    const auto cells = analysis::ZonalMaximumCells(catchments, accumulation, environment);
    if (debug) {
        const auto below = analysis::NotEqual(
            analysis::ZonalStatistics(catchments, accumulation, analysis::ZonalStatistic::Maximum,
                                      true, environment),
            accumulation, environment);
        modTerrain::ShowIntermediateGrid(app, below, environment, "dpcmp", "DrainagePoint");
        modTerrain::ShowIntermediateGrid(app, cells, environment, "dpset", "DrainagePointSetNull");
    }

    const auto scratch = TemporaryGeodatabase(utils);
    if (!scratch)
        modTerrain::Fail(kGeneralFailure, source,
                         "Could not convert Drainage point grid to Feature Class!");
    ScratchClasses temporary(scratch);
    utils.SetMsg("Converting Drainage Point Grid into points ..");
    const std::string pointName = temporary.Name("DrainagePnts");
    std::shared_ptr<gdb::FeatureClass> converted;
    try {
        converted = ConvertPoints(cells, environment, scratch, pointName);
    } catch (const std::exception&) {
        converted.reset();
    }
    if (!converted)
        modTerrain::Fail(kGeneralFailure, source,
                         "Could not convert Drainage point grid to Feature Class!");

    const std::int32_t copied =
        fns::CopyFeaturesToEmptyFeatureClass(&app, points, *converted, "GRID_CODE");
    if (copied == 20000)
        modTerrain::Fail(20000, source, kCancelled);
    if (copied != 0)
        modTerrain::Fail(kGeneralFailure, source, "Could not copy the features in to the dataset!");

    auto table = utils.TableOfDefinition(points);
    const std::int32_t status = fns::AssignNerinIDGridID(&app, points, table, "");
    if (status != 0 && status != 20000)
        modTerrain::Fail(kGeneralFailure, source, "Could not populate NerinID and GridID!");

    // DrainID: the NerinID of the catchment polygon each point lies in.
    if (!catchmentPolygons.pLayer())
        modTerrain::Fail(kGeneralFailure, source, "Problem with input layers,Operation cancelled!");
    const auto catchmentClass = fns::FeatureClassOfLayer(*catchmentPolygons.pLayer());
    const auto catchmentId = catchmentPolygons.Fields()
                                 ? catchmentPolygons.Fields()->GetQvFieldByTagName("NERINID")
                                 : nullptr;
    const auto drainId =
        points.Fields() ? points.Fields()->GetQvFieldByTagName("DRAINID") : nullptr;
    if (!catchmentId || !drainId)
        modTerrain::Fail(20002, source, "Problem with the field definition,Operation cancelled!");
    table = utils.TableOfDefinition(points);
    utils.AddMissingFields(*table, *points.Fields());
    const int nerinIndex = catchmentClass->FindField(catchmentId->Name());
    const int drainIndex = table->FindField(drainId->Name());
    if (nerinIndex < 0 || drainIndex < 0)
        modTerrain::Fail(20002, source, "Problem with the field definition,Operation cancelled!");
    auto& progressor = app.GetStatusBar().Progressor();
    progressor.Show();
    struct Hide {
        platform::host::StepProgressor& progressor;
        ~Hide() { progressor.Hide(); }
    } hide{progressor};
    auto& cancel = app.GetCancelTracker();
    const CatchmentFinder finder(*catchmentClass, nerinIndex);
    shell::WorkspaceEditScope edit(table->GetWorkspace());
    auto cursor = table->Update();
    std::int64_t done = 0;
    while (const auto row = cursor->NextRow()) {
        if (!cancel.Continue())
            modTerrain::Fail(20000, source, kCancelled);
        if (const auto value = finder.ValueAt(row->Shape().AsPoint())) {
            row->SetValue(drainIndex, *value);
            cursor->UpdateRow(*row);
        }
        progressor.Step();
        progressor.SetMessage("Assigning DrainID " + std::to_string(++done) +
                              ".. Hit Esc to Cancel");
    }
    cursor.reset();
    edit.Commit("DrainID");
    return status;
}

} // namespace tools::terrain::steps
