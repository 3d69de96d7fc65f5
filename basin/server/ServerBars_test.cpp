// The server's toolbar and menu name commands the library registers.
#include "basin/server/ServerBars.h"
#include "platform/com/ComponentRegistry.h"

#include <gtest/gtest.h>

namespace basin
{
// Declared by hand, so it must match the library's definition exactly or the test does not link.
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace basin::server
{
namespace
{

TEST(ServerBars, EveryItemIsARegisteredComponent)
{
    platform::com::ComponentRegistry registry;
    RegisterBasinkit9(registry);
    std::vector<std::string> items;
    // Generic because the two definitions are different types; it walks the positions as a host
    // would.
    const auto collect = [&](auto&& definition) {
        for (int i = 0; i < definition.ItemCount(); ++i) {
            platform::host::ItemDef item;
            definition.GetItemInfo(i, item);
            items.push_back(item.ID);
        }
    };
    collect(WSHPToolBar());
    collect(MenuPrepro());
    // Four toolbar items plus three menu items; without this count, an empty list would pass the
    // loop below.
    ASSERT_EQ(items.size(), 7u);
    for (const auto& id : items)
        EXPECT_TRUE(registry.Find(id)) << id;
}

} // namespace
} // namespace basin::server
