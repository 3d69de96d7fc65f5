// debris_flow_bench DIR [SIDE] [BASINS] [AREAS]: the data of the debris-flow commands' benchmark
// and the baselines their times are measured against.
//
// Writes into DIR: the seven grids of Debris Flow Parameters (SIDE x SIDE cells of 30 m, default
// 4000: 16 M; UTM 13 N), "basins.gpkg" with the layer DrainageArea holding BASINS basins (default
// 5,000: a tiling of the grid, a fiftieth of them again as basins nested in a tile), and
// "areas.gpkg" with AREAS drainage areas (default 100,000) carrying the nine parameters, a
// DrainID, a peak flow, a rainfall and a fire factor, and beside them the layers LongestFlowPath
// and BatchPoint of the LA District method.
//
// Then it times the baselines, in this process: reading the seven grids once and writing nine
// fields of every basin in one edit session; reading the drainage areas once and writing twelve
// fields of each in one session. debris_flow_processes.sh runs the commands on the same data.
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/Dem.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace raster = platform::raster;
using platform::com::Variant;

// The upper-left corner of the grids and their cell size, in metres. Basins and drainage areas are
// laid out from the same corner, with rows going south by subtracting from kNorth.
constexpr double kWest = 500000, kNorth = 4000000, kCell = 30;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// File names without their extension, shared by WriteGrids and ParametersBaseline. WriteGrids
// makes the first one an integer grid and the rest floating-point, so WshBurn has to stay in
// front.
const char* const kGrids[] = {"WshBurn",     "WshSorting", "WshOrganic",  "WshPermeability",
                              "WshDrainage", "WshSlope",   "WshSlopeGE30"};
// The order is tied to the array values in WriteAreas, which is matched to these names by index.
const char* const kParameters[] = {"AreaBurnedLow", "AreaBurnedMod", "AreaBurnedHigh",
                                   "Sorting",       "OrganicMatter", "Permeability",
                                   "Drainage",      "SLPPCT",        "SLPPCT30"};
// WriteAreas creates these fields without values and AreasBaseline fills them.
const char* const kOutputs[] = {"Q25Yr", "Q10Yr", "Q5Yr",      "Q2Yr",      "p25Yr",    "p10Yr",
                                "p5Yr",  "p2Yr",  "Q25Yr_cfs", "Q10Yr_cfs", "Q5Yr_cfs", "Q2Yr_cfs"};

// Fills the cells by formula, without random numbers, so every run with the same side writes the
// same grids and times can be compared.
void WriteGrids(const std::filesystem::path& folder, int side)
{
    const std::string wkt = raster::SpatialReference::FromEpsg(32613).wkt;
    const raster::GridGeometry geometry(kWest, kNorth, kCell, side, side);
    for (int k = 0; k < 7; ++k) {
        if (k == 0) {
            raster::Grid<std::int16_t> burn(geometry, 0, -1);
            // Yields the classes 0 to 5, so -1 never occurs as a value. The second term shifts the
            // pattern from row to row: with side 4000, cell 4001 lies in row 1 and gives (28007 +
            // 3) % 6 = 2. The index is 64-bit, so the product doesn't overflow on large grids.
            for (std::int64_t i = 0; i < burn.CellCount(); ++i)
                burn[i] = std::int16_t((i * 7 + i / side * 3) % 6);
            raster::RasterDataset::Create(folder / (std::string(kGrids[k]) + ".tif"),
                                          raster::AnyGrid(std::move(burn)), wkt);
        } else {
            raster::Grid<float> values(geometry, 0, -9999.0f);
            // The sine repeats every 977 cells and is raised by k, so grid k stays between k - 1
            // and k + 1, far from -9999. Adding k to the angle as well makes the grids differ in
            // shape, not just in level.
            for (std::int64_t i = 0; i < values.CellCount(); ++i)
                values[i] = float(std::sin(double(i % 977) * 0.01 + k) + k);
            raster::RasterDataset::Create(folder / (std::string(kGrids[k]) + ".tif"),
                                          raster::AnyGrid(std::move(values)), wkt);
        }
    }
}

// Takes the upper-left corner and extends east and south. The ring runs clockwise and repeats its
// first point to close. The reference is set on the shape itself, as MakePolygon gets coordinates
// alone.
geo::Geometry Box(double west, double north, double width, double height,
                  const std::shared_ptr<const geo::SpatialReference>& reference)
{
    auto shape = geo::Geometry::MakePolygon({{{west, north},
                                              {west + width, north},
                                              {west + width, north - height},
                                              {west, north - height},
                                              {west, north}}});
    shape.SetSpatialReference(reference);
    return shape;
}

std::shared_ptr<gdb::FeatureClass>
NewClass(gdb::Workspace& workspace, const std::string& name, geo::GeometryType type,
         const std::shared_ptr<const geo::SpatialReference>& reference,
         const std::vector<std::pair<std::string, gdb::FieldType>>& fields)
{
    std::vector<gdb::Field> all = {gdb::Field::MakeOid(),
                                   gdb::Field::MakeShape(type, false, false, reference)};
    // Text fields get a length of 50; for the other types the length is passed as 0.
    for (const auto& [field, fieldType] : fields)
        all.push_back(
            gdb::Field::Make(field, fieldType, fieldType == gdb::FieldType::String ? 50 : 0));
    return workspace.CreateFeatureClass(name, gdb::Fields(all));
}

// The tiling of the grid into about `basins` squares, and a fiftieth of them nested.
void WriteBasins(const std::filesystem::path& file, int side, int basins)
{
    const auto reference =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
    auto workspace = gdb::Workspace::Create(file.string());
    auto areas = NewClass(*workspace, "DrainageArea", geo::GeometryType::Polygon, reference, {});
    // Solves tiles * tiles * 51 / 50 = basins and rounds down, which leaves room for the nested
    // ones. For 5,000 basins the root is 70.01, so 70 x 70 = 4,900 tiles are made and 100 basins
    // remain. With side 4000 a tile is then 120,000 / 70, about 1,714 m, wide.
    const int tiles = int(std::sqrt(basins * 50.0 / 51.0));
    const double size = side * kCell / tiles;
    workspace->StartEditing();
    auto insert = areas->Insert(true);
    int made = 0;
    for (int r = 0; r < tiles && made < basins; ++r)
        for (int c = 0; c < tiles && made < basins; ++c, ++made) {
            auto row = insert->CreateRowBuffer();
            row->SetShape(Box(kWest + c * size, kNorth - r * size, size, size, reference));
            insert->InsertRow(*row);
        }
    // Makes up whatever the tiling left short of the requested number, so the count comes out
    // exact despite the rounding.
    for (int k = 0; made < basins; ++k, ++made) {
        // Takes every fiftieth tile and wraps round at the end. With 70 tiles to a row, k = 1
        // gives tile 50 in row 0 and k = 2 gives tile 100, which is row 1, column 30; k = 98 comes
        // back to tile 0.
        const int tile = (k * 50) % (tiles * tiles);
        auto row = insert->CreateRowBuffer();
        // Half as wide and high as its tile and set in by a quarter on each side, so it lies
        // wholly inside and its cells belong to two basins.
        row->SetShape(Box(kWest + (tile % tiles + 0.25) * size,
                          kNorth - (tile / tiles + 0.25) * size, size / 2, size / 2, reference));
        insert->InsertRow(*row);
    }
    // The cursor is flushed and let go before the edit session is closed, so no row is still
    // waiting when the edits are kept.
    insert->Flush();
    insert.reset();
    workspace->StopEditing(true);
}

// Drainage areas in a row of squares of 2 km, with what both computations read.
void WriteAreas(const std::filesystem::path& file, int count)
{
    const auto reference =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
    auto workspace = gdb::Workspace::Create(file.string());
    // The result fields are part of the layer from the start, so AreasBaseline measures the
    // writing of values without any change of the table.
    std::vector<std::pair<std::string, gdb::FieldType>> fields = {
        {"DrainID", gdb::FieldType::Integer},   {"PeakFlow", gdb::FieldType::Double},
        {"Rainfall", gdb::FieldType::Double},   {"FireFactor", gdb::FieldType::Double},
        {"DebrisFlow", gdb::FieldType::Double}, {"Comment", gdb::FieldType::String}};
    for (const char* name : kParameters)
        fields.emplace_back(name, gdb::FieldType::Double);
    for (const char* name : kOutputs)
        fields.emplace_back(name, gdb::FieldType::Double);
    auto areas =
        NewClass(*workspace, "DrainageArea", geo::GeometryType::Polygon, reference, fields);
    auto paths =
        NewClass(*workspace, "LongestFlowPath", geo::GeometryType::Polyline, reference,
                 {{"DrainID", gdb::FieldType::Integer}, {"SlpFtMi", gdb::FieldType::Double}});
    auto outlets = NewClass(*workspace, "BatchPoint", geo::GeometryType::Point, reference,
                            {{"DrainID", gdb::FieldType::Integer}});
    workspace->StartEditing();
    auto areaInsert = areas->Insert(true);
    auto pathInsert = paths->Insert(true);
    auto outletInsert = outlets->Insert(true);
    // One number for each name in kParameters, in that order; a parameter added there needs its
    // value here and a higher bound in the loop below.
    const double values[] = {200'000, 300'000, 500'000, 1, 3, 2, 2, 40, 30};
    for (int k = 0; k < count; ++k) {
        // Starts a new row to the south after 300 squares: k = 301 lies in row 1, column 1, with
        // its corner at 502,000 east and 3,998,000 north.
        const double west = kWest + (k % 300) * 2000.0, north = kNorth - (k / 300) * 2000.0;
        auto area = areaInsert->CreateRowBuffer();
        area->SetShape(Box(west, north, 2000, 2000, reference));
        // The same number goes to the area, its flow path and its outlet below, which is what
        // links the three layers; it starts at 1.
        area->SetValue("DrainID", Variant(std::int32_t(k + 1)));
        area->SetValue("PeakFlow", Variant(800.0 + k % 100));
        // Every other area has no rainfall, beginning with the first, so the data holds both
        // filled and null values.
        area->SetValue("Rainfall", k % 2 ? Variant(1.5) : Variant::Null());
        area->SetValue("FireFactor", Variant(3.0));
        // Varies the parameters in a cycle of seven areas, by up to 6 percent: AreaBurnedLow runs
        // from 200,000 to 212,000.
        for (int p = 0; p < 9; ++p)
            area->SetValue(kParameters[p], Variant(values[p] * (1 + (k % 7) * 0.01)));
        areaInsert->InsertRow(*area);
        auto path = pathInsert->CreateRowBuffer();
        // A diagonal from near the square's upper-left corner, ending 900 m in from both sides.
        // The outlet point below has the coordinates of that end, so it lies exactly on its path
        // and inside its area.
        auto line =
            geo::Geometry::MakePolyline({{{west + 10, north - 10}, {west + 900, north - 900}}});
        line.SetSpatialReference(reference);
        path->SetShape(line);
        path->SetValue("DrainID", Variant(std::int32_t(k + 1)));
        path->SetValue("SlpFtMi", Variant(500.0));
        pathInsert->InsertRow(*path);
        auto outlet = outletInsert->CreateRowBuffer();
        auto point = geo::Geometry::MakePoint({west + 900, north - 900});
        point.SetSpatialReference(reference);
        outlet->SetShape(point);
        outlet->SetValue("DrainID", Variant(std::int32_t(k + 1)));
        outletInsert->InsertRow(*outlet);
    }
    // The list holds the addresses of the cursor handles, so reset lets go of the cursors
    // themselves; all three have to be finished before the shared session ends.
    for (auto* insert : {&areaInsert, &pathInsert, &outletInsert}) {
        (*insert)->Flush();
        insert->reset();
    }
    workspace->StopEditing(true);
}

// Reads every grid once and writes nine fields of every basin in one session.
double ParametersBaseline(const std::filesystem::path& folder)
{
    // The clock covers the whole of the work, from opening the first grid to closing the edit
    // session, and includes adding the fields.
    const auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (const char* grid : kGrids) {
        const auto cells =
            raster::RasterDataset::Open(folder / (std::string(grid) + ".tif")).Read();
        // The grids differ in cell type, so the count is taken by visiting whichever type was
        // read. The sum becomes the value written to the basins, 7 x 16 million = 112 million at
        // the default size, which ties the writing to the reading.
        sum += double(std::visit([](const auto& g) { return g.CellCount(); }, cells));
    }
    auto workspace = gdb::Workspace::Open((folder / "basins.gpkg").string());
    auto areas = workspace->OpenFeatureClass("DrainageArea");
    // WriteBasins makes the layer without these fields, so they are added here; a name already
    // present is kept. This comes before StartEditing, which keeps the change of the table out of
    // the edit session.
    for (const char* name : kParameters)
        if (areas->FindField(name) < 0)
            areas->AddField(gdb::Field::Make(name, gdb::FieldType::Double, 14, 0, 2));
    workspace->StartEditing();
    auto cursor = areas->Update();
    while (const auto row = cursor->NextRow()) {
        for (const char* name : kParameters)
            row->SetValue(name, Variant(sum));
        cursor->UpdateRow(*row);
    }
    // The update cursor is let go before the session ends, as in the functions that write the
    // data.
    cursor.reset();
    workspace->StopEditing(true);
    return Seconds(start);
}

// Reads the drainage areas once and writes twelve fields of each in one session.
double AreasBaseline(const std::filesystem::path& folder)
{
    const auto start = std::chrono::steady_clock::now();
    auto workspace = gdb::Workspace::Open((folder / "areas.gpkg").string());
    auto areas = workspace->OpenFeatureClass("DrainageArea");
    workspace->StartEditing();
    auto cursor = areas->Update();
    while (const auto row = cursor->NextRow()) {
        // One parameter is read from each area and its value copied to all twelve outputs, so the
        // time is that of reading and writing rows, with no computation between.
        const double low = row->Value("AreaBurnedLow").ToDouble();
        for (const char* name : kOutputs)
            row->SetValue(name, Variant(low));
        cursor->UpdateRow(*row);
    }
    cursor.reset();
    workspace->StopEditing(true);
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: debris_flow_bench DIR [SIDE] [BASINS] [AREAS]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int side = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int basins = argc > 3 ? std::atoi(argv[3]) : 5000;
    const int count = argc > 4 ? std::atoi(argv[4]) : 100'000;
    std::filesystem::create_directories(folder);
    auto start = std::chrono::steady_clock::now();
    // The baselines need all of this data, so it is written first and timed apart from them.
    WriteGrids(folder, side);
    WriteBasins(folder / "basins.gpkg", side, basins);
    WriteAreas(folder / "areas.gpkg", count);
    std::printf("data: 7 grids of %d x %d cells, %d basins, %d drainage areas (%.1f s)\n", side,
                side, basins, count, Seconds(start));
    // The baseline runs while the arguments are evaluated, so its line appears when it has
    // finished. It also changes the data: basins.gpkg keeps the nine fields with the cell count in
    // them.
    std::printf("baseline: read the 7 grids, write 9 fields of each basin   %8.2f s\n",
                ParametersBaseline(folder));
    // Leaves the twelve outputs filled in areas.gpkg, so whatever uses the folder afterwards finds
    // values there instead of empty fields.
    std::printf("baseline: read the drainage areas, write 12 fields of each %8.2f s\n",
                AreasBaseline(folder));
    return 0;
}
