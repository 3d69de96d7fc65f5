#include "basin/params/ExtractParams.h"
#include "basin/params/WshParam.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Workspace.h"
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
    platform::testkit::WriteGeoTiff(unitFolder / "elev.tif",
                                    platform::raster::Grid<float>::FromRows({{1, 2}, {3, 4}}));
    Add("ELEV", "COMPMETHOD=MEAN;DATASET=elev");
    Add("NOTHING", "COMPMETHOD=MAX");
    Add("ESCAPE", "COMPMETHOD=MAX;DATASET=../../elev");
    Add("CUSTOM", "COMPMETHOD=custtype;CUSTOPNAME=NoSuch.Operation");
    Add("NONAME", "COMPMETHOD=CUSTTYPE");
    framework::QvLayer global, unit;
    std::string messages;
    std::shared_ptr<framework::common::dCollection> supporting, params;
    ASSERT_EQ(functions::SetupWshParameters(&app(), parameters, app().Document()->FocusMap(),
                                            nullptr, nullptr, global, unit, messages, supporting,
                                            params, (Folder() / "data").string(), "HUC01"),
              0);
    ASSERT_EQ(params->Count(), 1);
    auto elev =
        std::dynamic_pointer_cast<basin::params::WshParam>(params->GetValue("ELEV").ToObject());
    ASSERT_NE(elev, nullptr);
    EXPECT_EQ(elev->sOptTypes, "MEAN");
    EXPECT_EQ(elev->ArrKeys(), std::vector<std::string>{"ELEV"});
    ASSERT_TRUE(elev->pRaster().has_value());
    EXPECT_EQ(elev->pRaster()->Name(), "elev");
    EXPECT_EQ(messages,
              "\r\nRaster not found for QvLayer . Parameter NOTHING cannot be computed."
              "\r\nRaster dataset ../../elev not found. Checking corresponding QvLayer."
              "\r\nRaster not found for QvLayer . Parameter ESCAPE cannot be computed."
              "\r\nCustom operation NoSuch.Operation used to compute parameter CUSTOM not found. "
              "This parameter will not be computed."
              "\r\nCustom operation CUSTOPNAME not defined in the XML for the parameter NONAME. "
              "This parameter will not be computed.");
    EXPECT_FALSE(parameters.GetQvFieldByTagName("NOTHING")->Required());
    EXPECT_TRUE(parameters.GetQvFieldByTagName("ELEV")->Required());
    // No custom operation was made: the supporting data holds the manager alone.
    EXPECT_EQ(supporting->ReturnKeys(), std::vector<std::string>{"PROGMGR"});
}

TEST_F(ParameterSetUp, TheEngineComputesTheSetUpParametersOfAWatershedPolygon)
{
    namespace gdb = platform::gdb;
    namespace geo = platform::geometry;
    BindLibrary();
    const auto unitFolder = Folder() / "data" / "HUC01";
    std::filesystem::create_directories(unitFolder);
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
    EXPECT_EQ(messages, "");
    ASSERT_EQ(params->Count(), 2);

    auto extract = std::dynamic_pointer_cast<basin::params::ExtractParams>(
        functions::CreateObjectByProgID("Basinkit9.ExtractParams"));
    ASSERT_NE(extract, nullptr);
    auto feature = watersheds->GetFeature(created->OID());
    std::string note;
    ASSERT_TRUE(extract->ExtParametersByFeatureG(Manager().get(), *feature, &*data.dem, parameters,
                                                 note, params.get(), supporting.get()))
        << note;
    // Rows fall by 10 and columns by 0.1 from 100: the mean of columns 0 and 1 is 84.95.
    const auto stored = watersheds->GetFeature(created->OID());
    EXPECT_NEAR(stored->Value("ELEVMEAN").ToDouble(), 84.95, 1e-4);
    EXPECT_NEAR(stored->Value("ELEVMAX").ToDouble(), 100.0, 1e-4);
}

TEST_F(ParameterSetUp, LinearUnitsOfProjectedReferencesOnly)
{
    double factor = 0;
    EXPECT_TRUE(functions::GetLinearUnitFactor(platform::geometry::SpatialReference::FromEpsg(2227),
                                               factor));
    EXPECT_NEAR(factor, 1200.0 / 3937.0, 1e-12);
    EXPECT_FALSE(functions::GetLinearUnitFactor(
        platform::geometry::SpatialReference::FromEpsg(4326), factor));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Please specify the spatial reference in "
                                                   "projected coordinate system and try again!"});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Conversion Factors");
}

} // namespace
} // namespace tools::shell
