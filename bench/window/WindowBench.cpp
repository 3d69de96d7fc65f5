// Times the map canvas's drawing of a map on a 1600 x 1000 image, as the window draws it:
//   window_bench terrain DEMO-FOLDER   the focus map of the terrain demo's document
//   window_bench large [FILE]          a grid of 100 M cells (written once, with overviews
//                                      built once beside it as GDAL builds them: FILE.ovr)
// Each view is drawn cold (a new painter: grids opened, features read) and then warm (best of
// five), with the cells read per drawing.
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/qt/MapPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gdal.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
namespace host = platform::host;
using platform::ui::qt::MapPainter;

// Draw's image and the device frames set in Terrain and Large both take this size, so changing it
// here keeps them equal.
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

double Milliseconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double Draw(MapPainter& painter, host::Map& map)
{
    // The image is allocated before the clock starts, so only the white fill and the painting are
    // timed. Premultiplied ARGB is a format that Qt's raster painting handles quickly.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const auto start = std::chrono::steady_clock::now();
    image.fill(Qt::white);
    QPainter on(&image);
    painter.Paint(on, map);
    on.end();
    return Milliseconds(start);
}

void TimeViews(host::Map& map, const std::vector<std::pair<std::string, host::Extent>>& views)
{
    std::printf("%-28s %10s %10s %14s\n", "view", "cold ms", "warm ms", "cells a draw");
    for (const auto& [name, extent] : views) {
        map.SetExtent(extent);
        // A new painter for each view makes its first drawing cold, as nothing an earlier view's
        // painter held can serve it. Only the painter is cold: file pages the system already keeps
        // in memory stay there.
        MapPainter painter;
        const double cold = Draw(painter, map);
        double warm = 1e30;
        std::int64_t cells = 0;
        for (int run = 0; run < 5; ++run) {
            // The counter runs on over the painter's life, so the difference gives one drawing's
            // cells. The printed figure is that of the last warm run; the cold drawing's cells are
            // not in it.
            const std::int64_t before = painter.RasterCellsRead();
            warm = std::min(warm, Draw(painter, map));
            cells = painter.RasterCellsRead() - before;
        }
        std::printf("%-28s %10.1f %10.1f %14lld\n", name.c_str(), cold, warm,
                    static_cast<long long>(cells));
    }
}

std::vector<std::pair<std::string, host::Extent>> ViewsOf(const host::Extent& full)
{
    const double cx = (full.xMin + full.xMax) / 2, cy = (full.yMin + full.yMax) / 2;
    const double w = full.Width(), h = full.Height();
    // Zoom divides both sides of the full extent about the given centre. On the large grid,
    // 100,000 units wide around x = 550,000, a zoom of 4 gives a width of 25,000, from 537,500 to
    // 562,500.
    auto around = [&](double x, double y, double zoom) {
        return host::Extent{x - w / zoom / 2, y - h / zoom / 2, x + w / zoom / 2, y + h / zoom / 2};
    };
    return {{"full extent", full},
            {"pan by a quarter", around(cx + w / 4, cy - h / 8, 1)},
            {"zoom in 4x", around(cx, cy, 4)},
            {"zoom in 32x", around(cx - w / 5, cy + h / 6, 32)}};
}

int Terrain(const fs::path& folder)
{
    const auto document = host::MapDocument::Open(folder / "terrain.qmd");
    auto map = document->FocusMap();
    host::Extent full;
    // The probe only supplies extents here. TimeViews makes painters of its own, so what this one
    // has opened does not warm the timed drawings.
    MapPainter probe;
    std::int64_t cells = 0;
    const auto opening = std::chrono::steady_clock::now();
    for (const auto& layer : map->AllLayers()) {
        full = full.Union(probe.DataExtent(*layer));
        if (layer->Kind() == host::LayerKind::Raster) {
            const auto path = platform::ui::qt::RasterPath(layer->Source());
            GDALDatasetH dataset = GDALOpen(path.string().c_str(), GA_ReadOnly);
            // A raster that GDAL cannot open adds no cells to the count, and the loop goes on to
            // the next layer.
            if (dataset != nullptr) {
                // The cast comes before the product because GDAL gives both sizes as int: 50,000 x
                // 50,000 cells is 2.5 billion, more than a 32-bit int holds.
                cells += static_cast<std::int64_t>(GDALGetRasterXSize(dataset)) *
                         GDALGetRasterYSize(dataset);
                GDALClose(dataset);
            }
        }
    }
    const double opened = Milliseconds(opening);
    map->Display().SetDeviceFrame(kWidth, kHeight);
    std::printf("terrain demo: %d layers, %lld grid cells in all, on %d x %d pixels\n",
                map->LayerCount(), static_cast<long long>(cells), kWidth, kHeight);
    std::printf("opening the grids and reading the features once: %.1f ms\n", opened);
    TimeViews(*map, ViewsOf(full));
    return 0;
}

// A smooth surface of 10,000 x 10,000 float cells, tiled, written once.
void WriteLarge(const fs::path& path)
{
    constexpr int kSide = 10000;
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    // Square tiles let a small window be read without whole rows of the grid. GDAL reads this list
    // up to the null pointer, which must stay last.
    const char* options[] = {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "BIGTIFF=YES",
                             nullptr};
    GDALDatasetH dataset = GDALCreate(driver, path.string().c_str(), kSide, kSide, 1, GDT_Float32,
                                      const_cast<char**>(options));
    // Origin x, cell width, rotation, origin y, rotation, cell height. The negative height makes
    // rows run south from 4,200,000, so the grid covers 500,000 to 600,000 in x and 4,100,000 to
    // 4,200,000 in y.
    double transform[6] = {500000, 10, 0, 4200000, 0, -10};
    GDALSetGeoTransform(dataset, transform);
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    // The surface stays between 700 and 1,700 (1000 ± 300, plus at most 19,998 x 0.02 = 399.96),
    // so no written cell equals the no-data value.
    GDALSetRasterNoDataValue(band, -9999);
    std::vector<float> row(kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            row[x] = static_cast<float>(1000 + 300 * std::sin(x / 700.0) * std::cos(y / 900.0) +
                                        (x + y) * 0.02);
        }
        if (GDALRasterIO(band, GF_Write, 0, y, kSide, 1, row.data(), kSide, 1, GDT_Float32, 0, 0) !=
            CE_None) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    // Closing writes out the blocks GDAL still caches; Large opens the file again right after
    // this.
    GDALClose(dataset);
}

int Large(const fs::path& path)
{
    // An existing file is used as it is, whatever its size or content, so only the first run pays
    // for the writing.
    if (!fs::exists(path)) {
        const auto start = std::chrono::steady_clock::now();
        WriteLarge(path);
        std::printf("wrote %s in %.1f s\n", path.c_str(), Milliseconds(start) / 1000);
    }
    if (!fs::exists(path.string() + ".ovr")) {
        // Overviews are built once, as GDAL builds them: an ".ovr" file beside the grid.
        const auto start = std::chrono::steady_clock::now();
        // Opening read-only is what makes GDAL put the overviews in a separate file instead of
        // inside the grid, and that file is the one tested for above.
        GDALDatasetH dataset = GDALOpen(path.string().c_str(), GA_ReadOnly);
        // Each level is a reduction factor: 32 brings 10,000 cells a side down to 313. The count
        // of 5 passed below must match this array.
        int levels[] = {2, 4, 8, 16, 32};
        if (GDALBuildOverviews(dataset, "NEAREST", 5, levels, 0, nullptr, nullptr, nullptr) !=
            CE_None) {
            std::fprintf(stderr, "cannot build the overviews of %s\n", path.c_str());
            return 1;
        }
        GDALClose(dataset);
        std::printf("built overviews in %.1f s\n", Milliseconds(start) / 1000);
    }
    host::Map map("Layers");
    map.AddLayer(std::make_shared<host::Layer>(
        host::LayerKind::Raster, "large",
        host::DataSource{path.parent_path().string(), path.filename().string(), "GeoTIFF"}));
    map.Display().SetDeviceFrame(kWidth, kHeight);
    MapPainter probe;
    std::printf("100 M cells on %d x %d pixels\n", kWidth, kHeight);
    TimeViews(map, ViewsOf(probe.DataExtent(*map.GetLayer(0))));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // This must come before the application object, which picks its platform plugin when
    // constructed. The last argument 0 keeps a value the caller has already set; otherwise the
    // benchmark needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    // The drivers must be registered before GDAL opens or creates a file.
    GDALAllRegister();
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "terrain" && argc > 2) {
        return Terrain(argv[2]);
    }
    if (what == "large") {
        return Large(argc > 2 ? fs::path(argv[2])
                              : fs::temp_directory_path() / "window_bench_100m.tif");
    }
    std::fprintf(stderr, "usage: window_bench terrain DEMO-FOLDER | large [FILE]\n");
    return 2;
}
