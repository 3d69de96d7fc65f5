/*
 * Checks the raster helpers against small GeoTIFF files written below the fixture's folder. The
 * tests follow the default environment through the shared AnalysisContext, compare permanent grids
 * and their side files on disk, and fill a real combo box from maps built in memory. Messages()
 * collects the texts shown to the user, so a test can tell a reported failure from a silent one.
 * Snapping and pixel size are checked with plain numbers.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Form.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace host = platform::host;
namespace raster = platform::raster;
namespace analysis = platform::analysis;

class Rasters : public testing_support::UtilsGenTest
{
  protected:
    raster::RasterDataset Write(const std::string& name, const raster::AnyGrid& grid)
    {
        fs::create_directories(Folder() / "grids");
        return platform::testkit::WriteGeoTiff(Folder() / "grids" / (name + ".tif"), grid);
    }
    // Only describes the data source and opens nothing, so a test can add a layer whose file was
    // never written. Layer name and dataset name are the same.
    std::shared_ptr<host::Layer> RasterLayer(const std::string& name)
    {
        return std::make_shared<host::Layer>(
            host::LayerKind::Raster, name,
            host::DataSource{(Folder() / "grids").string(), name, "GeoTIFF"});
    }
};

class TestForm : public platform::ui::Form
{
  public:
    TestForm() : Form("frmTest") {}
    platform::ui::ComboBox cboInputs{*this, "cboInputs"};
};

TEST_F(Rasters, WithoutAGridTheDefaultEnvironmentStaysAsItWas)
{
    EXPECT_FALSE(utils.SetAnalysisEnvironment(nullptr));
    // A refused call must not stack an environment, or the caller would have one to restore
    // without knowing it.
    EXPECT_EQ(analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

TEST_F(Rasters, TheEnvironmentOfAnOperationFollowsTheGridAndWritesToTheTemporaryFolder)
{
    const auto grid = Write("dem", SmallGrid(25.0));
    auto environment = utils.SetAnalysisEnvironment(&grid);
    ASSERT_TRUE(environment);
    EXPECT_EQ(analysis::AnalysisContext::Instance().DefaultDepth(), 1u);
    const auto current = analysis::DefaultEnvironment();
    EXPECT_EQ(current.cellSize, 25.0);
    ASSERT_TRUE(current.extent);
    // The grid starts at 100 and has three cells of 25 on each axis, so it ends at 100 + 3 * 25 =
    // 175.
    EXPECT_EQ(*current.extent, (raster::Extent{100, 100, 175, 175}));
    EXPECT_FALSE(current.snapRaster);
    EXPECT_EQ(fs::path(current.outputWorkspace), fs::path(Temp()).parent_path());

    const platform::geometry::Envelope given{110, 110, 150, 160};
    // A second success stacks a second default above the first; restoring once must bring back the
    // extent of the whole grid.
    ASSERT_TRUE(utils.SetAnalysisEnvironment(&grid, &given));
    EXPECT_EQ(*analysis::DefaultEnvironment().extent, (raster::Extent{110, 110, 150, 160}));
    analysis::AnalysisContext::Instance().RestorePreviousDefault();
    EXPECT_EQ(analysis::DefaultEnvironment().extent, current.extent);

    analysis::AnalysisEnvironment copy;
    utils.SetSpatialAnalysisSettings(copy, &current);
    EXPECT_EQ(copy.cellSize, 25.0);
    EXPECT_EQ(copy.outputWorkspace, current.outputWorkspace);
}

TEST_F(Rasters, APermanentGridIsACopyUnderTheGivenNameAndNeverReplacesOne)
{
    const auto grid = Write("tmpfdr", SmallGrid());
    // This folder is never created, so the call fails at the workspace, before the name is looked
    // at. The message shows the path as it was given, with its closing slash.
    std::string missing = (Folder() / "nowhere").string() + "/";
    EXPECT_FALSE(utils.MakePermanentGrid(grid, missing, "fdr"));
    EXPECT_EQ(Messages().back(),
              "Cannot create a raster workspace on " + (Folder() / "nowhere").string() + "/");

    fs::create_directories(Folder() / "out");
    std::string out = (Folder() / "out").string() + "/";
    auto kept = utils.MakePermanentGrid(grid, out, "fdr");
    ASSERT_TRUE(kept);
    // The path argument is rewritten: the closing slash is gone after a successful call.
    EXPECT_EQ(out, (Folder() / "out").string());
    EXPECT_EQ(kept->ReadAs<std::int32_t>(), grid.ReadAs<std::int32_t>());

    EXPECT_FALSE(utils.MakePermanentGrid(grid, out, "fdr"));
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(Messages().back().rfind("MakePermanentGrid:", 0), 0u);
    EXPECT_FALSE(utils.MakePermanentGrid(grid, out, "../escape"));
    // The name is refused before anything is written, so no file may appear in the parent folder.
    EXPECT_FALSE(fs::exists(Folder() / "escape.tif"));
}

// A side file left in the folder by an earlier grid of the name (its georeference turned) was
// that grid's: the grid made permanent under the free name replaces it with its own georeference.
// A good grid stored under the name is never replaced, with or without a side file.
TEST_F(Rasters, APermanentGridTakesTheSideFilesOfItsNameButNoStoredGrid)
{
    const auto grid = Write("tmpfdr", SmallGrid());
    fs::create_directories(Folder() / "out");
    const fs::path stored = Folder() / "out" / "fdr.tif";
    const fs::path sideFile = Folder() / "out" / "fdr.tif.aux.xml";
    const auto contents = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // In a GDAL geotransform the third and fifth numbers are the rotation terms; here both are 5
    // instead of 0, which makes the grid turned.
    const std::string turned = "<PAMDataset><GeoTransform>500000, 30, 5, 4000000, 5, "
                               "-30</GeoTransform></PAMDataset>\n";
    struct Case {
        const char* name;
        bool goodGridStored;
        bool turnedSideFile;
    };
    for (const Case c : {Case{"a turned georeference beside a free name", false, true},
                         Case{"a good grid stored under the name", true, false},
                         Case{"a good grid and a turned georeference", true, true}}) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so each starts by removing what the one before it left.
        fs::remove(stored);
        fs::remove(sideFile);
        std::string before;
        if (c.goodGridStored) {
            platform::testkit::WriteGeoTiff(stored, SmallGrid(25.0));
            // The bytes are kept, not just the fact that the file exists, so that a rewrite under
            // the same name would be noticed.
            before = contents(stored);
        }
        if (c.turnedSideFile)
            std::ofstream(sideFile) << turned;
        // Messages pile up over the cases, so only the growth since this point says whether this
        // case showed one.
        const std::size_t shown = Messages().size();

        std::string out = (Folder() / "out").string();
        const auto made = utils.MakePermanentGrid(grid, out, "fdr");
        if (c.goodGridStored) {
            EXPECT_FALSE(made);
            ASSERT_EQ(Messages().size(), shown + 1);
            EXPECT_EQ(Messages().back(), "MakePermanentGrid:The raster fdr already exists in " +
                                             (Folder() / "out").string() + ".");
            EXPECT_EQ(contents(stored), before);
            // A refusal leaves the side file alone as well: it belongs to the grid that stays
            // stored.
            EXPECT_EQ(fs::exists(sideFile), c.turnedSideFile);
        } else {
            ASSERT_TRUE(made);
            EXPECT_EQ(Messages().size(), shown);
            EXPECT_FALSE(fs::exists(sideFile));
            // Opened anew from disk, so a leftover turned georeference would show up as a
            // different geometry.
            EXPECT_EQ(platform::raster::RasterDataset::Open(stored).Geometry(), grid.Geometry());
        }
        // Nothing half-written stays beside it.
        for (const auto& entry : fs::directory_iterator(Folder() / "out"))
            EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos)
                << entry.path();
    }
}

TEST_F(Rasters, DirectionCandidatesAreSmallIntegerGrids)
{
    Write("fdr", SmallGrid());
    // Holds the values 0 to 399, each once: an integer grid, but with 400 distinct values it is
    // over the limit of 255 for direction codes.
    raster::Grid<std::int32_t> many(20, 20, 0);
    for (std::int64_t i = 0; i < 400; ++i)
        many(i / 20, i % 20) = static_cast<std::int32_t>(i);
    Write("many", many);
    Write("elev", raster::Grid<float>::FromRows({{1.5f, 2.5f}, {3.5f, 4.5f}}));

    host::Map map("Layers");
    map.AddLayer(RasterLayer("fdr"));
    map.AddLayer(RasterLayer("gone")); // its file is missing: skipped
    map.AddLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, "Streams"));
    map.AddLayer(RasterLayer("many"));
    map.AddLayer(RasterLayer("elev"));
    // Counts by layer kind without opening data, so "gone" is included and only the feature layer
    // is left out.
    EXPECT_EQ(utils.CountOfRasterLayer(map), 4);

    TestForm form;
    utils.AddDirectionRasterLayerToComboBox(form.cboInputs, map);
    ASSERT_EQ(form.cboInputs.ListCount(), 1);
    EXPECT_EQ(form.cboInputs.List(0), "fdr");
    // A layer added later goes above the earlier ones, so "fdr", added first of five, has map
    // index 4 although it stands at list position 0.
    EXPECT_EQ(form.cboInputs.ItemData(0), 4);
    EXPECT_EQ(form.cboInputs.Text(), "fdr");

    utils.AddRasterLayerToComboBox(form.cboInputs, map);
    EXPECT_EQ(form.cboInputs.ListCount(), 4);
    // "elev" was added last, has map index 0 and is therefore the first entry.
    EXPECT_EQ(form.cboInputs.Text(), "elev");

    host::Map vectors("Vectors");
    vectors.AddLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, "Streams"));
    utils.AddRasterLayerToComboBoxEdit(form.cboInputs, vectors, "typed");
    EXPECT_EQ(form.cboInputs.ListCount(), 0);
    // The map has a layer, so the branch for an empty map is not taken, and with no raster to list
    // the typed text is not shown. The map without layers below does show it.
    EXPECT_EQ(form.cboInputs.Text(), "");
    host::Map empty("Empty");
    utils.AddRasterLayerToComboBoxEdit(form.cboInputs, empty, "typed");
    EXPECT_EQ(form.cboInputs.Text(), "typed");
    // The layer with the missing file was skipped without a message box.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Rasters, PointsSnapToTheCentreOfTheirCell)
{
    const auto grid = Write("dem", SmallGrid(10.0));
    struct Case {
        double x, expected;
    };
    // The last two points lie west of the grid, which begins at 100: 95 is less than one cell
    // outside and truncates into column 0, while 85 gives column -1 and its centre 95.
    for (const Case& c : {Case{125, 125}, Case{129.9, 125}, Case{95, 105}, Case{85, 95}}) {
        SCOPED_TRACE(c.x);
        const auto snapped = utils.SnapToCellCenter({c.x, 101}, grid);
        ASSERT_TRUE(snapped);
        EXPECT_DOUBLE_EQ(snapped->x, c.expected);
        EXPECT_DOUBLE_EQ(snapped->y, 105);
    }
}

TEST_F(Rasters, OnePixelCoversTheVisibleWidthOverTheDeviceWidth)
{
    host::Map map("Layers");
    map.Display().SetDeviceFrame(200, 200);
    map.SetExtent({0, 0, 1000, 1000});
    EXPECT_DOUBLE_EQ(utils.GetSizeOfOnePixel(map), 5.0);
}

} // namespace
} // namespace framework
