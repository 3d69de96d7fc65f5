/*
 * Checks the 10-85 slope operation on a small channel surface whose longest flow path and
 * elevations are simple enough to work out by hand. The fixture builds the surface, one watershed
 * and a field with an empty layer list; a test nests the rasters and outputs it needs and calls
 * Run. Two helpers give the elevation along the path and the slope that follows from it, against
 * which the value in feet per mile is compared. The other tests cover stored features, units, path
 * fractions and failures, where the field must keep its earlier value and the message must name
 * the step that stopped.
 */
#include "basin/params/ExtractParams.h"
#include "basin/params/FlowPathTestData.h"
#include "basin/params/SupportingData.h"
#include "basin/params/WshParam.h"
#include "basin/params/operations/QRFLFSlopeOP.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "framework/frmMessage.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/Layer.h"

#include <cmath>
#include <functional>

namespace basin::params
{

// Declared outside the unnamed namespace below; inside it, this would name a different function,
// local to this source, and the call would not link.
void RegisterComponents(platform::com::ComponentRegistry& registry);

namespace
{

using namespace testing_support;
using platform::com::Variant;

// The cell size in metres is 30, which makes the path of 11.6 cells 348 m long.
constexpr double kCell = ChannelSurface::kCell;

// The elevation along the channel watershed's longest flow path at d cells from the inlet:
// 20 m a cell down the side for 2 cells from 162 m, 2 m a cell along the channel to 104 m at
// the last centre (d = 11), and on to 102 m in the next cell, where the path ends at d = 11.6.
double Profile(double d)
{
    // The three pieces meet without a jump: 122 m at d = 2 and 104 m at d = 11.
    if (d <= 2)
        return 162 - 20 * d;
    if (d <= 11)
        return 122 - 2 * (d - 2);
    // The last 2 m of fall are spread over the 0.6 cell left before the path ends, so d = 11.6
    // gives 102 m.
    return 104 - 2 * (d - 11) / 0.6;
}

// The 10-85 slope of that path by its definition: the elevation difference between the points
// at r85 and r10 of the length from the outlet over the length between them.
double Slope(double r10, double r85)
{
    // The fractions count from the outlet but Profile counts from the inlet, hence 1 - r. For 0.1
    // and 0.85 the points lie at d = 10.44 and d = 1.74 with 105.12 m and 127.2 m, and the slope
    // is 22.08 / 261 = 0.0846.
    const double L = 11.6;
    return (Profile((1 - r85) * L) - Profile((1 - r10) * L)) / ((r85 - r10) * L * kCell);
}

// The field and the fixture share one layer list, so a layer nested after SetUp is seen by the
// next Run. A test that swaps the list has to set it on both.
class SlopeOperation : public ParamsTest
{
  protected:
    void SetUp() override
    {
        // The base class goes first, since the surface is then written into the test's folder.
        ParamsTest::SetUp();
        s.emplace(Folder());
        watersheds = s->workspace->CreateFeatureClass("Watersheds", WatershedFields(s->sr));
        watershed =
            AddFeature(*watersheds, s->Watershed(), {{"NERINID", Variant(std::int32_t(7))}});
        data.SetValue(AsVariant(watershed), "LOCALFEATURE");
        field = framework::QvFields::Create("SLP1085FM", framework::E_Check, 3);
        // The operation sets the value as its last step before success, so this text must survive
        // a failure.
        field->SetValue("kept");
        layers = std::make_shared<framework::QvLayers>();
        field->SetQvLayers(layers);
    }

    std::shared_ptr<host::Layer> Raster(const std::string& name) const
    {
        return RasterLayer(name, Folder(), name);
    }
    void Nest(const std::string& tag, int type, std::shared_ptr<host::Layer> layer)
    {
        layers->Add(LayerDefinition(tag, type, std::move(layer)), tag);
    }
    void NestInputs()
    {
        Nest("RawDEM", 1, Raster("chdem"));
        Nest("FlowDirGrid", 1, Raster("chdir"));
    }
    // One name serves as class name, layer name and definition tag, so it must be the tag that the
    // operation looks for.
    std::shared_ptr<gdb::FeatureClass> OutputClass(const std::string& name, gdb::Fields fields)
    {
        auto fc = s->workspace->CreateFeatureClass(name, std::move(fields));
        Nest(name, 0, FeatureLayer(name, s->workspace->PathName(), name));
        return fc;
    }
    // The operation uses neither the two raster arguments nor the polygon; its rasters come from
    // the nested layers.
    std::int16_t Run() { return op.Evaluate(*field, nullptr, nullptr, polygon, data); }

    // Optional because the surface needs the folder, which is not at hand when the fixture's
    // members are constructed.
    std::optional<ChannelSurface> s;
    std::shared_ptr<gdb::FeatureClass> watersheds;
    std::shared_ptr<gdb::Row> watershed;
    std::shared_ptr<framework::QvField> field;
    std::shared_ptr<framework::QvLayers> layers;
    framework::common::dCollection data;
    geometry::Geometry polygon;
    QRFLFSlopeOP op;
};

TEST_F(SlopeOperation, TheSlopeInFeetPerMileOfAHandComputedPathAndItsStoredFeatures)
{
    NestInputs();
    auto lines = OutputClass("LongestFlowPath3D",
                             ClassFields(geometry::GeometryType::Polyline, s->sr,
                                         {gdb::Field::Make("DRAINID", gdb::FieldType::Integer),
                                          gdb::Field::Make("SLP1085FM", gdb::FieldType::Double)},
                                         true));
    auto points = OutputClass("Slp1085Point", SlopePointFields(s->sr));
    // Without this entry the operation makes a new engine for each call. Sharing one shows that a
    // second run is not disturbed by the first.
    auto engine = std::make_shared<ExtractParams>();
    data.SetValue(Variant(engine), "EXTRACTPARAMS");

    // (127.2 - 105.12) m over 0.75 x 348 m, in feet per mile.
    const double expected = 22.08 / 261.0 * 5280;
    // Ties the helper to the numbers worked by hand, about 446.7 feet per mile, before other tests
    // rely on it.
    EXPECT_NEAR(Slope(0.1, 0.85) * 5280, expected, 1e-9);
    // The second run must replace the features of the first, which is why one line and two points
    // are expected below.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Run(), 0) << data.GetValueString("MSG");
        EXPECT_NEAR(std::stod(field->Value()), expected, 1e-9);
        EXPECT_EQ(data.GetValueString("MSG"), "");
    }
    EXPECT_EQ(lines->FeatureCount(), 1);
    EXPECT_EQ(points->FeatureCount(), 2);
    auto cursor = lines->Search();
    const auto line = cursor->NextRow();
    EXPECT_EQ(line->Value("DRAINID").ToLong(), 7);
    EXPECT_NEAR(line->Value("SLP1085FM").ToDouble(), expected, 1e-9);
    // The watershed's SLP1085 is set in memory, not stored.
    EXPECT_NEAR(watershed->Value("SLP1085").ToDouble(), expected / 5280, 1e-12);
    EXPECT_TRUE(watersheds->GetFeature(watershed->OID())->Value("SLP1085").IsNull());
}

TEST_F(SlopeOperation, EachWatershedOfARunIsTracedInItsOwnExtent)
{
    // The east and the west half of the channel watershed, one after the other through one
    // engine: each path runs 2 cells south and 4.6 cells west (6.6 cells); the west one lies
    // 10 m lower, so both have the slope (142.2 - 114.12) m over 0.75 x 198 m.
    NestInputs();
    auto engine = std::make_shared<ExtractParams>();
    data.SetValue(Variant(engine), "EXTRACTPARAMS");
    // Counted from each half's inlet, the points lie at 0.99 and 5.94 cells. In the east half that
    // gives 162 - 19.8 = 142.2 m and 122 - 7.88 = 114.12 m, and the result is 998.4 feet per mile.
    const double expected = 28.08 / 148.5 * 5280;
    for (const auto& half : {s->Rectangle(6.9, 1.9, 11.9, 6.9), s->Rectangle(1.9, 1.9, 6.9, 6.9)}) {
        auto feature = watersheds->CreateFeature();
        feature->SetShape(half);
        feature->Store();
        data.SetValue(AsVariant(feature), "LOCALFEATURE");
        ASSERT_EQ(Run(), 0) << data.GetValueString("MSG");
        EXPECT_NEAR(std::stod(field->Value()), expected, 1e-9);
    }
}

TEST_F(SlopeOperation, TheExtractionStoresTheSlopeOfEveryWatershedOfAClass)
{
    // As the regression command runs it: the operation behind a custom parameter, evaluated
    // by the extraction over each watershed of a class in turn, which stores the values.
    NestInputs();
    // The extraction stores the value in the feature column of this name, so it has to match the
    // column in Basins.
    field->SetName("SLP1085FM");
    framework::QvFields fields;
    fields.Add(field, "SLP1085FM");
    auto parameter = std::make_shared<WshParam>();
    parameter->init("SLP1085FM", "CUSTTYPE");
    parameter->SetpOperator(std::make_shared<QRFLFSlopeOP>());
    framework::common::dCollection params;
    // Adding the parameter under its own key lets the extraction get from the field to the
    // operation behind it.
    params.Add(Variant(parameter), parameter->sKeys);
    auto engine = std::make_shared<ExtractParams>();
    data.SetValue(Variant(engine), "EXTRACTPARAMS");
    // The outputs in the same store as the watersheds that the cursor updates.
    auto lines =
        OutputClass("LongestFlowPath3D",
                    ClassFields(geometry::GeometryType::Polyline, s->sr,
                                {gdb::Field::Make("DRAINID", gdb::FieldType::Integer)}, true));
    auto points = OutputClass("Slp1085Point", SlopePointFields(s->sr));

    auto basins = s->workspace->CreateFeatureClass(
        "Basins", ClassFields(geometry::GeometryType::Polygon, s->sr,
                              {gdb::Field::Make("NERINID", gdb::FieldType::Integer),
                               gdb::Field::Make("SLP1085FM", gdb::FieldType::Double)}));
    // The keys run from 1 to 3. They must differ, because stored paths and points are replaced by
    // watershed, and equal keys would let one watershed remove another's.
    std::int32_t id = 0;
    for (const auto& shape :
         {s->Watershed(), s->Rectangle(6.9, 1.9, 11.9, 6.9), s->Rectangle(1.9, 1.9, 6.9, 6.9)})
        AddFeature(*basins, shape, {{"NERINID", Variant(++id)}});
    auto cursor = basins->Update(nullptr, false);
    while (auto feature = cursor->NextRow()) {
        // The operation takes its watershed from the bag, so the entry has to follow the cursor;
        // otherwise each row would get the slope of the one before.
        data.SetValue(AsVariant(feature), "LOCALFEATURE");
        std::string note;
        EXPECT_TRUE(engine->ExtParametersByFeatureG(nullptr, *feature, &*s->dirDataset, fields,
                                                    note, &params, &data))
            << note;
    }
    EXPECT_EQ(data.GetValueString("MSG"), "");
    // One path and two slope points for each of the three watersheds, so no evaluation has removed
    // its neighbour's features.
    EXPECT_EQ(lines->FeatureCount(), 3);
    EXPECT_EQ(points->FeatureCount(), 6);
    // In the order in which the shapes were added, which is also the order of the feature ids.
    const double expected[] = {22.08 / 261.0 * 5280, 28.08 / 148.5 * 5280, 28.08 / 148.5 * 5280};
    for (std::int64_t oid = 1; oid <= 3; ++oid)
        EXPECT_NEAR(basins->GetFeature(oid)->Value("SLP1085FM").ToDouble(), expected[oid - 1], 1e-9)
            << oid;
}

TEST_F(SlopeOperation, FeetAcrossAndMetresUpGiveTheSameKindOfSlope)
{
    // The channel again on 30-foot cells with elevations in metres.
    const auto folder = Folder() / "feet";
    // The rasters have the same names as the fixture's own, so they need a separate folder.
    std::filesystem::create_directories(folder);
    ChannelSurface feet(folder, FeetOverMetresSystem());
    auto feature = watersheds->CreateFeature();
    feature->SetShape(feet.Watershed());
    feature->Store();
    data.SetValue(AsVariant(feature), "LOCALFEATURE");
    auto raster = [&](const std::string& name) { return RasterLayer(name, folder, name); };
    Nest("RawDEM", 1, raster("chdem"));
    Nest("FlowDirGrid", 1, raster("chdir"));
    ASSERT_EQ(Run(), 0) << data.GetValueString("MSG");
    // US survey feet in a metre. The fall of 22.08 m becomes 72.44 feet over 261 feet of path,
    // about 1465 feet per mile; without the height conversion it would be 446.7.
    const double metresToFeet = 3937.0 / 1200.0;
    EXPECT_NEAR(std::stod(field->Value()), 22.08 * metresToFeet / 261.0 * 5280, 1e-6);
}

TEST_F(SlopeOperation, OnAGeographicDemTheRunSaysThatTheSlopeIsNotPerMile)
{
    const auto folder = Folder() / "geographic";
    std::filesystem::create_directories(folder);
    // The cells are 0.0003 degrees wide, so there is no length unit from which to get feet.
    ChannelSurface geo(folder, {"geographic", "EPSG:4326", 0.0003, 1.0, std::nullopt}, 0.0003,
                       geometry::Point{-120.0, 38.0});
    auto feature = watersheds->CreateFeature();
    feature->SetShape(geo.Watershed());
    feature->Store();
    data.SetValue(AsVariant(feature), "LOCALFEATURE");
    Nest("RawDEM", 1, RasterLayer("chdem", folder, "chdem"));
    Nest("FlowDirGrid", 1, RasterLayer("chdir", folder, "chdir"));
    ASSERT_EQ(Run(), 0) << data.GetValueString("MSG");
    EXPECT_FALSE(field->Value().empty());
    // The unit text is kept apart while the slope is computed and added to the message at the end,
    // so a run can return 0 and still leave a note.
    EXPECT_EQ(data.GetValueString("MSG"), "\r\nXY coordinate unit is not set");
}

TEST_F(SlopeOperation, TheFractionsComeFromTheDefinitionWhenTheyLieBetweenZeroAndOne)
{
    NestInputs();
    // Both limits are allowed: 0 and 1 take the whole path, (162 - 102) / 348 x 5280, about 910
    // feet per mile. A number outside them or a text falls back to the default for that point
    // alone, so Point10=0.3 still counts beside an unreadable Point85.
    struct Case {
        std::string params;
        double r10, r85;
    } cases[] = {
        {"", 0.1, 0.85},
        {"Point10=0.2;Point85=0.9", 0.2, 0.9},
        {"Point10=0;Point85=1", 0.0, 1.0},
        {"Point85=1.5", 0.1, 0.85},
        {"Point85=-0.1", 0.1, 0.85},
        {"Point85=steep;Point10=0.3", 0.3, 0.85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        field->SetAdditionalParams(c.params);
        // The operation asks for its parameters with false here. Passing true after the text
        // changes keeps it from working with those of the case before.
        field->GetAdditionalParams(nullptr, ";", "=", true);
        ASSERT_EQ(Run(), 0) << data.GetValueString("MSG");
        EXPECT_NEAR(std::stod(field->Value()), Slope(c.r10, c.r85) * 5280, 1e-9);
    }
}

TEST_F(SlopeOperation, MissingInputsStopWithTheirStepNumbers)
{
    // The raster behind the layer exists, so the failure comes from the flag alone.
    auto invalid = [&](const std::string& name) {
        auto layer = Raster(name);
        layer->SetValid(false);
        return layer;
    };
    // The lambdas capture by reference and run inside the loop, so they act on the list and bag
    // that the loop has just reset. The operation checks the watershed first, then the list, the
    // DEM and the directions; hence the direction cases nest a good DEM and the watershed cases
    // need no layer.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string text;
    } cases[] = {
        {"no layers", [&] { field->SetQvLayers(nullptr); },
         "QRFLFSlopeOP.evaluate: QvLayers not provided. lNumber=1"},
        {"an empty layer list", [] {}, "QRFLFSlopeOP.evaluate: QvLayers not provided. lNumber=1"},
        {"no DEM", [&] { Nest("FlowDirGrid", 1, Raster("chdir")); },
         "QRFLFSlopeOP.evaluate: QvLayer, RawDEM is not provided. lNumber=1"},
        {"DEM unresolved", [&] { Nest("RawDEM", 1, nullptr); },
         "QRFLFSlopeOP.evaluate: pLayer, RawDEM is not provided. lNumber=4"},
        {"DEM not valid", [&] { Nest("RawDEM", 1, invalid("chdem")); },
         "QRFLFSlopeOP.evaluate: pLayer, RawDEM is not valid. lNumber=6"},
        {"no directions", [&] { Nest("RawDEM", 1, Raster("chdem")); },
         "QRFLFSlopeOP.evaluate: QvLayer, FlowDirGrid is not provided. lNumber=6"},
        {"directions unresolved",
         [&] {
             Nest("RawDEM", 1, Raster("chdem"));
             Nest("FlowDirGrid", 1, nullptr);
         },
         "QRFLFSlopeOP.evaluate: pLayer, FlowDirGrid is not provided. lNumber=4"},
        {"directions not valid",
         [&] {
             Nest("RawDEM", 1, Raster("chdem"));
             Nest("FlowDirGrid", 1, invalid("chdir"));
         },
         "QRFLFSlopeOP.evaluate: pLayer, FlowDirGrid is not valid. lNumber=6"},
        {"no watershed", [&] { data.RemoveByKey("LOCALFEATURE"); },
         "QRFLFSlopeOP.evaluate: Local Feature is nothing. lNumber=0"},
        {"watershed without shape",
         [&] { data.SetValue(AsVariant(watersheds->CreateFeature()), "LOCALFEATURE"); },
         "QRFLFSlopeOP.evaluate: Local Feature is has empty shape. lNumber=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of the case before, or the null one from the first case, must not carry over.
        layers = std::make_shared<framework::QvLayers>();
        field->SetQvLayers(layers);
        // Also puts back the watershed after the case that removes it.
        data.SetValue(AsVariant(watershed), "LOCALFEATURE");
        data.SetValue(Variant(""), "MSG");
        c.arrange();
        EXPECT_EQ(Run(), 1);
        // Such a stop gives its own text and step number, and the line after it ends with an empty
        // description.
        EXPECT_EQ(data.GetValueString("MSG"),
                  "\r\n" + c.text + "\r\nError when computing parameter SLP1085FM: .");
        EXPECT_EQ(field->Value(), "kept");
    }
}

TEST_F(SlopeOperation, AWatershedTooSmallForAPathShowsWhyAndFails)
{
    NestInputs();
    auto manager = std::make_shared<framework::QvProgWorkMgr>();
    data.SetValue(Variant(manager), "PROGMGR");
    auto small = watersheds->CreateFeature();
    // The rectangle is 0.8 cell wide and lies inside a single cell, which leaves no path to trace.
    small->SetShape(s->Rectangle(3.1, 3.1, 3.9, 3.9));
    small->Store();
    data.SetValue(AsVariant(small), "LOCALFEATURE");
    // An earlier message must be kept, with the new text added behind it.
    data.SetValue(Variant("before"), "MSG");
    EXPECT_EQ(Run(), 1);
    // GetLFLine has written this reason itself, so the operation does not add its own text with
    // step 7.
    const std::string reason = "before\r\nGetLFLine: 0,  lnumber=4";
    EXPECT_EQ(data.GetValueString("MSG"),
              reason + "\r\nError when computing parameter SLP1085FM: .");
    // The window gets the message as it stood before the closing error line was added. It needs
    // the manager in the bag, not a debug setting.
    EXPECT_EQ(framework::frmMessage::Shared()->txtMessage.Text(),
              "From Calling QRFLFSlopOp.Evaluate: " + reason);
    EXPECT_EQ(field->Value(), "kept");
}

TEST_F(SlopeOperation, DirectionsThatLeadNowhereGiveNoSlopeRatherThanAFlatOne)
{
    // Here the trace finds no path and says nothing about it, so the operation has to supply the
    // reason itself.
    s->SinkDirections(Folder());
    Nest("RawDEM", 1, Raster("chdem"));
    Nest("FlowDirGrid", 1, Raster("sinks"));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "\r\nQRFLFSlopeOP.evaluate: No longest flow path was found. lNumber=7\r\nError when "
              "computing parameter SLP1085FM: .");
    EXPECT_EQ(field->Value(), "kept");
}

TEST_F(SlopeOperation, AnElevationModelWithoutDataUnderThePathGivesNoSlopeRatherThanAFlatOne)
{
    // The grid is filled with its own NoData value. The path is still traced, since that takes the
    // directions alone, but no vertex gets an elevation.
    platform::testkit::WriteGeoTiff(
        Folder() / "nodem.tif", raster::Grid<float>(s->lattice, -9999.0f, -9999.0f), s->sr->Wkt());
    Nest("RawDEM", 1, Raster("nodem"));
    Nest("FlowDirGrid", 1, Raster("chdir"));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "\r\nQRFLFSlopeOP.evaluate: No elevation was found along the longest flow path. "
              "lNumber=11\r\nError when computing parameter SLP1085FM: .");
    EXPECT_EQ(field->Value(), "kept");
}

TEST_F(SlopeOperation, AnOutputLayerThatIsNotResolvedIsAnError)
{
    NestInputs();
    // An output may be left out altogether, but one that is defined must lead to a feature layer.
    // This error comes as an exception with its own description, and with an empty message before
    // it no line break is put in front.
    Nest("LongestFlowPath3D", 0, nullptr);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "Error when computing parameter SLP1085FM: The layer LongestFlowPath3D is not "
              "resolved to a feature layer.");
    EXPECT_EQ(field->Value(), "kept");
}

TEST_F(SlopeOperation, TheOperationIsCreatedByItsProgIdAndHasNoGlobalForm)
{
    platform::com::ComponentRegistry registry;
    RegisterComponents(registry);
    // The cast shows that the object made from the registered name can be used through the
    // operation interface.
    auto created =
        std::dynamic_pointer_cast<IWshParamOp>(registry.Create("Basinkit9.QRFLFSlopeOP"));
    ASSERT_TRUE(created);
    // The inherited global form returns 0 and changes neither the value nor the message.
    EXPECT_EQ(created->GetGlobalParameter(*field, nullptr, nullptr, nullptr, data), 0);
    EXPECT_EQ(field->Value(), "kept");
    EXPECT_EQ(data.GetValueString("MSG"), "");
}

} // namespace
} // namespace basin::params
