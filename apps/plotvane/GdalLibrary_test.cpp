// A host process with every deliverable of the build loaded, and one that reads and writes grids,
// map exactly one GDAL: the project's own build. The system's libgdal beside it would be a second
// driver registry and a second copy of every global of GDAL in the process, and its hundred-odd
// dependencies cost every process tens of milliseconds before it starts.
#include "platform/analysis/Fill.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using platform::testkit::ChildProcess;
using platform::testkit::ChildResult;

// The file names of the shared objects the dynamic loader's own trace shows loaded whose name
// holds "gdal".
std::set<std::string> GdalObjectsLoaded(const std::vector<std::string>& arguments)
{
    std::vector<std::string> line = {QV_PLOTVANE, "--plugins", QV_PLUGIN_DIR};
    line.insert(line.end(), arguments.begin(), arguments.end());
    platform::testkit::ChildOptions options;
    options.environment = {{"LD_DEBUG", "files"}};
    const ChildResult result = ChildProcess::Run(line, options);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    std::set<std::string> loaded;
    std::istringstream trace(result.err);
    for (std::string text; std::getline(trace, text);) {
        const auto at = text.find("file=");
        if (at == std::string::npos)
            continue;
        const auto end = text.find_first_of(" ;", at);
        const std::string path = text.substr(at + 5, end - at - 5);
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.find("gdal") != std::string::npos)
            loaded.insert(name);
    }
    return loaded;
}

TEST(GdalLibrary, TheHostLoadsOnlyTheProjectsOwnGdalWithItsDeliverablesAndWhileItWritesGrids)
{
    const std::set<std::string> ours = {"libhydrology-gdal.so.32"};
    EXPECT_EQ(GdalObjectsLoaded({"selfcheck"}), ours);

    platform::testkit::TempFolder folder("qvgdallibrary");
    auto dem = platform::testkit::FractalDem(48, 40, 7);
    platform::analysis::Fill(dem);
    dem.SetGeometry({500000.0, 4400000.0, 90.0, dem.Cols(), dem.Rows()});
    const auto grid = folder / "NerinDEM.tif";
    platform::testkit::WriteGeoTiff(grid, dem,
                                    platform::raster::SpatialReference::FromEpsg(32613).wkt);
    const std::string document = (folder / "terrain.qmd").string();
    ASSERT_EQ(
        ChildProcess::Run({QV_PLOTVANE, "--plugins", QV_PLUGIN_DIR, "new", document}).exitCode, 0);
    ASSERT_EQ(
        ChildProcess::Run({QV_PLOTVANE, "--plugins", QV_PLUGIN_DIR, "add", document, grid.string()})
            .exitCode,
        0);
    EXPECT_EQ(GdalObjectsLoaded({"--document", document, "--accept-defaults", "--save", "run",
                                 "Quellith9.clsFlowDirection"}),
              ours);
}

} // namespace
