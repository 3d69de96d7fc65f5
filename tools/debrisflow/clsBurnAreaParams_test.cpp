/*
 * Runs the burned-area command on four small basins and compares what it stores with a recount
 * made cell by cell. The grids come from formulas of row and column, so the same functions feed
 * both the layers under test and the expected values. Each test adds grids and drainage areas,
 * scripts the input form, runs the command and then reads the messages and the stored fields back.
 * One test covers a selection followed by a full run, the other a burn grid in degrees, which must
 * leave the fields empty.
 */
#include "platform/geometry/Geometry.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/StoredDecimals.h"
#include "tools/debrisflow/DebrisFlowTestFixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tools::debrisflow
{
namespace
{

using platform::geometry::Geometry;
using platform::raster::Grid;
using terrain::testing_support::CellX;
using terrain::testing_support::CellY;

constexpr int kRows = 16, kCols = 16;
constexpr float N = -9999.0f;

// The grids' cells: burn classes 0 to 5 with NoData, and a value grid per parameter, k telling
// them apart. Drainage has no data in rows 3 and 4, cols 2 and 3 (drainage area 4).
Grid<std::int16_t> BurnGrid()
{
    Grid<std::int16_t> g(platform::raster::GridGeometry(0, 0, 1, kCols, kRows), 0, -1);
    // Cells on the diagonals where r + c is 0, 11 or 22 are NoData. The others spread over six
    // classes, for instance r = 1 and c = 2 give 13 % 6 = 1; classes 0, 1 and 5 are there to be
    // left out of the burned areas.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            g(r, c) = (r + c) % 11 == 0 ? std::int16_t(-1) : std::int16_t((r * 7 + c * 3) % 6);
    return g;
}

// k moves the phase of the sine, the offset and the holes, so a mean taken from the wrong layer
// does not match: with r = 0 and c = 0, k = 1 gives sin(1) + 1, about 1.84, and k = 2 gives sin(2)
// + 2, about 2.91.
Grid<float> ValueGrid(int k)
{
    Grid<float> g(platform::raster::GridGeometry(0, 0, 1, kCols, kRows), 0, N);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const bool hole =
                (r * 5 + c + k) % 13 == 0 || (k == 3 && r >= 3 && r <= 4 && c >= 2 && c <= 3);
            g(r, c) = hole ? N : float(std::sin(r * 0.7 + k) + c * 0.1 + k);
        }
    return g;
}

Geometry Polygon(std::vector<platform::geometry::Point> points)
{
    points.push_back(points.front());
    return Geometry::MakePolygon({std::move(points)});
}

// Three basins that share edges across the grid, and a fourth inside the first. Their corners
// lie off the cells' centres and edges.
std::vector<Geometry> Basins()
{
    const double x0 = 500000, y0 = 4000000;
    return {
        Polygon({{x0 + 3.7, y0 - 2.1},
                 {x0 + 251.3, y0 - 5.4},
                 {x0 + 212.9, y0 - 471.2},
                 {x0 + 8.3, y0 - 455.6}}),
        Polygon({{x0 + 251.3, y0 - 5.4}, {x0 + 476.2, y0 - 9.8}, {x0 + 212.9, y0 - 471.2}}),
        Polygon({{x0 + 476.2, y0 - 9.8}, {x0 + 474.4, y0 - 466.1}, {x0 + 212.9, y0 - 471.2}}),
        Polygon(
            {{x0 + 65, y0 - 85}, {x0 + 115, y0 - 85}, {x0 + 115, y0 - 145}, {x0 + 65, y0 - 145}})};
}

// The two lists run in step, and their index is the k of ValueGrid: 3 is the drainage grid with
// the extra hole, 5 the grid whose mean is stored as a percentage.
const char* const kValueLayers[] = {"WshSorting",  "WshOrganic", "WshPermeability",
                                    "WshDrainage", "WshSlope",   "WshSlopeGE30"};
const char* const kValueFields[] = {"Sorting",  "OrganicMatter", "Permeability",
                                    "Drainage", "SLPPCT",        "SLPPCT30"};

class BurnAreaParams : public testing_support::DebrisFlowTest
{
  protected:
    void AddGrids()
    {
        AddGrid("WshBurn", BurnGrid());
        for (int k = 0; k < 6; ++k)
            AddGrid(kValueLayers[k], ValueGrid(k));
    }

    // The layers of the request chosen on the framework's dialog by their names.
    void RunWithLayersByName()
    {
        // The answers are set up before Run, because the form shows while the command is running.
        auto& script = ui().WhenFormShows("frmInputs");
        // The position of a tag is the index of its combo box, so the order here has to follow
        // that of the form's inputs.
        const char* const tags[] = {"DrainageArea", "WshSlope",   "WshSlopeGE30",    "WshBurn",
                                    "WshSorting",   "WshOrganic", "WshPermeability", "WshDrainage"};
        for (int i = 0; i < 8; ++i)
            script.Choose("CboInputs(" + std::to_string(i) + ")", tags[i]);
        script.Press("cmdOK");
        Run("clsBurnAreaParams");
    }

    // A plain loop over every cell with GEOS's point-in-polygon test.
    static testing_support::StoredValues Expected(const Geometry& basin)
    {
        const auto burn = BurnGrid();
        double burned[3] = {0, 0, 0};
        double sums[6] = {}, counts[6] = {};
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                if (!basin.Contains(Geometry::MakePoint({CellX(c), CellY(r)})))
                    continue;
                // NoData reads as -1 and drops out through the class test, without a test of its
                // own.
                const int v = burn(r, c);
                // Classes 2, 3 and 4 go to slots 0, 1 and 2, low, moderate and high: three cells
                // of class 3 make 2700 in burned[1].
                if (v >= 2 && v <= 4)
                    burned[v - 2] += 900;
                for (int k = 0; k < 6; ++k) {
                    const auto grid = ValueGrid(k);
                    // A hole takes the cell out of this one mean only, which is why every
                    // parameter keeps its own count.
                    if (!grid.IsNoData(r, c)) {
                        sums[k] += grid(r, c);
                        ++counts[k];
                    }
                }
            }
        testing_support::StoredValues values = {{"AreaBurnedLow", burned[0]},
                                                {"AreaBurnedMod", burned[1]},
                                                {"AreaBurnedHigh", burned[2]}};
        // A parameter without a single cell gets no entry, so the comparison of sizes demands that
        // its field is empty too. The last mean is scaled from a fraction to per cent, 0.25
        // becoming 25.
        for (int k = 0; k < 6; ++k)
            if (counts[k] > 0)
                values[kValueFields[k]] = sums[k] / counts[k] * (k == 5 ? 100 : 1);
        return values;
    }

    static void ExpectValues(const testing_support::StoredValues& actual,
                             const testing_support::StoredValues& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (const auto& [name, value] : expected) {
            ASSERT_TRUE(actual.count(name)) << name;
            // The parameters' fields keep 2 decimals.
            EXPECT_EQ(platform::testkit::StoredWithDecimals(actual.at(name), value, 2), "") << name;
        }
    }
};

TEST_F(BurnAreaParams, BurnedAreasAndMeansOfEveryBasinOrOfTheSelectedOnes)
{
    AddGrids();
    const auto layer = AddDrainageAreas(Basins());
    const auto basins = Basins();
    // The selection of one basin comes first, while all the fields are still empty; after a full
    // run the other basins would hold values and the check on them could not pass.
    const std::vector<std::vector<std::int64_t>> selections = {{2}, {}};
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.size());
        layer->SetSelection(selection);
        RunWithLayersByName();
        const auto stored = ReadAreas();
        ASSERT_EQ(stored.size(), 4u);
        if (!selection.empty()) {
            EXPECT_EQ(Messages(),
                      std::vector<std::string>{
                          "Debris Flow Parameters computation successfully completed!"});
            ExpectValues(stored.at(2), Expected(basins[1]));
            for (const std::int64_t other : {1, 3, 4})
                EXPECT_TRUE(stored.at(other).empty()) << other;
            continue;
        }
        // The nested basin has no drainage data: it gets none, and the message says so.
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{
                      "The following parameters could not be computed: \r\nDrainage (drainage "
                      "area 4)",
                      "Debris Flow Parameters computation successfully completed!"}));
        for (std::int64_t oid = 1; oid <= 4; ++oid) {
            SCOPED_TRACE(oid);
            ExpectValues(stored.at(oid), Expected(basins[std::size_t(oid - 1)]));
        }
        // The nested basin counts its cells in full, inside the basin that holds it too.
        EXPECT_GT(stored.at(4).at("Sorting"), 0);
        EXPECT_EQ(stored.at(4).count("Drainage"), 0u);
    }
}

TEST_F(BurnAreaParams, AGeographicBurnGridStopsTheRunBeforeAnythingIsWritten)
{
    // The value grids are the same as in the other test, which leaves the burn grid as the sole
    // cause of the stop.
    for (int k = 0; k < 6; ++k)
        AddGrid(kValueLayers[k], ValueGrid(k));
    // The burn grid in degrees.
    auto burn = BurnGrid();
    burn.SetGeometry(platform::raster::GridGeometry(-105.0, 36.0, 0.001, kCols, kRows));
    const auto path = Folder() / "input" / "WshBurn.tif";
    platform::raster::RasterDataset::Create(path, platform::raster::AnyGrid(burn),
                                            platform::raster::SpatialReference::FromEpsg(4326).wkt);
    app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Raster, "WshBurn",
        platform::host::DataSource{(Folder() / "input").string(), "WshBurn", "GeoTIFF"}));
    AddDrainageAreas(Basins());
    RunWithLayersByName();
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Please specify the spatial reference in projected coordinate system and try "
                  "again!",
                  "DebrisFlowParametersWk:20003:Problem with the WshBurn layer's spatial "
                  "reference!",
                  "Error occurred while Debris Flow Parameters computation!"}));
    for (const auto& [oid, values] : ReadAreas())
        EXPECT_TRUE(values.empty()) << oid;
}

} // namespace
} // namespace tools::debrisflow
