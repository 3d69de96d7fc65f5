// The step index and the pivot tables of the display, built by the engine from a series table
// and a display layer in one GeoPackage, compared with an independent GROUP BY of the series.
#include "framework/common/dCollection.h"
#include "platform/host/Layer.h"
#include "timeseries/ChronelTestData.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TSProcessor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace timeseries
{
namespace
{

using namespace testing_support;
using Cells = std::map<std::pair<std::int32_t, std::string>, std::optional<double>>;

/// The pivot in a GeoPackage and on PostGIS (when the tests have a server).
class PivotTest : public ChronelTest, public ::testing::WithParamInterface<gdb::WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        ChronelTest::SetUp();
        const std::string where = workspaces.Path(GetParam(), "display");
        if (where.empty())
            GTEST_SKIP() << "no PostgreSQL server for the tests";
        data.emplace(where, 0);
        path = data->path;
        workspace = data->workspace;
        layer = data->layer;
    }
    std::int16_t Init(TSProcessor& engine, const std::string& valueField = "TSVALUE")
    {
        return data->Init(engine, nullptr, valueField);
    }

    std::unique_ptr<platform::db::Connection> Store() const
    {
        return platform::db::Connection::Open(path);
    }

    /// The step numbers the index gives, by type and step.
    std::map<std::pair<std::string, std::string>, std::int32_t> StepNumbers()
    {
        std::map<std::pair<std::string, std::string>, std::int32_t> numbers;
        for (const auto& row : QueryRows(
                 *Store(), "SELECT \"TSTYPEID\", \"TSDATETIME\", \"TIMEINDEX\" FROM \"TS2FLD\""))
            numbers[{row[0].ToString(), row[1].ToString()}] = row[2].ToLong();
        return numbers;
    }

    /// The independent pivot: the first row of each feature and step of type 3, a Null value
    /// as the missing value of the type's range, mapped through the index's numbers; every
    /// keyed feature of the layer with a Null cell where it has no row.
    Cells Oracle()
    {
        auto store = Store();
        const auto range = QueryRows(*store, "SELECT MIN(\"TSVALUE\"), MAX(\"TSVALUE\") FROM "
                                             "\"TIMESERIES\" WHERE \"TSTYPEID\" = 3 AND "
                                             "\"TSVALUE\" > -9999")[0];
        double missing = range[0].ToDouble() - (range[1].ToDouble() - range[0].ToDouble()) * 0.2f;
        if (!(missing < 9999))
            missing = -9999;
        const auto numbers = StepNumbers();
        Cells cells;
        for (const std::int32_t feature : {1, 2, 3, 4})
            for (const auto& [key, number] : numbers)
                if (key.first == "3")
                    cells[{feature, "TSFLD" + std::to_string(number)}] = std::nullopt;
        const std::string oid = "\"" + workspace->OpenTable("TIMESERIES")->OIDFieldName() + "\"";
        for (const auto& row : QueryRows(
                 *store, "SELECT \"FEATUREID\", \"TSDATETIME\", \"TSVALUE\" FROM \"TIMESERIES\" "
                         "WHERE " +
                             oid + " IN (SELECT MIN(" + oid +
                             ") FROM \"TIMESERIES\" "
                             "WHERE \"TSTYPEID\" = 3 GROUP BY \"FEATUREID\", \"TSDATETIME\")")) {
            const std::string column =
                "TSFLD" + std::to_string(numbers.at({"3", row[1].ToString()}));
            const auto key = std::make_pair(row[0].ToLong(), column);
            if (cells.count(key))
                cells[key] = row[2].IsNull() ? missing : row[2].ToDouble();
        }
        return cells;
    }

    Cells Pivot(const std::string& table)
    {
        auto store = Store();
        Cells cells;
        const auto columns = store->Columns(table);
        auto rows = store->Query("SELECT * FROM \"" + table + "\"");
        std::set<std::int32_t> features;
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const std::int32_t feature = rows->Value("FEATUREID").ToLong();
            EXPECT_TRUE(features.insert(feature).second) << "two rows of " << feature;
            for (const auto& column : columns) {
                // A server may keep the name of a field added later in lower case.
                std::string name = column.name;
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return std::toupper(c); });
                if (name.rfind("TSFLD", 0) == 0) {
                    const Variant value = rows->Value(column.name);
                    cells[{feature, name}] =
                        value.IsNull() ? std::nullopt : std::optional<double>(value.ToDouble());
                }
            }
        }
        return cells;
    }

    /// Cell by cell; values as exact as the store keeps doubles (a server may drop the last
    /// bits of a value it sends as text).
    static void ExpectCells(const Cells& actual, const Cells& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (const auto& [key, value] : expected) {
            SCOPED_TRACE(std::to_string(key.first) + " " + key.second);
            ASSERT_TRUE(actual.count(key));
            ASSERT_EQ(actual.at(key).has_value(), value.has_value());
            if (value) {
                EXPECT_NEAR(*actual.at(key), *value, 1e-12 * std::max(1.0, std::abs(*value)));
            }
        }
    }

    gdb::testing_support::TestWorkspaces workspaces;
    std::optional<DisplayStore> data;
    std::string path;
    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<platform::host::Layer> layer;
};

TEST_P(PivotTest, PivotEqualsTheGroupedSeriesAndIsJoinedToTheLayer)
{
    TSProcessor engine;
    ASSERT_EQ(Init(engine), 0);
    EXPECT_EQ(engine.TSTypeName2ID("Rain"), "3");
    EXPECT_EQ(engine.TSTypeID2Name("3"), "Rain");
    EXPECT_EQ(engine.GetTSTableName(" 3 "), "TSCatchment3");
    ASSERT_TRUE(engine.UpdateMgrTables("3"));
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    // The type shown has its steps numbered in ascending order; numbering every type adds the
    // others' and leaves these.
    std::map<std::pair<std::string, std::string>, std::int32_t> numbers = {
        {{"3", "2020-01-01"}, 1}, {{"3", "2020-02-01"}, 2}, {{"3", "2020-03-01"}, 3}};
    EXPECT_EQ(StepNumbers(), numbers);
    EXPECT_EQ(engine.FillTS2FLDTable(true), 4);
    numbers[{"5", "2019-12-31"}] = 1;
    EXPECT_EQ(StepNumbers(), numbers);
    ExpectCells(Pivot("TSCatchment3"), Oracle());
    // A Null value is below the range of the type's values by a fifth of it.
    EXPECT_NEAR(*Pivot("TSCatchment3").at({2, "TSFLD1"}), 10 - (99 - 10) * 0.2, 1e-5);

    ASSERT_TRUE(engine.UpdateTableLinkage("TSCatchment3"));
    ASSERT_EQ(layer->Joins().size(), 1u);
    EXPECT_EQ(layer->Joins()[0],
              (platform::host::LayerJoin{
                  {path, "TSCatchment3", layer->Source().format}, "NERINID", "FEATUREID", true}));
    const auto links = engine.GetdTS2Fld("3");
    ASSERT_TRUE(links);
    EXPECT_EQ(links->ReturnKeys(),
              (std::vector<std::string>{"2020-01-01", "2020-02-01", "2020-03-01"}));
    EXPECT_EQ(links->GetValue("2020-02-01").As<TSLinkField>()->ToField, "TSCatchment3.TSFLD2");
    EXPECT_TRUE(Messages().empty());
}

TEST_P(PivotTest, ANewStepGetsTheNextFreeNumberAndThePivotIsRefilled)
{
    {
        TSProcessor engine;
        ASSERT_EQ(Init(engine), 0);
        ASSERT_TRUE(engine.UpdateMgrTables("3"));
    }
    auto series = workspace->OpenTable("TIMESERIES");
    auto row = series->CreateRow();
    row->SetValue("FEATUREID", Variant(3));
    row->SetValue("TSTYPEID", Variant(3));
    row->SetValue("TSDATETIME", Variant("2020-01-15"));
    row->SetValue("TSVALUE", Variant(11.0));
    row->Store();
    TSProcessor engine;
    ASSERT_EQ(Init(engine), 0);
    ASSERT_TRUE(engine.UpdateMgrTables("3"));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(StepNumbers().at({"3", "2020-01-15"}), 4);
    EXPECT_EQ(StepNumbers().at({"3", "2020-03-01"}), 3);
    ExpectCells(Pivot("TSCatchment3"), Oracle());
    EXPECT_EQ(Pivot("TSCatchment3").at({3, "TSFLD4"}), 11.0);
    // The step list is in ascending text order whatever the numbers.
    EXPECT_EQ(engine.GetdTS2Fld("3")->ReturnKeys(),
              (std::vector<std::string>{"2020-01-01", "2020-01-15", "2020-02-01", "2020-03-01"}));
}

TEST_P(PivotTest, NamesAndTypesFromOutsideAreRefused)
{
    const struct {
        std::string valueField, type, message;
    } cases[] = {
        {"x\"; DROP TABLE TIMESERIES; --", "3",
         "TSProcessor.FillTSTable:2, TSValueField: the field \"x\"; DROP TABLE TIMESERIES; --\" "
         "is not in the table \"TIMESERIES\""},
        {"TSVALUE", "3 OR 1=1",
         "TSProcessor.FillTSTable:3, TypeIDValue: \"3 OR 1=1\" is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        driver->ClearRecord();
        TSProcessor engine;
        ASSERT_EQ(Init(engine, c.valueField), 0);
        EXPECT_EQ(engine.FillTSTable(c.type), -1);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(QueryRows(*Store(), "SELECT COUNT(*) FROM \"TIMESERIES\"")[0][0].ToLong(), 9);
        EXPECT_FALSE(workspace->Exists("TSCatchment3"));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, PivotTest, StoreKinds(), StoreKindName);

} // namespace
} // namespace timeseries
