#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/qt/MapCanvas.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <cmath>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>

namespace platform::ui::qt
{
namespace
{

using namespace testing_support;
namespace fs = std::filesystem;

constexpr double kNoData = -9999;

// A 4 x 4 grid of 10 m cells, west edge 1000, north edge 2000: cell (row, col) holds
// 4 row + col, but (0, 0) has no data, so the stretch runs from 1 to 15.
fs::path WriteRamp(const fs::path& folder)
{
    auto grid = raster::Grid<float>::FromRows(
        {{-9999, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}, -9999.0f);
    grid.SetGeometry({1000, 2000, 10, 4, 4});
    const fs::path path = folder / "ramp.tif";
    testkit::WriteGeoTiff(path, grid);
    return path;
}

// Two squares side by side east of the grid, written with OGR itself: a lake and a forest.
fs::path WriteLand(const fs::path& folder)
{
    const fs::path path = folder / "land.gpkg";
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GPKG");
    GDALDatasetH dataset = GDALCreate(driver, path.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, "land", nullptr, wkbPolygon, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("KIND", OFTString);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    for (const auto& [kind, wkt] :
         {std::pair{"lake", "POLYGON ((1050 1960, 1070 1960, 1070 2000, 1050 2000, 1050 1960))"},
          std::pair{"forest",
                    "POLYGON ((1070 1960, 1090 1960, 1090 2000, 1070 2000, 1070 1960))"}}) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(feature, 0, kind);
        OGRGeometryH geometry = nullptr;
        char* text = const_cast<char*>(wkt);
        OGR_G_CreateFromWkt(&text, nullptr, &geometry);
        OGR_F_SetGeometryDirectly(feature, geometry);
        if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE) {
            throw std::runtime_error("cannot write the fixture's squares");
        }
        OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
    return path;
}

std::shared_ptr<host::Symbol> Fill(int red, int green, int blue)
{
    return host::Symbol::SimpleFill({red, green, blue, true});
}

class MapCanvasTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        TestApplication();
        canvas = std::make_unique<MapCanvas>();
        map = std::make_shared<host::Map>("Layers");
        auto ramp = std::make_shared<host::Layer>(
            host::LayerKind::Raster, "ramp",
            host::DataSource{folder.Path().string(), WriteRamp(folder.Path()).stem(), "GeoTIFF"});
        auto stretch = std::make_shared<host::Renderer>();
        stretch->colorScheme = "#000000-#ff0000";
        ramp->SetRenderer(stretch);
        auto land = std::make_shared<host::Layer>(
            host::LayerKind::Feature, "land",
            host::DataSource{WriteLand(folder.Path()).string(), "land", "GeoPackage"});
        auto kinds = std::make_shared<host::Renderer>();
        kinds->kind = host::RendererKind::UniqueValue;
        kinds->field = "KIND";
        kinds->useDefaultSymbol = false;
        kinds->values = {{"lake", "", "Lake", Fill(0, 0, 255)},
                         {"forest", "", "Forest", Fill(0, 128, 0)}};
        land->SetRenderer(kinds);
        map->AddLayer(ramp);
        map->AddLayer(land);
        // 90 x 40 map units on 900 x 400 pixels: a tenth of a unit a pixel.
        map->SetExtent({1000, 1960, 1090, 2000});
        canvas->resize(900, 400);
        canvas->SetMap(map);
    }

    /// The colour drawn at a map point.
    QColor At(const QImage& image, double x, double y) const
    {
        return image.pixelColor(static_cast<int>((x - 1000) * 10),
                                static_cast<int>((2000 - y) * 10));
    }

    testkit::TempFolder folder{"qtcanvas"};
    std::shared_ptr<host::Map> map;
    std::unique_ptr<MapCanvas> canvas; // made once Qt runs
};

TEST_F(MapCanvasTest, RampUniqueValuesAndNoDataHaveTheirColoursAtTheirMapPoints)
{
    const QImage image = canvas->grab().toImage();
    ASSERT_EQ(image.size(), QSize(900, 400));
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            SCOPED_TRACE(testing::Message() << "cell " << row << ", " << col);
            const QColor drawn = At(image, 1005 + 10 * col, 1995 - 10 * row);
            if (row == 0 && col == 0) {
                EXPECT_EQ(drawn, QColor(Qt::white)); // NoData lets the white map show
                continue;
            }
            // Black at the lowest value (1), red at the highest (15), linear between.
            const double value = 4 * row + col;
            const int red = static_cast<int>(std::lround((value - 1) / 14 * 255));
            EXPECT_NEAR(drawn.red(), red, 1);
            EXPECT_EQ(drawn.green(), 0);
            EXPECT_EQ(drawn.blue(), 0);
        }
    }
    EXPECT_EQ(At(image, 1060, 1980), QColor(0, 0, 255));
    EXPECT_EQ(At(image, 1080, 1970), QColor(0, 128, 0));
    EXPECT_EQ(At(image, 1045, 1980), QColor(Qt::white)); // between the grid and the squares
    EXPECT_EQ(canvas->Painter().Problem(*map->GetLayer(0)), "");
}

// A grid is read at the display's resolution: with many cells a pixel GDAL decimates it to the
// pixels shown; with up to two, the rows shown are read whole and sampled.
TEST_F(MapCanvasTest, DrawingsReadAtMostTwoCellsAPixelAcross)
{
    auto big = raster::Grid<float>(raster::GridGeometry{0, 3000, 1, 3000, 3000}, 0.0f);
    for (std::int64_t row = 0; row < 3000; ++row) {
        for (std::int64_t col = 0; col < 3000; ++col) {
            big(row, col) = static_cast<float>(row + col);
        }
    }
    testkit::WriteGeoTiff(folder.Path() / "big.tif", big);
    map->ClearLayers();
    map->AddLayer(
        std::make_shared<host::Layer>(host::LayerKind::Raster, "big",
                                      host::DataSource{folder.Path().string(), "big", "GeoTIFF"}));
    canvas->resize(300, 200);
    map->SetExtent({0, 0, 3000, 3000});
    const auto drawCells = [&] {
        const std::int64_t before = canvas->Painter().RasterCellsRead();
        canvas->grab();
        return canvas->Painter().RasterCellsRead() - before;
    };
    EXPECT_LE(drawCells(), 300 * 200);
    canvas->ZoomBy(4, QPoint(150, 100));
    EXPECT_LE(drawCells(), 300 * 200);
    canvas->PanBy(QPoint(40, -25));
    EXPECT_LE(drawCells(), 300 * 200);
    canvas->ZoomBy(1.8, QPoint(150, 100)); // 1.4 cells a pixel
    EXPECT_LE(drawCells(), 2 * 300 * 200);
    // Zoomed in past a cell a pixel, only the cells in view are read.
    canvas->ZoomBy(100, QPoint(150, 100));
    EXPECT_LE(drawCells(), 10 * 10);
}

TEST_F(MapCanvasTest, AGridStoredSouthUpIsShownNorthUp)
{
    // Written with GDAL itself: the file's first row is the southern one (y 1960 to 1970).
    const fs::path path = folder.Path() / "southup.tif";
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), path.string().c_str(), 1, 2, 1,
                                      GDT_Float32, nullptr);
    double transform[6] = {1000, 10, 0, 1960, 0, 10};
    GDALSetGeoTransform(dataset, transform);
    float rows[2] = {1, 2}; // south, then north
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, 1, 2, rows, 1, 2,
                           GDT_Float32, 0, 0),
              CE_None);
    GDALClose(dataset);
    map->ClearLayers();
    auto layer = std::make_shared<host::Layer>(
        host::LayerKind::Raster, "southup",
        host::DataSource{folder.Path().string(), "southup", "GeoTIFF"});
    auto stretch = std::make_shared<host::Renderer>();
    stretch->colorScheme = "#000000-#ff0000";
    layer->SetRenderer(stretch);
    map->AddLayer(layer);
    canvas->Reload();
    const QImage image = canvas->grab().toImage();
    EXPECT_EQ(At(image, 1005, 1975), QColor(255, 0, 0)); // the highest value, in the north
    EXPECT_EQ(At(image, 1005, 1965), QColor(0, 0, 0));
    EXPECT_EQ(At(image, 1005, 1985), QColor(Qt::white));
}

TEST_F(MapCanvasTest, SelectedFeaturesAreOutlinedAndLabelsShowTheDisplayField)
{
    auto land = map->GetLayer(0);
    land->SetSelection({1}); // the lake, written first
    land->SetDisplayField("KIND");
    canvas->Reload();
    const QImage image = canvas->grab().toImage();
    // The lake's west edge is drawn in the selection colour; the forest's east edge is not.
    const QColor edge = At(image, 1050, 1990);
    EXPECT_LT(edge.red(), 80);
    EXPECT_GT(edge.green(), 200);
    EXPECT_GT(edge.blue(), 200);
    EXPECT_EQ(At(image, 1089.8, 1990), QColor(0, 128, 0));
    // Its label, black on a light halo, lies at the middle of the lake.
    int dark = 0;
    for (int x = 560; x < 640; ++x) {
        for (int y = 180; y < 220; ++y) {
            dark += qGray(image.pixel(x, y)) < 60 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20);
}

TEST_F(MapCanvasTest, WhatAToolDrawsShowsAndAnXorFlashLeavesNothing)
{
    canvas->grab();
    auto& screen = map->Screen();
    auto marker = host::Symbol::SimpleMarker({255, 255, 0, true}, 10, 1);
    screen.StartDrawing();
    screen.SetSymbol(marker);
    screen.DrawPoint({1060, 1980});
    screen.FinishDrawing();
    QImage image = canvas->grab().toImage();
    EXPECT_EQ(At(image, 1060, 1980), QColor(255, 255, 0));

    canvas->Redraw(); // a new drawing starts without it
    canvas->grab();
    auto flash = host::Symbol::SimpleMarker({255, 255, 0, true}, 10, 1);
    flash->rop2 = host::kRopXorPen;
    screen.StartDrawing();
    screen.SetSymbol(flash);
    screen.DrawPoint({1060, 1980});
    EXPECT_NE(At(canvas->grab().toImage(), 1060, 1980), QColor(0, 0, 255));
    screen.DrawPoint({1060, 1980});
    screen.FinishDrawing();
    EXPECT_EQ(At(canvas->grab().toImage(), 1060, 1980), QColor(0, 0, 255));
}

} // namespace
} // namespace platform::ui::qt
