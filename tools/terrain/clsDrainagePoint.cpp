#include "tools/terrain/clsDrainagePoint.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
using platform::com::Variant;

constexpr const char* kSource = "DrainagePointProcWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kCancelled = "Operation cancelled by the user!";

// The points of the drainage-point grid as a class of the temporary geodatabase, the cell value
// in "GRID_CODE".
std::shared_ptr<gdb::FeatureClass> ConvertPoints(const platform::raster::AnyGrid& grid,
                                                 const analysis::AnalysisEnvironment& environment,
                                                 const std::shared_ptr<gdb::Workspace>& scratch,
                                                 const std::string& name)
{
    const auto points = analysis::RasterToPoint(analysis::GridRef(grid), environment);
    const std::string& wkt = environment.outputSpatialReference;
    const auto reference = modTerrain::ReferenceOfWkt(wkt);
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

LayerRequest clsDrainagePoint::Request() const
{
    LayerRequest request;
    request.tags = "FlowAccGrid,CatchmentGrid,Catchment,DrainagePoint";
    request.inputs = "1,1,1,0";
    request.creation = "0,0,0,3";
    request.layerTypes = "1,1,0,0";
    request.shapeTypes = "7,7,4,1";
    request.names = "FlowAccGrid,CatchmentGrid,Catchment,DrainagePoint";
    request.fieldDefinitions = {"DrainagePoint, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
                                "DrainagePoint, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
                                "DrainagePoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
                                "Catchment, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID"};
    return request;
}

DriverTexts clsDrainagePoint::Texts() const
{
    return {"Drainage Point Processing", "DrainagePointProcWp",
            "Drainage Point processing successfully completed!",
            "Error occurred while Drainage Point processing!"};
}

void clsDrainagePoint::Run()
{
    if (const auto app = Application())
        app->DoEvents();
    Driver(false);
}

std::int32_t clsDrainagePoint::Worker(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title)
{
    namespace fns = shell::modQuellithFunctions;
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    std::shared_ptr<gdb::Workspace> scratch;
    std::string pointName;
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        run.Busy();
        const auto accumulation =
            modTerrain::InputRaster(*layers, "FlowAccGrid", kSource, kBadLayers);
        const auto zones = modTerrain::InputRaster(*layers, "CatchmentGrid", kSource, kBadLayers);
        const auto output = modTerrain::LayerOf(*layers, "DrainagePoint");
        if (!output || !output->pLayer())
            modTerrain::Raise(
                20003, kSource,
                "Could not create the DrainagePoint feature class in the target dataset.");
        const auto& environment = run.SetEnvironment(manager, zones);

        utils.SetMsg("Computing Drainage Point Grid..");
        const auto zoneGrid = modTerrain::ReadAligned(zones, environment);
        const auto facGrid = modTerrain::ReadAligned(accumulation, environment);
        // The cells of each catchment's largest accumulation: one pass for the maxima, one for
        // the cells, without the grids of the maxima and of the comparison between.
        const auto points = analysis::ZonalMaximumCells(zoneGrid, facGrid, environment);
        if (manager.iProgDebug() > 0) {
            const auto below = analysis::NotEqual(
                analysis::ZonalStatistics(zoneGrid, facGrid, analysis::ZonalStatistic::Maximum,
                                          true, environment),
                facGrid, environment);
            modTerrain::ShowIntermediateGrid(*app, below, environment, "dpcmp", "DrainagePoint");
            modTerrain::ShowIntermediateGrid(*app, points, environment, "dpset",
                                             "DrainagePointSetNull");
        }

        scratch = modTerrain::TemporaryGeodatabase();
        if (!scratch)
            modTerrain::Raise(20003, kSource,
                              "Could not convert Drainage point grid to Feature Class!");
        utils.SetMsg("Converting Drainage Point Grid into points ..");
        pointName = modTerrain::FreeTemporaryClassName(scratch, "DrainagePnts");
        std::shared_ptr<gdb::FeatureClass> converted;
        try {
            converted = ConvertPoints(points, environment, scratch, pointName);
        } catch (const std::exception&) {
            converted.reset();
        }
        if (!converted)
            modTerrain::Raise(20003, kSource,
                              "Could not convert Drainage point grid to Feature Class!");

        const std::int32_t copied =
            fns::CopyFeaturesToEmptyFeatureClass(app.get(), *output, *converted, "GRID_CODE");
        if (copied == 20000)
            modTerrain::Raise(20000, kSource, kCancelled);
        if (copied != 0)
            modTerrain::Raise(20003, kSource, "Could not copy the features in to the dataset!");

        auto table = utils.TableOfDefinition(*output);
        status = fns::AssignNerinIDGridID(app.get(), *output, table, "");
        if (status != 0 && status != 20000)
            modTerrain::Raise(20003, kSource, "Could not populate NerinID and GridID!");

        // DrainID: the NerinID of the catchment polygon each point lies in.
        const auto catchmentLayer = modTerrain::LayerOf(*layers, "Catchment");
        if (!catchmentLayer || !catchmentLayer->pLayer())
            modTerrain::Raise(20003, kSource, kBadLayers);
        const auto catchments = fns::FeatureClassOfLayer(*catchmentLayer->pLayer());
        const auto catchmentId = catchmentLayer->Fields()
                                     ? catchmentLayer->Fields()->GetQvFieldByTagName("NERINID")
                                     : nullptr;
        const auto drainId =
            output->Fields() ? output->Fields()->GetQvFieldByTagName("DRAINID") : nullptr;
        if (!catchmentId || !drainId)
            modTerrain::Raise(20002, kSource,
                              "Problem with the field definition,Operation cancelled!");
        table = utils.TableOfDefinition(*output);
        utils.AddMissingFields(*table, *output->Fields());
        const int nerinIndex = catchments->FindField(catchmentId->Name());
        const int drainIndex = table->FindField(drainId->Name());
        if (nerinIndex < 0 || drainIndex < 0)
            modTerrain::Raise(20002, kSource,
                              "Problem with the field definition,Operation cancelled!");
        auto& progressor = app->GetStatusBar().Progressor();
        progressor.Show();
        auto& cancel = app->GetCancelTracker();
        const CatchmentFinder finder(*catchments, nerinIndex);
        {
            shell::WorkspaceEditScope edit(table->GetWorkspace());
            auto cursor = table->Update();
            std::int64_t done = 0;
            while (const auto row = cursor->NextRow()) {
                if (!cancel.Continue()) {
                    progressor.Hide();
                    modTerrain::Raise(20000, kSource, kCancelled);
                }
                if (const auto value = finder.ValueAt(row->Shape().AsPoint())) {
                    row->SetValue(drainIndex, *value);
                    cursor->UpdateRow(*row);
                }
                progressor.Step();
                progressor.SetMessage("Assigning DrainID " + std::to_string(++done) +
                                      ".. Hit Esc to Cancel");
            }
            cursor.reset();
            progressor.Hide();
            edit.Commit("DrainID");
        }
        converted.reset();
        modTerrain::DeleteClassQuietly(scratch, pointName);
        if (const auto shown = std::dynamic_pointer_cast<gdb::FeatureClass>(table))
            modTerrain::ShowOutputInMap(*app, *output, shown);
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
        modTerrain::DeleteClassQuietly(scratch, pointName);
    }
    return status;
}

} // namespace tools::terrain
