// The engine's set-up and the look-ups on the store: parameter keys, the types, one feature's
// and one step's values, the ranges and the missing values.
#include "timeseries/ChronelTestData.h"
#include "timeseries/ParameterConst.h"

namespace timeseries
{
namespace
{

using namespace testing_support;

TEST(ParameterConstTest, KeyTexts)
{
    EXPECT_EQ(GetParamConst(21), "QvProgmgr");
    EXPECT_EQ(GetParamConst(ParameterConst::E_TSAppend), "TSAppend");
    EXPECT_EQ(GetParamConst(35), "");
    EXPECT_EQ(GetParamConst(-1), "");
}

class StoreTest : public ChronelTest
{
  protected:
    void SetUp() override
    {
        ChronelTest::SetUp();
        data.emplace(Folder());
        ASSERT_EQ(data->Init(engine), 0);
    }
    std::optional<DisplayStore> data;
    TSProcessor engine;
};

TEST_F(StoreTest, ValuesOfAFeatureAndOfAStep)
{
    double min = 15, max = 15;
    const auto series = engine.GetTSValues4TypeFID("3", "2", &min, &max);
    ASSERT_TRUE(series);
    EXPECT_EQ(series->ReturnKeys(), (std::vector<std::string>{"2020-01-01", "2020-03-01"}));
    EXPECT_EQ(series->GetValue("2020-01-01").ToDouble(), -9999); // its row has no value
    EXPECT_EQ(series->GetValue("2020-03-01").ToDouble(), 12.5);
    EXPECT_EQ(min, 12.5);
    EXPECT_EQ(max, 15);
    // The first of two rows of one step counts.
    EXPECT_EQ(engine.GetTSValues4TypeFID("3", "1")->GetValue("2020-02-01").ToDouble(), 20);
    const auto step = engine.GetTSValues4TypeTime("3", "2020-02-01");
    EXPECT_EQ(step->ReturnKeys(), (std::vector<std::string>{"1", "4", "9"}));
    EXPECT_EQ(step->GetValue("4").ToDouble(), 14);
    // The same through names the caller gives; a name the store lacks is said.
    const auto named = engine.GetValuesGivenFIDAndTSTYPE(4, 3, "TIMESERIES", "TSTYPEID",
                                                         "FEATUREID", "TSVALUE", "TSDATETIME");
    EXPECT_EQ(named->ReturnKeys(), std::vector<std::string>{"2020-02-01"});
    EXPECT_EQ(engine.GetValuesGivenFIDAndTSTYPE(4, 3, "SERIES")->Count(), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "GetValuesGivenFIDAndTSTYPE: 2, LinkField: the table \"SERIES\" is "
                              "not in " +
                              data->path});
    // Outside values never reach a statement.
    EXPECT_EQ(engine.GetTSValues4TypeFID("3", "1 OR 1=1")->Count(), 0);
    EXPECT_EQ(engine.GetTSValues4TypeTime("3", "x' OR '1'='1")->Count(), 0);
}

TEST_F(StoreTest, RangeAndMissingValueOfAType)
{
    // Type 3 holds 10 to 99: min - range = -79 is not below the mark -9999, so the mark.
    double max = 0, min = 0, missing = 0;
    ASSERT_TRUE(engine.GetMaxMinMissingValues("3", max, min, missing));
    EXPECT_EQ(max, 99);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(missing, -9999);
    // The table variant with a fifth of the range: 10 - 89 * 0.2 = -7.8, below 9999.
    ASSERT_TRUE(engine.GetMaxMinMissingValuesWithTableName("TIMESERIES", "TSVALUE", max, min,
                                                           missing, 0.2f, "3"));
    EXPECT_NEAR(missing, 10 - 89 * 0.2, 1e-5);
    EXPECT_FALSE(engine.GetMaxMinMissingValuesWithTableName("TIMESERIES\"; DROP TABLE \"TIMESERIES",
                                                            "TSVALUE", max, min, missing));
    EXPECT_EQ(engine.GetAllTSTypeIDs()->ReturnKeys(), (std::vector<std::string>{"3", "5"}));
    EXPECT_EQ(engine.TSTypeName2ID("Precipitation"), "3");
    EXPECT_EQ(engine.TSTypeID2Name("5"), "Flow");
    EXPECT_EQ(engine.TSTypeID2Name("7"), "");
}

} // namespace
} // namespace timeseries
