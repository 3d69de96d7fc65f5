// The arithmetic of a global watershed's parameters on stored features: the one kernel the tool
// library's aggregation and the watershed server's parameter requests both run.
#include "basin/common/GlobalAggregation.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace basin::common
{
namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;

// One table holds the units, the local row and the global row, and every call writes its result to
// V of the same global row. The checks therefore read V straight after each call, before the next
// one overwrites it.
TEST(GlobalAggregation, WeightedAverageRangeAndStatisticsOfTheUnits)
{
    platform::testkit::TempFolder folder("aggregation");
    auto workspace = gdb::Workspace::Create((folder / "a.gpkg").string());
    std::vector<gdb::Field> fields{gdb::Field::MakeOid()};
    for (const char* name : {"V", "W", "LO", "HI"})
        fields.push_back(gdb::Field::Make(name, gdb::FieldType::Double));
    auto table = workspace->CreateTable("units", gdb::Fields(fields));
    // Stores a row and hands back a fresh read of it by object id, so the calls under test work on
    // stored values. Fields not named in the list are left unset, which the global row and the
    // failure cases rely on.
    const auto row = [&](std::vector<std::pair<const char*, Variant>> values) {
        auto r = table->CreateRow();
        for (const auto& [name, value] : values)
            r->SetValue(name, value);
        r->Store();
        return table->GetRow(r->OID());
    };
    // The local row counts as one more part beside the units: V is 2, 4 and 6 over three rows,
    // which is why Count below expects 3 and not 2.
    auto local = row({{"V", Variant(2.0)}, {"W", Variant(10.0)}});
    auto global = row({});
    const GlobalAggregation::Units units{row({{"V", Variant(4.0)},
                                              {"W", Variant(30.0)},
                                              {"LO", Variant(80.0)},
                                              {"HI", Variant(850.0)}}),
                                         row({{"V", Variant(6.0)},
                                              {"W", Variant(60.0)},
                                              {"LO", Variant(120.0)},
                                              {"HI", Variant(1000.0)}})};

    // (2 x 10 + 4 x 30 + 6 x 60) / (10 + 30 + 60)
    EXPECT_EQ(GlobalAggregation::AggregateStatisticParameter(units, *local, *global, "V", "V", "W",
                                                             "WeightedAverage"),
              0);
    // 20 + 120 + 360 = 500 over a weight of 100 gives 5. Whole numbers of this size are exact in a
    // double, so plain equality will do.
    EXPECT_EQ(global->Value("V").ToDouble(), 5.0);
    struct Case {
        const char* operation;
        double value;
    };
    // All worked on 2, 4 and 6. The standard deviation is the sample one: the squared deviations 4
    // + 0 + 4 over 3 - 1 give 4, whose root is 2; dividing by 3 would give about 1.63.
    for (const auto& [operation, value] : std::vector<Case>{{"Sum", 12},
                                                            {"Minimum", 2},
                                                            {"Maximum", 6},
                                                            {"Average", 4},
                                                            {"Count", 3},
                                                            {"Median", 4},
                                                            {"StandardDeviation", 2}}) {
        EXPECT_EQ(GlobalAggregation::AggregateStatisticParameter(units, *local, *global, "V", "V",
                                                                 "", operation),
                  0)
            << operation;
        EXPECT_DOUBLE_EQ(global->Value("V").ToDouble(), value) << operation;
    }

    // The local part's minimum and maximum are the parameter's MINVALUE and MAXVALUE.
    framework::QvFields definitions;
    // The bounds 100 and 900 both lie inside the units' own extremes, 80 and 1000, so they must
    // not narrow the range.
    auto range = framework::QvFields::Create("V", 1);
    range->SetAdditionalParams("MINVALUE=100;MAXVALUE=900");
    definitions.Add(range, "V");
    EXPECT_EQ(
        GlobalAggregation::AggregateRangeParameter(units, *global, definitions, "LO", "HI", "V"),
        0);
    // Lowest LO of 80 and 120, highest HI of 850 and 1000: the range is 920.
    EXPECT_EQ(global->Value("V").ToDouble(), 1000.0 - 80.0);

    // A unit without a value, weights summing to 0 and an unknown operation fail and write
    // nothing.
    global->SetValue("V", Variant(-1.0));
    // The marker -1 is stored because the last check reads the row from the table again; no
    // successful result above equals it.
    global->Store();
    // The local row still has V = 2, so the failure shows that a missing unit value is not skipped
    // or taken as 0.
    auto empty = row({});
    EXPECT_EQ(GlobalAggregation::AggregateStatisticParameter({empty}, *local, *global, "V", "V", "",
                                                             "Sum"),
              -1);
    // The unit's weight of -10 cancels the local row's 10, which would leave a division by 0.
    auto weightless = row({{"V", Variant(1.0)}, {"W", Variant(-10.0)}});
    EXPECT_EQ(GlobalAggregation::AggregateStatisticParameter({weightless}, *local, *global, "V",
                                                             "V", "W", "WeightedAverage"),
              -1);
    // The units here are the ones that succeeded above, so only the operation's name can make this
    // call fail.
    EXPECT_EQ(GlobalAggregation::AggregateStatisticParameter(units, *local, *global, "V", "V", "",
                                                             "Spread"),
              -1);
    // Read after all three failed calls, so one look at the stored row covers them together.
    EXPECT_EQ(table->GetRow(global->OID())->Value("V").ToDouble(), -1.0);
}

} // namespace
} // namespace basin::common
