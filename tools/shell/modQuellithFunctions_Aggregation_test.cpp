/*
 * Runs AggregateGlobalParameters against a small real workspace and checks both the stored values
 * and the exact messages. The fixture builds two upstream units, a local and an empty global
 * watershed, and the parameter definitions. A test then installs its rules in the configuration,
 * runs the aggregation and looks at the global row as read back from the store. A derived fixture
 * adds the parameter engine so that a rule can name one of its operations. The object ids in the
 * tests and messages follow from the order in which the fixture creates its features.
 */
#include "basin/params/SupportingData.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Workspace.h"
#include "platform/xml/XmlDocument.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modConst.h"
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

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace functions = modQuellithFunctions;
using platform::com::Variant;

// A 10 by 10 square with its lower left corner at (x, 0). The first point is repeated at the end
// to close the ring.
geo::Geometry Square(double x)
{
    return geo::Geometry::MakePolygon(
        std::vector<geo::Path>{{{x, 0}, {x, 10}, {x + 10, 10}, {x + 10, 0}, {x, 0}}});
}

// Cataloging units with their stored parameters and a global and a local watershed, in a
// GeoPackage made by the test; the aggregation rules in the library's configuration.
class GlobalAggregation : public testing_support::QuellithHostTest
{
  protected:
    void SetUp() override
    {
        QuellithHostTest::SetUp();
        BindLibrary();
        workspace = gdb::Workspace::Create((Folder() / "global.gpkg").string());
        sr = std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32611));
        const std::vector<std::string> numbers = {"AREA", "ELEV", "SLOPE", "RELIEF", "WAVG",
                                                  "ZERO", "W0",   "MINEL", "MAXEL"};
        // Both feature classes share this layout, so a rule can use the same field name for input
        // and output. SLOPE gets no value in any row.
        gdb::Fields fields({gdb::Field::MakeOid(),
                            gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, sr),
                            gdb::Field::Make("Name", gdb::FieldType::String, 25)});
        for (const auto& name : numbers)
            fields.Add(gdb::Field::Make(name, gdb::FieldType::Double));
        units = workspace->CreateFeatureClass("CUPolygon", fields);
        watersheds = workspace->CreateFeatureClass("GlobalWatershed", fields);
        // The two units become object ids 1 and 2, which the tests pass as "1, 2". W0 is 0 in
        // both, and in the local row, so a weighted average over it has a total weight of zero.
        Feature(*units, 0,
                {{"AREA", 10},
                 {"ELEV", 100},
                 {"MINEL", 50},
                 {"MAXEL", 120},
                 {"WAVG", 4},
                 {"ZERO", 1},
                 {"W0", 0}});
        Feature(*units, 10,
                {{"AREA", 20},
                 {"ELEV", 200},
                 {"MINEL", 40},
                 {"MAXEL", 260},
                 {"WAVG", 1},
                 {"ZERO", 1},
                 {"W0", 0}});
        // Created before the global watershed, so the local one has id 1 and the global one id 2,
        // the number seen in the expected messages. MINEL and MAXEL are left unset here, as the
        // local range comes from the RELIEF parameter.
        local = Feature(*watersheds, 20,
                        {{"AREA", 5}, {"ELEV", 300}, {"WAVG", 2}, {"ZERO", 1}, {"W0", 0}});
        local->SetValue("Name", Variant("Local"));
        local->Store();
        // Starts without values, so a number found in it after a run was written by the
        // aggregation, and a null shows that nothing was.
        global = Feature(*watersheds, 20, {});

        for (const char* tag :
             {"AREA", "ELEV", "SLOPE", "RELIEF", "WAVG", "NAME", "ZERO", "MISSING"}) {
            auto field =
                framework::QvFields::Create(tag, 0, 3, tag == std::string("NAME") ? "Name" : tag);
            // The aggregation skips parameters that are not required, so without this no rule
            // would be applied.
            field->SetRequired(true);
            parameters.Add(field, field->Name());
        }
        // Supplies the local watershed's lowest and highest value, 60 and 310, for the range
        // operation to combine with MINEL and MAXEL of the units.
        parameters.GetQvFieldByTagName("RELIEF")->SetAdditionalParams(
            "COMPMETHOD=RANGE;MINVALUE=60;MAXVALUE=310");
        // The aggregation resolves the output to the field name "Name" and then looks the
        // parameter up under that text as its tag, so the tag is set to the same spelling.
        parameters.GetQvFieldByTagName("NAME")->SetTagName("Name");
        globalLayer.SetName("GlobalWatershed");
        // The global watershed's own definitions name the output fields by tag.
        auto outputs = std::make_shared<framework::QvFields>();
        // MISSING is left out here and no test writes a rule for it, so it stays a required
        // parameter without a definition.
        for (const char* tag : {"AREA", "ELEV", "SLOPE", "RELIEF", "WAVG", "ZERO"})
            outputs->Add(framework::QvFields::Create(tag, 0, 3, tag), tag);
        outputs->Add(framework::QvFields::Create("Name", 0, 4, "Name"), "Name");
        globalLayer.SetFields(outputs);
        unitLayer.SetName("CUPolygon");
        unitLayer.SetAlias("Cataloging Units");
    }

    std::shared_ptr<gdb::Row> Feature(gdb::FeatureClass& fc, double x,
                                      const std::vector<std::pair<std::string, double>>& values)
    {
        auto feature = fc.CreateFeature();
        feature->SetShape(Square(x));
        for (const auto& [field, value] : values)
            feature->SetValue(field, Variant(value));
        feature->Store();
        // Reads the row back by its id, so the tests work with what was stored and not with the
        // object that was filled in.
        return fc.GetFeature(feature->OID());
    }

    // Wraps the rules in the nodes that the aggregation asks for and installs them in the
    // configuration. A failed ASSERT_TRUE leaves just this helper; the calling test is marked as
    // failed but runs on.
    void Rules(const std::string& children)
    {
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml("<QvFunction TagName=\"GlobalPointDelineation\">"
                                      "<GlobalParameter>" +
                                      children + "</GlobalParameter></QvFunction>"));
        ASSERT_TRUE(Manager()->SetFunctionNode("NerinConfig", "GlobalPointDelineation",
                                               document->DocumentElement()));
    }

    std::int16_t Aggregate(const std::string& oids, std::string& messages)
    {
        // Each call starts with an empty collection, so a rule whose operation needs prepared
        // entries has to call the function directly.
        framework::common::dCollection supporting;
        const auto result = functions::AggregateGlobalParameters(
            parameters, global, local, oids, *units, globalLayer, unitLayer, messages, supporting);
        // Fetched again so that the checks see what Store() wrote, not values that were merely set
        // in memory.
        global = watersheds->GetFeature(global->OID());
        return result;
    }

    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<const geo::SpatialReference> sr;
    std::shared_ptr<gdb::FeatureClass> units, watersheds;
    std::shared_ptr<gdb::Row> local, global;
    framework::QvFields parameters;
    framework::QvLayer globalLayer, unitLayer;
};

TEST_F(GlobalAggregation, EachOperationOverTheLocalValueAndTheUpstreamUnits)
{
    // The operation names vary in case and one has blanks around it, which the aggregation has to
    // even out. Steepest is not a known operation, and the last rule weights by the all-zero field
    // W0.
    Rules("<A OutputField=\"AREA\" Operation=\"Sum\" InputField=\"AREA\"/>"
          "<B OutputField=\"ELEV\" Operation=\" average \" InputField=\"ELEV\"/>"
          "<C OutputField=\"SLOPE\" Operation=\"Steepest\" InputField=\"SLOPE\"/>"
          "<D OutputField=\"RELIEF\" Operation=\"range\" InputField1=\"MINEL\" "
          "InputField2=\"MAXEL\"/>"
          "<E OutputField=\"WAVG\" Operation=\"WeightedAverage\" InputField=\"WAVG\" "
          "WeightedField=\"AREA\"/>"
          "<F OutputField=\"Name\" Operation=\"EQUAL\" InputField=\"Name\"/>"
          "<G OutputField=\"ZERO\" Operation=\"WeightedAverage\" InputField=\"ZERO\" "
          "WeightedField=\"W0\"/>");
    std::string messages;
    ASSERT_EQ(Aggregate("1, 2", messages), 0);
    // Local 5 plus units 10 and 20. The average below takes in the local value too: (300 + 100 +
    // 200) / 3 = 200.
    EXPECT_DOUBLE_EQ(global->Value("AREA").ToDouble(), 35.0);
    EXPECT_DOUBLE_EQ(global->Value("ELEV").ToDouble(), 200.0);
    EXPECT_TRUE(global->Value("SLOPE").IsNull());
    // The lowest of 60, 50 and 40 and the highest of 310, 120 and 260, where the first of each
    // comes from the parameter and the others from the units.
    EXPECT_DOUBLE_EQ(global->Value("RELIEF").ToDouble(), 310.0 - 40.0);
    // Each value is weighted by its AREA: (10 + 40 + 20) / 35 = 2.
    EXPECT_DOUBLE_EQ(global->Value("WAVG").ToDouble(), (2.0 * 5 + 4.0 * 10 + 1.0 * 20) / 35.0);
    EXPECT_EQ(global->Value("Name").ToString(), "Local");
    EXPECT_TRUE(global->Value("ZERO").IsNull());
    // Messages come in the order of the rules, and the parameter without a rule follows last.
    // SLOPE appears once, since its rule marks it as defined before the operation is rejected.
    EXPECT_EQ(messages,
              "\r\nOperation Steepest for OutputField SLOPE is not recognised."
              "\r\nComputation of parameter ZERO failed during the global aggregation. Check "
              "that all the fields used for the aggregation exist and are populated.\r\nNote: If "
              "you are performing a weighted average, you need to also select the parameter used "
              "as weight (e.g. AREA2MI)."
              "\r\nParameter MISSING not defined in XML for aggregation.");
}

// The host with the parameter engine loaded, whose operations a rule may name.
class GlobalAggregationWithEngine : public GlobalAggregation
{
  protected:
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        // Makes the engine's operations available by name, which CreateObjectByProgID needs to
        // build the one in the rule.
        basin::RegisterBasinkit9(registry);
    }
};

TEST_F(GlobalAggregationWithEngine, ACustomOperationOfTheEngineGivesTheGlobalValue)
{
    Rules("<H OutputField=\"ELEV\" Operation=\"CUSTTYPE\" CUSTOPNAME=\"Basinkit9.CentroidYOp\"/>");
    framework::common::dCollection supporting;
    // The operation takes its feature from the supporting data, so the global row is put there by
    // hand. The Aggregate helper cannot be used, as it passes an empty collection.
    supporting.SetValue(basin::params::AsVariant(global), "MFEATURE");
    std::string messages;
    ASSERT_EQ(functions::AggregateGlobalParameters(parameters, global, local, "1, 2", *units,
                                                   globalLayer, unitLayer, messages, supporting),
              0)
        << messages;
    global = watersheds->GetFeature(global->OID());
    // The global watershed is the square from (20, 0) to (30, 10): its centroid lies at y = 5.
    EXPECT_DOUBLE_EQ(global->Value("ELEV").ToDouble(), 5.0);
    // The message text is not empty here, because the other required parameters have no rule. The
    // check is therefore limited to messages about the custom operation.
    EXPECT_EQ(messages.find("Custom operation"), std::string::npos) << messages;
}

TEST_F(GlobalAggregation, WithoutUpstreamUnitsTheLocalValueAlone)
{
    Rules("<A OutputField=\"AREA\" Operation=\"Sum\" InputField=\"AREA\"/>"
          "<B OutputField=\"ELEV\" Operation=\"Count\" InputField=\"ELEV\"/>"
          "<D OutputField=\"RELIEF\" Operation=\"RANGE\" InputField1=\"MINEL\" "
          "InputField2=\"MAXEL\"/>");
    std::string messages;
    // A blank list is valid input: it selects no units and the run still returns 0.
    ASSERT_EQ(Aggregate("", messages), 0);
    EXPECT_DOUBLE_EQ(global->Value("AREA").ToDouble(), 5.0);
    // The count covers the local ELEV value alone, and the range below is the parameter's own 310
    // - 60 = 250.
    EXPECT_DOUBLE_EQ(global->Value("ELEV").ToDouble(), 1.0);
    EXPECT_DOUBLE_EQ(global->Value("RELIEF").ToDouble(), 250.0);
}

TEST_F(GlobalAggregation, UpstreamListsThatAreNotObjectIdsOrMatchNothingStopIt)
{
    Rules("<A OutputField=\"AREA\" Operation=\"Sum\" InputField=\"AREA\"/>");
    struct Case {
        const char* oids;
        const char* message;
    };
    // The first list is well formed but matches no unit. In the second, parsing reads the 1 and
    // stops at the bracket, so the list is refused before any query is made.
    for (const Case& c :
         {Case{"99, 100", "\r\nGlobal computation was not performed for global watershed 2. No "
                          "upstreams HUCs found in layer Cataloging Units with OIDs in 99, 100."},
          Case{"1) OR (1=1", "\r\nGlobal computation was not performed for global watershed 2. "
                             "The upstream HUCs 1) OR (1=1 are not a list of object ids."}}) {
        SCOPED_TRACE(c.oids);
        std::string messages;
        EXPECT_EQ(Aggregate(c.oids, messages), 1);
        EXPECT_EQ(messages, c.message);
        // The run stops before the rules are read, so the AREA rule has written nothing.
        EXPECT_TRUE(global->Value("AREA").IsNull());
    }
}

TEST_F(GlobalAggregation, AConfigurationWithoutRulesSaysSo)
{
    std::string messages;
    // Rules() is not called, so there is no definition to find. Unit 1 does exist, which takes the
    // run past the unit lookup and on to the configuration.
    EXPECT_EQ(Aggregate("1", messages), 1);
    EXPECT_EQ(messages, "\r\nGlobalParameter not defined for GlobalPointDelineation.");
}

} // namespace
} // namespace tools::shell
