/*
 * Writes grids and hand-made GeoTIFFs into temporary folders and compares what the dataset and
 * workspace classes read back with cells held in memory. Expected cells come from short literal
 * grids or from Noise, whose fixed seed makes every run repeatable. ErrorText turns a thrown Error
 * into text, so tests can compare whole messages. Where Create and Read could agree on a shared
 * mistake, such as rows stored in the wrong order, a second route judges the file: the gdalinfo
 * program or GdalFile. The failure tests write an old grid, make the next write fail, then check
 * that the old grid and a single file remain.
 */
#include "platform/com/Error.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/testkit/Faults.h"
#include "platform/testkit/GdalFile.h"
#include "platform/testkit/TempFolder.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gdal.h>
#include <gdal_alg.h>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace
{

using platform::Error;
using platform::raster::AnyGrid;
using platform::raster::AttributeRow;
using platform::raster::CellType;
using platform::raster::Grid;
using platform::raster::GridGeometry;
using platform::raster::RasterDataset;
using platform::raster::RasterWorkspace;
using platform::raster::SpatialReference;
using platform::testkit::GdalFile;
using platform::testkit::TempFolder;
using platform::testkit::WriteNumberedGeoTiff;

// Catches only platform::Error; an exception of another type leaves the helper and fails the test.
// An action that does not throw yields "no error", so a comparison with an expected message fails
// with readable text.
std::string ErrorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.Description();
    }
    return "no error";
}

// Covers three stages of failure: a path with no file, a file that is not a raster, and a grid
// refused before it becomes a file.
TEST(RasterDataset, BadFilesGiveErrorsNamingTheFile)
{
    TempFolder folder;
    const auto missing = folder / "missing.tif";
    EXPECT_EQ(ErrorText([&] { RasterDataset::Open(missing); }),
              "Raster " + missing.string() + ": the file does not exist.");
    const auto junk = folder / "junk.tif";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Open looks at it.
    std::ofstream(junk) << "not a raster";
    // Only the start of the message is fixed here, since more text may follow it; the other two
    // messages are compared whole.
    EXPECT_NE(ErrorText([&] {
                  RasterDataset::Open(junk);
              }).find("Raster " + junk.string() + ": does not open as a raster"),
              std::string::npos);
    const auto empty = folder / "empty.tif";
    EXPECT_EQ(ErrorText([&] { RasterDataset::Create(empty, Grid<float>(0, 0)); }),
              "Raster " + empty.string() + ": cannot be written: the grid has no cells.");
    // A refused Create must leave nothing behind at the target path.
    EXPECT_FALSE(std::filesystem::exists(empty));
}

TEST(RasterDataset, RoundTripsEveryCellTypeWithGeometryAndNoData)
{
    TempFolder folder;
    // Three columns by two rows of 30-unit cells, matching the literal grids below. The third
    // number serves as both cell width and cell height.
    const GridGeometry geometry{500000.0, 4100000.0, 30.0, 3, 2};
    auto withGeometry = [&](auto grid) {
        grid.SetGeometry(geometry);
        return grid;
    };
    // One grid for each cell type, with NoData at an end of the type's range, absent, NaN, or an
    // ordinary number. 70000 does not fit in 16 bits, so a band stored too narrowly would show.
    const std::vector<AnyGrid> grids = {
        withGeometry(Grid<std::uint8_t>::FromRows({{1, 2, 255}, {4, 5, 6}}, 255)),
        withGeometry(Grid<std::int16_t>::FromRows({{-1, 2, 3}, {4, -32768, 6}}, -32768)),
        withGeometry(Grid<std::int32_t>::FromRows({{1, 2, 3}, {4, 5, 70000}})),
        withGeometry(Grid<float>::FromRows({{1.5f, NAN, 3.f}, {4.f, 5.f, 6.f}}, NAN)),
        withGeometry(Grid<double>::FromRows({{1.25, 2, 3}, {4, 5, -9999}}, -9999.0)),
    };
    const auto utm = SpatialReference::FromEpsg(32633);
    for (const AnyGrid& grid : grids) {
        SCOPED_TRACE(std::string(CellTypeName(CellTypeOf(grid))));
        // The same name is used on every pass, so each Create after the first also replaces an
        // existing file of another cell type.
        const auto path = folder / "g.tif";
        const auto written = RasterDataset::Create(path, grid, utm.wkt);
        const auto ds = RasterDataset::Open(path);
        EXPECT_EQ(ds.Type(), CellTypeOf(grid));
        EXPECT_EQ(ds.Geometry(), geometry);
        // The origin is the top edge, so the bottom edge lies two rows of 30 below it: 4100000 -
        // 60 = 4099940.
        EXPECT_EQ(ds.GetExtent().yMin, 4100000.0 - 60.0);
        EXPECT_TRUE(ds.GetSpatialReference().projected);
        EXPECT_EQ(ds.GetSpatialReference().metresPerUnit, 1.0);
        // The comparison covers cells, geometry and NoData together. For the float grid it can
        // hold only if grid equality matches NaN cells with each other, because NaN == NaN is
        // false.
        EXPECT_EQ(ds.Read(), grid);
    }
    // Nothing but the final file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A grid of pseudo-random cells in [-300, 300) with fractions for floats, every 97th cell NoData.
template <class T>
Grid<T> Noise(std::int64_t cols, std::int64_t rows, std::optional<T> noData, bool southUp = false)
{
    GridGeometry geometry{1000.0, 2000.0, 5.0, cols, rows};
    geometry.southUp = southUp;
    Grid<T> grid(geometry, T{}, noData);
    std::uint32_t state = 12345;
    for (std::int64_t i = 0; i < grid.CellCount(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined, so the sequence is the
        // same on every platform. The next line drops the low 8 bits and scales the remaining 24
        // to a fraction below 1.
        state = state * 1664525u + 1013904223u;
        const double v = double(state >> 8) / double(1u << 24) * 600.0 - 300.0;
        // Index 0 is a multiple of 97, so the first cell is NoData whenever a NoData value is
        // given. For integer types the value is truncated and then clamped, because converting an
        // out-of-range double to an integer is undefined: for uint8, -120.7 becomes 0 and 280.3
        // becomes 255, which equals the NoData value the tests pass for that type.
        if (noData && i % 97 == 0)
            grid[i] = *noData;
        else if constexpr (std::is_floating_point_v<T>)
            grid[i] = T(v);
        else
            grid[i] = T(std::clamp(std::trunc(v), double(std::numeric_limits<T>::lowest()),
                                   double(std::numeric_limits<T>::max())));
    }
    return grid;
}

// GDAL's checksum of the cells held in memory, the figure `gdalinfo -checksum` prints for a file
// of them (rows in the file's order).
int ChecksumInMemory(const AnyGrid& grid)
{
    // The MEM driver can be looked up by name only after the drivers are registered; repeated
    // calls do no harm.
    GDALAllRegister();
    const auto& g = platform::raster::GeometryOf(grid);
    return std::visit(
        [&](const auto& typed) {
            using T = typename std::decay_t<decltype(typed)>::value_type;
            // The chain ends in Float64 for whatever type is left, so a new cell type in AnyGrid
            // needs its own branch here, or its cells would be read with the wrong width.
            const GDALDataType type = std::is_same_v<T, std::uint8_t>   ? GDT_Byte
                                      : std::is_same_v<T, std::int16_t> ? GDT_Int16
                                      : std::is_same_v<T, std::int32_t> ? GDT_Int32
                                      : std::is_same_v<T, float>        ? GDT_Float32
                                                                        : GDT_Float64;
            GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", int(g.cols),
                                             int(g.rows), 1, type, nullptr);
            // A south-up file stores the southern row, the last in memory, first.
            const int line = int(g.cols * std::int64_t(sizeof(T)));
            // For a south-up grid the copy starts at the last row and steps backwards by a
            // negative line spacing. With 300 rows of 600 floats it starts at row 299 and moves
            // -2400 bytes per line, so the checksum sees the rows in file order without a flipped
            // copy of the grid.
            const T* first = g.southUp ? typed.RowData(g.rows - 1) : typed.Data();
            // GDALRasterIO takes a non-const buffer for both directions; with GF_Write it only
            // reads from it, which is why the const_cast is acceptable.
            EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(memory, 1), GF_Write, 0, 0, int(g.cols),
                                   int(g.rows), const_cast<T*>(first), int(g.cols), int(g.rows),
                                   type, 0, g.southUp ? -line : line),
                      CE_None);
            const int sum =
                GDALChecksumImage(GDALGetRasterBand(memory, 1), 0, 0, int(g.cols), int(g.rows));
            // The sum is taken before the close, since closing frees the in-memory dataset and its
            // band.
            GDALClose(memory);
            return sum;
        },
        grid);
}

// Needs a POSIX shell and gdalinfo on the search path. Error output is merged into the text, so a
// missing program or an unreadable file shows up in the failed comparison.
std::string GdalinfoChecksum(const std::filesystem::path& path)
{
    const std::string command = "gdalinfo -checksum '" + path.string() + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    // "Checksum=" is 9 characters long. If it starts at 100 and the line ends at 113, the result
    // is the 113 - 100 - 9 = 4 characters from 109. Without the label the whole output is
    // returned, which cannot match a number.
    const auto at = output.find("Checksum=");
    return at == std::string::npos ? output : output.substr(at + 9, output.find('\n', at) - at - 9);
}

TEST(RasterDataset, GridsOfManyTilesComeBackCellForCellAndOpenInOtherPrograms)
{
    TempFolder folder;
    // 600 x 300 cells: three columns and two rows of tiles, the last of each partly outside.
    const std::vector<AnyGrid> grids = {
        Noise<std::uint8_t>(600, 300, 255),
        Noise<std::int16_t>(600, 300, -32768),
        Noise<std::int32_t>(600, 300, std::nullopt),
        Noise<float>(600, 300, -9999.f),
        Noise<double>(600, 300, -1e300),
        Noise<float>(600, 300, -9999.f, true),
    };
    for (const AnyGrid& grid : grids) {
        SCOPED_TRACE(std::string(CellTypeName(CellTypeOf(grid))));
        const auto path = folder / "g.tif";
        RasterDataset::Create(path, grid);
        EXPECT_EQ(RasterDataset::Open(path).Read(), grid);
        // Read could undo a mistake that Create made; gdalinfo reads the file on its own, so equal
        // sums show that the stored cells and their row order are right.
        EXPECT_EQ(GdalinfoChecksum(path), std::to_string(ChecksumInMemory(grid)));
    }
}

// The expected grids come from ConvertGrid on the same cells, so the test fixes that both routes
// agree, not what the conversion rules are. The noise holds fractions, negatives and values above
// 255, so rounding and range handling are exercised as well.
TEST(RasterDataset, ReadAsConvertsBandByBandAsTheGridInMemoryConverts)
{
    TempFolder folder;
    // Over 4 M cells, so that the conversion runs over more than one band of rows.
    const auto floats = Noise<float>(2100, 2100, -9999.f);
    const auto floatFile = RasterDataset::Create(folder / "f.tif", floats);
    EXPECT_EQ(floatFile.ReadAs<std::int16_t>(),
              platform::raster::ConvertGrid<std::int16_t>(floats));
    EXPECT_EQ(floatFile.ReadAs<std::uint8_t>(),
              platform::raster::ConvertGrid<std::uint8_t>(floats));
    // The requested type is the band's own, which takes the route that reads straight into the
    // grid without converting.
    EXPECT_EQ(floatFile.ReadAs<float>(), floats);
    const auto codes = Noise<std::int16_t>(2100, 2100, -32768);
    const auto codeFile = RasterDataset::Create(folder / "c.tif", codes);
    EXPECT_EQ(codeFile.ReadAs<double>(), platform::raster::ConvertGrid<double>(codes));
    // A south-up file's bands of rows land in memory from the last row back.
    const auto southUp = Noise<float>(2100, 2100, -9999.f, true);
    const auto southUpFile = RasterDataset::Create(folder / "s.tif", southUp);
    EXPECT_EQ(southUpFile.ReadAs<std::int32_t>(),
              platform::raster::ConvertGrid<std::int32_t>(southUp));
}

// Uses a window that touches no edge of the raster, so that an offset mistake in either direction
// shows up as a wrong cell.
TEST(RasterDataset, AWindowHoldsItsCellsWhereTheWholeBandHasThem)
{
    TempFolder folder;
    for (const bool southUp : {false, true}) {
        SCOPED_TRACE(southUp ? "south up" : "north up");
        const auto cells = Noise<std::int16_t>(70, 50, -32768, southUp);
        const auto file = RasterDataset::Create(folder / (southUp ? "s.tif" : "n.tif"), cells);
        // Rows 7 to 26 and columns 11 to 40 of a band of 50 rows and 70 columns. In the south-up
        // file, row 7 is stored as file row 50 - 1 - 7 = 42, so the window covers file rows 42
        // down to 23.
        const auto window = std::get<Grid<std::int16_t>>(file.ReadWindow(7, 11, 20, 30));
        const auto& g = window.Geometry();
        EXPECT_EQ(g.rows, 20);
        EXPECT_EQ(g.cols, 30);
        EXPECT_EQ(g.southUp, southUp);
        for (std::int64_t r = 0; r < 20; ++r)
            for (std::int64_t c = 0; c < 30; ++c) {
                // ASSERT stops at the first wrong cell; EXPECT would report up to 600 of them.
                ASSERT_EQ(window(r, c), cells(7 + r, 11 + c)) << r << ", " << c;
                // The window's cell lies where the whole band's does.
                ASSERT_DOUBLE_EQ(g.CellCenterX(c), cells.Geometry().CellCenterX(11 + c));
                ASSERT_DOUBLE_EQ(g.CellCenterY(r), cells.Geometry().CellCenterY(7 + r));
            }
        EXPECT_EQ(window.NoData(), cells.NoData());
    }
    // The two passes used different file names, so the north-up file is still there. Row 40 plus
    // 20 rows reaches 60, beyond the 50 present, although the 5 columns would fit.
    const auto file = RasterDataset::Open(folder / "n.tif");
    EXPECT_EQ(ErrorText([&] { file.ReadWindow(40, 0, 20, 5); }),
              "Raster " + (folder / "n.tif").string() +
                  ": has no window of 20 x 5 cells at row 40, column 0: it has 50 x 70 cells.");
}

// The cases cover unequal cell sizes on the two axes, a geographic raster whose sizes differ only
// in the later decimals, and rows stored from the south. Equality is exact, so averaging or
// rounding the cell sizes would fail.
TEST(RasterDataset, KeepsTheFileGeotransformExactly)
{
    struct Case {
        const char* name;
        std::array<double, 6> transform;
        int epsg;
        bool southUp;
    };
    TempFolder folder;
    for (const Case& c : {
             Case{"30 m x 10 m", {410985.0, 30.0, 0.0, 4400020.0, 0.0, -10.0}, 32613, false},
             Case{"5 minutes, not quite square",
                  {-105.0, 0.083334105, 0.0, 40.0, 0.0, -0.083333333},
                  4326,
                  false},
             Case{"south-up", {500000.0, 30.0, 0.0, 4000000.0, 0.0, 30.0}, 32613, true},
         }) {
        SCOPED_TRACE(c.name);
        const int cols = 4, rows = 3;
        const auto input = folder / "in.tif";
        WriteNumberedGeoTiff(input, c.transform, cols, rows, c.epsg);
        const auto dataset = RasterDataset::Open(input);
        const GridGeometry& g = dataset.Geometry();
        EXPECT_EQ(g.cellWidth, c.transform[1]);
        EXPECT_EQ(g.cellHeight, std::abs(c.transform[5]));
        EXPECT_EQ(g.southUp, c.southUp);
        EXPECT_EQ(g.IsGeographic(), c.epsg == 4326);
        // The origin's y is the edge of the first file row: the north edge normally, the south
        // edge when the sixth term is positive. For the south-up case the north edge is 4000000 +
        // 3 * 30 = 4000090.
        const double north = c.southUp ? c.transform[3] + rows * c.transform[5] : c.transform[3];
        EXPECT_EQ(dataset.GetExtent(),
                  (platform::raster::Extent{c.transform[0], north - rows * std::abs(c.transform[5]),
                                            c.transform[0] + cols * c.transform[1], north}));
        // In memory row 0 is the northern row, whichever row the file stores first.
        const auto grid = dataset.ReadAs<std::int32_t>();
        // The numbered file holds 100 * file row + column. South-up, the northern row is file row
        // 2, so cell (0, 1) must read 201; otherwise it reads 1.
        const int northFileRow = c.southUp ? rows - 1 : 0;
        EXPECT_EQ(grid(0, 1), 100 * northFileRow + 1);
        EXPECT_EQ(dataset.ReadPixel(0, 1), 100.0 * northFileRow + 1);
        EXPECT_DOUBLE_EQ(g.CellCenterY(0), north - 0.5 * std::abs(c.transform[5]));
        // The way from an index to a cell centre and back must return the index itself, without a
        // half-cell shift.
        EXPECT_EQ(g.RowAt(g.CellCenterY(2)), 2.0);
        EXPECT_EQ(g.ColumnAt(g.CellCenterX(3)), 3.0);

        // Written back, another program finds the same geotransform and the same file rows.
        const auto output = folder / "out.tif";
        RasterDataset::Create(output, grid, dataset.GetSpatialReference().wkt);
        // GdalFile reads both files without RasterDataset, so its row flipping cannot hide a
        // change in the order of the file rows.
        const auto written = GdalFile::Read(output), original = GdalFile::Read(input);
        EXPECT_EQ(written.geoTransform, original.geoTransform);
        EXPECT_EQ(written.cells, original.cells);
    }
}

// The first two cases set one rotation term each, so both terms must be checked. A negative width
// has a message of its own, while NaN and infinity must be caught as cell sizes that are not
// positive finite numbers.
TEST(RasterDataset, RefusesGeotransformsThatPlaceNoGrid)
{
    struct Case {
        std::array<double, 6> transform;
        std::string problem;
    };
    TempFolder folder;
    for (const Case& c : {
             Case{{0.0, 10.0, 0.5, 100.0, 0.0, -10.0}, "is rotated, which is not supported."},
             Case{{0.0, 10.0, 0.0, 100.0, 0.25, -10.0}, "is rotated, which is not supported."},
             Case{{100.0, -10.0, 0.0, 100.0, 0.0, -10.0},
                  "has its columns from east to west, which is not supported."},
             Case{{0.0, 10.0, 0.0, 100.0, 0.0, NAN},
                  "has a cell height of nan, which is not a positive number."},
             Case{{0.0, INFINITY, 0.0, 100.0, 0.0, -10.0},
                  "has a cell width of inf, which is not a positive number."},
         }) {
        SCOPED_TRACE(c.problem);
        const auto path = folder / "bad.tif";
        WriteNumberedGeoTiff(path, c.transform, 2, 2, 32613);
        EXPECT_EQ(ErrorText([&] { RasterDataset::Open(path); }),
                  "Raster " + path.string() + ": " + c.problem);
    }
    // A grid of cells without size is not written either.
    Grid<float> flat(GridGeometry{0.0, 10.0, 0.0, 10.0, 2, 2}, 1.f);
    const auto path = folder / "flat.tif";
    EXPECT_EQ(ErrorText([&] { RasterDataset::Create(path, flat); }),
              "Raster " + path.string() +
                  ": cannot be written: the grid has a cell width of 0, which is not a positive "
                  "number.");
    // The refusal must not leave an empty or partial file under the final name.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RasterDataset, AWriteCutShortByAFullDiskNeverReplacesTheOldGrid)
{
    TempFolder folder;
    const auto path = folder / "fac.tif";
    Grid<float> old = Grid<float>::FromRows({{1.f, 2.f}, {3.f, 4.f}});
    RasterDataset::Create(path, old);
    // Noise does not compress: the file is about as large as its cells.
    Grid<float> noise(300, 300, 0.0f);
    // The fixed seed gives the same cells on every run, so the byte limits derived from the file
    // size below are repeatable.
    std::mt19937 random(7);
    for (auto& v : noise)
        v = float(random());
    const auto full = folder / "full.tif";
    // A complete write measures the file size. The file is then removed, because the later checks
    // expect only the old grid in the folder.
    RasterDataset::Create(full, noise);
    const auto size = std::filesystem::file_size(full);
    std::filesystem::remove(full);
    // Fails at the first byte, halfway, and one byte short of complete; the last is the case in
    // which a truncated file looks most like a finished one.
    for (const std::uint64_t limit : {std::uint64_t(0), size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        std::string message;
        {
            // The limit lasts only as long as this block, so it is lifted before the old grid is
            // read and the folder is counted.
            platform::testkit::FileSizeLimit disk(limit);
            message = ErrorText([&] { RasterDataset::Create(path, noise); });
        }
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the file's name.
        EXPECT_EQ(message.rfind("Raster " + path.string() + ": ", 0), 0u) << message;
        // The disk's refusal is the reason given, not a later step that failed for it.
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        // The old grid must still be readable in full, and the count of one shows that the
        // unfinished temporary was removed as well.
        EXPECT_EQ(RasterDataset::Open(path).Read(), AnyGrid(old));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// The faults strike after the cells have been handed over, in the flush to disk and in the rename,
// which are the last points at which the old file can still be kept.
TEST(RasterDataset, AFailingFlushOrRenameKeepsTheOldGridAndSaysWhy)
{
    TempFolder folder;
    const auto path = folder / "fdr.tif";
    const Grid<std::uint8_t> old = Grid<std::uint8_t>::FromRows({{1, 2}, {4, 8}});
    RasterDataset::Create(path, old);
    struct Case {
        std::string faults;
        std::string message;
    };
    // The fault names pick the file: the flush faults hit the temporary beside the target, the
    // rename fault the target's own name. The error code must reach the message as its system
    // text, EIO as "Input/output error" for example.
    const Case cases[] = {
        {"fsync@.fdr.tif.~new:1=EIO",
         "Raster " + path.string() + ": cannot be written to the disk (Input/output error)."},
        {"fsync@.fdr.tif.~new:1=ENOSPC",
         "Raster " + path.string() + ": cannot be written to the disk (No space left on device)."},
        // A disk that drops the file's end without a word: the check of the blocks finds it.
        {"fsync@.fdr.tif.~new:1=truncate", "Raster " + path.string() + ": is incomplete: "},
        // The reason is the rename's, not "Success" from removing the temporary after it.
        {"rename@fdr.tif:1=EACCES",
         "Raster " + path.string() + ": cannot be put in place (Permission denied)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        {
            platform::testkit::InjectedFaults faults(c.faults);
            const std::string message = ErrorText([&] {
                // All zeros differ from the old cells, so a replacement that went through by
                // mistake would be noticed below.
                RasterDataset::Create(path, Grid<std::uint8_t>::FromRows({{0, 0}, {0, 0}}));
            });
            // Only the expected length is compared, since the text after "is incomplete: " is left
            // open.
            EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        }
        EXPECT_EQ(RasterDataset::Open(path).Read(), AnyGrid(old));
        // The iterator also lists names that begin with a dot, so a leftover temporary would raise
        // the count to 2.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(RasterDataset, StatisticsAttributeTableAndPixels)
{
    TempFolder folder;
    const auto ds = RasterDataset::Create(
        folder / "zones.tif", Grid<std::int32_t>::FromRows({{3, 1, -1}, {3, 3, 7}}, -1));
    const auto s = ds.Statistics();
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.minimum, 1.0);
    EXPECT_EQ(s.maximum, 7.0);
    // The data cells are 3, 1, 3, 3 and 7, which sum to 17 over 5 cells. Counting the NoData cell
    // as -1 would give 16 / 6 and a minimum of -1.
    EXPECT_DOUBLE_EQ(s.mean, 17.0 / 5.0);
    EXPECT_TRUE(ds.IsInteger());
    EXPECT_EQ(ds.AttributeTable(), (std::vector<AttributeRow>{{1, 1}, {3, 3}, {7, 1}}));
    EXPECT_EQ(ds.ReadPixel(0, 1), 1.0);
    EXPECT_EQ(ds.ReadPixel(0, 2), std::nullopt);
    // Writing to a NoData cell turns it into data. The same object then reads 9 because each read
    // goes back to the file.
    ds.WritePixel(0, 2, 9.0);
    EXPECT_EQ(ds.ReadPixel(0, 2), 9.0);
    // With two rows the valid indices are 0 and 1, so 2 is the first one outside.
    EXPECT_THROW(ds.ReadPixel(2, 0), Error);

    // Over several bands of rows, with runs of equal values and negative ones.
    auto zones = Noise<std::int32_t>(2100, 2100, -2147483647 - 1);
    // NoData cells are left alone. Every fifth remaining index keeps its noise, and the others get
    // a value that changes every 7000 cells: index 7001 gives 1 - 200 = -199, and the last index
    // gives 629 - 200 = 429. The table must therefore merge short runs with equal values scattered
    // over distant rows.
    for (std::int64_t i = 0; i < zones.CellCount(); ++i)
        if (!zones.IsNoData(i))
            zones[i] = i % 5 == 0 ? zones[i] : std::int32_t(i / 7000 - 200);
    const auto small = Noise<std::int16_t>(300, 300, -32768);
    for (const AnyGrid& grid : {AnyGrid(zones), AnyGrid(small)}) {
        SCOPED_TRACE(std::string(CellTypeName(CellTypeOf(grid))));
        // An ordered map iterates by ascending key, which is the row order the attribute table
        // promises; a hash map would need sorting first.
        std::map<std::int64_t, std::int64_t> counts;
        std::visit(
            [&](const auto& typed) {
                for (std::int64_t i = 0; i < typed.CellCount(); ++i)
                    if (!typed.IsNoData(i))
                        ++counts[std::int64_t(typed[i])];
            },
            grid);
        std::vector<AttributeRow> expected;
        for (const auto& [value, count] : counts)
            expected.push_back({value, count});
        EXPECT_EQ(RasterDataset::Create(folder / "z.tif", grid).AttributeTable(), expected);
    }

    const auto none =
        RasterDataset::Create(folder / "none.tif", Grid<float>::FromRows({{NAN, NAN}}, NAN));
    // With no data cell there is no minimum or mean to report, so the result is marked invalid
    // instead of throwing.
    EXPECT_FALSE(none.Statistics().valid);
    EXPECT_EQ(ErrorText([&] { none.AttributeTable(); }),
              "Raster " + none.Path().string() +
                  ": has floating-point cells (float32) and so no attribute table.");
}

// The factor is elevation metres per unit divided by ground metres per unit: heights in metres
// over US feet give 1 / 0.3048006, about 3.2808. A default reference leaves the factor at the
// elevation unit's own 0.3048, as if the ground unit were the metre.
TEST(RasterDataset, ZUnitFactorConvertsElevationUnitsToGroundUnits)
{
    const auto feet = SpatialReference::FromEpsg(2227); // a US-feet state plane zone
    EXPECT_NEAR(feet.metresPerUnit, 0.3048006, 1e-6);
    EXPECT_NEAR(feet.ZUnitFactor(1.0), 1.0 / 0.3048006, 1e-5);
    EXPECT_EQ(SpatialReference{}.ZUnitFactor(0.3048), 0.3048);
    EXPECT_THROW(SpatialReference::FromWkt("nonsense"), Error);
}

// The steps build on each other: the rename gives the name used for the clash with "fdr", and the
// delete makes the second delete fail.
TEST(RasterWorkspace, ListsCopiesRenamesAndDeletes)
{
    TempFolder folder;
    const auto ws = RasterWorkspace::Create(folder / "rasters");
    const auto fdr = ws.Write("fdr", Grid<std::uint8_t>::FromRows({{1, 2}}));
    ws.Write("dem", Grid<float>::FromRows({{1.f, 2.f}}));
    // "fdr" was written first but is listed second, so the names come back sorted and not in order
    // of creation.
    EXPECT_EQ(ws.RasterNames(), (std::vector<std::string>{"dem", "fdr"}));
    const auto target = RasterWorkspace::Create(folder / "out");
    const auto copy = target.Copy(fdr, "flowdir");
    EXPECT_EQ(copy.Name(), "flowdir");
    EXPECT_EQ(copy.Read(), fdr.Read());
    ws.Rename("dem", "dem2");
    EXPECT_EQ(ws.RasterNames(), (std::vector<std::string>{"dem2", "fdr"}));
    // A rename onto an existing raster must be refused instead of overwriting it. The source must
    // survive the refusal, since the next step deletes it by name.
    EXPECT_THROW(ws.Rename("dem2", "fdr"), Error);
    ws.Delete("dem2");
    EXPECT_FALSE(ws.Exists("dem2"));
    EXPECT_EQ(ErrorText([&] { ws.Delete("dem2"); }),
              "Raster " + ws.DatasetPath("dem2").string() + ": does not exist.");
    EXPECT_THROW(RasterWorkspace::Open(folder / "nowhere"), Error);
}

// Tests both sides of the length limit: "thirteen_char" has exactly 13 characters and
// "fourteen_chars" has 14.
TEST(RasterWorkspace, GridNameRule)
{
    struct Case {
        std::string name, problem;
    };
    for (const Case& c : {Case{"fdr", ""}, Case{"thirteen_char", ""},
                          Case{"fourteen_chars", "The grid name \"fourteen_chars\" is longer than "
                                                 "13 characters."},
                          Case{"a b", "The grid name \"a b\" contains a blank."},
                          Case{"", "The grid name is empty."}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::raster::GridNameProblem(c.name), c.problem);
    }
}

} // namespace
