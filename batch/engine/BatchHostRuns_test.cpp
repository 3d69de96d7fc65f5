// Batch runs of the host as a user starts them: plotvane processes on a real document, DEM and
// geodatabase. A run that fails, is cancelled or is killed exits non-zero (says why on standard
// error); the steps that ended well keep their new outputs, every other output stays as it was,
// and no log is written.
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/OgrTable.h"
#include "platform/testkit/TempFolder.h"
#include "tools/shell/modConst.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <map>
#include <ogrsf_frmts.h>
#include <sstream>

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
using namespace std::chrono_literals;

const std::vector<std::string> kGrids = {"AgreeDEM",    "WalledDEM",  "NerinDEM", "FlowDirGrid",
                                         "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid"};

// A point of the DEM's lattice: x 500000 at the west edge, y 4000000 at the north, 30 m cells.
geo::Point At(double row, double col) { return {500000.0 + col * 30.0, 4000000.0 - row * 30.0}; }

class BatchHostRuns : public testing::Test
{
  protected:
    fs::path Folder() const { return m_folder.Path(); }

    std::vector<std::string> Arguments(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> all{QV_PLOTVANE, "--plugins",
                                     tools::shell::modConst::LibraryFolder()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
    ChildOptions Options(std::string faults = {}) const
    {
        ChildOptions options;
        options.environment = {{"TMPDIR", (Folder() / "tmp").string()},
                               {"XDG_CONFIG_HOME", (Folder() / "config").string()},
                               {"XDG_STATE_HOME", (Folder() / "state").string()},
                               {"QV_HEADLESS", "1"}};
        options.faults = std::move(faults);
        return options;
    }
    ChildResult Plotvane(const std::vector<std::string>& arguments, std::string faults = {}) const
    {
        return ChildProcess::Run(Arguments(arguments), Options(std::move(faults)));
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

    // A fractal DEM of the seed on the lattice of At, in UTM 13 N.
    static void WriteDem(const fs::path& path, std::uint32_t seed)
    {
        auto dem = platform::testkit::FractalDem(40, 32, seed);
        auto geometry = dem.Geometry();
        geometry.originX = 500000.0;
        geometry.originY = 4000000.0;
        geometry.cellWidth = geometry.cellHeight = 30.0;
        dem.SetGeometry(geometry);
        platform::raster::RasterDataset::Create(
            path, dem, platform::raster::SpatialReference::FromEpsg(32613).wkt);
    }

    void SetUp() override
    {
        fs::create_directories(Folder() / "tmp");
        WriteDem(m_dem, 11);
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

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<none>";
}

// Runs of the Fill batch, every output there from an earlier run on the raw DEM, that take
// another DEM (so that every output they make differs from the old one) and are disturbed
// at a chosen step. Each step is a run of its own: the steps that ended keep their new
// outputs, the step disturbed and the ones after it keep the old outputs, nothing is
// deleted or emptied ahead of the step that replaces it, the document names only data that
// are there, and a rerun after a kill succeeds with each layer once.
TEST_F(BatchHostRuns, ACancelledFailedOrKilledRunKeepsTheOldOutputsOfTheStepsItDidNotEnd)
{
    const fs::path folder = Folder() / "fill", kept = Folder() / "fill.kept";
    const fs::path document = folder / "terrain.qmd";
    fs::create_directories(folder);
    WriteDem(Folder() / "OtherDEM.tif", 5);
    ASSERT_EQ(Plotvane({"new", document.string()}).exitCode, 0);
    ASSERT_EQ(Plotvane({"--name", "RawDEM", "add", document.string(), m_dem.string()}).exitCode, 0);
    ASSERT_EQ(Plotvane({"--name", "OtherDEM", "add", document.string(),
                        (Folder() / "OtherDEM.tif").string()})
                  .exitCode,
              0);
    const std::vector<std::string> fill{"--document",
                                        document.string(),
                                        "--accept-defaults",
                                        "--save",
                                        "--answer",
                                        "form frmOption5: choose cboInputs(0)=RawDEM; press cmdOK",
                                        "run",
                                        "Stagerun9.clsOption5"};
    const auto first = Plotvane(fill);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    fs::copy(folder, kept, fs::copy_options::recursive);

    // The outputs in the order of the steps that make them.
    const std::vector<std::string> outputs = {"NerinDEM",      "FlowDirGrid",  "FlowAccGrid",
                                              "StreamGrid",    "LinkGrid",     "CatchmentGrid",
                                              "Catchment",     "DrainageLine", "AdjointCatchment",
                                              "DrainagePoint", "ShadedRelief"};
    const auto state = [&] {
        std::map<std::string, std::string> found;
        for (const auto& name : outputs) {
            const fs::path grid = folder / "Layers" / (name + ".tif");
            found[name] = fs::exists(grid)
                              ? Bytes(grid)
                              : platform::testkit::OgrRowsText(folder / "terrain.gpkg", name);
        }
        found["terrain.qmd"] = Bytes(document);
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".log")
                found["logs"] += entry.path().filename().string() + " ";
        return found;
    };
    const auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".~") != std::string::npos ||
                name.find("-journal") != std::string::npos || name.rfind(".qvgdb-", 0) == 0)
                names.push_back(name);
        }
        return names;
    };
    const auto shows = [&](const std::string& what) {
        const std::string shown = Plotvane({"show", document.string()}).out;
        std::size_t count = 0;
        for (auto at = shown.find(what); at != std::string::npos; at = shown.find(what, at + 1))
            ++count;
        return count;
    };

    struct Fault {
        const char* name;
        std::vector<std::string> extra; // options of plotvane
        std::string faults;             // rules of the fault injector
        bool interrupt;                 // Ctrl-C while the injector holds the run stopped
        std::size_t stepsEnded;         // of outputs
        int exitCode;                   // -1: killed
        std::string err;                // the beginning of standard error
    };
    const std::string cancelled = "plotvane: cancelled: ";
    const std::vector<Fault> faults = {
        {"Esc in the flow accumulation",
         {"--escape-after", "5"},
         "",
         false,
         2,
         1,
         cancelled + "Operation cancelled by the user!"},
        {"Esc once the flow accumulation is written",
         {"--escape-after", "6"},
         "",
         false,
         2,
         1,
         cancelled + "Operation cancelled by the user!"},
        // Every step's Esc ends the run in the same words, the workers' own and the chain's.
        {"Esc in the catchment polygons",
         {"--escape-after", "13"},
         "",
         false,
         6,
         1,
         cancelled + "Operation cancelled by the user!"},
        {"Ctrl-C as the stream grid is written",
         {},
         "fsync@.StreamGrid.tif.~new:1=stop",
         true,
         3,
         1,
         cancelled},
        {"the drainage lines cannot be committed",
         {},
         "fsync@terrain.gpkg:4=EIO",
         false,
         7,
         1,
         "plotvane: error: "},
        {"killed as the link grid is written",
         {},
         "fsync@.LinkGrid.tif.~new:1=kill",
         false,
         4,
         -1,
         ""},
        {"killed in the commit of the adjoint catchments",
         {},
         "fsync@terrain.gpkg:7=kill",
         false,
         8,
         -1,
         ""},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        fs::remove_all(folder);
        fs::copy(kept, folder, fs::copy_options::recursive);
        const auto before = state();
        std::vector<std::string> arguments{"--document", document.string(), "--accept-defaults",
                                           "--save"};
        arguments.insert(arguments.end(), fault.extra.begin(), fault.extra.end());
        arguments.insert(arguments.end(),
                         {"--answer", "form frmOption5: choose cboInputs(0)=OtherDEM; press cmdOK",
                          "run", "Stagerun9.clsOption5"});
        ChildProcess child(Arguments(arguments), Options(fault.faults));
        if (fault.interrupt) {
            ASSERT_TRUE(child.WaitUntilStopped(60s));
            child.Signal(SIGINT);
            child.Signal(SIGCONT);
        }
        const ChildResult result = child.Wait();
        if (fault.exitCode < 0) {
            EXPECT_EQ(result.signal, SIGKILL) << result.out << result.err;
        } else {
            EXPECT_EQ(result.exitCode, fault.exitCode) << result.out << result.err;
            EXPECT_EQ(result.err.rfind(fault.err, 0), 0u) << result.err;
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
        }
        const auto after = state();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const std::string& name = outputs[i];
            if (i < fault.stepsEnded)
                EXPECT_NE(after.at(name), before.at(name)) << name << " was not replaced";
            else
                EXPECT_EQ(after.at(name), before.at(name)) << name << " was not kept";
        }
        EXPECT_EQ(after.at("terrain.qmd"), before.at("terrain.qmd"));
        EXPECT_EQ(after.at("logs"), before.at("logs"));
        EXPECT_EQ(shows("(not valid)"), 0u);
        if (fault.exitCode >= 0)
            continue;
        const auto rerun = Plotvane(fill);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.out << rerun.err;
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        for (const char* layer :
             {"layer Catchment:", "layer DrainageLine:", "layer DrainagePoint:"})
            EXPECT_EQ(shows(layer), 1u) << layer;
    }
}

// The raw grid added as "DEM", as a user adds it, with the filled grid of a single command on
// top of it: the dialog proposes the raw grid, never an output of the run, for the raw DEM.
TEST_F(BatchHostRuns, TheDialogNeverProposesAnOutputOfTheRunForItsInputs)
{
    const fs::path folder = Folder() / "proposed";
    const fs::path document = folder / "terrain.qmd";
    fs::create_directories(folder);
    ASSERT_EQ(Plotvane({"new", document.string()}).exitCode, 0);
    ASSERT_EQ(Plotvane({"--name", "DEM", "add", document.string(), m_dem.string()}).exitCode, 0);
    const auto single = Plotvane({"--document", document.string(), "--accept-defaults", "--save",
                                  "run", "Quellith9.clsFillSinks"});
    ASSERT_EQ(single.exitCode, 0) << single.out << single.err;
    ASSERT_NE(Plotvane({"show", document.string()}).out.find("raster layer NerinDEM"),
              std::string::npos);
    const auto batch = Plotvane({"--document", document.string(), "--accept-defaults", "--save",
                                 "run", "Stagerun9.clsOption5"});
    EXPECT_EQ(batch.exitCode, 0) << batch.out << batch.err;
    EXPECT_NE(Bytes(folder / "Fill1.log").find("Raw DEM: DEM\r\n"), std::string::npos)
        << Bytes(folder / "Fill1.log");
}

} // namespace
} // namespace batch::engine

#endif
