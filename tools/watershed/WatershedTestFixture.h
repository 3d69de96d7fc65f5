// Test support of the watershed commands: the terrain chain run through the host on a fractal
// DEM with a hole of NoData (its grids beside the document, its feature classes in the
// document's GeoPackage), identifiers for the adjoint catchments and the longest flow paths of
// the catchments and adjoint catchments, which the terrain commands do not make, batch points of
// every kind the delineations meet, and the plain searches the tests compare with.
#pragma once

#include "platform/analysis/D8.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowLength.h"
#include "platform/analysis/FlowPath.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/ClipAlongFlow.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/Dem.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <geos_c.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tools::watershed::testing_support
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace d8 = platform::analysis::d8;
using platform::com::Variant;
using platform::raster::Grid;

/// GEOS's own view of geometries given as WKT.
class Geos
{
  public:
    // Each object has its own GEOS context, which every call below takes as its first argument.
    Geos() : m_context(GEOS_init_r()) {}
    // The geometries go first, because destroying them still needs the context.
    ~Geos()
    {
        for (auto* g : m_owned)
            GEOSGeom_destroy_r(m_context, g);
        GEOS_finish_r(m_context);
    }
    // A copy would destroy the same geometries and the same context a second time.
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    // Going through WKT keeps GEOS's verdict independent of the platform's own geometry code;
    // coordinates are as precise as ToWkt writes them.
    GEOSGeometry* Read(const geo::Geometry& shape) { return ReadWkt(shape.ToWkt()); }
    // The result belongs to this object and lives as long as it does, so callers must not destroy
    // it. It is null when GEOS cannot parse the text.
    GEOSGeometry* ReadWkt(const std::string& wkt)
    {
        GEOSWKTReader* reader = GEOSWKTReader_create_r(m_context);
        GEOSGeometry* g = GEOSWKTReader_read_r(m_context, reader, wkt.c_str());
        GEOSWKTReader_destroy_r(m_context, reader);
        return Own(g);
    }
    // GEOS answers "Valid Geometry" for a valid shape and otherwise names the problem, so a
    // failing comparison shows the cause.
    std::string Validity(GEOSGeometry* g)
    {
        char* reason = GEOSisValidReason_r(m_context, g);
        std::string text = reason ? reason : "";
        // The text has been copied into the string by now; the buffer is GEOS's and has to be
        // given back through the same context.
        GEOSFree_r(m_context, reason);
        return text;
    }
    double Area(GEOSGeometry* g)
    {
        double area = 0;
        GEOSArea_r(m_context, g, &area);
        return area;
    }
    // For a polygon this is the length of its boundary, holes included.
    double Length(GEOSGeometry* g)
    {
        double length = 0;
        GEOSLength_r(m_context, g, &length);
        return length;
    }
    // Two shapes that cover the same ground give an area of 0 here even when their vertices
    // differ, which makes it the measure for comparing polygons.
    GEOSGeometry* SymmetricDifference(GEOSGeometry* a, GEOSGeometry* b)
    {
        return Own(GEOSSymDifference_r(m_context, a, b));
    }
    // The order counts: what remains is the part of a outside b.
    GEOSGeometry* Difference(GEOSGeometry* a, GEOSGeometry* b)
    {
        return Own(GEOSDifference_r(m_context, a, b));
    }
    GEOSGeometry* Centroid(GEOSGeometry* g) { return Own(GEOSGetCentroid_r(m_context, g)); }
    // GEOS returns 1 for true, 0 for false and 2 for an error, so comparing with 1 turns an error
    // into false. A point lying just on a polygon's boundary is not within it.
    bool Within(GEOSGeometry* a, GEOSGeometry* b) { return GEOSWithin_r(m_context, a, b) == 1; }
    std::pair<double, double> XY(GEOSGeometry* point)
    {
        double x = 0, y = 0;
        GEOSGeomGetX_r(m_context, point, &x);
        GEOSGeomGetY_r(m_context, point, &y);
        return {x, y};
    }
    /// The union of the cells as squares of the lattice, made by GEOS.
    GEOSGeometry* Cells(const platform::raster::GridGeometry& g,
                        const std::vector<std::int64_t>& cells)
    {
        std::vector<GEOSGeometry*> squares;
        for (const std::int64_t cell : cells) {
            // Cells are numbered row by row from 0: with 40 columns, cell 85 is row 2, column 5.
            const std::int64_t r = cell / g.cols, c = cell % g.cols;
            // Rows count downwards from the top, so edge r is the upper side of the cell and edge
            // r + 1 the lower.
            const double x0 = g.EdgeX(c), x1 = g.EdgeX(c + 1), y1 = g.EdgeY(r), y0 = g.EdgeY(r + 1);
            // Five positions for four corners, because a ring has to end on the point it starts
            // from.
            GEOSCoordSequence* s = GEOSCoordSeq_create_r(m_context, 5, 2);
            const double xs[] = {x0, x1, x1, x0, x0}, ys[] = {y0, y0, y1, y1, y0};
            for (unsigned i = 0; i < 5; ++i)
                GEOSCoordSeq_setXY_r(m_context, s, i, xs[i], ys[i]);
            // The ring takes over the coordinate sequence and the polygon takes over the ring, so
            // neither is destroyed separately.
            squares.push_back(GEOSGeom_createPolygon_r(
                m_context, GEOSGeom_createLinearRing_r(m_context, s), nullptr, 0));
        }
        // The collection takes over the squares but not the vector's array. Squares that share
        // edges do not form a valid multipolygon, so it serves only as input to the union.
        GEOSGeometry* all = GEOSGeom_createCollection_r(m_context, GEOS_MULTIPOLYGON,
                                                        squares.data(), unsigned(squares.size()));
        // Dissolves the shared edges, leaving just the outline of the cells and of any holes
        // between them.
        GEOSGeometry* merged = GEOSUnaryUnion_r(m_context, all);
        // Destroys the squares along with the collection; the union is a geometry of its own, and
        // only that one is registered with Own.
        GEOSGeom_destroy_r(m_context, all);
        return Own(merged);
    }

  private:
    // Records a result for the destructor. A null from a failed GEOS call is passed on unrecorded,
    // so the list holds real geometries only.
    GEOSGeometry* Own(GEOSGeometry* g)
    {
        if (g)
            m_owned.push_back(g);
        return g;
    }
    GEOSContextHandle_t m_context;
    std::vector<GEOSGeometry*> m_owned;
};

/// A batch point the tests make, with what it should give.
struct TestPoint {
    // In map coordinates, usually a little off the centre of its cell.
    geo::Point at;
    std::optional<std::int16_t> snapOn;    ///< nothing: Null
    std::optional<std::int16_t> batchDone; ///< nothing: Null
    // Also written to the Descript field, which is made with a length of 25, so a new kind has to
    // stay short.
    std::string kind;
};

/// The user's side of "Select Layers": each input the map layer of its definition's name, each
/// output made (or opened, or cleared, as its creation rule says) in its target and shown in
/// the map under its name. The framework's own dialog proposes the first layer of the shape
/// where no name matches, which the tests cannot steer.
class NamedLayerDialog final : public framework::ILayerRequestDialog
{
  public:
    // Keeps a reference, so the map must outlive the dialog.
    explicit NamedLayerDialog(platform::host::Map& map) : m_map(map) {}
    // Stands for the user pressing Cancel; it can be changed between two runs of a command.
    bool cancel = false;
    /// Not empty: the outputs' target location (a GeoPackage or a connection file).
    std::string outputLocation;

    // There are three outcomes: true when the layers are bound, false with an empty error text for
    // a cancel, and false with a text when an output could not be made.
    bool ShowLayerForm(framework::QvProgWorkMgr& manager, framework::QvLayers& resolved,
                       framework::common::dCollection&, const platform::com::ObjectPtr&,
                       std::string& errorText) override
    {
        // Cleared first, so that an old text cannot make a cancel look like a failure.
        errorText.clear();
        if (cancel)
            return false;
        for (const auto& layer : resolved) {
            if (!layer)
                continue;
            if (layer->ForInput()) {
                // Stays null when no name matches, so the input is left unbound instead of getting
                // some other layer. Case is ignored, and of several matches the last one counts.
                std::shared_ptr<platform::host::Layer> named;
                for (const auto& candidate : m_map.AllLayers())
                    if (terrain::testing_support::Upper(candidate->Name()) ==
                        terrain::testing_support::Upper(layer->Name()))
                        named = candidate;
                layer->SetpLayer(named);
                continue;
            }
            // Outputs other than feature layers are passed over without being created here.
            if (layer->LayerType() != framework::FeatureLayer)
                continue;
            // Has to come before the creation below, which works from the layer's target location.
            if (!outputLocation.empty())
                layer->SetTargetLocation(outputLocation);
            std::shared_ptr<platform::gdb::Workspace> workspace;
            const auto made =
                manager.pUtils()->CreateFeatureLayerFromQvLayer(layer.get(), workspace);
            if (made != 0 || !layer->pLayer()) {
                errorText = "The output " + layer->TagName() + " could not be prepared (" +
                            std::to_string(made) + ").";
                return false;
            }
            const auto& source = layer->pLayer()->Source();
            // Compares workspace and dataset, not layer names, so a second run into the same table
            // does not add a second map layer.
            bool shown = false;
            for (const auto& existing : m_map.AllLayers())
                shown |= existing->Source().workspace == source.workspace &&
                         existing->Source().dataset == source.dataset;
            if (!shown)
                m_map.AddLayer(std::make_shared<platform::host::Layer>(
                    platform::host::LayerKind::Feature, layer->Name(), source));
        }
        return true;
    }
    // Creates nothing, since ShowLayerForm has already made the outputs, and reports 0.
    std::int16_t CreateMissingOutput(framework::QvProgWorkMgr&, framework::QvLayer&,
                                     std::shared_ptr<platform::gdb::Workspace>&,
                                     const std::shared_ptr<platform::gdb::Workspace>&,
                                     std::string&) override
    {
        return 0;
    }

  private:
    platform::host::Map& m_map;
};

/// The host with the terrain chain's products in its map.
class WatershedTest : public terrain::testing_support::TerrainCommandTest
{
  protected:
    // The terrain chain runs through the framework's dialog; the watershed commands through
    // NamedLayerDialog (SelectLayersByName).
    bool WithFrameworkDialog() const override { return true; }

    // The fixture and the manager share one dialog object, so a test can still set cancel or
    // outputLocation afterwards. Another call installs a fresh dialog with both back at their
    // defaults.
    void SelectLayersByName()
    {
        namedDialog = std::make_shared<NamedLayerDialog>(*app().Document()->FocusMap());
        Manager()->SetLayerDialog(namedDialog);
    }
    // Null until SelectLayersByName has run, which BuildTerrain does as its last step.
    std::shared_ptr<NamedLayerDialog> namedDialog;

    /// Runs the terrain chain on a FractalDem of that size with a square hole of NoData; the
    /// products are map layers named by their tags. Then the adjoint catchments get
    /// identifiers and the catchment and adjoint paths are traced.
    void BuildTerrain(std::int64_t cols = 150, std::int64_t rows = 120, std::uint32_t seed = 11)
    {
        auto dem = platform::testkit::FractalDem(cols, rows, seed);
        dem.SetNoData(platform::testkit::kDemNoData);
        // Four by four cells. With the default size of 150 by 120 they are rows 60 to 63 and
        // columns 50 to 53.
        for (std::int64_t r = rows / 2; r < rows / 2 + 4; ++r)
            for (std::int64_t c = cols / 3; c < cols / 3 + 4; ++c)
                dem(r, c) = platform::testkit::kDemNoData;
        // Row and column of the hole's upper left cell, from which MakeBatchPoints places its
        // NoData points.
        hole = {rows / 2, cols / 3};
        // Depressions are filled before the grid is handed over, so the flow directions are not
        // computed over pits. The hole is already marked as NoData at this point.
        platform::analysis::Fill(dem);
        AddGrid("NerinDEM", dem);
        // The order is that of the data: directions feed accumulation, which feeds streams,
        // segments, catchments and finally adjoint catchments. Each command must leave exactly its
        // success message, so the chain stops at the first that does not.
        for (const auto& [command, text] : std::vector<std::pair<std::string, std::string>>{
                 {"clsFlowDirection", "Flow direction operation successfully completed!"},
                 {"clsFlowAccumulation", "Flow accumulation operation successfully completed!"},
                 {"clsStreamDefinition", "Stream definition operation successfully completed!"},
                 {"clsStreamSegmentation", "Stream segmentation operation successfully completed!"},
                 {"clsWatershedDelineation",
                  "Catchment grid delineation operation successfully completed!"},
                 {"clsWatershedPolyPro", "Catchment polygon processing successfully completed!"},
                 {"clsStreamSegmentlinePro", "Drainage line processing successfully completed!"},
                 {"clsAggregatedWatershed",
                  "Computing Adjoint Catchment successfully completed!"}}) {
            Run(command);
            ASSERT_EQ(Messages(), std::vector<std::string>{text}) << command;
        }
        directions = OutputGrid("FlowDirGrid").ReadAs<std::uint8_t>();
        streams = OutputGrid("StreamGrid").ReadAs<std::int32_t>();
        catchmentCells = OutputGrid("CatchmentGrid").ReadAs<std::int32_t>();
        lattice = directions.Geometry();
        // Read before TracePaths, because NewClass gives this reference to every class it makes.
        reference = ClassOfLayer("Catchment")->GetSpatialReference();
        // Identifiers come before the paths, which copy them into DrainID. The named dialog is
        // installed last, since the chain above runs through the framework's own dialog.
        GiveAdjointIdentifiers();
        TracePaths();
        SelectLayersByName();
    }

    // Opens the class from the layer's data source at each call; null when the map has no layer of
    // that name.
    std::shared_ptr<gdb::FeatureClass> ClassOfLayer(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            return nullptr;
        return gdb::Workspace::Open(layer->Source().workspace)
            ->OpenFeatureClass(layer->Source().dataset);
    }
    // Needs the Catchment layer in the map, so BuildTerrain has to have run.
    std::string DocumentGeodatabase() { return MapLayer("Catchment")->Source().workspace; }

    /// A class of the document's GeoPackage (replacing one of that name) shown as a map layer
    /// named like it.
    std::shared_ptr<gdb::FeatureClass> NewClass(const std::string& name, geo::GeometryType type,
                                                std::vector<gdb::Field> fields,
                                                const std::string& path = "")
    {
        // An empty path means the document's GeoPackage, which already exists and holds the
        // terrain classes.
        auto workspace = gdb::Workspace::Create(path.empty() ? DocumentGeodatabase() : path);
        if (workspace->Exists(name))
            workspace->DeleteDataset(name);
        // The object id and shape fields are put in front here, so callers pass only their
        // attribute fields.
        fields.insert(fields.begin(), {gdb::Field::MakeOid(),
                                       gdb::Field::MakeShape(type, false, false, reference)});
        auto featureClass = workspace->CreateFeatureClass(name, gdb::Fields(std::move(fields)));
        // A layer that already has the name is kept with the source it has, so remaking a class
        // does not add a second layer.
        if (!MapLayer(name))
            app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Feature, name,
                platform::host::DataSource{workspace->PathName(), name,
                                           gdb::FormatName(workspace->Kind())}));
        return featureClass;
    }

    geo::Point Centre(std::int64_t row, std::int64_t col) const
    {
        return {lattice.CellCenterX(col), lattice.CellCenterY(row)};
    }
    // The stream grid holds values only on streams, so NoData is what tells a cell off the stream.
    bool IsStream(std::int64_t r, std::int64_t c) const { return !streams.IsNoData(r, c); }

    /// The plain upstream search: the cells whose codes lead into the cell, found by looking at
    /// the eight neighbours of every cell found.
    std::vector<std::int64_t> Upstream(std::int64_t row, std::int64_t col) const
    {
        // Both the result and the queue. The list grows while it is walked, so the loop below goes
        // by index; an iterator could be invalidated by push_back. The starting cell is included
        // and comes first.
        std::vector<std::int64_t> found{row * lattice.cols + col};
        std::set<std::int64_t> seen(found.begin(), found.end());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const std::int64_t r = found[i] / lattice.cols, c = found[i] % lattice.cols;
            for (int k = 0; k < 8; ++k) {
                const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
                // The bounds test has to come first, since neighbours of an edge cell can lie
                // outside the grid.
                if (!directions.Contains(nr, nc) || directions.IsNoData(nr, nc))
                    continue;
                // The neighbour in direction k drains into this cell when its own code points the
                // opposite way, as an eastern neighbour does when it flows west. The insertion
                // comes second, so only contributing cells are marked as seen, each one once.
                if (d8::IndexOf(directions(nr, nc)) == d8::Opposite(k) &&
                    seen.insert(nr * lattice.cols + nc).second)
                    found.push_back(nr * lattice.cols + nc);
            }
        }
        return found;
    }

    /// The batch points: on and off streams with SnapOn 0, 1 and Null, outside every
    /// catchment, on the hole of NoData, off the grid, and already done (1, -1, Null).
    std::vector<TestPoint> MakeBatchPoints(std::size_t count = 200, std::uint32_t seed = 5,
                                           const std::string& path = "")
    {
        // The seed fixes the sequence, so the same terrain gives the same points on every run of
        // one build.
        std::mt19937 random(seed);
        const auto any = [&](std::int64_t n) {
            return std::uniform_int_distribution<std::int64_t>(0, n - 1)(random);
        };
        // At most 0.4 of a cell width either way, which on square cells keeps the point in its
        // cell but away from the centre, so distances measured from the point and from the centre
        // differ.
        const auto jitter = [&] {
            return std::uniform_real_distribution<double>(-0.4, 0.4)(random) * lattice.cellWidth;
        };
        std::vector<std::int64_t> onStream, offStream, outside;
        for (std::int64_t r = 0; r < lattice.rows; ++r)
            for (std::int64_t c = 0; c < lattice.cols; ++c) {
                // Cells without a flow direction go into none of the three lists.
                if (directions.IsNoData(r, c))
                    continue;
                const std::int64_t i = r * lattice.cols + c;
                // Streams are tested first, so a stream cell counts as such whether or not it has
                // a catchment.
                if (IsStream(r, c))
                    onStream.push_back(i);
                else if (catchmentCells.IsNoData(r, c))
                    outside.push_back(i);
                else
                    offStream.push_back(i);
            }
        std::vector<TestPoint> points;
        const std::optional<std::int16_t> snaps[] = {std::int16_t(0), std::int16_t(1),
                                                     std::nullopt};
        const auto add = [&](std::int64_t cell, std::optional<std::int16_t> snap,
                             std::optional<std::int16_t> done, const std::string& kind) {
            const auto p = Centre(cell / lattice.cols, cell % lattice.cols);
            // Elements in braces are evaluated left to right, so x draws its random number before
            // y and the sequence stays fixed.
            points.push_back({{p.x + jitter(), p.y + jitter()}, snap, done, kind});
        };
        // The marks take turns, giving 15 points each with SnapOn 0, 1 and Null.
        for (int i = 0; i < 45; ++i)
            add(onStream[std::size_t(any(std::int64_t(onStream.size())))], snaps[i % 3],
                std::int16_t(0), "on stream");
        for (int i = 0; i < 60; ++i)
            add(offStream[std::size_t(any(std::int64_t(offStream.size())))], snaps[i % 3],
                std::int16_t(0), "off stream");
        // Only the first two marks are used, so SnapOn is never Null here. The group is left out
        // when every cell with a direction has a catchment.
        for (int i = 0; i < 15 && !outside.empty(); ++i)
            add(outside[std::size_t(any(std::int64_t(outside.size())))], snaps[i % 2],
                std::int16_t(0), "outside the catchments");
        // The row offsets run 0, 1, 2, 3, 0, 1 and the column offsets 0, 0, 1, 1, 2, 2, which
        // gives six different cells, all inside the four by four hole.
        for (int i = 0; i < 6; ++i)
            add((hole.first + i % 4) * lattice.cols + hole.second + i / 2 % 4, std::int16_t(1),
                std::int16_t(0), "on NoData");
        // Between 100 and 600 map units left of the grid, and from its top edge upwards.
        for (int i = 0; i < 6; ++i)
            points.push_back({{lattice.MinX() - 100.0 * (i + 1), lattice.MaxY() + 50.0 * i},
                              std::int16_t(1),
                              std::int16_t(0),
                              "off the grid"});
        // Anything but 0, Null included, marks a point as not to be processed; each of the three
        // values is given to six points.
        const std::optional<std::int16_t> doneMarks[] = {std::int16_t(1), std::int16_t(-1),
                                                         std::nullopt};
        for (int i = 0; i < 18; ++i)
            add(offStream[std::size_t(any(std::int64_t(offStream.size())))], std::int16_t(1),
                doneMarks[i % 3], "done already");
        // The groups above make 150 points, or 135 without those outside the catchments, so the
        // default count of 200 adds 50 or 65. A smaller count removes nothing.
        while (points.size() < count)
            add(any(lattice.CellCount()), std::int16_t(1), std::int16_t(0), "anywhere");
        // A random cell may have no flow direction, so these points are sorted once their place is
        // known. The other groups keep the kind they were made with.
        for (auto& p : points)
            if (p.kind == "anywhere") {
                const auto col = std::int64_t(lattice.ColumnAt(p.at.x));
                const auto row = std::int64_t(lattice.RowAt(p.at.y));
                if (directions.IsNoData(row, col))
                    p.kind = "on NoData";
            }
        auto batch = NewClass("BatchPoint", geo::GeometryType::Point,
                              {gdb::Field::Make("Name", gdb::FieldType::String, 25),
                               gdb::Field::Make("Descript", gdb::FieldType::String, 25),
                               gdb::Field::Make("BatchDone", gdb::FieldType::SmallInteger),
                               gdb::Field::Make("SnapOn", gdb::FieldType::SmallInteger)},
                              path);
        batch->GetWorkspace()->StartEditing();
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto feature = batch->CreateFeature();
            feature->SetShape(geo::Geometry::MakePoint(points[i].at));
            // Names count from 1, so the feature P1 belongs to points[0].
            feature->SetValue("Name", Variant("P" + std::to_string(i + 1)));
            feature->SetValue("Descript", Variant(points[i].kind));
            feature->SetValue("BatchDone", points[i].batchDone ? Variant(*points[i].batchDone)
                                                               : Variant::Null());
            feature->SetValue("SnapOn",
                              points[i].snapOn ? Variant(*points[i].snapOn) : Variant::Null());
            feature->Store();
        }
        batch->GetWorkspace()->StopEditing(true);
        return points;
    }

    /// The cell a batch point should be delineated from, or nothing when it should fail: a
    /// point off the grid, on NoData, or whose SnapOn is not 0 or 1. Off the stream with SnapOn
    /// 1 it is the nearest stream cell strictly within the distance (the first in row-major
    /// order of equally near ones), found by looking at every stream cell.
    std::optional<std::int64_t> PourCell(const TestPoint& p, double snapDistance) const
    {
        const auto col = std::int64_t(lattice.ColumnAt(p.at.x));
        const auto row = std::int64_t(lattice.RowAt(p.at.y));
        // The bounds are tested before the grid is read, and SnapOn is tested for Null before its
        // value is used. BatchDone plays no part, so callers have to leave out the finished points
        // themselves.
        if (!directions.Contains(row, col) || directions.IsNoData(row, col) || !p.snapOn ||
            (*p.snapOn != 0 && *p.snapOn != 1))
            return std::nullopt;
        // A point already on a stream is not moved, even when another stream cell has its centre
        // nearer.
        if (IsStream(row, col) || *p.snapOn == 0)
            return row * lattice.cols + col;
        std::optional<std::int64_t> nearest;
        // Starting at the limit and accepting only smaller distances does two jobs: with a limit
        // of 60 a stream cell exactly 60 away is refused, and of two cells 42 away the one met
        // first stays.
        double best = snapDistance;
        for (std::int64_t r = 0; r < lattice.rows; ++r)
            for (std::int64_t c = 0; c < lattice.cols; ++c) {
                if (!IsStream(r, c))
                    continue;
                const auto centre = Centre(r, c);
                // Measured from the point itself, not from the centre of its cell.
                const double d = std::hypot(centre.x - p.at.x, centre.y - p.at.y);
                if (d < best) {
                    best = d;
                    nearest = r * lattice.cols + c;
                }
            }
        // Finding no stream near enough is not a failure: the point is delineated from its own
        // cell.
        return nearest ? nearest : std::optional<std::int64_t>(row * lattice.cols + col);
    }

    /// Deletes the areas whose point lies in no catchment: they have no outlet catchment.
    void DropAreasOutsideCatchments(const std::string& areaLayer, const std::string& pointLayer)
    {
        const auto catchments = ClassOfLayer("Catchment");
        auto areas = ClassOfLayer(areaLayer);
        auto cursor = ClassOfLayer(pointLayer)->Search();
        while (const auto outlet = cursor->NextRow()) {
            auto within = gdb::QueryFilter::Spatial(outlet->Shape(), gdb::SpatialRelation::Within);
            // One hit is enough to keep the area. Within excludes a point lying exactly on a
            // catchment's boundary.
            if (catchments->Search(&within, false)->NextRow())
                continue;
            // The outlet's DrainID holds the NerinID of its area. Only the area is deleted; the
            // point stays in its class.
            const auto byId =
                gdb::QueryFilter::Where(gdb::Where::Equals("NerinID", outlet->Value("DrainID")));
            areas->DeleteRows(&byId);
        }
    }

    /// Every feature of a class by the text of a field.
    std::map<std::string, std::shared_ptr<gdb::Row>> ByField(gdb::FeatureClass& featureClass,
                                                             const std::string& field)
    {
        std::map<std::string, std::shared_ptr<gdb::Row>> rows;
        auto cursor = featureClass.Search();
        // Null is filed under the empty text. Features with equal texts overwrite each other, so
        // the field should be unique when all of them are wanted.
        while (const auto row = cursor->NextRow())
            rows[row->Value(field).IsNull() ? "" : row->Value(field).ToString()] = row;
        return rows;
    }

  public:
    // Like the fields below, filled by BuildTerrain and not usable before it.
    Grid<std::uint8_t> directions;
    Grid<std::int32_t> streams;
    Grid<std::int32_t> catchmentCells;
    // Geometry of the direction grid; the searches use its row-major cell numbers for the stream
    // and catchment grids too.
    platform::raster::GridGeometry lattice;
    std::shared_ptr<const geo::SpatialReference> reference;
    std::pair<std::int64_t, std::int64_t> hole;

  private:
    void GiveAdjointIdentifiers()
    {
        auto adjoints = ClassOfLayer("AdjointCatchment");
        adjoints->GetWorkspace()->StartEditing();
        {
            auto cursor = adjoints->Update();
            while (const auto row = cursor->NextRow()) {
                // A GridID of 7 becomes 100007, so the identifiers are as distinct as the GridIDs
                // they come from.
                row->SetValue("NERINID", Variant(100000 + row->Value("GridID").ToLong()));
                cursor->UpdateRow(*row);
            }
        }
        adjoints->GetWorkspace()->StopEditing(true);
    }

    // The longest flow path of each catchment and adjoint catchment: from its cell of greatest
    // flow length down the whole grid (a cell on its boundary), cut to it; a catchment path's
    // LengthDown is that flow length.
    void TracePaths()
    {
        // For each cell, the distance along the flow to where the path ends, not just to the edge
        // of its catchment.
        const auto lengths = platform::analysis::FlowLength(
            directions, platform::analysis::FlowLengthDirection::Downstream);
        // The catchments by GridID, each with the GridID of the one below it.
        std::map<std::int32_t, std::int32_t> below;
        std::map<std::int32_t, Variant> nerinIds;
        {
            // NEXTDOWNID refers to a NerinID while the grid cells carry GridIDs, so the link has
            // to be translated. If GridID 3 has NEXTDOWNID 17 and NerinID 17 belongs to GridID 5,
            // below[3] becomes 5.
            std::map<std::int32_t, std::int32_t> gridOfNerin;
            std::map<std::int32_t, std::int32_t> nextNerin;
            auto cursor = ClassOfLayer("Catchment")->Search();
            while (const auto row = cursor->NextRow()) {
                const std::int32_t grid = row->Value("GridID").ToLong();
                gridOfNerin[row->Value("NerinID").ToLong()] = grid;
                nextNerin[grid] = row->Value("NEXTDOWNID").ToLong();
                nerinIds[grid] = row->Value("NerinID");
            }
            // Done after the reading loop, because a catchment may be read before the one it
            // drains to. A link to no known catchment becomes -1, the end of a chain.
            for (const auto& [grid, next] : nextNerin)
                below[grid] = gridOfNerin.count(next) ? gridOfNerin.at(next) : -1;
        }
        // The cell of greatest flow length of each catchment, found in one pass.
        std::map<std::int32_t, std::int64_t> farthest;
        for (std::int64_t i = 0; i < lattice.CellCount(); ++i) {
            if (catchmentCells.IsNoData(i) || lengths.IsNoData(i))
                continue;
            // The first cell of a catchment is entered as it is met, and a later one replaces it
            // only when strictly longer, so the lowest cell number wins a tie.
            const auto [at, added] = farthest.try_emplace(catchmentCells[i], i);
            if (!added && lengths[i] > lengths[at->second])
                at->second = i;
        }
        // Picks the farthest cell of all the given zones. The set is ordered by GridID and not by
        // position, so ties need their own test to settle on the lowest cell number. The length
        // returned is that of the start cell, not of the clipped line.
        const auto longest = [&](const std::set<std::int32_t>& zones, const geo::Geometry& area) {
            std::int64_t start = -1;
            for (const std::int32_t zone : zones)
                if (const auto at = farthest.find(zone); at != farthest.end())
                    if (start < 0 || lengths[at->second] > lengths[start] ||
                        (lengths[at->second] == lengths[start] && at->second < start))
                        start = at->second;
            const auto centre = Centre(start / lattice.cols, start % lattice.cols);
            // One start point goes in, so the single path wanted is the front one. It runs on past
            // the area and is cut only below.
            const auto trace = platform::analysis::FlowPath(directions, {{centre.x, centre.y}});
            geo::Path path;
            for (const auto& v : trace.front())
                path.push_back({v.x, v.y});
            auto line = geo::ClipAlongFlow(geo::Geometry::MakePolyline({path}), area,
                                           geo::kJoinCells * lattice.cellWidth);
            line.SetSpatialReference(reference);
            return std::pair{line, lengths[start]};
        };
        auto catPaths = NewClass("LongestFlowPathCat", geo::GeometryType::Polyline,
                                 {gdb::Field::Make("DrainID", gdb::FieldType::Integer),
                                  gdb::Field::Make("LengthDown", gdb::FieldType::Double)});
        auto adjPaths = NewClass("LongestFlowPathAdjCat", geo::GeometryType::Polyline,
                                 {gdb::Field::Make("DrainID", gdb::FieldType::Integer)});
        auto& cats = catPaths;
        auto& adjs = adjPaths;
        // The catchment paths are stored and their session closed before the adjoint session
        // opens; both classes live in the same GeoPackage.
        cats->GetWorkspace()->StartEditing();
        {
            auto cursor = ClassOfLayer("Catchment")->Search();
            while (const auto row = cursor->NextRow()) {
                const std::int32_t grid = row->Value("GridID").ToLong();
                const auto [line, length] = longest({grid}, row->Shape());
                auto feature = cats->CreateFeature();
                feature->SetShape(line);
                feature->SetValue("DrainID", row->Value("NerinID"));
                // The whole flow length from the start cell, so it is generally longer than the
                // stored line, which ends at the catchment.
                feature->SetValue("LengthDown", Variant(length));
                feature->Store();
            }
        }
        cats->GetWorkspace()->StopEditing(true);
        adjs->GetWorkspace()->StartEditing();
        auto cursor = ClassOfLayer("AdjointCatchment")->Search();
        while (const auto row = cursor->NextRow()) {
            const std::int32_t grid = row->Value("GridID").ToLong();
            std::set<std::int32_t> upstream;
            // Follows each catchment's chain downwards and keeps it when the chain meets this one.
            // The walk starts at the next catchment, so the catchment itself is left out. With 1
            // and 2 draining to 3, and 3 to 5, grid 5 collects 1, 2 and 3, and grid 3 collects 1
            // and 2.
            for (const auto& [zone, next] : below)
                for (std::int32_t at = next; at != -1; at = below.at(at))
                    if (at == grid) {
                        upstream.insert(zone);
                        break;
                    }
            const auto [line, length] = longest(upstream, row->Shape());
            auto feature = adjs->CreateFeature();
            feature->SetShape(line);
            // The number GiveAdjointIdentifiers has written, which is why that runs before the
            // tracing.
            feature->SetValue("DrainID", row->Value("NERINID"));
            feature->Store();
        }
        adjs->GetWorkspace()->StopEditing(true);
    }
};

} // namespace tools::watershed::testing_support
