/*
 * Runs the watershed parameter set-up with the real parameter engine, on rasters and feature
 * classes written to a temporary folder. Each test describes its parameters as key=value strings,
 * calls the set-up and then checks the three places where it leaves its outcome: the parameter
 * collection, the message text and the Required flags of the definitions. Two tests go on to pass
 * the collections to the engine's extraction object and read the computed values back from the
 * stored watershed. The last test covers the conversion factor of linear units.
 */
#include "basin/params/ExtractParams.h"
#include "basin/params/WshParam.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "tools/shell/HydroTestData.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modQuellithFunctions.h"

// The parameter engine's entry point, which its deliverable defines.
namespace basin
{
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace tools::shell
{
namespace
{

namespace functions = modQuellithFunctions;

// Holds the definitions that Add fills and the set-up changes in place, so a test can inspect
// their flags and nested layers after the call.
class ParameterSetUp : public testing_support::QuellithHostTest
{
  protected:
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        // The engine itself, registered through its entry point as the host would.
        basin::RegisterBasinkit9(registry);
    }
    void Add(const std::string& tag, const std::string& params)
    {
        auto field = framework::QvFields::Create(tag, 0, 3, tag);
        // Required starts as true, so a false found later can only come from the set-up or from
        // the test itself.
        field->SetRequired(true);
        field->SetAdditionalParams(params);
        parameters.Add(field, tag);
    }
    framework::QvFields parameters;
};

TEST_F(ParameterSetUp, RastersFromTheUnitsFolderAndMessagesForTheRest)
{
    BindLibrary();
    const auto unitFolder = Folder() / "data" / "HUC01";
    std::filesystem::create_directories(unitFolder);
    // The file lies in data/HUC01, the first folder searched, and is named by the parameter
    // without its extension.
    platform::testkit::WriteGeoTiff(unitFolder / "elev.tif",
                                    platform::raster::Grid<float>::FromRows({{1, 2}, {3, 4}}));
    Add("ELEV", "COMPMETHOD=MEAN;DATASET=elev");
    // A raster found through the one layer definition nested in the parameter.
    platform::testkit::WriteGeoTiff(unitFolder / "slope.tif",
                                    platform::raster::Grid<float>::FromRows({{5, 6}, {7, 8}}));
    // With neither DATASET nor QVLAYER, the search goes straight to the nested layers. The single
    // input of type 1 added below is what makes this parameter succeed.
    Add("SLOPE", "COMPMETHOD=MIN");
    auto nested = std::make_shared<framework::QvLayers>();
    nested->Add(framework::QvLayers::Create("slope", true, 1), "slope");
    parameters.GetQvFieldByTagName("SLOPE")->SetQvLayers(nested);
    // Has no source of any kind, so it gets just the final "Raster not found" message.
    Add("NOTHING", "COMPMETHOD=MAX");
    // The slashes make the name fail the plain-name check before a file is looked for. With no
    // other source it collects two messages, one for the dataset and one for the parameter.
    Add("ESCAPE", "COMPMETHOD=MAX;DATASET=../../elev");
    // The lower-case method still has to take the custom path. This operation is not registered,
    // while NONAME below does not name one; each case has its own message.
    Add("CUSTOM", "COMPMETHOD=custtype;CUSTOPNAME=NoSuch.Operation");
    Add("NONAME", "COMPMETHOD=CUSTTYPE");
    framework::QvLayer global, unit;
    std::string messages;
    std::shared_ptr<framework::common::dCollection> supporting, params;
    ASSERT_EQ(functions::SetupWshParameters(&app(), parameters, app().Document()->FocusMap(),
                                            nullptr, nullptr, global, unit, messages, supporting,
                                            params, (Folder() / "data").string(), "HUC01"),
              0);
    // Of the six parameters only ELEV and SLOPE have a raster. The other four must be absent, not
    // present without one.
    ASSERT_EQ(params->Count(), 2);
    auto slope =
        std::dynamic_pointer_cast<basin::params::WshParam>(params->GetValue("SLOPE").ToObject());
    ASSERT_NE(slope, nullptr);
    ASSERT_TRUE(slope->pRaster().has_value());
    // The dataset's name shows that the raster came from the nested definition and not from the
    // elevation file.
    EXPECT_EQ(slope->pRaster()->Name(), "slope");
    auto elev =
        std::dynamic_pointer_cast<basin::params::WshParam>(params->GetValue("ELEV").ToObject());
    ASSERT_NE(elev, nullptr);
    EXPECT_EQ(elev->sOptTypes, "MEAN");
    EXPECT_EQ(elev->ArrKeys(), std::vector<std::string>{"ELEV"});
    ASSERT_TRUE(elev->pRaster().has_value());
    EXPECT_EQ(elev->pRaster()->Name(), "elev");
    // Messages follow the order in which the parameters were added. The gap in "QvLayer ." is the
    // empty QVLAYER value of parameters that do not set it.
    EXPECT_EQ(messages,
              "\r\nRaster not found for QvLayer . Parameter NOTHING cannot be computed."
              "\r\nRaster dataset ../../elev not found. Checking corresponding QvLayer."
              "\r\nRaster not found for QvLayer . Parameter ESCAPE cannot be computed."
              "\r\nCustom operation NoSuch.Operation used to compute parameter CUSTOM not found. "
              "This parameter will not be computed."
              "\r\nCustom operation CUSTOPNAME not defined in the XML for the parameter NONAME. "
              "This parameter will not be computed.");
    // The flag is changed on the caller's definition: cleared for the parameter without a raster,
    // untouched for the one that has it.
    EXPECT_FALSE(parameters.GetQvFieldByTagName("NOTHING")->Required());
    EXPECT_TRUE(parameters.GetQvFieldByTagName("ELEV")->Required());
    // No custom operation was made: the supporting data holds the manager alone.
    EXPECT_EQ(supporting->ReturnKeys(), std::vector<std::string>{"PROGMGR"});
}

// Follows two raster parameters from their definitions to values stored in the watershed row, with
// the collections of the set-up passed on unchanged.
TEST_F(ParameterSetUp, TheEngineComputesTheSetUpParametersOfAWatershedPolygon)
{
    namespace gdb = platform::gdb;
    namespace geo = platform::geometry;
    BindLibrary();
    const auto unitFolder = Folder() / "data" / "HUC01";
    std::filesystem::create_directories(unitFolder);
    // Writes its data into the unit folder, which is where DATASET=dem is looked for first.
    const testing_support::HydroTestData data(unitFolder);
    gdb::Fields fields({gdb::Field::MakeOid(),
                        gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, data.sr),
                        gdb::Field::Make("ELEVMEAN", gdb::FieldType::Double),
                        gdb::Field::Make("ELEVMAX", gdb::FieldType::Double)});
    auto watersheds = data.workspace->CreateFeatureClass("Watersheds", fields);
    auto created = watersheds->CreateFeature();
    // The western half of the DEM: columns 0 and 1 of every row.
    created->SetShape(geo::Geometry::MakePolygon(
        std::vector<geo::Path>{{{0, 0}, {0, 40}, {20, 40}, {20, 0}, {0, 0}}}));
    created->Store();
    Add("ELEVMEAN", "COMPMETHOD=MEAN;DATASET=dem");
    Add("ELEVMAX", "COMPMETHOD=MAX;DATASET=dem");
    framework::QvLayer global, unit;
    std::string messages;
    std::shared_ptr<framework::common::dCollection> supporting, params;
    ASSERT_EQ(functions::SetupWshParameters(&app(), parameters, app().Document()->FocusMap(),
                                            nullptr, nullptr, global, unit, messages, supporting,
                                            params, (Folder() / "data").string(), "HUC01"),
              0);
    // An empty text means that the raster was found without falling back to another source, since
    // a failed DATASET lookup would have left a message.
    EXPECT_EQ(messages, "");
    ASSERT_EQ(params->Count(), 2);

    auto extract = std::dynamic_pointer_cast<basin::params::ExtractParams>(
        functions::CreateObjectByProgID("Basinkit9.ExtractParams"));
    ASSERT_NE(extract, nullptr);
    auto feature = watersheds->GetFeature(created->OID());
    std::string note;
    // Both collections from the set-up go in here. The note says why when the call returns false,
    // so it is printed on failure.
    ASSERT_TRUE(extract->ExtParametersByFeatureG(Manager().get(), *feature, &*data.dem, parameters,
                                                 note, params.get(), supporting.get()))
        << note;
    // Rows fall by 10 and columns by 0.1 from 100: the mean of columns 0 and 1 is 84.95.
    const auto stored = watersheds->GetFeature(created->OID());
    // Column 0 holds 100, 90, 80 and 70, with a mean of 85. Column 1 is 0.1 lower in each row,
    // which takes 0.05 off the mean of both and gives 84.95. The maximum is the first cell, 100.
    EXPECT_NEAR(stored->Value("ELEVMEAN").ToDouble(), 84.95, 1e-4);
    EXPECT_NEAR(stored->Value("ELEVMAX").ToDouble(), 100.0, 1e-4);
}

// Covers three custom parameters: one whose output can be made, one whose output name is taken by
// a class of another shape, and one whose input does not exist.
TEST_F(ParameterSetUp, CustomOperationsGetTheirOutputsInTheGlobalWatershedsWorkspace)
{
    namespace gdb = platform::gdb;
    namespace geo = platform::geometry;
    BindLibrary();
    const auto unitFolder = Folder() / "data" / "HUC01";
    std::filesystem::create_directories(unitFolder);
    const testing_support::HydroTestData data(unitFolder);
    gdb::Fields fields({gdb::Field::MakeOid(),
                        gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, data.sr),
                        gdb::Field::Make("AREA", gdb::FieldType::Double),
                        gdb::Field::Make("AREA2", gdb::FieldType::Double),
                        gdb::Field::Make("AREA3", gdb::FieldType::Double)});
    auto watersheds = data.workspace->CreateFeatureClass("Watersheds", fields);
    std::vector<std::shared_ptr<gdb::Row>> features;
    // The watersheds are 20 and 40 wide and 40 high, so their areas are 800 and 1600. A mix-up of
    // the local and global feature would show in the results.
    for (const double east : {20.0, 40.0}) {
        auto feature = watersheds->CreateFeature();
        feature->SetShape(geo::Geometry::MakePolygon(
            std::vector<geo::Path>{{{0, 0}, {0, 40}, {east, 40}, {east, 0}, {0, 0}}}));
        feature->Store();
        features.push_back(watersheds->GetFeature(feature->OID()));
    }
    const auto& local = features[0];
    const auto& global = features[1];
    // The global watershed's workspace already holds a point class "Outlets".
    const std::string globalPath = (Folder() / "global.gpkg").string();
    // A polyline output named "Outlets" will collide with this point class, which is how the
    // failure to create an output is brought about.
    gdb::Workspace::Create(globalPath)
        ->CreateFeatureClass(
            "Outlets",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Point, false, false, data.sr)}));
    framework::QvLayer globalLayer, unitLayer;
    globalLayer.SetTargetLocation(globalPath);
    // The new workspace has no feature dataset of this name yet; the output class is later
    // expected inside it.
    globalLayer.SetTargetDatasets("Results");

    const auto custom = [&](const std::string& tag,
                            std::vector<std::shared_ptr<framework::QvLayer>> nested) {
        Add(tag, "COMPMETHOD=CustType;CUSTOPNAME=Basinkit9.AreaOp");
        auto layers = std::make_shared<framework::QvLayers>();
        // The nested layers are keyed by their tag names, by which the FlowPaths definition is
        // fetched again below.
        for (auto& layer : nested)
            layers->Add(layer, layer->TagName());
        parameters.GetQvFieldByTagName(tag)->SetQvLayers(layers);
    };
    const auto output = [](const std::string& name, std::int32_t shapeType) {
        // The false marks the layer as not for input and the 0 after it is the layer type, the
        // combination for which the set-up creates a class. Shape type 3 gives polylines, as the
        // check on FlowPaths confirms.
        return framework::QvLayers::Create(name, false, 0, 0, nullptr, shapeType, 1, false, name);
    };
    // A polyline output; a polyline output where a point class of that name exists; a missing
    // input. A raster output is not for the set-up to make.
    custom("AREA", {output("FlowPaths", 3), framework::QvLayers::Create("Grid", false, 1)});
    custom("AREA2", {output("Outlets", 3)});
    custom("AREA3", {framework::QvLayers::Create("NoSuchInput", true, 0)});

    const auto map = app().Document()->FocusMap();
    std::string messages;
    std::shared_ptr<framework::common::dCollection> supporting, params;
    // The second pass meets the class, the map layer and the changed definitions left by the
    // first, and must give the same outcome.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // The global feature comes before the local one in the argument list. The OID and MOID
        // checks below would catch a swap.
        ASSERT_EQ(functions::SetupWshParameters(&app(), parameters, map, global, local, globalLayer,
                                                unitLayer, messages, supporting, params,
                                                (Folder() / "data").string(), "HUC01"),
                  0);
        // The text is the same in both passes because the set-up clears it at the start and does
        // not add to what the caller hands in.
        EXPECT_EQ(messages, "\r\nOutput Outlets could not be created for parameter AREA2. "
                            "\r\nInput NoSuchInput not found for parameter AREA3. "
                            "\r\nRequired input dataset(s) not defined for parameter AREA3. "
                            "This parameter will not be computed.");
        // Every custom parameter is handed over; only the one without its input is not computed.
        ASSERT_EQ(params->Count(), 3);
        for (const char* key : {"AREA", "AREA2", "AREA3"}) {
            auto param = std::dynamic_pointer_cast<basin::params::WshParam>(
                params->GetValue(key).ToObject());
            ASSERT_NE(param, nullptr) << key;
            EXPECT_NE(param->pOperator(), nullptr) << key;
        }
        EXPECT_TRUE(parameters.GetQvFieldByTagName("AREA")->Required());
        // A failed output leaves the parameter required; only the missing input of AREA3 clears
        // the flag.
        EXPECT_TRUE(parameters.GetQvFieldByTagName("AREA2")->Required());
        EXPECT_FALSE(parameters.GetQvFieldByTagName("AREA3")->Required());
        // Put back to true so that the next pass has to clear the flag by itself.
        parameters.GetQvFieldByTagName("AREA3")->SetRequired(true);

        // The output was made in the global watershed's feature dataset and shown once.
        auto flowPaths = gdb::Workspace::Open(globalPath)->OpenFeatureClass("FlowPaths");
        ASSERT_NE(flowPaths, nullptr);
        EXPECT_EQ(flowPaths->ShapeType(), geo::GeometryType::Polyline);
        EXPECT_EQ(flowPaths->FeatureDatasetName(), "Results");
        const auto definition =
            parameters.GetQvFieldByTagName("AREA")->QvLayers()->GetQvLayerByTagName("FlowPaths");
        EXPECT_EQ(definition->CanCreate(), framework::E_CanCreateOrAppend);
        EXPECT_EQ(definition->TargetLocation(), globalPath);
        EXPECT_EQ(definition->TargetDatasets(), "Results");
        // Still one layer after the second pass: the set-up looks for the dataset on the map
        // before adding it. The failed "Outlets" output adds none.
        ASSERT_EQ(map->Layers().size(), 1u);
        EXPECT_EQ(map->Layers()[0]->Name(), "FlowPaths");
        EXPECT_TRUE(map->Layers()[0]->Visible());
        // The class that was there first keeps its point shape; the failed output must not replace
        // it.
        EXPECT_EQ(gdb::Workspace::Open(globalPath)->OpenFeatureClass("Outlets")->ShapeType(),
                  geo::GeometryType::Point);

        // A custom operation was made: the supporting data names both features.
        EXPECT_EQ(supporting->ReturnKeys(),
                  (std::vector<std::string>{"LOCALFEATURE", "MFEATURE", "MAP", "DATAPATH", "OID",
                                            "MOID", "PROGMGR"}));
        // OID belongs to the local watershed and MOID to the global one.
        EXPECT_EQ(supporting->GetValue("OID").ToLong(), local->OID());
        EXPECT_EQ(supporting->GetValue("MOID").ToLong(), global->OID());
        EXPECT_EQ(supporting->GetValueString("DATAPATH"), unitFolder.string());
    }

    // The engine computes both complete parameters over the local watershed.
    auto extract = std::dynamic_pointer_cast<basin::params::ExtractParams>(
        functions::CreateObjectByProgID("Basinkit9.ExtractParams"));
    ASSERT_NE(extract, nullptr);
    // The loop's last step left the flag true. It is cleared again so that the engine is not asked
    // for a parameter whose input is missing.
    parameters.GetQvFieldByTagName("AREA3")->SetRequired(false);
    std::string note;
    ASSERT_TRUE(extract->ExtParametersByFeatureG(Manager().get(), *local, &*data.dem, parameters,
                                                 note, params.get(), supporting.get()))
        << note;
    const auto stored = watersheds->GetFeature(local->OID());
    // The local watershed is 20 by 40, so its area is 800; the global one would give 1600. AREA2
    // is computed as well, although its output could not be made.
    EXPECT_DOUBLE_EQ(stored->Value("AREA").ToDouble(), 800.0);
    EXPECT_DOUBLE_EQ(stored->Value("AREA2").ToDouble(), 800.0);
}

TEST_F(ParameterSetUp, LinearUnitsOfProjectedReferencesOnly)
{
    double factor = 0;
    // EPSG 2227 is projected and measured in US survey feet, and one such foot is 1200/3937
    // metres.
    EXPECT_TRUE(functions::GetLinearUnitFactor(platform::geometry::SpatialReference::FromEpsg(2227),
                                               factor));
    EXPECT_NEAR(factor, 1200.0 / 3937.0, 1e-12);
    // EPSG 4326 is geographic, in degrees, so there is no linear factor to give. The single
    // message checked below belongs to this call; the successful one before it shows none.
    EXPECT_FALSE(functions::GetLinearUnitFactor(
        platform::geometry::SpatialReference::FromEpsg(4326), factor));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Please specify the spatial reference in "
                                                   "projected coordinate system and try again!"});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Conversion Factors");
}

} // namespace
} // namespace tools::shell
