/*
 * Checks parameter extraction per watershed against independent cell-by-cell statistics, along
 * with the unit factors, reference checks and map drawing behind it. The shared fixture pairs a
 * definition in one collection with a raster-backed parameter in another under the same tag, and
 * passes both to the extraction with a data collection that carries the current feature and
 * gathers messages. Some tests go through a feature class and read the stored fields back; others
 * extract for a single polygon and read the value from the definition. The last tests need no
 * extraction: they compare conversion factors and message texts directly.
 */
#include "basin/params/ExtractParams.h"
#include "basin/params/ParamsTestData.h"
#include "basin/params/SupportingData.h"
#include "basin/params/UnitConvertor.h"
#include "basin/params/WshParam.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Surface.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

namespace basin::params
{
namespace
{

using namespace testing_support;
using framework::QvField;
using framework::QvFields;
using platform::com::Variant;

// A parameter definition as the configuration holds it.
std::shared_ptr<QvField> Definition(const std::string& tag, const std::string& params)
{
    auto field = QvFields::Create(tag, framework::E_Check, 3);
    // The settings are one string of KEY=VALUE pairs separated by semicolons, such as
    // COMPMETHOD=MEAN;UNITS=FT.
    field->SetAdditionalParams(params);
    return field;
}

// Holds the three collections each extraction call works on. They are members, so everything a
// test adds stays until the test ends or replaces them.
class Extraction : public ParamsTest
{
  protected:
    // Adds a parameter over a raster, as the set-up builds it: its Name as the only key and
    // its method as the only option type.
    void AddParameter(const std::string& tag, const std::string& method, const std::string& units,
                      const raster::RasterDataset& raster)
    {
        // UNITS is left out altogether when no unit is given, which is how a test asks for
        // unconverted values.
        fields.Add(
            Definition(tag, "COMPMETHOD=" + method + (units.empty() ? "" : ";UNITS=" + units)),
            tag);
        auto parameter = std::make_shared<WshParam>();
        // The tag given here must equal the key used for the definition above, since it is what
        // links a parameter with its definition.
        parameter->init(tag, method);
        parameter->SetpRaster(raster);
        params.Add(Variant(parameter), parameter->sKeys);
    }
    // Runs the extraction over every watershed of the class and returns the values written,
    // per feature, field by field.
    std::vector<std::vector<std::optional<double>>> Run(gdb::FeatureClass& watersheds,
                                                        const raster::RasterDataset& templateRaster,
                                                        const std::vector<std::string>& names)
    {
        ExtractParams extract;
        std::vector<std::vector<std::optional<double>>> values;
        auto cursor = watersheds.Update(nullptr, false);
        while (auto feature = cursor->NextRow()) {
            // The current feature has to be in the data collection before the extraction runs, so
            // it is replaced on every pass.
            data.SetValue(AsVariant(feature), "LOCALFEATURE");
            std::string note;
            // A failure prints the note and the loop goes on, so one bad watershed does not hide
            // the results of the others.
            EXPECT_TRUE(extract.ExtParametersByFeatureG(nullptr, *feature, &templateRaster, fields,
                                                        note, &params, &data))
                << note;
        }
        // A second cursor reads the rows again, so the tests compare what reached the class and
        // not what the feature object held in memory.
        auto read = watersheds.Search(nullptr, false);
        while (auto feature = read->NextRow()) {
            std::vector<std::optional<double>> row;
            for (const auto& name : names) {
                const Variant v = feature->Value(name);
                // Null and empty fields become an empty optional, which keeps "nothing written"
                // apart from a written zero.
                row.push_back(v.IsNull() || v.IsEmpty() ? std::nullopt
                                                        : std::optional<double>(v.ToDouble()));
            }
            values.push_back(row);
        }
        return values;
    }

    // Definitions by tag; the extraction also writes its results and, for a range, the minimum and
    // maximum into them.
    QvFields fields;
    framework::common::dCollection params;
    // Carries LOCALFEATURE in and the accumulated MSG text out, so reusing it across calls keeps
    // earlier messages.
    framework::common::dCollection data;
};

TEST_F(Extraction, StatisticsOfEveryWatershedEqualACellByCellComputationInEveryUnitSystem)
{
    for (const DataSystem& system : {MetricSystem(), FeetSystem(), FeetOverMetresSystem()}) {
        SCOPED_TRACE(system.name);
        // Each system gets its own folder because the raster file names are the same in every
        // pass.
        const auto folder = Folder() / system.name;
        std::filesystem::create_directories(folder);
        TestSurface surface(folder, system);
        // The slope grid in percent (its Z factor turns the Z unit into map units) and the
        // steep-cell grid made from it.
        const double zFactor =
            system.zMetresPerUnit.value_or(system.metresPerUnit) / system.metresPerUnit;
        // The analysis grid is the DEM's own lattice, so slope and steep cells coincide with
        // elevation cells and one polygon selects the same cells in all three.
        const auto env =
            platform::analysis::AnalysisEnvironment::FromGrid(surface.lattice, surface.sr->Wkt());
        const auto slope = platform::analysis::Slope(
            surface.dem, platform::analysis::SlopeUnit::PercentRise, zFactor, env);
        // The comparison yields 1 for slopes of at least 30 percent and 0 below, so the sum of
        // this grid is the number of steep cells.
        const auto steep = std::get<raster::Grid<std::uint8_t>>(
            platform::analysis::GreaterThanEqual(slope, 30.0, env));
        const auto slopeDataset =
            platform::testkit::WriteGeoTiff(folder / "slope.tif", slope, surface.sr->Wkt());
        const auto steepDataset =
            platform::testkit::WriteGeoTiff(folder / "steep.tif", steep, surface.sr->Wkt());

        // The fixture's collections outlive one pass of the loop; without fresh ones the same tags
        // would be added again beside rasters of the previous system.
        fields = QvFields();
        params = framework::common::dCollection();
        AddParameter("ELEVMEAN", "MEAN", "", *surface.demDataset);
        AddParameter("ELEVFT", "MEAN", "FT", *surface.demDataset);
        AddParameter("ELEVMINM", "MIN", "M", *surface.demDataset);
        AddParameter("RELIEFM", "RANGE", "M", *surface.demDataset);
        AddParameter("CELLS", "COUNT", "", *surface.demDataset);
        AddParameter("SLOPEMEAN", "MEAN", "", slopeDataset);
        AddParameter("STEEPPCT", "PERCENT", "", steepDataset);
        AddParameter("STEEPFRAC", "FRACTION", "", steepDataset);
        AddParameter("STEEPKM2", "AREA", "KM2", steepDataset);
        // The order matters: it fixes the columns Run returns, so v[0] is ELEVMEAN and v[8] is
        // STEEPKM2 in the checks below.
        const std::vector<std::string> names{"ELEVMEAN", "ELEVFT",    "ELEVMINM",
                                             "RELIEFM",  "CELLS",     "SLOPEMEAN",
                                             "STEEPPCT", "STEEPFRAC", "STEEPKM2"};
        auto watersheds = surface.WatershedClass(names);
        const auto values = Run(*watersheds, *surface.demDataset, names);

        // With no Z unit the map unit stands in for it, the same assumption the conversion reports
        // in its Z-unit note.
        const double zMetres = system.zMetresPerUnit.value_or(system.metresPerUnit);
        const auto polygons = surface.Watersheds();
        ASSERT_EQ(values.size(), polygons.size());
        // The bound stops before the last polygon, the sliver, which has no cells for
        // StatisticsInside to count and is checked separately.
        for (std::size_t i = 0; i + 1 < polygons.size(); ++i) {
            SCOPED_TRACE("watershed " + std::to_string(i + 1));
            const auto elevation = StatisticsInside(surface.dem, polygons[i]);
            const auto slopes = StatisticsInside(slope, polygons[i]);
            const auto steepCells = StatisticsInside(steep, polygons[i]);
            // Guards the comparisons: a polygon with hardly any cells would make the means and
            // extremes below a weak check.
            ASSERT_GT(elevation.count, 20);
            const auto& v = values[i];
            EXPECT_NEAR(*v[0], elevation.Mean(), 1e-4);
            // Z units to metres, then metres to feet. In the feet-over-metres system zMetres is 1,
            // so a mix-up with the horizontal foot would show here.
            EXPECT_NEAR(*v[1], elevation.Mean() * zMetres * kFoot, 1e-4);
            EXPECT_NEAR(*v[2], elevation.minimum * zMetres, 1e-4);
            EXPECT_NEAR(*v[3], (elevation.maximum - elevation.minimum) * zMetres, 1e-4);
            EXPECT_EQ(*v[4], double(elevation.count));
            EXPECT_NEAR(*v[5], slopes.Mean(), 1e-4);
            // Percent and fraction share one ratio: 12 steep cells out of 40 would give 30 here
            // and 0.3 in the next check.
            EXPECT_NEAR(*v[6], 100.0 * steepCells.sum / double(steepCells.count), 1e-9);
            EXPECT_NEAR(*v[7], steepCells.sum / double(steepCells.count), 1e-9);
            // The cell side in kilometres, squared below for the area: a 30 m cell has a side of
            // 0.03 and covers 0.0009 square kilometres.
            const double cellSide = system.cellSize * system.metresPerUnit / 1000.0;
            EXPECT_NEAR(*v[8], steepCells.sum * cellSide * cellSide, 1e-9);
        }
        // The sliver holds no cell centre: every parameter takes the cell under its centroid.
        const auto& sliver = values.back();
        const auto centre = polygons.back().Centroid();
        // Columns count rightwards from x0 and rows downwards from y0, hence the swapped
        // subtraction for the row. The cast truncates, which picks the containing cell as long as
        // the centroid lies inside the grid.
        const auto col = std::int64_t((centre.x - surface.x0) / system.cellSize);
        const auto row = std::int64_t((surface.y0 - centre.y) / system.cellSize);
        EXPECT_NEAR(*sliver[0], surface.dem(row, col), 1e-4);
        EXPECT_NEAR(*sliver[1], surface.dem(row, col) * zMetres * kFoot, 1e-3);
        // A single cell is both minimum and maximum, so the range is exactly zero.
        EXPECT_EQ(*sliver[3], 0.0);
        // For the same reason the percentage can only be 0 or 100.
        EXPECT_EQ(*sliver[6], steep(row, col) ? 100.0 : 0.0);
    }
}

TEST_F(Extraction, RangeStoresTheConvertedMinimumAndMaximumWithTheDefinition)
{
    TestSurface surface(Folder(), FeetSystem());
    AddParameter("RELIEFFT", "RANGE", "FT", *surface.demDataset);
    auto polygon = surface.Watersheds()[0];
    ExtractParams extract;
    std::string note;
    ASSERT_TRUE(extract.ExtParametersByPolyG(nullptr, &polygon, &*surface.demDataset, fields, note,
                                             &params, &data));
    const auto stats = StatisticsInside(surface.dem, polygon);
    // Feet per Z unit for data in US survey feet: about 0.3048006 x 3.281 = 1.00005. The result is
    // not exactly 1, so even a feet-to-feet request changes the value slightly.
    const double f = 1200.0 / 3937.0 * kFoot;
    // A range keeps its two ends as MINVALUE and MAXVALUE beside the definition's settings, in the
    // requested unit like the difference itself.
    auto stored = fields.Item("RELIEFFT")->GetAdditionalParams();
    EXPECT_NEAR(stored->GetValue("MINVALUE").ToDouble(), stats.minimum * f, 1e-6);
    EXPECT_NEAR(stored->GetValue("MAXVALUE").ToDouble(), stats.maximum * f, 1e-6);
    EXPECT_NEAR(std::stod(fields.Item("RELIEFFT")->Value()), (stats.maximum - stats.minimum) * f,
                1e-6);
}

TEST_F(Extraction, UnitsTheProgramCannotApplyAreReportedOnceAndLeaveTheValueUnconverted)
{
    // The empty last entry means no Z unit, which triggers the assumption note; the map unit is
    // the metre, so the factor for FT is still known.
    TestSurface surface(Folder(), {"plain", "EPSG:32611", 30.0, 1.0, std::nullopt});
    AddParameter("ELEVMI3", "MEAN", "MI3", *surface.demDataset);
    AddParameter("ELEVFT", "MEAN", "FT", *surface.demDataset);
    ExtractParams extract;
    // Both passes share the data collection. The second would double every message line if the
    // extraction did not check for text already there.
    for (int pass = 0; pass < 2; ++pass) {
        auto polygon = surface.Watersheds()[0];
        std::string note;
        ASSERT_TRUE(extract.ExtParametersByPolyG(nullptr, &polygon, &*surface.demDataset, fields,
                                                 note, &params, &data));
    }
    const auto stats = StatisticsInside(surface.dem, surface.Watersheds()[0]);
    // The unknown code leaves the mean in raster units, while the FT parameter beside it is still
    // converted: one failure does not affect the next parameter.
    EXPECT_NEAR(std::stod(fields.Item("ELEVMI3")->Value()), stats.Mean(), 1e-4);
    EXPECT_NEAR(std::stod(fields.Item("ELEVFT")->Value()), stats.Mean() * kFoot, 1e-4);
    // ELEVMI3 adds two lines, the refused unit and the Z-unit assumption; ELEVFT adds only the
    // assumption. The lines follow the order in which the parameters were added.
    EXPECT_EQ(data.GetValueString("MSG"),
              "Unit conversion was not performed for parameter ELEVMI3 because Conversion to unit "
              "\"MI3\" is not handled by the program.for the raster dem.\r\n"
              "ELEVMI3 computed with the assumption that Z-unit=XY unit for the raster dem.\r\n"
              "ELEVFT computed with the assumption that Z-unit=XY unit for the raster dem.");
}

TEST_F(Extraction, MissingPolygonParametersOrFieldsAreReportedWithoutWriting)
{
    TestSurface surface(Folder(), MetricSystem());
    AddParameter("ELEVMEAN", "MEAN", "", *surface.demDataset);
    // A recognisable old value tells "left alone" from "emptied": the call without a polygon must
    // keep it, and the call without parameters must clear it.
    fields.Item("ELEVMEAN")->SetValue("old");
    ExtractParams extract;
    std::string note;
    EXPECT_FALSE(extract.ExtParametersByPolyG(nullptr, nullptr, &*surface.demDataset, fields, note,
                                              &params, &data));
    EXPECT_EQ(note, "");
    EXPECT_EQ(fields.Item("ELEVMEAN")->Value(), "old");

    auto polygon = surface.Watersheds()[0];
    // With the last two arguments left out the polygon call still succeeds, but it has no
    // parameter to compute from and empties the definition's value.
    EXPECT_TRUE(
        extract.ExtParametersByPolyG(nullptr, &polygon, &*surface.demDataset, fields, note));
    EXPECT_EQ(fields.Item("ELEVMEAN")->Value(), "");

    auto watersheds = surface.WatershedClass({"ELEVMEAN"});
    auto feature = watersheds->GetFeature(1);
    // Unlike the polygon call above, the feature call refuses to run without the parameter
    // collection and says so in the note.
    EXPECT_FALSE(extract.ExtParametersByFeatureG(nullptr, *feature, &*surface.demDataset, fields,
                                                 note, nullptr, &data));
    EXPECT_EQ(note, "|dWshParams is needed.");

    // A definition that is not required is emptied and its field is left alone.
    fields.Item("ELEVMEAN")->SetRequired(false);
    // Stored in the class first, so the check at the end can tell an untouched field from one
    // overwritten with null.
    feature->SetValue("ELEVMEAN", Variant(7.5));
    feature->Store();
    EXPECT_TRUE(extract.ExtParametersByFeatureG(nullptr, *feature, &*surface.demDataset, fields,
                                                note, &params, &data));
    EXPECT_EQ(fields.Item("ELEVMEAN")->Value(), "");
    // The feature is fetched again, so the check sees the stored row and not the object the
    // extraction was given.
    EXPECT_EQ(watersheds->GetFeature(1)->Value("ELEVMEAN").ToDouble(), 7.5);
}

TEST_F(Extraction, AreaOfAClassRasterCountsTheCellsOfTheZoneLattice)
{
    // The class raster is three times coarser than the template: its cells are counted on the
    // template's cells, so the area is that count times the template's cell area.
    TestSurface surface(Folder(), MetricSystem());
    // Starting from a copy keeps the template's origin; only the cell size and the counts change,
    // so each coarse cell covers exactly three by three template cells.
    raster::GridGeometry coarse = surface.lattice;
    coarse.cellWidth *= 3;
    coarse.cellHeight *= 3;
    // The extra cell covers the remainder of the integer division: a side of 40 would need 14
    // coarse cells, since 13 cover only 39.
    coarse.cols = coarse.rows = TestSurface::kSide / 3 + 1;
    raster::Grid<std::uint8_t> classes(coarse, 0, 255);
    // A checkerboard of 0 and 1 makes neighbouring cells differ, so an error in lining up the two
    // grids changes the count.
    for (std::int64_t r = 0; r < coarse.rows; ++r)
        for (std::int64_t c = 0; c < coarse.cols; ++c)
            classes(r, c) = std::uint8_t((r + c) % 2);
    const auto classDataset =
        platform::testkit::WriteGeoTiff(Folder() / "classes.tif", classes, surface.sr->Wkt());
    AddParameter("CLASSKM2", "AREA", "KM2", classDataset);
    auto polygon = surface.Watersheds()[0];
    ExtractParams extract;
    std::string note;
    ASSERT_TRUE(extract.ExtParametersByPolyG(nullptr, &polygon, &*surface.demDataset, fields, note,
                                             &params, &data));
    // The same cells, counted on the template's lattice by a plain loop.
    raster::Grid<std::uint8_t> fine(surface.lattice, 0, 255);
    // Integer division maps rows 0 to 2 to coarse row 0, rows 3 to 5 to row 1, and so on. Cells
    // without DEM data are left out, because the zone is built on the template.
    for (std::int64_t r = 0; r < fine.Rows(); ++r)
        for (std::int64_t c = 0; c < fine.Cols(); ++c)
            fine(r, c) = surface.dem.IsNoData(r, c) ? 255 : classes(r / 3, c / 3);
    const auto inClass = StatisticsInside(fine, polygon);
    // The area uses the template's 0.03 km cell side, not the 0.09 km side of the class raster.
    EXPECT_NEAR(std::stod(fields.Item("CLASSKM2")->Value()), inClass.sum * 0.03 * 0.03, 1e-12);
}

TEST_F(Extraction, OptionTypesOutsideTheStatisticsAndTheFallbackPaths)
{
    TestSurface surface(Folder(), MetricSystem());
    // A value raster with NoData inside the watershed: without ignoring NoData the zone gets no
    // statistics row, and the band statistics of the masked raster take over.
    auto holes = surface.dem;
    // One missing cell is enough to take the zone down the fallback path once NoData is no longer
    // ignored.
    holes(4, 4) = TestSurface::kNoData;
    const auto holed =
        platform::testkit::WriteGeoTiff(Folder() / "holes.tif", holes, surface.sr->Wkt());
    raster::Grid<std::uint8_t> ones(surface.lattice, 1, 255);
    const auto allOnes =
        platform::testkit::WriteGeoTiff(Folder() / "ones.tif", ones, surface.sr->Wkt());
    // The method name is lower case on purpose. PERCENT would give 100 on a raster of ones, but
    // the expected result is the plain value 1, so the match depends on case.
    AddParameter("LOWER", "percent", "", allOnes);
    AddParameter("NONE", "", "", *surface.demDataset);
    AddParameter("MASKEDMAX", "MAX", "", holed);
    AddParameter("MASKEDSUM", "SUM", "", holed);
    auto polygon = surface.Watersheds()[0];
    ExtractParams extract;
    // Has to be set before the call; with NoData ignored the holed raster would get an ordinary
    // statistics row.
    extract.bIgnoreNoData = false;
    std::string note;
    ASSERT_TRUE(extract.ExtParametersByPolyG(nullptr, &polygon, &*surface.demDataset, fields, note,
                                             &params, &data));
    EXPECT_EQ(fields.Item("LOWER")->Value(), "1");
    // The result is kept in two places, the definition and the parameter object, and both must
    // agree.
    EXPECT_EQ(ObjectOf<WshParam>(params, "LOWER")->Value, "1");
    EXPECT_EQ(fields.Item("NONE")->Value(), "");
    // Band statistics include a maximum, so this parameter still gets a value. They supply no sum,
    // so MASKEDSUM below ends up empty.
    EXPECT_NEAR(std::stod(fields.Item("MASKEDMAX")->Value()),
                StatisticsInside(holes, polygon).maximum, 1e-4);
    EXPECT_EQ(fields.Item("MASKEDSUM")->Value(), "");

    // Keys and option types split at the separator.
    WshParam parameter;
    // The trailing comma counts: "A,B," splits into three keys, the last one empty.
    parameter.init("A,B,", "MEAN");
    EXPECT_EQ(parameter.nKeys, 3);
    EXPECT_EQ(parameter.ArrKeys(), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(parameter.ArrOptTypes(), (std::vector<std::string>{"MEAN"}));
}

TEST_F(Extraction, ATemplateThatCannotBeReadFailsTheWatershedWithANote)
{
    TestSurface surface(Folder(), MetricSystem());
    AddParameter("ELEVMEAN", "MEAN", "", *surface.demDataset);
    auto watersheds = surface.WatershedClass({"ELEVMEAN"});
    // The dataset object is made while the file exists and the file is deleted afterwards, so the
    // failure comes when the extraction reads it.
    const auto copy =
        platform::testkit::WriteGeoTiff(Folder() / "gone.tif", surface.dem, surface.sr->Wkt());
    std::filesystem::remove(Folder() / "gone.tif");
    auto feature = watersheds->GetFeature(1);
    ExtractParams extract;
    // Text already in the note must survive, as the extraction appends to it and does not replace
    // it.
    std::string note = "|earlier";
    EXPECT_FALSE(
        extract.ExtParametersByFeatureG(nullptr, *feature, &copy, fields, note, &params, &data));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The error text after the prefix is not compared.
    EXPECT_EQ(note.rfind("|earlier|ExtParametersByPolyG=", 0), 0u) << note;
    EXPECT_TRUE(watersheds->GetFeature(1)->Value("ELEVMEAN").IsNull());
    // The default environment is the one before the call.
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

TEST_F(Extraction, TheFocusMapRedrawsTheKeptWatershedsAndShowsTheAnalysisExtent)
{
    TestSurface surface(Folder(), MetricSystem());
    // The constructor argument is the debug level, and the extent graphics checked below depend on
    // it.
    DebugHost debugHost(100);
    const auto& manager = debugHost.manager;
    auto map = debugHost.app->Document()->FocusMap();
    auto& screen = map->Screen();

    ExtractParams extract;
    const auto watersheds = surface.Watersheds();
    // Before InitEvents the object has no map to draw on, so this call must do nothing.
    extract.DrawPoly(watersheds[0]);
    EXPECT_TRUE(screen.Calls().empty());

    extract.InitEvents(debugHost.app->Document().get());
    EXPECT_TRUE(map->VerboseEvents());
    // Drawing needs both this flag and a connected document; the end of the test takes each away
    // in turn.
    extract.bDrawPolys = true;
    // Watershed 2 is used because it has a hole. No parameters were added, so the calls only
    // record polygons and show their extents.
    for (const std::size_t i : {0u, 2u}) {
        auto polygon = watersheds[i];
        std::string note;
        ASSERT_TRUE(extract.ExtParametersByPolyG(manager.get(), &polygon, &*surface.demDataset,
                                                 fields, note, &params, &data))
            << note;
    }
    // At debug level 100 each call puts its analysis extent on top of the map's graphics, a
    // red rectangle from the lower left corner, and refreshes the whole view.
    ASSERT_EQ(map->Graphics().Elements().size(), 2u);
    // The last element belongs to the second call, so it is compared with the envelope of
    // watershed 2.
    const auto& extent = *map->Graphics().Elements().back();
    ASSERT_TRUE(extent.symbol && extent.symbol->outline);
    EXPECT_EQ(extent.symbol->style, 1);
    EXPECT_EQ(
        std::tie(extent.symbol->color.red, extent.symbol->color.green, extent.symbol->color.blue),
        std::make_tuple(250, 30, 30));
    EXPECT_EQ(extent.symbol->outline->color.red, 255);
    EXPECT_EQ(extent.symbol->outline->width, 2.0);
    // Four corners plus the first one repeated to close the ring. The order is lower left, upper
    // left, upper right, lower right, so points 0 and 2 span the box.
    ASSERT_EQ(extent.points.size(), 5u);
    const auto box = watersheds[2].GetEnvelope();
    // The comparisons allow a larger rectangle, since the analysis extent may reach beyond the
    // polygon's envelope.
    EXPECT_LE(extent.points[0].x, box.xMin);
    EXPECT_LE(extent.points[0].y, box.yMin);
    EXPECT_GE(extent.points[2].x, box.xMax);
    EXPECT_GE(extent.points[2].y, box.yMax);
    EXPECT_EQ(extent.points[1].x, extent.points[0].x);
    EXPECT_EQ(extent.points[4], extent.points[0]);
    ASSERT_EQ(map->Refreshes().size(), 2u);
    EXPECT_FALSE(map->Refreshes().back().partial);
    // So far only map graphics exist; the watersheds themselves wait for the view's contents to
    // change.
    EXPECT_TRUE(screen.Calls().empty());

    // A change of the view's contents draws the computed watersheds, holes included, in the
    // red outline fill.
    map->ContentsChanged();
    ASSERT_EQ(screen.Calls().size(), 2u);
    const auto& drawn = screen.Calls()[1];
    EXPECT_EQ(drawn.kind, platform::host::DrawKind::Polygon);
    // Two ring starts mean that the outer ring and the hole went out in one draw call, so the hole
    // is not painted as a polygon of its own.
    EXPECT_EQ(drawn.ringStarts.size(), 2u);
    EXPECT_EQ(drawn.points.size(), watersheds[2].Part(0).size() + watersheds[2].Part(1).size());
    EXPECT_EQ(drawn.points[0].x, watersheds[2].Part(0)[0].x);
    EXPECT_EQ(drawn.symbol.style, 6);
    ASSERT_TRUE(drawn.symbol.outline);
    EXPECT_EQ(std::tie(drawn.symbol.outline->color.red, drawn.symbol.outline->color.green),
              std::make_tuple(250, 0));
    EXPECT_EQ(drawn.symbol.outline->width, 2.0);
    // Every drawing session that was opened on the screen must also have been closed.
    EXPECT_FALSE(screen.IsDrawing());

    extract.bDrawPolys = false;
    map->ContentsChanged();
    EXPECT_EQ(screen.Calls().size(), 2u);
    // The flag is switched back on so that only the disconnection can explain why the next change
    // draws nothing.
    extract.bDrawPolys = true;
    extract.TerminateEvents();
    map->ContentsChanged();
    EXPECT_EQ(screen.Calls().size(), 2u);
}

TEST(ExtractParamsConstants, NamesDefaultsAndRequiredFlags)
{
    EXPECT_EQ(ExtractParams::GetConst(8), "DrainageArea");
    EXPECT_EQ(ExtractParams::GetConst(0), "AREA2MI");
    // Index 25 is the last valid one; positions beyond it and negative ones give an empty string
    // and no error.
    EXPECT_EQ(ExtractParams::GetConst(25), "UNIT2MILES");
    EXPECT_EQ(ExtractParams::GetConst(26), "");
    EXPECT_EQ(ExtractParams::GetConst(-1), "");

    QvFields fields;
    fields.Add(Definition("ELEVFT", ""), "ELEVFT");
    // Without a field collection every name counts as required. With one, only the names it holds
    // do, whatever their case.
    EXPECT_TRUE(ExtractParams::FieldRequired(nullptr, "ANY"));
    EXPECT_TRUE(ExtractParams::FieldRequired(&fields, "elevft"));
    EXPECT_FALSE(ExtractParams::FieldRequired(&fields, "RELIEFFT"));

    ExtractParams extract;
    const std::vector<std::string> upper{"ELEVFT"}, lower{"elevft"};
    EXPECT_FALSE(extract.bIsDefaultField("elevft"));
    // The name is upper-cased before the comparison but the list entries are not, so a list has to
    // hold upper-case names; the lower-case list below therefore finds nothing.
    EXPECT_TRUE(extract.bIsDefaultField("elevft", &upper));
    EXPECT_FALSE(extract.bIsDefaultField("elevft", &lower));
}

// ---- Units -----------------------------------------------------------------------------------

TEST(UnitConvertorFactors, SinglePrecisionLiteralsWidened)
{
    const UnitConvertor convertor;
    // Exact equality is intended: the digits are those of a float such as 39.372f widened to
    // double. A double literal would differ from about the seventh digit and shift converted
    // results.
    EXPECT_EQ(convertor.Meter2OtherUnit(Inch), 39.37199783325195);
    EXPECT_EQ(convertor.Meter2OtherUnit(Foot), 3.2809998989105225);
    EXPECT_EQ(convertor.Meter2OtherUnit(Mile), 0.0006214014960057808);
    EXPECT_EQ(convertor.Meter2OtherUnit(MM), 1000.0);
    EXPECT_EQ(convertor.Meter2OtherUnit(CM), 100.0);
    EXPECT_EQ(convertor.Meter2OtherUnit(KM), 0.001);
    // An unknown unit number gives 0.0, which would wipe out any value multiplied by it.
    EXPECT_EQ(convertor.Meter2OtherUnit(6), 0.0);
    EXPECT_TRUE(convertor.MilesPerDegree().IsEmpty());
}

TEST(DatasetUnitConversion, LengthsAreasAndElevationsConvertForEveryPairOfUnits)
{
    const double usFoot = 1200.0 / 3937.0;
    // One row per request: the reference and unit going in, then the expected result, factors and
    // messages. linear applies to map units, value to elevations, and they differ where the two
    // units do.
    struct Case {
        std::string system;
        std::string unit;
        bool ok;
        double linear; // map units into the unit
        double value;  // Z values into the unit: linear x zFactor
        std::string msg;
        std::string zNote;
    };
    const std::string noZ = "Z-unit is not set: XY coordinate is used as Z-unit ";
    const std::vector<Case> cases{
        {"EPSG:32611+5703", "", true, 1, 1, "", ""},
        {"EPSG:2227+6360", "", true, 1, 1, "", ""},
        {"EPSG:32611+5703", "mi2 ", true, 0.0006214014960057808, 0.0006214014960057808, "", ""},
        {"EPSG:32611+5703", "FT", true, kFoot, kFoot, "", ""},
        {"EPSG:32611", "FT", true, kFoot, kFoot, "", noZ},
        {"EPSG:2227+6360", "FT", true, usFoot * kFoot, usFoot * kFoot, "", ""},
        // Feet across, metres up: the elevations need the metre, not the foot.
        {"EPSG:2227+5703", "FT", true, usFoot * kFoot, kFoot, "", ""},
        {"EPSG:32611+6360", "M", true, 1, usFoot, "", ""},
        {"EPSG:2227", "KM", true, usFoot * 0.001, usFoot * 0.001, "", noZ},
        {"EPSG:32611", "ACRE", true, std::sqrt(0.0002471), std::sqrt(0.0002471), "", noZ},
        {"EPSG:32611", "HECTARE", true, 0.01, 0.01, "", noZ},
        {"EPSG:32611", "FT/MI", true, 5280, 5280, "", noZ},
        {"EPSG:32611", "M/KM", true, 1000, 1000, "", noZ},
        {"EPSG:32611", "MI3", false, 1, 1,
         "Conversion to unit \"MI3\" is not handled by the program.", noZ},
        // Degrees across: no length factor exists, but elevations with a Z unit still convert.
        {"EPSG:4326+5703", "FT", false, 1, kFoot, "XY coordinate unit is not set ", ""},
        {"EPSG:4326", "FT", false, 1, 1, "XY coordinate unit is not set ", noZ},
        {"", "KM2", false, 1, 1, "XY coordinate unit is not set ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system + " " + c.unit);
        std::optional<platform::geometry::SpatialReference> reference;
        // An empty system name stands for a missing reference and leads to a null pointer below.
        if (!c.system.empty())
            reference = platform::geometry::SpatialReference::FromWkt(c.system);
        // Impossible starting values show that every output is overwritten, including on the paths
        // that return false.
        double linear = -5, zFactor = -5;
        std::string msg = "old", zNote = "old";
        EXPECT_EQ(ExtractParams::GetDatasetLinearUnitConv(reference ? &*reference : nullptr, c.unit,
                                                          linear, &zFactor, &msg, &zNote),
                  c.ok);
        EXPECT_NEAR(linear, c.linear, 1e-12);
        // The product is tested because it is what converts an elevation; for feet across and
        // metres up it must be 3.281, although the linear factor is about 1.00005.
        EXPECT_NEAR(linear * zFactor, c.value, 1e-12);
        EXPECT_EQ(msg, c.msg);
        // An empty unit returns before the Z unit is looked at, so no note is expected whatever
        // the reference lacks.
        EXPECT_EQ(zNote, c.unit.empty() ? "" : c.zNote);
    }
}

TEST_F(Extraction, SpatialReferenceChecksGiveTheZFactorAndMilesPerUnit)
{
    // Feet without a Z unit: the Z factor must stay 1.0, and no error results, because a missing Z
    // unit alone does not fail the check.
    TestSurface feet(Folder(), {"ft", "EPSG:2227", 100.0, 1200.0 / 3937.0, std::nullopt});
    auto zones = feet.WatershedClass({});
    double zFactor = 0, unit2Miles = 0;
    std::string err;
    EXPECT_TRUE(ExtractParams::CheckSpatialReference(&*feet.demDataset, zones.get(), zFactor,
                                                     unit2Miles, err));
    EXPECT_EQ(zFactor, 1.0);
    EXPECT_NEAR(unit2Miles, 0.0006214014960057808 * 1200.0 / 3937.0, 1e-15);
    EXPECT_EQ(err, "");

    const auto folder = Folder() / "mixed";
    std::filesystem::create_directories(folder);
    TestSurface mixed(folder, FeetOverMetresSystem());
    // The zone class is still the one from the first surface; only the DEM changes, so this call
    // isolates the effect of its Z unit.
    EXPECT_TRUE(ExtractParams::CheckSpatialReference(&*mixed.demDataset, zones.get(), zFactor,
                                                     unit2Miles, err));
    // Metres of elevation expressed in US survey feet, about 3.2808 map units per Z unit.
    EXPECT_NEAR(zFactor, 3937.0 / 1200.0, 1e-12);

    // No WKT is passed, so the raster has no reference to read, although its cells are those of
    // the feet surface.
    auto bare = platform::testkit::WriteGeoTiff(Folder() / "bare.tif", feet.dem);
    auto unknown = feet.workspace->CreateFeatureClass(
        "NoReference",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false,
                                           std::make_shared<const geometry::SpatialReference>(
                                               geometry::SpatialReference::Unknown()))}));
    err.clear();
    EXPECT_FALSE(
        ExtractParams::CheckSpatialReference(&bare, unknown.get(), zFactor, unit2Miles, err));
    // Both failures are collected in one text, the DEM's two lines first, then the zone's, with
    // the closing advice only once.
    EXPECT_EQ(err, "Spatial Reference of the DEM: bare is not found.\r\nZUnits of DEM: bare is not "
                   "found.\r\nXY coordinate unit for NoReference is not set.\r\nPlease set the "
                   "spatial reference(s) before continuing.");
}

} // namespace
} // namespace basin::params
