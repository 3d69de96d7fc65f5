// Rows read without an order of their own come in object-id order in every kind of store,
// whatever order the store keeps or finds them in.
#include "platform/gdb/Cursor.h"
#include "platform/gdb/SelectionSet.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace platform::gdb
{
namespace
{

using geometry::Geometry;
using geometry::GeometryType;
using platform::com::Variant;
using testing_support::TestWorkspaces;

// Ranks run from 30 for the first row inserted down to 1 for the last.
constexpr int kRows = 30;

// Builds, for the workspace kind given as the parameter, a store whose index order and likely
// physical order both differ from object-id order. A read that leans on either then fails the
// comparison. The expected ids come from m_rank and m_kind, filled during the insert, so they do
// not depend on the queries under test.
class ReadOrder : public testing::TestWithParam<WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        const std::string path = m_stores.Path(GetParam(), "store");
        // An empty path means there is no store of this kind to test against. Both FAIL and
        // GTEST_SKIP return from SetUp and keep the test body from running, so m_links is not used
        // while it is still null. Under CI a missing database is a failure, so that the kind
        // cannot drop out unnoticed.
        if (path.empty()) {
            if (std::getenv("CI"))
                FAIL() << "QV_TEST_PG is not set; run the tests through "
                          "scripts/with-test-database.sh";
            GTEST_SKIP() << "QV_TEST_PG is not set (run through scripts/with-test-database.sh)";
        }
        auto ws = Workspace::Create(path);
        Fields fields(
            {Field::MakeOid(), Field::MakeShape(GeometryType::Point, false, false,
                                                std::make_shared<const geometry::SpatialReference>(
                                                    geometry::SpatialReference::FromEpsg(32613)))});
        fields.Add(Field::Make("Rank", FieldType::Integer));
        fields.Add(Field::Make("Kind", FieldType::Integer));
        m_links = ws->CreateFeatureClass("Links", fields);
        // Ranks fall as the ids rise, so that an index on them reads the rows backwards.
        auto cursor = m_links->Insert();
        // For example, i = 4 gives rank 26, kind 1 and a point at x = 500040.
        for (int i = 0; i < kRows; ++i) {
            auto row = cursor->CreateRowBuffer();
            row->SetValue("Rank", Variant(std::int32_t(kRows - i)));
            row->SetValue("Kind", Variant(std::int32_t(i % 3)));
            row->SetShape(
                Geometry::FromWkt("POINT (" + std::to_string(500000 + 10 * i) + " 4400000)"));
            // The ids are recorded as the store hands them out; nothing here assumes that they
            // start at 1 or have no gaps.
            const std::int64_t oid = cursor->InsertRow(*row);
            m_rank[oid] = kRows - i;
            m_kind[oid] = i % 3;
        }
        cursor->Flush();
        m_links->AddIndex("links_rank", "Rank", false);
        // A server writes an updated row anew at the end of its table: the first half of the
        // rows then lies behind the second.
        const QueryFilter firstHalf = QueryFilter::Where("Rank > " + std::to_string(kRows / 2));
        // With 30 rows the clause is "Rank > 15", which takes the rows of i = 0 to 14.
        auto update = m_links->Update(&firstHalf);
        while (auto row = update->NextRow()) {
            // Writing the same value back causes the rewrite without changing the data, so m_kind
            // stays correct.
            row->SetValue("Kind", row->Value("Kind"));
            update->UpdateRow(*row);
        }
    }

    // The ids whose rows the predicate takes, ascending: the oracle.
    std::vector<std::int64_t> Ids(const std::function<bool(std::int64_t)>& takes) const
    {
        std::vector<std::int64_t> ids;
        // A std::map iterates by ascending key, which gives the object-id order without a sort.
        for (const auto& [oid, rank] : m_rank)
            if (takes(oid))
                ids.push_back(oid);
        return ids;
    }

    // Takes search and update cursors alike, and calls no UpdateRow, so reading through an update
    // cursor here changes nothing.
    static std::vector<std::int64_t> Read(Cursor& cursor)
    {
        std::vector<std::int64_t> ids;
        while (auto row = cursor.NextRow())
            ids.push_back(row->OID());
        return ids;
    }

    // Declared before m_links and so destroyed after it: the feature class is let go first.
    TestWorkspaces m_stores;
    std::shared_ptr<FeatureClass> m_links;
    std::map<std::int64_t, int> m_rank, m_kind;
};

TEST_P(ReadOrder, ACursorWithoutAnOrderReadsInObjectIdOrder)
{
    // The polygon of the spatial case ends at x = 500155, so it covers the points of i = 0 to 15,
    // whose ranks are 30 to 15. That is the "rank > kRows - 16" of its predicate; dropping kind 2
    // leaves 11 of those 16 rows.
    const struct {
        const char* what;
        QueryFilter filter;
        std::function<bool(std::int64_t)> takes;
    } cases[] = {
        {"every row", QueryFilter{}, [](std::int64_t) { return true; }},
        {"a range of the indexed field", QueryFilter::Where("Rank > 5"),
         [this](std::int64_t oid) { return m_rank.at(oid) > 5; }},
        {"two fields", QueryFilter::Where("Rank <= 25 AND Kind = 1"),
         [this](std::int64_t oid) { return m_rank.at(oid) <= 25 && m_kind.at(oid) == 1; }},
        {"a spatial filter",
         QueryFilter::Spatial(Geometry::FromWkt("POLYGON ((499990 4399990, 499990 4400010, "
                                                "500155 4400010, 500155 4399990, 499990 "
                                                "4399990))"),
                              SpatialRelation::Intersects, "Kind <> 2"),
         [this](std::int64_t oid) { return m_rank.at(oid) > kRows - 16 && m_kind.at(oid) != 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected = Ids(c.takes);
        // Two empty lists would compare equal and prove nothing.
        ASSERT_FALSE(expected.empty());
        // The id selection, the search cursor and the update cursor must agree on both the rows
        // and their order.
        EXPECT_EQ(m_links->SelectOids(&c.filter), expected);
        EXPECT_EQ(Read(*m_links->Search(&c.filter)), expected);
        EXPECT_EQ(Read(*m_links->Update(&c.filter)), expected);
    }
}

// Rows of equal values in a sorted read come in object-id order too.
TEST_P(ReadOrder, RowsOfEqualValuesComeInObjectIdOrder)
{
    QueryFilter byKind;
    byKind.orderByField = "Kind";
    std::vector<std::int64_t> expected;
    // The expected list is the ids of kind 0 ascending, then those of kind 1, then kind 2: the
    // rows of i = 0, 3, 6 and so on come before those of i = 1, 4, 7.
    for (int kind : {0, 1, 2})
        for (std::int64_t oid : Ids([&](std::int64_t id) { return m_kind.at(id) == kind; }))
            expected.push_back(oid);
    EXPECT_EQ(Read(*m_links->Search(&byKind)), expected);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ReadOrder, testing::ValuesIn(testing_support::kEveryKind),
                         testing_support::NameOfKind{});

} // namespace
} // namespace platform::gdb
