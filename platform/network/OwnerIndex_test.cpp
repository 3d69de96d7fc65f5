/*
 * Plays one random sequence of operations on an OwnerIndex and a std::map, requiring the same
 * answer from both at each step and the same contents at the end.
 */
#include "platform/network/OwnerIndex.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <tuple>

namespace platform::network::detail
{
namespace
{

// Random inserts, erases and look-ups over few keys, so that probe runs collide and wrap
// round the table, against an ordered map.
TEST(OwnerIndex, AgreesWithAMapThroughInsertsAndErases)
{
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        OwnerIndex index;
        std::map<std::tuple<int, int, int>, std::int32_t> reference;
        for (int step = 0; step < 4000; ++step) {
            // Only 3 * 40 * 3 = 360 owners are possible, so 4000 steps meet each kind of
            // duplicate, absent and re-inserted key often.
            const ElementOwner owner{int(random() % 3), int(random() % 40), int(random() % 3)};
            const auto key = std::make_tuple(owner.classId, owner.objectId, owner.subId);
            switch (random() % 3) {
            case 0: {
                // Starts at 1 because a slot with value 0 counts as empty. As emplace does, Insert
                // keeps the old value of a key already present.
                const std::int32_t value = step + 1;
                ASSERT_EQ(index.Insert(owner, value), reference.emplace(key, value).second);
                break;
            }
            case 1:
                index.Erase(owner);
                reference.erase(key);
                break;
            default: {
                auto found = reference.find(key);
                ASSERT_EQ(index.Find(owner), found == reference.end() ? 0 : found->second);
            }
            }
            ASSERT_EQ(index.Count(), reference.size());
        }
        // Look-ups during the steps sample single keys; this sweep finds any survivor that an
        // Erase shifted out of reach.
        for (const auto& [key, value] : reference)
            ASSERT_EQ(index.Find({std::get<0>(key), std::get<1>(key), std::get<2>(key)}), value);
    }
}

} // namespace
} // namespace platform::network::detail
