/*
 * Checks the three extraction calls against values counted independently, cell by cell, on a
 * synthetic surface. Most tests build field definitions by tag, run one call and read the texts
 * back through the same tags. They cover unit conversion, guards, the slope limit in degrees,
 * further rasters with a running host, the drawn extent and the layer pass. Expected zones have
 * their holes filled where the polygon call is compared with a polygon that may have holes.
 */
#include "basin/params/ExtractParams.h"
#include "basin/params/ParamsTestData.h"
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
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

namespace basin::params
{
namespace
{

using namespace testing_support;
using framework::QvFields;
using platform::com::Variant;

// The tag also serves as the key in the collection, so a test can read its result with Item(tag).
std::shared_ptr<QvFields> DefaultDefinitions(const std::vector<std::string>& tags)
{
    auto fields = std::make_shared<QvFields>();
    for (const auto& tag : tags)
        fields->Add(QvFields::Create(tag, framework::E_Check, 3), tag);
    return fields;
}

// The outer rings of a polygon: its holes filled.
geometry::Geometry Filled(const geometry::Geometry& polygon)
{
    std::vector<geometry::Path> rings;
    for (std::size_t i = 0; i < polygon.PartCount(); ++i)
        if (polygon.IsOuterRing(i))
            rings.push_back(polygon.Part(i));
    // The new polygon is made from bare rings, so the spatial reference has to be copied over
    // separately.
    auto filled = geometry::Geometry::MakePolygon(rings);
    filled.SetSpatialReference(polygon.GetSpatialReference());
    return filled;
}

class DefaultParameters : public ParamsTest
{
  protected:
    // The manager is created on first use and then shared by all calls of one test. GoogleTest
    // makes a new fixture object per test, so no state passes between tests.
    framework::QvProgWorkMgr& Manager()
    {
        if (!m_manager)
            m_manager = std::make_shared<framework::QvProgWorkMgr>();
        return *m_manager;
    }

  private:
    std::shared_ptr<framework::QvProgWorkMgr> m_manager;
};

TEST_F(DefaultParameters, ElevationsReliefAreaAndSlopeSharesMatchTheGridsInFeetAndSquareMiles)
{
    for (const DataSystem& system : {MetricSystem(), FeetSystem(), FeetOverMetresSystem()}) {
        SCOPED_TRACE(system.name);
        // Each system writes to a folder of its own, so the surfaces of the three rounds do not
        // overwrite one another.
        const auto folder = Folder() / system.name;
        std::filesystem::create_directories(folder);
        TestSurface surface(folder, system);
        auto watersheds = surface.WatershedClass({});
        double zFactor = 0, unit2Miles = 0;
        std::string err;
        // The factors come from the production check and not from constants, so a mistake in
        // either the check or the extraction shows up in the comparisons below.
        ASSERT_TRUE(ExtractParams::CheckSpatialReference(&*surface.demDataset, watersheds.get(),
                                                         zFactor, unit2Miles, err))
            << err;
        const auto env = platform::analysis::AnalysisEnvironment::FromGrid(surface.lattice);
        // The environment is passed explicitly because no default has been set up outside the
        // extraction call.
        const auto slope = platform::analysis::Slope(
            surface.dem, platform::analysis::SlopeUnit::PercentRise, zFactor, env);

        for (const auto& polygon : {surface.Watersheds()[0], surface.Watersheds()[2]}) {
            auto fields = DefaultDefinitions(
                {"AREA2MI", "RELIEFFT", "SLPPCT", "ELEVFT", "ELEVMAXFT", "ELEVMINFT", "SLPPCT30"});
            // A fresh copy for each polygon. The steep grid is left out of the call, so it is
            // built anew each time from this slope.
            std::optional<platform::raster::AnyGrid> slopeRaster = platform::raster::AnyGrid(slope);
            ExtractParams extract;
            std::string msg;
            ASSERT_TRUE(extract.ExtParametersByPoly(Manager(), &polygon, &*surface.demDataset,
                                                    *fields, &slopeRaster, 30, 2, unit2Miles,
                                                    zFactor, nullptr, nullptr, &msg))
                << msg;
            // The holes take part in every statistic.
            const auto zone = Filled(polygon);
            const auto elevation = StatisticsInside(surface.dem, zone);
            auto slopeInZone = slope;
            // The zone consists of cells that have an elevation. Slope cells above missing
            // elevations are therefore blanked, or the expected mean and count would include cells
            // that the call leaves out.
            for (std::int64_t cell = 0; cell < slope.CellCount(); ++cell)
                if (surface.dem.IsNoData(cell))
                    slopeInZone[cell] = slope.NoData().value();
            const auto slopes = StatisticsInside(slopeInZone, zone);
            std::int64_t steep = 0;
            const auto& g = surface.lattice;
            // A cell belongs to the zone if its centre meets the filled polygon. The comparison
            // includes 30 itself, like the call's own limit.
            for (std::int64_t r = 0; r < g.rows; ++r)
                for (std::int64_t c = 0; c < g.cols; ++c)
                    if (!slopeInZone.IsNoData(r, c) && slopeInZone(r, c) >= 30.0f &&
                        zone.Intersects(
                            geometry::Geometry::MakePoint({g.CellCenterX(c), g.CellCenterY(r)})))
                        ++steep;

            // Some cells must be steep and some not. With a share of 0 or 100 percent a wrong
            // limit could still give the expected result.
            ASSERT_GT(steep, 0);
            ASSERT_LT(steep, slopes.count);
            // Heights are converted with the vertical unit and areas with the horizontal one,
            // which the mixed system keeps apart.
            const double zMetres = *system.zMetresPerUnit;
            const auto value = [&](const char* tag) {
                return std::stod(fields->Item(tag)->Value());
            };
            EXPECT_NEAR(value("ELEVFT"), elevation.Mean() * zMetres * kFoot, 1e-4);
            EXPECT_NEAR(value("ELEVMAXFT"), elevation.maximum * zMetres * kFoot, 1e-3);
            EXPECT_NEAR(value("ELEVMINFT"), elevation.minimum * zMetres * kFoot, 1e-3);
            EXPECT_NEAR(value("RELIEFFT"),
                        (elevation.maximum - elevation.minimum) * zMetres * kFoot, 1e-3);
            const double miles = system.metresPerUnit * kFoot / 5280.0;
            // The area is expected from the original polygon with its holes, although the
            // statistics above use the filled one.
            EXPECT_NEAR(value("AREA2MI"), polygon.Area() * miles * miles, 1e-12);
            EXPECT_NEAR(value("SLPPCT"), slopes.Mean(), 1e-4);
            EXPECT_NEAR(value("SLPPCT30"), 100.0 * double(steep) / double(slopes.count), 1e-9);
        }
    }
}

TEST_F(DefaultParameters, GuardsAndTheWholeLayerSwitch)
{
    TestSurface surface(Folder(), MetricSystem());
    auto fields = DefaultDefinitions({"SLPPCT", "SLPPCT30", "SLPPCT30N", "ELEVFT"});
    fields->Item("ELEVFT")->SetValue("old");
    SlopeRasters rasters;
    ExtractParams extract;
    std::string msg = "kept";
    // A null polygon ends the call before the fields are cleared, so both the old value and the
    // message must come through unchanged.
    EXPECT_FALSE(extract.ExtParametersByPoly(Manager(), nullptr, &*surface.demDataset, *fields,
                                             &rasters.pSlpRaster, 30, 2, 1.0, 1.0,
                                             &rasters.pSlpGE30, &rasters.pSlopeGE30N, &msg));
    EXPECT_EQ(msg, "kept");
    EXPECT_EQ(fields->Item("ELEVFT")->Value(), "old");

    const auto polygon = surface.Watersheds()[0];
    // The final 1 stands for whole-layer processing: the slope fields are cleared and stay empty,
    // while the elevation is still computed.
    EXPECT_TRUE(extract.ExtParametersByPoly(Manager(), &polygon, &*surface.demDataset, *fields,
                                            &rasters.pSlpRaster, 30, 2, 1.0, 1.0, &rasters.pSlpGE30,
                                            &rasters.pSlopeGE30N, &msg, 1));
    EXPECT_EQ(fields->Item("SLPPCT")->Value(), "");
    EXPECT_EQ(fields->Item("SLPPCT30N")->Value(), "");
    EXPECT_NE(fields->Item("ELEVFT")->Value(), "");

    // Built here, the slope rasters are handed back for the next call.
    EXPECT_TRUE(extract.ExtParametersByPoly(Manager(), &polygon, &*surface.demDataset, *fields,
                                            &rasters.pSlpRaster, 30, 2, 1.0, 1.0, &rasters.pSlpGE30,
                                            &rasters.pSlopeGE30N, &msg));
    // All three grids started empty and must come back filled, each one built from the grids
    // before it.
    EXPECT_TRUE(rasters.pSlpRaster && rasters.pSlpGE30 && rasters.pSlopeGE30N);
    const double north = std::stod(fields->Item("SLPPCT30N")->Value());
    EXPECT_GE(north, 0.0);
    // North-facing steep cells are a subset of the steep cells, and both shares divide by the same
    // zone, so the first cannot exceed the second.
    EXPECT_LE(north, std::stod(fields->Item("SLPPCT30")->Value()));
}

TEST_F(DefaultParameters, ADegreeThresholdKeepsItsFraction)
{
    // 30 percent is 16.699 degrees: a cell of 16.8 degrees is steep, one of 16.5 is not, which
    // a threshold cut to a whole number would not tell apart.
    TestSurface surface(Folder(), MetricSystem());
    // Every second column is raised to 16.8 degrees, so about half of the cells lie above the
    // limit and half below it.
    raster::Grid<float> degrees(surface.lattice, 16.5f, -9999.0f);
    for (std::int64_t r = 0; r < degrees.Rows(); ++r)
        for (std::int64_t c = 0; c < degrees.Cols(); c += 2)
            degrees(r, c) = 16.8f;
    auto fields = DefaultDefinitions({"SLPPCT30"});
    std::optional<platform::raster::AnyGrid> slopeRaster = platform::raster::AnyGrid(degrees);
    const auto polygon = surface.Watersheds()[0];
    ExtractParams extract;
    std::string msg;
    // The slope type 1 makes the call convert 30 percent to degrees. Because the slope raster is
    // supplied, that converted limit stays in force.
    ASSERT_TRUE(extract.ExtParametersByPoly(Manager(), &polygon, &*surface.demDataset, *fields,
                                            &slopeRaster, 30, 1, 1.0, 1.0, nullptr, nullptr, &msg));
    auto steep = degrees;
    // 16.7 lies between the two slopes just as the exact limit does, so it sorts the cells in the
    // same way. Cells without elevation are left out, as in the zone.
    for (std::int64_t cell = 0; cell < steep.CellCount(); ++cell)
        steep[cell] = surface.dem.IsNoData(cell) ? -9999.0f : (steep[cell] > 16.7f ? 1.0f : 0.0f);
    const auto share = StatisticsInside(steep, polygon);
    EXPECT_NEAR(std::stod(fields->Item("SLPPCT30")->Value()), 100.0 * share.Mean(), 1e-9);
    // Confirms that both kinds of cell occur in the polygon. A limit cut to 16 would count them
    // all as steep and give 100 percent.
    EXPECT_GT(share.Mean(), 0.3);
    EXPECT_LT(share.Mean(), 0.7);
}

TEST_F(DefaultParameters, FurtherRastersGiveTheirZoneMeansWhileTheHostKeepsItsMessagesRunning)
{
    // A started host on the test clock: its messages are counted, its pauses move the clock.
    auto driver = std::make_shared<platform::ui::HeadlessDriver>();
    // The active driver is global, so the previous one is kept and put back at the end for the
    // tests that follow.
    const auto previous = platform::ui::SetActiveDriver(driver);
    platform::com::ComponentRegistry registry;
    platform::host::ComponentCategories categories;
    auto app = platform::host::Application::Create(registry, categories);
    app->Start();
    int pumped = 0;
    // The lambda holds a reference to the local counter, so the counter must stay alive for as
    // long as this loop can run.
    driver->Loop().AddPump([&] { ++pumped; });

    TestSurface surface(Folder(), MetricSystem());
    const auto polygon = surface.Watersheds()[0];
    auto fields = DefaultDefinitions({"SLPPCT30N", "ELEVPCT"});
    // Tag and name differ on purpose. The key "elevmean" matches no tag, so the raster reaches
    // this field through the search by name. With AllowNull at 0 the plain mean is expected, while
    // ELEVPCT is expected to be 100 times as large.
    auto byName = QvFields::Create("ELEVTAG", framework::E_Check, 3, "ELEVMEAN");
    byName->SetAllowNull(0);
    fields->Add(byName, "ELEVMEAN");
    framework::common::dCollection others;
    others.Add(Variant(std::make_shared<RasterValue>(*surface.demDataset)), "elevmean");
    others.Add(Variant(std::make_shared<RasterValue>(*surface.demDataset)), "ELEVPCT");
    // This key matches no field and must be passed over without an error.
    others.Add(Variant(std::make_shared<RasterValue>(*surface.demDataset)), "NOSUCHFIELD");
    // An empty value must be skipped as well, so the share computed earlier in the same call
    // remains, which is checked below.
    others.Add(Variant(), "SLPPCT30N");
    ExtractParams extract;
    std::string msg;
    const std::int64_t before = driver->Loop().Now();
    ASSERT_TRUE(extract.ExtParametersByPoly(Manager(), &polygon, &*surface.demDataset, *fields,
                                            nullptr, 30, 2, 1.0, 1.0, nullptr, nullptr, &msg, 0,
                                            &others))
        << msg;
    const double mean = StatisticsInside(surface.dem, Filled(polygon)).Mean();
    EXPECT_NEAR(std::stod(fields->Item("ELEVMEAN")->Value()), mean, 1e-6);
    EXPECT_NEAR(std::stod(fields->Item("ELEVPCT")->Value()), 100.0 * mean, 1e-4);
    EXPECT_FALSE(fields->Item("SLPPCT30N")->Value().empty());
    // A pause after the north-facing share and after each of the three further rasters that
    // reached a field, and the messages ran around every zonal statistics.
    EXPECT_EQ(driver->Loop().Now() - before, 3 * 200);
    // Three zonal tables run the messages twice each and three pauses at least once each, which
    // makes 9. It is a lower bound, since the slope steps run them too.
    EXPECT_GE(pumped, 2 * 3 + 3);

    // A value that is not a raster stops the call with a note.
    framework::common::dCollection wrong;
    // A text is no object, so the call throws a type mismatch internally and reports its number
    // and description in the message.
    wrong.Add(Variant(std::string("dem.tif")), "ELEVPCT");
    msg.clear();
    EXPECT_FALSE(extract.ExtParametersByPoly(Manager(), &polygon, &*surface.demDataset, *fields,
                                             nullptr, 30, 2, 1.0, 1.0, nullptr, nullptr, &msg, 0,
                                             &wrong));
    EXPECT_EQ(msg, "|ExtParametersByPoly=8,The value of ELEVPCT is not a raster.");
    // The value from the first call is gone because the fields are cleared before the further
    // rasters are looked at.
    EXPECT_EQ(fields->Item("ELEVPCT")->Value(), "");

    app->Shutdown();
    platform::ui::SetActiveDriver(previous);
}

TEST_F(DefaultParameters, AtDebugLevel100TheAnalysisExtentIsShownOnTheFocusMap)
{
    TestSurface surface(Folder(), MetricSystem());
    DebugHost debugHost(100);
    const auto& manager = debugHost.manager;
    const auto polygon = surface.Watersheds()[1];
    auto fields = DefaultDefinitions({"ELEVFT"});
    ExtractParams extract;
    // The remaining arguments keep their defaults, so this also covers a call without any rasters
    // or message from the caller.
    ASSERT_TRUE(extract.ExtParametersByPoly(*manager, &polygon, &*surface.demDataset, *fields));
    const auto map = debugHost.app->Document()->FocusMap();
    ASSERT_EQ(map->Graphics().Elements().size(), 1u);
    const auto& extent = *map->Graphics().Elements().front();
    ASSERT_EQ(extent.points.size(), 5u);
    const auto box = polygon.GetEnvelope();
    // The extent may reach beyond the polygon's envelope but must not cut into it, hence the
    // inequalities.
    EXPECT_LE(extent.points[0].x, box.xMin);
    EXPECT_GE(extent.points[2].y, box.yMax);
    ASSERT_TRUE(extent.symbol);
    EXPECT_EQ(extent.symbol->color.green, 30);
    // One full refresh is expected, not a partial one.
    ASSERT_EQ(map->Refreshes().size(), 1u);
    EXPECT_FALSE(map->Refreshes().front().partial);
}

TEST_F(DefaultParameters, AFeatureClassGetsItsSlopeSharesInOnePass)
{
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds =
        surface.WatershedClass({"SLPPCT", "SLPPCT30", "ELEVFT", "SHAPE_AREA", "AREA2MI"});
    {
        // The area pass reads SHAPE_AREA from the rows, so the column is filled first. The block
        // closes the cursor before the call under test opens its own.
        auto cursor = watersheds->Update(nullptr, false);
        while (auto feature = cursor->NextRow()) {
            feature->SetValue("SHAPE_AREA", Variant(feature->Shape().Area()));
            cursor->UpdateRow(*feature);
        }
    }
    auto fields = DefaultDefinitions({"SLPPCT", "SLPPCT30", "ELEVFT", "AREA2MI"});
    const auto slope = platform::analysis::Slope(
        surface.dem, platform::analysis::SlopeUnit::PercentRise, 1.0,
        platform::analysis::AnalysisEnvironment::FromGrid(surface.lattice));
    SlopeRasters rasters;
    // A supplied slope is used as it stands, so the expected numbers can be taken from the very
    // same grid.
    rasters.pSlpRaster = platform::raster::AnyGrid(slope);
    DemOptions options;
    options.Unit2Miles = 1.0 / 1609.344;
    ExtractParams extract;
    std::string err;
    ASSERT_TRUE(extract.ExtParametersByLaye(Manager(), watersheds.get(), &*surface.demDataset,
                                            *fields, rasters, nullptr, options, err))
        << err;
    // The north-facing grid must not be left over after the call, although the other rasters may
    // be.
    EXPECT_FALSE(rasters.pSlopeGE30N);
    const auto polygon = surface.Watersheds()[1];
    // Object id 2 belongs to the second watershed, the polygon at index 1.
    auto feature = watersheds->GetFeature(2);
    const auto slopes = StatisticsInside(slope, polygon);
    std::int64_t steep = 0, counted = 0;
    const auto& g = surface.lattice;
    for (std::int64_t r = 0; r < g.rows; ++r)
        for (std::int64_t c = 0; c < g.cols; ++c)
            if (!slope.IsNoData(r, c) && polygon.Intersects(geometry::Geometry::MakePoint(
                                             {g.CellCenterX(c), g.CellCenterY(r)}))) {
                ++counted;
                steep += slope(r, c) >= 30.0f ? 1 : 0;
            }
    EXPECT_NEAR(feature->Value("SLPPCT").ToDouble(), slopes.Mean(), 1e-4);
    ASSERT_GT(steep, 0);
    ASSERT_LT(steep, counted);
    // The layer call stores a fraction, so the expected value is not multiplied by 100 as it is in
    // the polygon test.
    EXPECT_NEAR(feature->Value("SLPPCT30").ToDouble(), double(steep) / double(counted), 1e-6);
    // The expected area divides by the square of the metres in a mile, which matches multiplying
    // twice by Unit2Miles.
    EXPECT_NEAR(feature->Value("AREA2MI").ToDouble(), polygon.Area() / (1609.344 * 1609.344), 1e-9);
    // Shows that the feature-by-feature elevation pass ran and stored its result in the row.
    EXPECT_FALSE(feature->Value("ELEVFT").IsNull());
    EXPECT_FALSE(extract.ExtParametersByLaye(Manager(), nullptr, &*surface.demDataset, *fields,
                                             rasters, nullptr, options, err));
}

} // namespace
} // namespace basin::params
