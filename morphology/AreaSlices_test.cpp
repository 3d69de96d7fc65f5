/*
 * Runs the null identifier search on small polygon classes written to a temporary folder. Each
 * case fills a class of its own, then compares the object id found with the expected one and
 * repeats the search with a field that does not exist.
 */
#include "morphology/AreaSlices.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace morphology
{
namespace
{

using platform::com::Variant;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;

// In a shapefile the first feature's object id is 0: a null identifier there is found as one
// anywhere else, and told apart from none.
TEST(FindNullNerinID, FindsTheFirstNullWhateverItsObjectIdAndTellsNoneApart)
{
    struct Case {
        const char* what;
        std::vector<std::optional<int>> ids;
        std::optional<std::int64_t> expected;
    };
    // Object ids follow the order of creation from 0, so a null in third place is expected as 2.
    // The first case has two nulls and must report the earlier one.
    const Case cases[] = {
        {"the first feature's", {std::nullopt, 7, std::nullopt}, 0},
        {"a later feature's", {5, 7, std::nullopt}, 2},
        {"none", {5, 7, 9}, std::nullopt},
    };
    platform::testkit::TempFolder folder("nullid");
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case a separate workspace, so the class name "Areas" can be
        // reused.
        const auto workspace =
            gdb::Workspace::Create((folder.Path() / std::to_string(k++)).string());
        const auto sr =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        auto areas = workspace->CreateFeatureClass(
            "Areas",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, sr),
                         gdb::Field::Make("NerinID", gdb::FieldType::Integer)}));
        for (const auto& id : c.ids) {
            auto area = areas->CreateFeature();
            area->SetValue("NerinID", id ? Variant(std::int32_t(*id)) : Variant::Null());
            area->Store();
        }
        const auto found = AreaSlices::FindNullNerinID(*areas, areas->FindField("NerinID"));
        EXPECT_TRUE(found.searched);
        // Comparing optionals keeps id 0 apart from no id at all.
        EXPECT_EQ(found.oid, c.expected);
        // Values are read only while walking the rows, so this check needs the features stored
        // above.
        EXPECT_FALSE(AreaSlices::FindNullNerinID(*areas, areas->FindField("Missing")).searched);
    }
}

} // namespace
} // namespace morphology
