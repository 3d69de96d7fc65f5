/*
 * Runs the parameter operations on single watersheds, using small layers built on the spot, and
 * compares the value text left in the parameter's field, the return code and the message in the
 * supporting data. A test describes the parameter with a field definition, hangs the input layers
 * under it as nested definitions, puts the watershed into the bag under a key such as LOCALFEATURE
 * and calls Evaluate, which gives 0 on success and 1 on failure. Expected values come from hand
 * arithmetic or from the geometry library applied to the same shapes. The fixture's bag lives for
 * a whole test, so its MSG entry has to be emptied before a later call whose exact text is
 * compared.
 */
#include "basin/params/ParamsTestData.h"
#include "basin/params/SupportingData.h"
#include "basin/params/operations/Operations.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/Layer.h"

#include <cmath>
#include <fstream>

namespace basin::params
{
namespace
{

using namespace testing_support;
using framework::QvField;
using framework::QvFields;
using platform::com::Variant;
namespace host = platform::host;

// The parameter text is a list of NAME=value pairs separated by semicolons, for example
// "UNITS=FT;EXPRESSION=100". An empty text leaves the operation to its defaults.
std::shared_ptr<QvField> Definition(const std::string& tag, const std::string& params)
{
    auto field = QvFields::Create(tag, framework::E_Check, 3);
    field->SetAdditionalParams(params);
    return field;
}

// A nested layer definition resolved to a layer of the map.
std::shared_ptr<framework::QvLayer> Nested(const std::string& tag, int layerType,
                                           std::shared_ptr<host::Layer> layer)
{
    // The tests here pass 0 as layerType for feature layers and 1 for raster layers.
    auto definition = framework::QvLayers::Create(tag, true, layerType);
    definition->SetpLayer(std::move(layer));
    return definition;
}

// The ring starts at (x0, y0) and names four corners without repeating the first. A null sr is
// allowed and gives a polygon whose unit is unknown, which the area cases rely on.
geometry::Geometry Rectangle(double x0, double y0, double width, double height,
                             std::shared_ptr<const geometry::SpatialReference> sr)
{
    auto polygon = geometry::Geometry::MakePolygon(
        {{{x0, y0}, {x0 + width, y0}, {x0 + width, y0 + height}, {x0, y0 + height}}});
    polygon.SetSpatialReference(std::move(sr));
    return polygon;
}

// GoogleTest builds a new fixture object for each test, so entries put into the bag do not pass
// from one test to another. Within one test they stay until they are overwritten.
class Operation : public ParamsTest
{
  protected:
    framework::common::dCollection data;
};

// The rectangle measures 2000 by 3000 map units, so its plain area is 6000000 and the expected
// values below are that number times a factor.
TEST_F(Operation, AreaOpConvertsTheGeosAreaIntoTheRequestedUnit)
{
    // The three references stand for a projected system in metres, one in US survey feet and a
    // geographic one in degrees, which has no length unit to convert an area from.
    const auto metric = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromWkt("EPSG:32611"));
    const auto feet = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromWkt("EPSG:2227"));
    const auto degrees = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromWkt("EPSG:4326"));
    // The US survey foot in metres. Multiplied by kFoot, the feet in a metre, it turns a length in
    // survey feet into the feet that the operation reports; an area needs the square of that
    // product.
    const double usFoot = 1200.0 / 3937.0;
    struct Case {
        // A failing case has no value: the call must then return 1 and leave the field alone.
        std::string units;
        std::shared_ptr<const geometry::SpatialReference> sr;
        std::optional<double> value;
        std::string msg;
    };
    // Without UNITS the area comes back in map units, so even a polygon without a reference
    // succeeds. Blanks and lower case in the unit name are accepted: " km2 " gives 6000000 /
    // 1000000 = 6, and HECTARE gives 600. ACRE gives 6000000 x 0.0002471 = 1482.6, and the factors
    // are checked to one part in a million, so changing one in the operation by more than that
    // fails here. A known unit on a polygon without a length unit is an error, and so is an
    // unknown unit name.
    const std::vector<Case> cases{
        {"", metric, 6000000.0, ""},
        {" km2 ", metric, 6.0, ""},
        {"HECTARE", metric, 600.0, ""},
        {"ACRE", metric, 6000000.0 * 0.0002471, ""},
        {"MI2", metric, 6000000.0 * 3.8613981923822237e-07, ""},
        {"FT2", feet, 6000000.0 * std::pow(usFoot * kFoot, 2), ""},
        {"", nullptr, 6000000.0, ""},
        {"KM2", nullptr, std::nullopt,
         "XY coordinate unit for the polygon is not set.\r\nError when computing parameter "
         "AREA: ."},
        {"KM2", degrees, std::nullopt,
         "XY coordinate unit for the polygon is not set.\r\nError when computing parameter "
         "AREA: ."},
        {"SQMI", metric, std::nullopt,
         "Conversion to unit \"SQMI\" is not handled by the program.  No unit conversion was "
         "performed for the parameter AREA.\r\nError when computing parameter AREA: ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        auto field = Definition("AREA", c.units.empty() ? "" : "UNITS=" + c.units);
        // A value from before the call shows whether a failed evaluation has touched the field.
        field->SetValue("kept");
        auto polygon = Rectangle(500000, 4200000, 2000, 3000, c.sr);
        // A bag for each case, because the message of a failing case would otherwise still be
        // there when the next one is compared.
        framework::common::dCollection bag;
        AreaOp op;
        EXPECT_EQ(op.Evaluate(*field, nullptr, nullptr, polygon, bag), c.value ? 0 : 1);
        if (c.value)
            EXPECT_NEAR(std::stod(field->Value()), *c.value, 1e-6 * *c.value);
        else
            EXPECT_EQ(field->Value(), "kept");
        EXPECT_EQ(bag.GetValueString("MSG"), c.msg);
        // The global form has nothing to do for this operation: it returns 0 with null arguments,
        // also after a local evaluation that failed.
        EXPECT_EQ(op.GetGlobalParameter(*field, nullptr, nullptr, nullptr, bag), 0);
    }
}

// Runs in metres and in feet, because the lengths are measured in map units and have to reach
// kilometres through the size of that unit.
TEST_F(Operation, LineLengthOpSumsTheLinesInsideTheWatershed)
{
    for (const DataSystem& system : {MetricSystem(), FeetSystem()}) {
        SCOPED_TRACE(system.name);
        // Both surfaces write files of the same names, so each system gets a folder of its own.
        const auto folder = Folder() / system.name;
        std::filesystem::create_directories(folder);
        TestSurface surface(folder, system);
        auto watersheds = surface.WatershedClass({});
        auto lines = surface.workspace->CreateFeatureClass(
            "streams", gdb::Fields({gdb::Field::MakeOid(),
                                    gdb::Field::MakeShape(geometry::GeometryType::Polyline, false,
                                                          false, surface.sr)}));
        // One line runs nearly along a row and the other straight up column 5, in cell
        // coordinates. They cross, so a watershed can hold parts of both, and the lengths have to
        // be added.
        std::vector<geometry::Geometry> shapes{
            geometry::Geometry::MakePolyline({{surface.At(0, 5), surface.At(30, 5.5)}}),
            geometry::Geometry::MakePolyline({{surface.At(5, 0), surface.At(5, 39)}})};
        for (auto& shape : shapes) {
            // The reference is set on the shapes kept in the vector too, since they are
            // intersected with the watersheds again below.
            shape.SetSpatialReference(surface.sr);
            auto feature = lines->CreateFeature();
            feature->SetShape(shape);
            feature->Store();
        }
        auto layer = std::make_shared<host::Layer>(
            host::LayerKind::Feature, "Streams",
            host::DataSource{surface.workspace->PathName(), "streams", "GeoPackage"});
        auto field = Definition("STREAMKM", "UNITS=KM");
        auto nested = std::make_shared<framework::QvLayers>();
        nested->Add(Nested("DrainageLine", 0, layer), "DrainageLine");
        field->SetQvLayers(nested);
        // The sliver, feature 4, comes last on purpose: the check after the loop reads the value
        // that its evaluation left in the field.
        for (std::int64_t oid : {1, 3, 4}) {
            auto watershed = watersheds->GetFeature(oid);
            data.SetValue(AsVariant(watershed), "LOCALFEATURE");
            // The expected length is worked out from the geometries themselves. Asking for the
            // line dimension leaves out places where a line merely touches the watershed in a
            // point.
            double inside = 0;
            for (const auto& shape : shapes)
                inside +=
                    shape.Intersection(watershed->Shape(), geometry::Dimension::Lines).Length();
            LineLengthOp op;
            geometry::Geometry unused;
            ASSERT_EQ(op.Evaluate(*field, nullptr, nullptr, unused, data), 0)
                << data.GetValueString("MSG");
            // Map units become metres through metresPerUnit and then kilometres: 1500 m inside the
            // watershed is a value of 1.5.
            EXPECT_NEAR(std::stod(field->Value()), inside * system.metresPerUnit / 1000.0, 1e-9);
        }
        EXPECT_EQ(std::stod(field->Value()), 0.0); // the sliver meets no line
        EXPECT_EQ(data.GetValueString("MSG"), "");

        // The field shares this list, so the second definition reaches the operation without
        // another SetQvLayers. With two line layers it cannot tell which to measure and refuses.
        nested->Add(Nested("Other", 0, layer), "Other");
        LineLengthOp op;
        geometry::Geometry unused;
        EXPECT_EQ(op.Evaluate(*field, nullptr, nullptr, unused, data), 1);
        EXPECT_EQ(data.GetValueString("MSG"),
                  "\r\nOne and only one input LineLayer needs to be defined in the XML.");
        // The bag outlives this pass of the loop; without the reset the second system would start
        // with this error text and fail the check for an empty message.
        data.SetValue(Variant(""), "MSG");
    }
}

// Covers the stored point as well as the value: the point must lie on the watershed, replace the
// one from an earlier run and carry the watershed's key.
TEST_F(Operation, CentroidYOpStoresOneCentroidPerWatershedInsideIt)
{
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({});
    // A U-shaped watershed whose centre of gravity lies in its notch.
    auto u =
        surface.Polygon({{{2, 2}, {12, 2}, {12, 12}, {9, 12}, {9, 5}, {5, 5}, {5, 12}, {2, 12}}});
    auto feature = watersheds->CreateFeature();
    feature->SetShape(u);
    // This number is how the stored centroid is found again: the operation copies the watershed's
    // NERINID into the point's DRAINID.
    feature->SetValue("NERINID", Variant(std::int32_t(777)));
    feature->Store();
    auto centroids = surface.workspace->CreateFeatureClass(
        "Centroids",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, surface.sr),
                     gdb::Field::Make("DRAINID", gdb::FieldType::Integer),
                     gdb::Field::Make("CENTROIDX", gdb::FieldType::Double),
                     gdb::Field::Make("CENTROIDY", gdb::FieldType::Double)}));
    auto layer = std::make_shared<host::Layer>(
        host::LayerKind::Feature, "Centroids",
        host::DataSource{surface.workspace->PathName(), "Centroids", "GeoPackage"});
    auto centroidDefinition = Nested("Centroid", 0, layer);
    auto centroidFields = std::make_shared<QvFields>();
    // The nested definitions carry the same names as the columns of the Centroids class, which the
    // operation is to fill.
    for (const char* tag : {"DRAINID", "CENTROIDX", "CENTROIDY"})
        centroidFields->Add(QvFields::Create(tag, framework::E_Check, 3), tag);
    centroidDefinition->SetFields(centroidFields);
    auto field = Definition("CENTROIDY", "");
    auto nested = std::make_shared<framework::QvLayers>();
    nested->Add(centroidDefinition, "Centroid");
    field->SetQvLayers(nested);

    CentroidYOp op;
    geometry::Geometry unused;
    // The bag holds no LOCALFEATURE yet. That counts as success with no value, not as an error.
    EXPECT_EQ(op.Evaluate(*field, nullptr, nullptr, unused, data), 0);
    EXPECT_EQ(field->Value(), ""); // no watershed: nothing
    // The second pass evaluates the same two watersheds again. The count of 2 below holds only if
    // their earlier points are replaced; plain inserts would give 4.
    for (int pass = 0; pass < 2; ++pass) {
        // Feature 5 is the U-shaped watershed, added after the surface's own four. It is evaluated
        // last, so the field ends with its centroid.
        for (std::int64_t oid : {1, 5}) {
            data.SetValue(AsVariant(watersheds->GetFeature(oid)), "LOCALFEATURE");
            ASSERT_EQ(op.Evaluate(*field, nullptr, nullptr, unused, data), 0)
                << data.GetValueString("MSG");
        }
    }
    EXPECT_EQ(centroids->FeatureCount(), 2);
    gdb::QueryFilter byId = gdb::QueryFilter::Where("DRAINID = 777");
    auto cursor = centroids->Search(&byId, false);
    auto stored = cursor->NextRow();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(u.Intersects(stored->Shape()));
    // In cells, the U is a 10 by 10 square less a notch of 4 by 7, so its centre of gravity is at
    // x = 7, y = (700 - 238) / 72 = 6.42. The nearest place in the polygon is (7, 5) on the floor
    // of the notch, 1.42 cells away, and the stored point may lie no farther off than that.
    EXPECT_NEAR(stored->Shape().Distance(geometry::Geometry::MakePoint(u.Centroid())),
                u.NearestPosition(u.Centroid()).distanceFrom, 1e-6);
    // Compared without a tolerance: the value text must give back the very number that was stored.
    EXPECT_EQ(std::stod(field->Value()), stored->Shape().AsPoint().y);
    EXPECT_EQ(stored->Value("CENTROIDY").ToDouble(), stored->Shape().AsPoint().y);
    // The first watershed contains its own centre of gravity, so here the point must stay where it
    // is.
    const auto convex = surface.Watersheds()[0].Centroid();
    gdb::QueryFilter first = gdb::QueryFilter::Where("DRAINID = 101");
    EXPECT_NEAR(centroids->Search(&first, false)->NextRow()->Value("CENTROIDX").ToDouble(),
                convex.x, 1e-6);

    // A projection file is looked for only in the library's folder.
    field->SetAdditionalParams("PROJECTIONFILENAME=../outside.prj");
    // The field has been evaluated with its old parameters. Passing true after the text is
    // replaced makes the next Evaluate work with the new ones.
    field->GetAdditionalParams(nullptr, ";", "=", true);
    data.SetValue(Variant(""), "MSG");
    EXPECT_EQ(op.Evaluate(*field, nullptr, nullptr, unused, data), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "Error when computing parameter CENTROIDY for the local watershed: The projection "
              "file ../outside.prj must be a file name of the library's folder.");
}

// The surface has feet across and metres up, so that converting the elevation with the horizontal
// unit would show as a wrong value.
TEST_F(Operation, PointExtractOpReadsTheRasterUnderTheWatershedPoint)
{
    TestSurface surface(Folder(), FeetOverMetresSystem());
    auto watersheds = surface.WatershedClass({});
    auto points = surface.workspace->CreateFeatureClass(
        "Points",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, surface.sr),
                     gdb::Field::Make("DrainID", gdb::FieldType::Integer)}));
    // The points belong to watersheds 101 and 102 through DrainID. Watershed 103 gets none, which
    // the last case needs.
    const std::vector<std::pair<std::int32_t, geometry::Point>> placed{{101, surface.At(7.5, 7.5)},
                                                                       {102, surface.At(5.5, 5.5)}};
    for (const auto& [id, at] : placed) {
        auto point = points->CreateFeature();
        auto shape = geometry::Geometry::MakePoint(at);
        shape.SetSpatialReference(surface.sr);
        point->SetShape(shape);
        point->SetValue("DrainID", Variant(id));
        point->Store();
    }
    const std::string folder = Folder().string();
    auto nested = std::make_shared<framework::QvLayers>();
    nested->Add(Nested("Outlets", 0,
                       std::make_shared<host::Layer>(host::LayerKind::Feature, "Outlets",
                                                     host::DataSource{surface.workspace->PathName(),
                                                                      "Points", "GeoPackage"})),
                "Outlets");
    // The converted elevation is added to the EXPRESSION amount: 10 m under the point would give
    // about 100 + 32.8 = 132.8 feet. The 100 itself is not converted.
    auto field = Definition("OUTLETFT", "UNITS=FT;EXPRESSION=100");
    field->SetQvLayers(nested);
    PointExtractOp op;
    geometry::Geometry polygon;
    data.SetValue(AsVariant(watersheds->GetFeature(1)), "LOCALFEATURE");
    // Later steps change this entry alone, and the messages then name watersheds 102 and 103. So
    // it is MFEATURE, not LOCALFEATURE, that picks the point.
    data.SetValue(AsVariant(watersheds->GetFeature(1)), "MFEATURE");
    // With the point layer alone there is no raster to read, and the operation stops before it
    // looks for a point.
    EXPECT_EQ(op.Evaluate(*field, nullptr, nullptr, polygon, data), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "\r\n2 input layers are needed to extract the raster value at a point.");

    nested->Add(Nested("Elevation", 1,
                       std::make_shared<host::Layer>(host::LayerKind::Raster, "DEM",
                                                     host::DataSource{folder, "dem", "GeoTIFF"})),
                "Elevation");
    data.SetValue(Variant(""), "MSG");
    ASSERT_EQ(op.Evaluate(*field, nullptr, nullptr, polygon, data), 0)
        << data.GetValueString("MSG");
    // Metres up, feet across: the value converts by the metre, not by the foot.
    EXPECT_NEAR(std::stod(field->Value()), 100.0 + surface.dem(7, 7) * kFoot, 1e-3);
    // The geometry argument is an output here: it went in empty and comes back as the watershed's
    // shape.
    EXPECT_EQ(polygon, watersheds->GetFeature(1)->Shape());

    // The second watershed's point lies on a NoData cell.
    data.SetValue(AsVariant(watersheds->GetFeature(2)), "MFEATURE");
    data.SetValue(Variant(""), "MSG");
    EXPECT_EQ(op.Evaluate(*field, nullptr, nullptr, polygon, data), 1);
    EXPECT_EQ(data.GetValueString("MSG"), "\r\nNodata under watershed point 102.");
    data.SetValue(AsVariant(watersheds->GetFeature(3)), "MFEATURE");
    data.SetValue(Variant(""), "MSG");
    EXPECT_EQ(op.Evaluate(*field, nullptr, nullptr, polygon, data), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "\r\nNo corresponding watershed point found for watershed 103.");
}

// The mean is weighted by the area of each soil polygon inside the watershed, here 30 % with the
// value 2 and 70 % with 4: 0.3 x 2 + 0.7 x 4 = 3.4.
TEST_F(Operation, PermeabilityIsTheAreaWeightedMeanOfThePolygonsInTheWatershed)
{
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({});
    // MED_VALUE is a text column, so the operation has to read numbers out of strings.
    auto soils = surface.workspace->CreateFeatureClass(
        "Soils", gdb::Fields({gdb::Field::MakeOid(),
                              gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false,
                                                    surface.sr),
                              gdb::Field::Make("MED_VALUE", gdb::FieldType::String)}));
    // The first watershed spans columns 2.3 to 14.6: split at 6 (30 %) and beyond.
    const double split = 2.3 + 0.3 * (14.6 - 2.3);
    // Both polygons reach well beyond the watershed. Weighting by their whole areas would give
    // about 0.15 x 2 + 0.85 x 4 = 3.7, so the expected 3.4 depends on clipping them first.
    for (const auto& [from, to, value] :
         {std::tuple{0.0, split, "2"}, std::tuple{split, 40.0, "4"}}) {
        auto soil = soils->CreateFeature();
        soil->SetShape(surface.Polygon({{{from, 0}, {to, 0}, {to, 40}, {from, 40}}}));
        soil->SetValue("MED_VALUE", Variant(value));
        soil->Store();
    }
    auto nested = std::make_shared<framework::QvLayers>();
    nested->Add(Nested("PERMEAB", 0,
                       std::make_shared<host::Layer>(
                           host::LayerKind::Feature, "Soils",
                           host::DataSource{surface.workspace->PathName(), "Soils", "GeoPackage"})),
                "PERMEAB");
    // A blank FIELD counts as not given, and the values are then taken from MED_VALUE.
    auto field = Definition("PERMEAB", "FIELD= ");
    field->SetQvLayers(nested);
    data.SetValue(AsVariant(watersheds->GetFeature(1)), "LOCALFEATURE");
    QRFPermeABOP op;
    geometry::Geometry unused;
    ASSERT_EQ(op.Evaluate(*field, nullptr, nullptr, unused, data), 0);
    EXPECT_NEAR(std::stod(field->Value()), 3.4, 1e-9);
}

// Both operations find the outlet through the watershed's key and then read what lies beneath it,
// one from a polygon column and one from a raster.
TEST_F(Operation, PrecipitationAndSnowfallAreReadUnderTheOutletPoint)
{
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({});
    auto points = surface.workspace->CreateFeatureClass(
        "Outlets",
        gdb::Fields({gdb::Field::MakeOid(),
                     gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, surface.sr),
                     gdb::Field::Make("DRAINID", gdb::FieldType::Integer)}));
    auto outlet = points->CreateFeature();
    auto at = geometry::Geometry::MakePoint(surface.At(8.5, 9.5));
    at.SetSpatialReference(surface.sr);
    outlet->SetShape(at);
    // Matches the key of the surface's first watershed, which is evaluated below.
    outlet->SetValue("DRAINID", Variant(std::int32_t(101)));
    outlet->Store();
    auto rain = surface.workspace->CreateFeatureClass(
        "Rain", gdb::Fields({gdb::Field::MakeOid(),
                             gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false,
                                                   surface.sr),
                             gdb::Field::Make("P_25YR", gdb::FieldType::Double)}));
    auto cell = rain->CreateFeature();
    cell->SetShape(surface.Polygon({{{0, 0}, {20, 0}, {20, 20}, {0, 20}}}));
    cell->SetValue("P_25YR", Variant(4.25));
    cell->Store();
    const std::string gpkg = surface.workspace->PathName();
    // One list serves both operations. They share WatershedPoint and otherwise pick their layer by
    // its tag, so the extra definition does not disturb either.
    auto nested = std::make_shared<framework::QvLayers>();
    nested->Add(
        Nested("WatershedPoint", 0,
               std::make_shared<host::Layer>(host::LayerKind::Feature, "Outlets",
                                             host::DataSource{gpkg, "Outlets", "GeoPackage"})),
        "WatershedPoint");
    nested->Add(Nested("PRECIPITATION", 0,
                       std::make_shared<host::Layer>(host::LayerKind::Feature, "Rain",
                                                     host::DataSource{gpkg, "Rain", "GeoPackage"})),
                "PRECIPITATION");
    nested->Add(Nested("SNOWFALL", 1,
                       std::make_shared<host::Layer>(
                           host::LayerKind::Raster, "Snow",
                           host::DataSource{Folder().string(), "dem", "GeoTIFF"})),
                "SNOWFALL");
    auto field = Definition("P25", "");
    field->SetQvLayers(nested);
    data.SetValue(AsVariant(watersheds->GetFeature(1)), "LOCALFEATURE");
    geometry::Geometry unused;
    QRFPrep25YrOP precipitation;
    ASSERT_EQ(precipitation.Evaluate(*field, nullptr, nullptr, unused, data), 0)
        << data.GetValueString("MSG");
    EXPECT_EQ(std::stod(field->Value()), 4.25);
    QRFSnowOp snow;
    ASSERT_EQ(snow.Evaluate(*field, nullptr, nullptr, unused, data), 0);
    // At takes the column first and dem the row first, so the outlet at (8.5, 9.5) lies in cell
    // dem(9, 8).
    EXPECT_NEAR(std::stod(field->Value()), surface.dem(9, 8), 1e-4);

    // A watershed whose outlet lies outside every precipitation polygon.
    outlet->SetShape(geometry::Geometry::MakePoint(surface.At(30.5, 30.5)));
    // The same row is moved, so it keeps key 101 and is still found as the outlet. The rain
    // polygon ends at 20 and the point now stands at 30.5.
    outlet->Store();
    EXPECT_EQ(precipitation.Evaluate(*field, nullptr, nullptr, unused, data), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "Error when computing parameter P25: No precipitation polygon lies under the "
              "outlet. lnumber = 20");

    // Without the watershed's key field the operations say which fields they looked for.
    data.SetValue(Variant(""), "MSG");
    // FROMKEY replaces the name of the watershed's key column. Neither that name nor DRAINID
    // exists in the watershed class, and the message names both.
    field->SetAdditionalParams("FROMKEY=NOSUCH");
    field->GetAdditionalParams(nullptr, ";", "=", true);
    EXPECT_EQ(snow.Evaluate(*field, nullptr, nullptr, unused, data), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "\r\nFrom QRFSnowOp.evaluate: NOSUCH or DRAINID does not exist in Watershed "
              "Layer.\r\nError when computing parameter P25: . lnumber=4");
}

// No nested layer is given, so this also shows that the value is computed when there is nowhere to
// store a point.
TEST_F(Operation, CentroidYIsProjectedIntoTheSystemOfTheLibrarysProjectionFile)
{
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({});
    const auto library = Folder() / "lib";
    std::filesystem::create_directories(library);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the operation opens it.
    std::ofstream(library / "geographic.prj") << geometry::SpatialReference::FromEpsg(4326).Wkt();
    // The context is one shared instance, and its sDllPath is the library folder in which the
    // operation looks for PROJECTIONFILENAME.
    Basinkit9Context::Instance().sDllPath = library.string() + "/";
    auto field = Definition("LATITUDE", "PROJECTIONFILENAME=geographic.prj");
    data.SetValue(AsVariant(watersheds->GetFeature(1)), "LOCALFEATURE");
    CentroidYOp op;
    geometry::Geometry unused;
    ASSERT_EQ(op.Evaluate(*field, nullptr, nullptr, unused, data), 0) << data.GetValueString("MSG");
    auto centre = geometry::Geometry::MakePoint(surface.Watersheds()[0].Centroid());
    centre.SetSpatialReference(surface.sr);
    // The expected point uses the reference read back from the file, as the operation does, so
    // that both sides work from the same definition.
    const auto expected = centre.Projected(std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromFile((library / "geographic.prj").string())));
    EXPECT_NEAR(std::stod(field->Value()), expected.AsPoint().y, 1e-9);
    // The expected value comes from the same projection code. These bounds check independently of
    // it that the result is a latitude in degrees and not a coordinate in metres.
    EXPECT_GT(std::stod(field->Value()), 30.0);
    EXPECT_LT(std::stod(field->Value()), 45.0);
}

} // namespace
} // namespace basin::params
