#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/common/dCollection.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "tools/shell/IWshParam.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modQuellithFunctions.h"

namespace tools::shell
{
namespace
{

namespace functions = modQuellithFunctions;

// The parameter engine's object as the engine would give it, recording what the shell set.
class FakeWshParam final : public IWshParam
{
  public:
    void init(const std::string& keys, const std::string& method) override
    {
        m_keys = keys;
        this->method = method;
    }
    std::string sKeys() const override { return m_keys; }
    void SetpRaster(std::shared_ptr<platform::raster::RasterDataset> r) override { raster = r; }
    void SetpOperator(std::shared_ptr<IWshParamOp> op) override { operation = op; }
    std::string method;
    std::shared_ptr<platform::raster::RasterDataset> raster;
    std::shared_ptr<IWshParamOp> operation;

  private:
    std::string m_keys;
};

class ParameterSetUp : public testing_support::QuellithHostTest
{
  protected:
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        registry.Add<FakeWshParam>("Basinkit9", "WshParam");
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
    auto elev = std::dynamic_pointer_cast<FakeWshParam>(params->GetValue("ELEV").ToObject());
    ASSERT_NE(elev, nullptr);
    EXPECT_EQ(elev->method, "MEAN");
    ASSERT_NE(elev->raster, nullptr);
    EXPECT_EQ(elev->raster->Name(), "elev");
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
