// Runs of the real deliverables in plotvane processes at the same time: each run's scratch data
// is its own and goes with it.
#include "platform/analysis/Fill.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Slurp(const fs::path& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

class ScratchRuns : public testing::Test
{
  protected:
    // The shell line of one plotvane run whose scratch goes under the test's own temporary root.
    std::string Line(const fs::path& document, const std::vector<std::string>& arguments,
                     const std::string& log) const
    {
        std::string line = "TMPDIR=" + Quote(Temporary().string()) + " " + Quote(QV_PLOTVANE) +
                           " --plugins " + Quote(QV_PLUGIN_DIR) + " --document " +
                           Quote(document.string()) + " --accept-defaults --save";
        for (const std::string& argument : arguments)
            line += " " + Quote(argument);
        return line + " >" + Quote((m_folder / (log + ".out")).string()) + " 2>&1 </dev/null";
    }

    // Runs the shell line; returns the exit status.
    static int Shell(const std::string& line)
    {
        const int raw = std::system(line.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // A new document holding a filled DEM, with the terrain chain run up to the catchment grid.
    fs::path Document(const std::string& name)
    {
        const fs::path folder = m_folder / name;
        fs::create_directories(folder / "dem");
        auto dem = platform::testkit::FractalDem(48, 40, 7);
        platform::analysis::Fill(dem);
        dem.SetGeometry({500000.0, 4400000.0, 90.0, dem.Cols(), dem.Rows()});
        const fs::path grid = folder / "dem" / "NerinDEM.tif";
        platform::testkit::WriteGeoTiff(grid, dem,
                                        platform::raster::SpatialReference::FromEpsg(32613).wkt);
        const fs::path document = folder / "terrain.qmd";
        const std::string plotvane = Quote(QV_PLOTVANE) + " --plugins " + Quote(QV_PLUGIN_DIR);
        EXPECT_EQ(Shell(plotvane + " new " + Quote(document.string()) + " >/dev/null"), 0);
        EXPECT_EQ(Shell(plotvane + " add " + Quote(document.string()) + " " + Quote(grid.string()) +
                        " >/dev/null"),
                  0);
        for (const char* command :
             {"clsFlowDirection", "clsFlowAccumulation", "clsStreamDefinition",
              "clsStreamSegmentation", "clsWatershedDelineation"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(Shell(Line(document, {"run", std::string("Quellith9.") + command}, name)), 0)
                << Slurp(m_folder / (name + ".out"));
        }
        return document;
    }

    fs::path Temporary() const { return m_folder / "tmp"; }
    fs::path Private() const { return Temporary() / ("qvtools-" + std::to_string(::geteuid())); }

    platform::testkit::TempFolder m_folder{"qvscratchruns"};
};

long long Features(const fs::path& geopackage, const std::string& layer)
{
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpenEx(geopackage.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                      nullptr, nullptr, nullptr);
    if (!dataset)
        return -1;
    OGRLayerH found = GDALDatasetGetLayerByName(dataset, layer.c_str());
    const long long count = found ? OGR_L_GetFeatureCount(found, TRUE) : -1;
    GDALClose(dataset);
    return count;
}

// Two catchment polygon runs on two documents at once used to share one scratch geodatabase
// and delete each other's scratch classes; now both succeed, and nothing is left behind.
TEST_F(ScratchRuns, TwoCatchmentPolygonRunsOnTwoDocumentsAtOnceBothSucceed)
{
    fs::create_directories(Temporary());
    const fs::path first = Document("first");
    const fs::path second = Document("second");
    const std::vector<std::string> polygons = {"run", "Quellith9.clsWatershedPolyPro"};
    const int status =
        Shell("(" + Line(first, polygons, "a") + "; echo $? >" +
              Quote((m_folder / "a.status").string()) + ") & (" + Line(second, polygons, "b") +
              "; echo $? >" + Quote((m_folder / "b.status").string()) + ") & wait");
    ASSERT_EQ(status, 0);
    for (const char* run : {"a", "b"}) {
        SCOPED_TRACE(run);
        const std::string out = Slurp(m_folder / (std::string(run) + ".out"));
        EXPECT_EQ(Slurp(m_folder / (std::string(run) + ".status")), "0\n") << out;
        EXPECT_NE(out.find("Catchment polygon processing successfully completed!"),
                  std::string::npos)
            << out;
    }
    const long long catchments = Features(first.parent_path() / "terrain.gpkg", "Catchment");
    EXPECT_GT(catchments, 0);
    EXPECT_EQ(Features(second.parent_path() / "terrain.gpkg", "Catchment"), catchments);
    // Each run's scratch folder (its scratch geodatabase and grids) went with it.
    EXPECT_TRUE(fs::is_empty(Private()));
}

} // namespace
