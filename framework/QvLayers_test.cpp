/*
 * Checks the collection's key rules, its searches, the values Create fills in and the text form.
 * Each test builds its own QvLayers; the first is one sequence, in which later counts depend on
 * the earlier Add and Remove calls.
 */
#include "framework/QvFields.h"
#include "framework/QvLayers.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

TEST(QvLayersTest, KeysAndLookUps)
{
    QvLayers layers;
    auto first = QvLayers::Create("FlowDirGrid", false);
    auto second = QvLayers::Create("FlowDirGrid", false);
    auto catchment = QvLayers::Create("Catchment", true);
    EXPECT_TRUE(layers.Add(catchment, "Catchment"));
    // The key differs from the stored one only in case, so the layer is refused and the count
    // stays 1.
    EXPECT_FALSE(layers.Add(QvLayers::Create("x", true), "CATCHMENT"));
    EXPECT_EQ(layers.Count(), 1);
    EXPECT_TRUE(layers.Add(first));
    EXPECT_TRUE(layers.Add(second));
    EXPECT_EQ(layers.Count(), 3);
    EXPECT_EQ(layers.Item("nothing"), nullptr);
    // Position 0 gives null although three layers are held.
    EXPECT_EQ(layers.Item(0), nullptr);
    EXPECT_EQ(layers.GetQvLayerByTagName("flowdirgrid"), first);
    EXPECT_EQ(layers.GetQvLayersByTagName("FLOWDIRGRID").size(), 2u);
    EXPECT_TRUE(layers.GetQvLayersByAlias("none").empty());
    EXPECT_EQ(layers.GetAliases(),
              (std::vector<std::string>{"Catchment", "FlowDirGrid", "FlowDirGrid"}));
    EXPECT_FALSE(layers.AsXmlNode(nullptr));
    layers.Remove("catchment");
    // No entry has position 7, so this removes nothing: of three layers only the keyed one is
    // gone, which leaves two and puts first at the front.
    layers.Remove(7);
    EXPECT_EQ(layers.Count(), 2);
    EXPECT_EQ(*layers.begin(), first);

    auto held = layers.QvLayer();
    ASSERT_TRUE(held);
    EXPECT_EQ(layers.QvLayer(), held);
}

TEST(QvLayersTest, CreateDefaultsDifferFromANewDefinition)
{
    QvLayers layers;
    auto made = QvLayers::Create("Catchment", true);
    EXPECT_EQ(layers.Count(), 0);
    EXPECT_EQ(made->Name(), "Catchment");
    EXPECT_EQ(made->Alias(), "Catchment");
    EXPECT_EQ(made->Desc(), "Catchment");
    EXPECT_EQ(made->ShapeType(), 1);
    EXPECT_EQ(made->FeatureType(), 1);
    EXPECT_EQ(made->LayerType(), 0);
    EXPECT_EQ(made->CanCreate(), 0);
    EXPECT_FALSE(made->AllowNull());
    EXPECT_TRUE(made->AllowNullWhenExist());
    EXPECT_TRUE(made->ForInput());
    // A Name of one space counts as given, so TagName does not replace it.
    EXPECT_EQ(QvLayers::Create("Catchment", true, 0, 0, nullptr, 1, 1, false, " ")->Name(), " ");
    auto fields = std::make_shared<QvFields>();
    // This compares pointers: the layer shares the caller's field list.
    EXPECT_EQ(QvLayers::Create("C", true, 0, 0, fields)->Fields(), fields);
}

TEST(QvLayersTest, TextForm)
{
    QvLayers layers;
    EXPECT_EQ(layers.toString(), "");
    auto one = QvLayers::Create("A", true);
    layers.Add(one, "A");
    EXPECT_EQ(layers.toString(), "\r\n" + one->toString());
    auto two = QvLayers::Create("B", true);
    layers.Add(two, "B");
    // LeadingSpaces stands once ahead of the first break and is also passed to each layer's own
    // toString.
    EXPECT_EQ(layers.toString("  "), "  \r\n" + one->toString("  ") + "\r\n" + two->toString("  "));
}

} // namespace
} // namespace framework
