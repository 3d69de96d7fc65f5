// Test support of the Stagerun9 tests: the host of the terrain commands' tests with Stagerun9
// registered beside Quellith9, the batch library bound, and a run of a batch option answered
// through its dialog.
#pragma once

#include "batch/engine/Register.h"
#include "batch/engine/Stagerun9Context.h"
#include "platform/gdb/Cursor.h"
#include "platform/testkit/Dem.h"
#include "tools/terrain/DemPreparationTestFixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <geos_c.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace batch::engine::testing_support
{

/// A class as GridID -> shapes (WKT), read without our layers.
using ClassContents = std::map<std::int32_t, std::multiset<std::string>>;

/// The grids (cells and where they lie) and classes a chain wrote, read as another program
/// would read them.
struct ChainOutputs {
    std::map<std::string, platform::raster::AnyGrid> grids;
    std::map<std::string, std::filesystem::path> paths;
    std::map<std::string, ClassContents> classes;
    /// Each class's field names as stored, spelling and all.
    std::map<std::string, std::set<std::string>> fieldNames;
    std::string workspace;
};

/// A log's text with the values of its clock lines ("Date: ", "Time: ", "Processing Time: ")
/// replaced by "<clock>".
inline std::string WithoutClock(std::string text)
{
    for (const char* label : {"Date: ", "Time: ", "Processing Time: "}) {
        const auto at = text.find(std::string("\r\n") + label);
        if (at == std::string::npos)
            continue;
        const auto from = at + 2 + std::string(label).size();
        text.replace(from, text.find("\r\n", from) - from, "<clock>");
    }
    return text;
}

// A feature's identifiers (GridID, NerinID and the other fields asked for) and its shape.
struct Feature {
    std::int32_t gridId = 0;
    std::int32_t nerinId = 0;
    std::map<std::string, std::int32_t> fields;
    std::string wkt;
};

// A whole-number field's value, or -9999 where it holds Null.
inline std::int32_t Whole(const platform::com::Variant& value)
{
    return value.IsNull() ? -9999 : value.ToLong();
}

inline std::vector<Feature> Features(platform::gdb::FeatureClass& featureClass,
                                     std::initializer_list<const char*> fields)
{
    std::vector<Feature> features;
    auto cursor = featureClass.Search();
    while (const auto row = cursor->NextRow()) {
        Feature feature;
        feature.gridId = Whole(row->Value("GridID"));
        feature.nerinId = Whole(row->Value("NerinID"));
        for (const char* field : fields)
            feature.fields[field] = Whole(row->Value(field));
        feature.wkt = row->Shape().ToWkt();
        features.push_back(std::move(feature));
    }
    return features;
}

// Areas and inner points of shapes by GEOS.
class Geos
{
  public:
    Geos() : m_context(GEOS_init_r()), m_reader(GEOSWKTReader_create_r(m_context)) {}
    ~Geos()
    {
        GEOSWKTReader_destroy_r(m_context, m_reader);
        GEOS_finish_r(m_context);
    }
    double Area(const std::string& wkt)
    {
        GEOSGeometry* shape = GEOSWKTReader_read_r(m_context, m_reader, wkt.c_str());
        double area = -1;
        GEOSArea_r(m_context, shape, &area);
        GEOSGeom_destroy_r(m_context, shape);
        return area;
    }
    std::pair<double, double> InnerPoint(const std::string& wkt)
    {
        GEOSGeometry* shape = GEOSWKTReader_read_r(m_context, m_reader, wkt.c_str());
        GEOSGeometry* point = GEOSPointOnSurface_r(m_context, shape);
        double x = 0, y = 0;
        GEOSGeomGetX_r(m_context, point, &x);
        GEOSGeomGetY_r(m_context, point, &y);
        GEOSGeom_destroy_r(m_context, point);
        GEOSGeom_destroy_r(m_context, shape);
        return {x, y};
    }

  private:
    GEOSContextHandle_t m_context;
    GEOSWKTReader* m_reader;
};

/// The results of a run hang together: a catchment's GridID is the value of its cells; a
/// drainage point lies on its catchment's largest accumulation and its DrainID is that
/// catchment's NerinID; so is a line's DrainID; a line's NextDownID is another line's NerinID or
/// -1, and following it always ends at -1; an adjoint catchment (GEOS) is as large as the
/// catchments of every line above its line (not the line's own), and there are some when
/// withAdjoints.
inline void ExpectResultsHangTogether(const std::filesystem::path& grids,
                                      const std::string& workspacePath, bool withAdjoints)
{
    const auto zones =
        platform::raster::RasterDataset::Open(grids / "CatchmentGrid.tif").ReadAs<double>();
    const auto accumulation =
        platform::raster::RasterDataset::Open(grids / "FlowAccGrid.tif").ReadAs<double>();
    const auto& g = zones.Geometry();
    const auto cell = [&](std::pair<double, double> at) {
        return std::pair<std::int64_t, std::int64_t>{
            std::int64_t(std::floor((g.originY - at.second) / g.cellHeight)),
            std::int64_t(std::floor((at.first - g.originX) / g.cellWidth))};
    };
    auto workspace = platform::gdb::Workspace::Open(workspacePath);
    const auto catchments = Features(*workspace->OpenFeatureClass("Catchment"), {});
    const auto lines =
        Features(*workspace->OpenFeatureClass("DrainageLine"), {"DrainID", "NextDownID"});
    const auto points = Features(*workspace->OpenFeatureClass("DrainagePoint"), {"DrainID"});
    const auto adjoints = Features(*workspace->OpenFeatureClass("AdjointCatchment"), {});
    ASSERT_FALSE(catchments.empty());
    Geos geos;

    // A catchment's GridID is the value of its cells.
    std::map<std::int32_t, Feature> catchmentOf;
    for (const auto& catchment : catchments) {
        const auto [r, c] = cell(geos.InnerPoint(catchment.wkt));
        EXPECT_EQ(zones(r, c), catchment.gridId);
        catchmentOf[catchment.gridId] = catchment;
    }
    // A drainage point lies on its catchment's largest accumulation; DrainID is that
    // catchment's NerinID.
    std::map<std::int32_t, double> largest;
    for (std::int64_t r = 0; r < zones.Rows(); ++r)
        for (std::int64_t c = 0; c < zones.Cols(); ++c)
            if (!zones.IsNoData(r, c) && !accumulation.IsNoData(r, c)) {
                auto& best = largest[std::int32_t(zones(r, c))];
                best = std::max(best, accumulation(r, c));
            }
    EXPECT_EQ(points.size(), catchments.size());
    for (const auto& point : points) {
        const auto [r, c] = cell(geos.InnerPoint(point.wkt));
        EXPECT_EQ(zones(r, c), point.gridId);
        EXPECT_EQ(accumulation(r, c), largest[point.gridId]) << point.gridId;
        EXPECT_EQ(point.fields.at("DrainID"), catchmentOf[point.gridId].nerinId);
    }
    // A line's DrainID is its catchment's NerinID; NextDownID is another line's NerinID or -1,
    // and following it always ends at -1.
    std::map<std::int32_t, const Feature*> lineOf;
    for (const auto& line : lines)
        lineOf[line.nerinId] = &line;
    std::map<std::int32_t, std::vector<const Feature*>> upstreamOf;
    for (const auto& line : lines) {
        EXPECT_EQ(line.fields.at("DrainID"), catchmentOf[line.gridId].nerinId);
        const std::int32_t next = line.fields.at("NextDownID");
        EXPECT_TRUE(next == -1 || lineOf.count(next)) << next;
        upstreamOf[next].push_back(&line);
        std::int32_t at = line.nerinId;
        std::size_t steps = 0;
        while (at != -1 && lineOf.count(at) && steps++ <= lines.size())
            at = lineOf[at]->fields.at("NextDownID");
        EXPECT_EQ(at, -1) << "from " << line.nerinId;
    }
    // An adjoint catchment is as large as the catchments of the lines above its line, not its
    // line's own.
    EXPECT_EQ(adjoints.empty(), !withAdjoints);
    for (const auto& adjoint : adjoints) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const Feature& l) {
            return l.gridId == adjoint.gridId;
        });
        ASSERT_NE(line, lines.end()) << adjoint.gridId;
        double area = 0;
        std::vector<const Feature*> open = upstreamOf[line->nerinId];
        while (!open.empty()) {
            const Feature* at = open.back();
            open.pop_back();
            area += geos.Area(catchmentOf[at->gridId].wkt);
            for (const Feature* above : upstreamOf[at->nerinId])
                open.push_back(above);
        }
        EXPECT_NEAR(geos.Area(adjoint.wkt), area, 1e-6 * area) << adjoint.gridId;
    }
}

class BatchTest : public tools::terrain::testing_support::DemPreparationTest
{
  protected:
    void SetUp() override
    {
        Stagerun9Context::Instance().Reset();
        DemPreparationTest::SetUp();
        // Binding happens when the first command of the library is created.
        app().GetCommand("Stagerun9.clsOption1");
        ASSERT_TRUE(Stagerun9Context::Instance().bFrameworkBound);
    }
    void TearDown() override
    {
        DemPreparationTest::TearDown();
        Stagerun9Context::Instance().Reset();
    }
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        batch::RegisterStagerun9(registry);
    }

    void RunBatch(const std::string& className)
    {
        ui().ClearRecord();
        app().ExecuteCommand("Stagerun9." + className);
    }

    /// The layers of a chain on a small fractal DEM: "RawDEM", the streams "AgreeStream", the outer
    /// wall "OuterWall" with the breach line "Breach" running out of it, the inner wall
    /// "InnerWall" and two sink polygons "Sinks", in the north-west and south-east corners.
    void AddChainLayers()
    {
        using tools::terrain::testing_support::AtCell;
        namespace geo = platform::geometry;
        AddGrid("RawDEM", platform::testkit::FractalDem(40, 32, 11));
        AddFeatures("AgreeStream", geo::GeometryType::Polyline,
                    {Line({AtCell(16.2, 3.1), AtCell(15.7, 20.4), AtCell(10.3, 35.6)})});
        AddFeatures("OuterWall", geo::GeometryType::Polygon, {Box(2, 2, 29, 37)});
        AddFeatures("InnerWall", geo::GeometryType::Polyline,
                    {Line({AtCell(24.5, 8.2), AtCell(24.5, 30.6)})});
        AddFeatures("Breach", geo::GeometryType::Polyline,
                    {Line({AtCell(16.2, 0.4), AtCell(16.2, 4.6)})});
        AddFeatures("Sinks", geo::GeometryType::Polygon, {Box(0, 0, 1, 1), Box(30, 38, 31, 39)});
    }

    /// The class a map layer of that name shows, opened from its workspace.
    std::shared_ptr<platform::gdb::FeatureClass> OutputClass(const std::string& name)
    {
        const auto layer = MapLayer(name);
        if (!layer)
            return nullptr;
        return platform::gdb::Workspace::Open(layer->Source().workspace)
            ->OpenFeatureClass(layer->Source().dataset);
    }

    static ClassContents Contents(platform::gdb::FeatureClass& featureClass)
    {
        ClassContents contents;
        const int gridId = featureClass.FindField("GridID");
        auto cursor = featureClass.Search();
        while (const auto row = cursor->NextRow())
            contents[row->Value(gridId).ToLong()].insert(row->Shape().ToWkt());
        return contents;
    }

    static std::set<std::string> FieldNames(const platform::gdb::FeatureClass& featureClass)
    {
        std::set<std::string> names;
        const auto& fields = featureClass.GetFields();
        for (int i = 0; i < fields.Count(); ++i)
            names.insert(fields[i].name);
        return names;
    }

    /// The single command's run, which must end with its success message.
    void Expect(const char* command, const std::string& message)
    {
        SCOPED_TRACE(command);
        Run(command);
        ASSERT_EQ(Messages(), std::vector<std::string>{message});
    }

    /// The single commands from the flow direction to the drainage points in turn, each ending
    /// with its success message: the flow directions of the layer "NerinDEM" (inside the outer
    /// wall of that layer when one is named), the streams from `threshold` cells.
    void RunCatchmentCommands(const std::string& threshold, const std::string& outerWall)
    {
        auto& flow = ui().WhenFormShows("frmInputs").Choose("CboInputs(0)", "NerinDEM");
        if (!outerWall.empty())
            flow.Choose("CboInputs(1)", outerWall);
        flow.Press("cmdOK");
        Expect("clsFlowDirection", "Flow direction operation successfully completed!");
        Expect("clsFlowAccumulation", "Flow accumulation operation successfully completed!");
        RunStreamCommands(threshold);
    }

    /// The single commands from the stream definition (on the layer "FlowAccGrid", `threshold`
    /// cells) to the drainage points in turn, each ending with its success message.
    void RunStreamCommands(const std::string& threshold)
    {
        const auto expect = [&](const char* command, const std::string& message) {
            Expect(command, message);
        };
        ui().WhenFormShows("frmStreamThreshold")
            .Run("enter the threshold",
                 [&](platform::ui::Form& form) {
                     form.GetControl("txtNumberofCells").SetText(threshold);
                 })
            .Press("cmdOK");
        expect("clsStreamDefinition", "Stream definition operation successfully completed!");
        expect("clsStreamSegmentation", "Stream segmentation operation successfully completed!");
        expect("clsWatershedDelineation",
               "Catchment grid delineation operation successfully completed!");
        expect("clsWatershedPolyPro", "Catchment polygon processing successfully completed!");
        expect("clsStreamSegmentlinePro", "Drainage line processing successfully completed!");
        expect("clsAggregatedWatershed", "Computing Adjoint Catchment successfully completed!");
        expect("clsDrainagePoint", "Drainage Point processing successfully completed!");
    }

    /// The grids and classes of those map layers read, then taken off the map and deleted, as
    /// before a fresh start.
    ChainOutputs TakeOutputs(const std::vector<std::string>& grids,
                             const std::vector<std::string>& classes)
    {
        ChainOutputs outputs;
        for (const auto& name : grids) {
            outputs.paths[name] = OutputGrid(name).Path();
            outputs.grids[name] = OutputGrid(name).Read();
        }
        for (const auto& name : classes) {
            const auto featureClass = OutputClass(name);
            EXPECT_TRUE(featureClass) << name;
            if (!featureClass)
                continue;
            outputs.workspace = MapLayer(name)->Source().workspace;
            outputs.classes[name] = Contents(*featureClass);
            outputs.fieldNames[name] = FieldNames(*featureClass);
            if (name != "AdjointCatchment") {
                EXPECT_FALSE(outputs.classes[name].empty()) << name;
            }
        }
        for (const auto& name : grids)
            ForgetOutput(name);
        for (const auto& name : classes)
            if (const auto layer = MapLayer(name)) {
                const auto source = layer->Source();
                app().Document()->FocusMap()->DeleteLayer(layer);
                platform::gdb::Workspace::Open(source.workspace)->DeleteDataset(source.dataset);
            }
        return outputs;
    }

    /// The grids and classes of a run equal those taken before: the same cells in the same
    /// files, the same shapes under each GridID.
    void ExpectSameOutputs(const ChainOutputs& before)
    {
        for (const auto& [name, path] : before.paths) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(std::filesystem::exists(path));
            EXPECT_EQ(platform::raster::RasterDataset::Open(path).Read(), before.grids.at(name));
        }
        for (const auto& [name, contents] : before.classes) {
            SCOPED_TRACE(name);
            auto featureClass =
                platform::gdb::Workspace::Open(before.workspace)->OpenFeatureClass(name);
            ASSERT_TRUE(featureClass);
            EXPECT_EQ(Contents(*featureClass), contents);
            EXPECT_EQ(FieldNames(*featureClass), before.fieldNames.at(name));
        }
    }

    /// What a run wrote where the outputs lie deleted, their layers and the relief's taken off
    /// the map, as before a fresh run.
    void DeleteOutputs(const ChainOutputs& outputs)
    {
        ForgetOutput("ShadedRelief");
        for (const auto& [name, path] : outputs.paths)
            std::filesystem::remove(path);
        auto workspace = platform::gdb::Workspace::Open(outputs.workspace);
        for (const auto& [name, contents] : outputs.classes) {
            while (const auto layer = MapLayer(name))
                app().Document()->FocusMap()->DeleteLayer(layer);
            if (workspace->Exists(name))
                workspace->DeleteDataset(name);
        }
    }

    static std::string ReadText(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    /// The lines of a log's header and contact block as this test host writes them.
    std::vector<std::string> LogHead(const std::string& title)
    {
        auto& context = Stagerun9Context::Instance();
        const std::string map = app().Document()->FocusMap()->Name();
        return {title,
                "",
                "Date: <clock>",
                "Time: <clock>",
                "Map Document: " + (Folder() / "terrain.qmd").string(),
                "Dataframe: " + map,
                "Vector Location: " + Manager()->GetVectorLocation(context.sConfigName, map),
                "Raster Location: " + Manager()->GetRasterLocation(context.sConfigName, map),
                "Processing Time: <clock>",
                "",
                Rule(),
                "Contact Information",
                "Name: ",
                "Organization: ",
                "Phone: ",
                "E-mail: ",
                ""};
    }

    static std::string Rule() { return std::string(43, '-'); }

    static std::string Joined(const std::vector<std::vector<std::string>>& parts)
    {
        std::string text;
        for (const auto& part : parts)
            for (const auto& line : part)
                text += line + "\r\n";
        return text;
    }

    /// A function parameter of the batch library's configuration.
    std::string BatchParam(const std::string& function, const std::string& param)
    {
        return Manager()->GetFunctionParam(Stagerun9Context::Instance().sConfigName, function,
                                           param);
    }
};

} // namespace batch::engine::testing_support
