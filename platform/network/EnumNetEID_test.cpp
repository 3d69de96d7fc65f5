/*
 * Checks that an enumeration keeps the given order, ends with 0, restarts on Reset and knows its
 * network by address.
 */
#include "platform/network/EnumNetEID.h"

#include <gtest/gtest.h>

namespace platform::network
{
namespace
{

TEST(EnumNetEID, HandsOutEachIdOnceUntilReset)
{
    LogicalNetwork net("E"), other("F");
    EnumNetEID eids(net, ElementType::Edge, {4, 2, 9});
    EXPECT_EQ(eids.Count(), 3);
    EXPECT_EQ(eids.Next(), 4);
    EXPECT_EQ(eids.Next(), 2);
    EXPECT_EQ(eids.Next(), 9);
    EXPECT_EQ(eids.Next(), 0);
    eids.Reset();
    EXPECT_EQ(eids.Next(), 4);
    EXPECT_EQ(&eids.Network(), &net);
    EXPECT_NE(&eids.Network(), &other);
    // An empty enumeration gives 0 from the first call.
    EXPECT_EQ(EnumNetEID(net, ElementType::Junction, {}).Next(), 0);
}

} // namespace
} // namespace platform::network
