// Batch runs of the host as a user starts them: plotvane processes on a real document, DEM and
// geodatabase. A run that fails exits non-zero and says why on standard error; the steps that
// ended well stay, nothing of the failing step or after it, and no log.
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/TempFolder.h"
#include "tools/shell/modConst.h"

#include <filesystem>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#ifdef QV_PLOTVANE

namespace batch::engine
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::testkit::ChildOptions;
using platform::testkit::ChildProcess;
using platform::testkit::ChildResult;

const std::vector<std::string> kGrids = {"AgreeDEM",    "WalledDEM",  "NerinDEM", "FlowDirGrid",
                                         "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid"};

// A point of the DEM's lattice: x 500000 at the west edge, y 4000000 at the north, 30 m cells.
geo::Point At(double row, double col) { return {500000.0 + col * 30.0, 4000000.0 - row * 30.0}; }

class BatchHostRuns : public testing::Test
{
  protected:
    fs::path Folder() const { return m_folder.Path(); }

    ChildResult Plotvane(const std::vector<std::string>& arguments, std::string faults = {}) const
    {
        std::vector<std::string> all{QV_PLOTVANE, "--plugins",
                                     tools::shell::modConst::LibraryFolder()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ChildOptions options;
        options.environment = {{"TMPDIR", (Folder() / "tmp").string()},
                               {"XDG_CONFIG_HOME", (Folder() / "config").string()},
                               {"XDG_STATE_HOME", (Folder() / "state").string()},
                               {"QV_HEADLESS", "1"}};
        options.faults = std::move(faults);
        return ChildProcess::Run(all, options);
    }

    // A class of that name in a GeoPackage of its own, its shapes in that EPSG system.
    fs::path AddClass(const std::string& name, geo::GeometryType type, geo::Geometry shape,
                      int epsg = 32613)
    {
        const fs::path path = m_caseFolder / (name + ".gpkg");
        const auto reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(epsg));
        auto featureClass =
            gdb::Workspace::Create(path.string())
                ->CreateFeatureClass(
                    name, gdb::Fields({gdb::Field::MakeOid(),
                                       gdb::Field::MakeShape(type, false, false, reference)}));
        shape.SetSpatialReference(reference);
        auto row = featureClass->CreateFeature();
        row->SetShape(shape);
        row->Store();
        return path;
    }

    // A document of the DEM, the streams, an outer wall (from a class in that system) and an
    // inner wall, in a folder of its own; the layers carry the names the dialog proposes.
    fs::path Document(const std::string& name, int wallEpsg)
    {
        m_caseFolder = Folder() / name;
        fs::create_directories(m_caseFolder);
        const fs::path document = m_caseFolder / "terrain.qmd";
        EXPECT_EQ(Plotvane({"new", document.string()}).exitCode, 0);
        const auto add = [&](const std::string& layer, const std::vector<std::string>& source) {
            std::vector<std::string> arguments{"--name", layer, "add", document.string()};
            arguments.insert(arguments.end(), source.begin(), source.end());
            const auto result = Plotvane(arguments);
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        };
        add("RawDEM", {m_dem.string()});
        add("AgreeStream",
            {AddClass("AgreeStream", geo::GeometryType::Polyline,
                      geo::Geometry::MakePolyline({{At(16, 3), At(15.5, 20), At(10, 35)}}))
                 .string(),
             "AgreeStream"});
        add("ExtWallPoly", {AddClass("ExtWallPoly", geo::GeometryType::Polygon,
                                     geo::Geometry::MakePolygon(
                                         {{At(29, 2), At(29, 37), At(2, 37), At(2, 2), At(29, 2)}}),
                                     wallEpsg)
                                .string(),
                            "ExtWallPoly"});
        add("IntWallFeature", {AddClass("IntWallFeature", geo::GeometryType::Polyline,
                                        geo::Geometry::MakePolyline({{At(24.5, 8), At(24.5, 30)}}))
                                   .string(),
                               "IntWallFeature"});
        return document;
    }

    // The classes of a geodatabase with features, as OGR reads them.
    static std::vector<std::string> ClassesWithFeatures(const fs::path& geodatabase)
    {
        std::vector<std::string> names;
        GDALAllRegister();
        GDALDatasetUniquePtr store(GDALDataset::Open(geodatabase.c_str(), GDAL_OF_VECTOR));
        if (!store)
            return names;
        for (OGRLayer* layer : store->GetLayers())
            if (layer->GetFeatureCount() > 0)
                names.push_back(layer->GetName());
        return names;
    }

    void SetUp() override
    {
        fs::create_directories(Folder() / "tmp");
        auto dem = platform::testkit::FractalDem(40, 32, 11);
        auto geometry = dem.Geometry();
        geometry.originX = 500000.0;
        geometry.originY = 4000000.0;
        geometry.cellWidth = geometry.cellHeight = 30.0;
        dem.SetGeometry(geometry);
        platform::raster::RasterDataset::Create(
            m_dem, dem, platform::raster::SpatialReference::FromEpsg(32613).wkt);
    }

    platform::testkit::TempFolder m_folder{"qv-batch-runs"};
    fs::path m_dem = m_folder.Path() / "RawDEM.tif";
    fs::path m_caseFolder;
};

TEST_F(BatchHostRuns, ARunThatFailsExitsNonZeroAndKeepsOnlyTheStepsThatEndedWell)
{
    struct Case {
        const char* name;
        int wallEpsg;
        std::string faults;
        std::size_t gridsKept; // of kGrids, in chain order
        std::string error;     // the beginning of the text on standard error
    };
    // The wall's coordinates taken as degrees project nowhere; the failing flush is the first of
    // the commit of the catchment polygons (the three before it commit the classes the layer
    // request makes, with the first step).
    const std::vector<Case> cases = {
        {"features that cannot be projected", 4326, "", 0,
         "plotvane: error: BuildWallsWk:20003:The layer ExtWallPoly cannot be used: its feature 1 "
         "cannot be projected into the system of the grid: "},
        {"the catchment polygons cannot be written", 32613, "fsync@terrain.gpkg:4=EIO", 8,
         "plotvane: error: The outputs of the run cannot be saved in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path document = Document(c.name, c.wallEpsg);
        const auto result = Plotvane(
            {"--document", document.string(), "--accept-defaults", "--save", "--answer",
             "form frmOption1: choose cboInputs(0)=RawDEM; choose cboInputs(1)=AgreeStream; "
             "choose cboInputs(2)=ExtWallPoly; choose cboInputs(3)=IntWallFeature; press cmdOK",
             "run", "Stagerun9.clsOption1"},
            c.faults);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err << result.out;
        const fs::path folder = document.parent_path();
        for (std::size_t i = 0; i < kGrids.size(); ++i)
            EXPECT_EQ(fs::is_regular_file(folder / "Layers" / (kGrids[i] + ".tif")),
                      i < c.gridsKept)
                << kGrids[i];
        EXPECT_FALSE(fs::exists(folder / "Layers" / "ShadedRelief.tif"));
        for (const auto& name : ClassesWithFeatures(folder / "terrain.gpkg"))
            EXPECT_TRUE(name == "NERINIDTABLE" || name == "LAYERKEYTABLE") << name;
        EXPECT_FALSE(fs::exists(folder / "AgreeWallFill1.log"));
    }
}

} // namespace
} // namespace batch::engine

#endif
