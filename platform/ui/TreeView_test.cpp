/*
 * Tests the tree view's lookup and its refusals through a form that owns one tree. The first test
 * makes seeded random changes to the tree and to a simple map model side by side, then compares
 * the two at the end. The second fills a tree with 100000 nodes and tries bad additions on the
 * way. The third checks the error texts and that a refused addition leaves the tree unchanged.
 */
#include "platform/com/Error.h"
#include "platform/ui/Form.h"
#include "platform/ui/TreeView.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace platform::ui
{
namespace
{

class frmTree final : public Form
{
  public:
    frmTree() : Form("frmTree") {}
    // The name given here is the one the expected error texts in the last test end with.
    TreeView tvwNodes{*this, "tvwNodes"};
};

// The tree as a plain model: each key's parent and text, each parent's children in order.
struct Model {
    std::map<std::string, std::pair<std::string, std::string>> nodes; // key: parent, text
    std::map<std::string, std::vector<std::string>> children;

    void Add(const std::string& parent, const std::string& key, bool first)
    {
        nodes[key] = {parent, "entry " + key};
        // The first use of a parent makes its empty list; the roots are listed under "".
        auto& siblings = children[parent];
        siblings.insert(first ? siblings.begin() : siblings.end(), key);
    }
    // The key itself, then its descendants level by level. The vector grows while it is walked, so
    // the loop goes by index: an iterator would not survive the insert.
    std::vector<std::string> Below(const std::string& key) const
    {
        std::vector<std::string> all{key};
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto found = children.find(all[i]);
            if (found != children.end())
                all.insert(all.end(), found->second.begin(), found->second.end());
        }
        return all;
    }
    // Finds the list through the parent stored in nodes, so it must run before that entry is
    // erased or given its new parent.
    void Unlink(const std::string& key)
    {
        auto& siblings = children[nodes[key].first];
        siblings.erase(std::find(siblings.begin(), siblings.end(), key));
    }
};

// Many changes of every kind, each checked against the model: every key is found with its own
// parent and text, a removed key is not, and siblings keep their order.
TEST(TreeView, FindsEveryNodeByKeyThroughInsertsRemovalsAndMoves)
{
    frmTree form;
    TreeView& tree = form.tvwNodes;
    Model model;
    std::vector<std::string> removed;
    // The fixed seed repeats the same steps on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 random(45);
    int next = 0;
    // Needs a model with nodes: for an empty one, size() - 1 would wrap around. The adding branch
    // checks for that, and the others are not reached when the model is empty.
    auto anyKey = [&] {
        auto it = model.nodes.begin();
        std::advance(it,
                     std::uniform_int_distribution<std::size_t>(0, model.nodes.size() - 1)(random));
        return it->first;
    };
    for (int step = 0; step < 3000; ++step) {
        // 0 to 5 add (0 a root, odd ones in front of their siblings), 6 and 7 remove, 8 moves to
        // the roots and 9 under some node.
        const int action = std::uniform_int_distribution<int>(0, 9)(random);
        if (model.nodes.empty() || action < 6) {
            const std::string parent = model.nodes.empty() || action == 0 ? "" : anyKey();
            // Numbers are not used again, so a removed key must stay unknown to the end.
            const std::string key = "n" + std::to_string(++next);
            const bool first = action % 2 == 1;
            tree.AddNode(parent, key, "entry " + key, first);
            model.Add(parent, key, first);
        } else if (action < 8) {
            const std::string key = anyKey();
            tree.RemoveNode(key);
            model.Unlink(key);
            // Below returns a copy made before the first erase, so the model can be taken apart
            // inside the loop.
            for (const std::string& gone : model.Below(key)) {
                model.nodes.erase(gone);
                model.children.erase(gone);
                removed.push_back(gone);
            }
        } else {
            const std::string key = anyKey();
            const std::string parent = action == 8 ? "" : anyKey();
            const std::vector<std::string> below = model.Below(key);
            // Below includes the key, so a move under itself counts too. The model is left alone,
            // and the comparison at the end shows whether the tree was as well.
            if (std::find(below.begin(), below.end(), parent) != below.end()) {
                EXPECT_THROW(tree.MoveNode(key, parent), platform::Error);
                continue;
            }
            // The action is already tied to the kind of move, so the step's parity picks the
            // place.
            const bool first = step % 2 == 0;
            tree.MoveNode(key, parent, first);
            model.Unlink(key);
            model.nodes[key].first = parent;
            auto& siblings = model.children[parent];
            siblings.insert(first ? siblings.begin() : siblings.end(), key);
        }
    }
    // With equal sizes and each model key found below, the tree can hold no extra node.
    ASSERT_EQ(tree.Nodes().size(), model.nodes.size());
    for (const auto& [key, node] : model.nodes) {
        const TreeNode* found = tree.FindNode(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->key, key);
        EXPECT_EQ(found->parentKey, node.first);
        EXPECT_EQ(found->text, node.second);
    }
    for (const std::string& key : removed)
        EXPECT_EQ(tree.FindNode(key), nullptr) << key;
    // Includes parents whose last child has left; for them the tree must return an empty list.
    for (const auto& [parent, keys] : model.children)
        EXPECT_EQ(tree.Children(parent), keys) << parent;
}

// A tree as large as that of a large document, filled parent first: every key is found, and a
// key taken long before, or a parent never added, is still refused at once in the middle of the
// filling (most keys are never looked up when they go in).
TEST(TreeView, ALargeTreeFilledInOrderRefusesTakenKeysAndUnknownParents)
{
    frmTree form;
    TreeView& tree = form.tvwNodes;
    std::mt19937 random(4545);
    std::vector<std::string> keys;
    for (int i = 1; i <= 100000; ++i) {
        // Each 1000th node is a root; the others hang under one of the last 21 keys, or of all
        // when there are fewer.
        const std::string parent =
            keys.empty() || i % 1000 == 0
                ? ""
                : keys[keys.size() - 1 -
                       std::uniform_int_distribution<std::size_t>(
                           0, std::min<std::size_t>(keys.size() - 1, 20))(random)];
        keys.push_back("k" + std::to_string(i));
        tree.AddNode(parent, keys.back(), "");
        if (i % 997 == 0) {
            const std::string& taken =
                keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random)];
            EXPECT_THROW(tree.AddNode("", taken, ""), platform::Error) << taken;
            // Numbering starts at 1, so k0 is never a key. The new node's key is fresh, so the
            // refusal can only come from the parent.
            EXPECT_THROW(tree.AddNode("k0", "fresh" + std::to_string(i), ""), platform::Error);
        }
    }
    ASSERT_EQ(tree.Nodes().size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const TreeNode* found = tree.FindNode(keys[i]);
        ASSERT_NE(found, nullptr) << keys[i];
        // Nodes were only appended, so key i must sit at position i; comparing addresses checks
        // the position the index gave.
        EXPECT_EQ(&tree.Nodes()[i], found);
    }
    EXPECT_EQ(tree.FindNode("k0"), nullptr);
    EXPECT_EQ(tree.FindNode("k100001"), nullptr);
}

TEST(TreeView, RefusesATakenKeyAndAnUnknownParentChangingNothing)
{
    frmTree form;
    TreeView& tree = form.tvwNodes;
    tree.AddNode("", "root", "Root");
    tree.AddNode("root", "a", "A");
    // Taken after the two good additions, so a later difference could only come from the refused
    // ones.
    const auto revision = tree.Revision();
    try {
        tree.AddNode("root", "a", "again");
        ADD_FAILURE() << "a taken key was added";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Description(), "Key is not unique in collection: \"a\" in tvwNodes.");
    }
    try {
        tree.AddNode("nowhere", "b", "B");
        ADD_FAILURE() << "a node was added under an unknown parent";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Description(), "Element not found: parent \"nowhere\" in tvwNodes.");
    }
    EXPECT_EQ(tree.Revision(), revision);
    EXPECT_EQ(tree.Nodes().size(), 2u);
    EXPECT_EQ(tree.FindNode("b"), nullptr);
    tree.ClearNodes();
    EXPECT_EQ(tree.FindNode("root"), nullptr);
    // The same key must be accepted again, which shows that clearing also emptied what the
    // taken-key check reads.
    tree.AddNode("", "root", "Root again");
    EXPECT_EQ(tree.FindNode("root")->text, "Root again");
}

} // namespace
} // namespace platform::ui
