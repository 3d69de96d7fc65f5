/*
 * These tests load a tool configuration into a manager and check what reads and writes do to its
 * XML tree. Many go through the public getters and setters and then look at the elements beneath
 * MapViews, since a first read for a map is expected to leave a copy there. Values set for a map
 * must not show in the configuration, and the other way round. Calls within a test build on each
 * other, so their order is part of what is tested. The last test reads layer, field and mapping
 * definitions instead of parameters.
 */
#include "framework/ProgWorkMgrTestHost.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "platform/host/Map.h"
#include "platform/xml/XmlDocument.h"

namespace framework
{
namespace
{

class ConfigurationParameters : public testing_support::ManagerHostTest
{
  protected:
    // The base SetUp has to run first, since manager and app are used right after it.
    void SetUp() override
    {
        ManagerHostTest::SetUp();
        manager->LoadXml(WriteConfiguration("lib", testing_support::ToolConfiguration()));
        // A second map shown in the frame named 2, as numeric frame names occur.
        map2 = app->Document()->AddMap("Hydrology", "2");
    }

    std::shared_ptr<platform::host::Map> map2;
};

TEST_F(ConfigurationParameters, AMapViewStartsAsACopyAndIsThenChangedAlone)
{
    // This read alone creates the view checked below. The frame name "2" becomes the key "Z2",
    // because an XML name cannot begin with a digit.
    EXPECT_EQ(manager->GetProgramParam("QuellithTools", "HelpFileName", "2"), "QuellithTools.pdf");
    auto view = Element({"QuellithTools", "MapViews", "Z2"});
    ASSERT_TRUE(view);
    for (const char* attribute : {"TagName", "Name", "Alias"})
        EXPECT_EQ(view.GetAttribute(attribute).value_or(""), "Z2");
    auto copy = Element({"QuellithTools", "MapViews", "Z2", "ProgParams"});
    ASSERT_TRUE(copy);
    // The functions list is present but empty, as no function has been asked for with this map
    // yet.
    EXPECT_TRUE(
        ChildNames(Element({"QuellithTools", "MapViews", "Z2", "ProgParams", "QvFunctions"}))
            .empty());

    EXPECT_TRUE(manager->SetProgramParam("QuellithTools", "HelpFileName", "map.pdf", "2"));
    EXPECT_EQ(manager->GetProgramParam("QuellithTools", "HelpFileName", "2"), "map.pdf");
    EXPECT_EQ(manager->GetProgramParam("QuellithTools", "HelpFileName"), "QuellithTools.pdf");
    // Blanks around a map name do not count, so " 2 " reaches the same view and the value set
    // there.
    EXPECT_EQ(manager->GetProgramParam("QuellithTools", "HelpFileName", " 2 "), "map.pdf");

    // A parameter the configuration gains later reaches the map view when first read there.
    auto params = Element({"QuellithTools", "ProgParams"});
    // Added straight to the configuration's element, after the view took its copy, so only a later
    // read can bring it to Z2.
    auto added = params.AppendChild(manager->MasterDocument()->CreateElement("Char2Pixel"));
    added.SetText("100");
    EXPECT_EQ(manager->GetProgramParam("QuellithTools", "Char2Pixel", "2"), "100");
    EXPECT_TRUE(Element({"QuellithTools", "MapViews", "Z2", "ProgParams", "Char2Pixel"}));

    // Nothing is created for a parameter that exists nowhere; the map view still is.
    EXPECT_FALSE(manager->SetProgramParam("QuellithTools", "Nowhere", "x", "Other"));
    EXPECT_FALSE(Element({"QuellithTools", "MapViews", "Other", "ProgParams", "Nowhere"}));
    EXPECT_TRUE(Element({"QuellithTools", "MapViews", "Other", "ProgParams"}));
}

TEST_F(ConfigurationParameters, TheFocusMapIsKnownByItsFrameName)
{
    // The focus map "Layers" is shown in a frame renamed "Main frame": its name resolves to
    // that frame, and the frame name (with its blank) is kept as an element name reversibly.
    auto focus = app->Document()->FocusMap();
    // Only shows that the focus map has a frame; the map looked up below is the one added as
    // "Other".
    auto frame = app->Document()->Layout().FindFrame(*focus);
    ASSERT_TRUE(frame);
    app->Document()->RemoveMap(map2);
    auto renamed = app->Document()->AddMap("Other", "Main frame");
    app->Document()->SetFocusMap(renamed);
    // Asked for by the map's name, yet stored under its frame's: "Main frame" becomes
    // "Main_x0020_frame", 0020 being the blank's code in hexadecimal.
    EXPECT_EQ(manager->GetProgramParam("QuellithTools", "Debug", "Other"), "0");
    EXPECT_TRUE(Element({"QuellithTools", "MapViews", "Main_x0020_frame", "ProgParams"}));
    EXPECT_EQ(QvProgWorkMgr::MapViewKey("7"), "Z7");
    EXPECT_EQ(QvProgWorkMgr::MapViewKey("a/b']"), "a_x002F_b_x0027__x005D_");
    // Making a key of a key changes nothing, so a name that was already converted may safely pass
    // through again.
    EXPECT_EQ(QvProgWorkMgr::MapViewKey(QvProgWorkMgr::MapViewKey("a b")),
              QvProgWorkMgr::MapViewKey("a b"));
}

TEST_F(ConfigurationParameters, FunctionsAreCopiedIntoAMapViewOnFirstUse)
{
    // The function name matches in spite of its blanks and capitals.
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", " CLSFLOWDIRECTION ", "HelpTopic", "2"),
              "Flow Direction");
    auto copied = Element({"QuellithTools", "MapViews", "Z2", "ProgParams", "QvFunctions"});
    // Of the configuration's functions only the one just used has reached the view.
    EXPECT_EQ(ChildNames(copied), (std::vector<std::string>{"QvFunction"}));
    // Writes to the copy in Z2; the read without a map further down shows that the configuration
    // kept its value.
    EXPECT_TRUE(manager->SetFunctionParam("QuellithTools", "clsFlowDirection", "HelpTopic",
                                          "Map topic", "2"));
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "clsFlowDirection", "HelpTopic", "2"),
              "Map topic");
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "clsFlowDirection", "HelpTopic"),
              "Flow Direction");

    // A parameter the configuration's function gains later is not seen for that map.
    auto function = manager->GetFunctionNode("QuellithTools", "clsFlowDirection");
    function.AppendChild(manager->MasterDocument()->CreateElement("Later")).SetText("1");
    // Without a map the new parameter is found. With map "2" the view's function, copied before,
    // answers alone and has no such parameter.
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "clsFlowDirection", "Later"), "1");
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "clsFlowDirection", "Later", "2"), "");

    // Names are compared in code: a quote in a function name is just a character.
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "O'Brien", "HelpTopic"), "quote");
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "x']/..//*[@a='", "HelpTopic"), "");
    // Parameter names match exactly.
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "clsFlowDirection", "helptopic"), "");
}

TEST_F(ConfigurationParameters, ConfigurationNamesPathsAndTheDefault)
{
    // A std::string variable selects the overload that takes a reference, which is how the default
    // name gets back to the test.
    std::string config;
    // No value is found in the default configuration, although QuellithTools has this function.
    EXPECT_EQ(manager->GetFunctionParam(config, "clsFlowDirection", "HelpTopic"), "");
    EXPECT_EQ(config, "DefaultConfig");
    EXPECT_EQ(manager->GetProgramParam("FrameworkConfig/QuellithTools", "HelpFileName"),
              "QuellithTools.pdf");
    EXPECT_EQ(manager->GetProgramParam("FrameworkConfig/QuellithTools/", "HelpFileName"),
              "QuellithTools.pdf");
    // An empty configuration finds a function in any configuration.
    EXPECT_TRUE(manager->GetFunctionNode("", "clsFlowDirection"));
    // No fall-back from a named configuration to DefaultConfig.
    EXPECT_EQ(manager->GetProgramParam("QuellithTools", "DllPath") ==
                  manager->GetProgramParam("DefaultConfig", "DllPath"),
              false);
    EXPECT_EQ(manager->GetProgramParam("Unknown", "HelpFileName"), "");
    EXPECT_TRUE(manager->GetTemplateViewNode("QuellithTools"));
    // Must come before the next read: nothing so far has asked QuellithTools for a map, and the
    // read with "2" is what creates MapViews.
    EXPECT_FALSE(manager->GetMapViewsNode("QuellithTools"));
    manager->GetProgramParam("QuellithTools", "Debug", "2");
    EXPECT_TRUE(manager->GetMapViewsNode("QuellithTools"));
}

TEST_F(ConfigurationParameters, SetFunctionNodeReplacesTheMapsFunction)
{
    // The node belongs to another document and has no attributes, so the import and the filling in
    // of both names are tested together.
    auto document = platform::xml::XmlDocument::Create();
    auto node = document->CreateElement("QvFunction");
    node.AppendChild(document->CreateElement("HelpTopic")).SetText("Replaced");
    auto inserted = manager->SetFunctionNode("QuellithTools", "clsFlowDirection", node, "2");
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted.GetAttribute("TagName").value_or(""), "clsFlowDirection");
    EXPECT_EQ(inserted.GetAttribute("Name").value_or(""), "clsFlowDirection");
    EXPECT_EQ(manager->GetFunctionParam("QuellithTools", "clsFlowDirection", "HelpTopic", "2"),
              "Replaced");
    // One function, not two: the configuration's copy was taken out before the new one went in.
    EXPECT_EQ(ChildNames(Element({"QuellithTools", "MapViews", "Z2", "ProgParams", "QvFunctions"}))
                  .size(),
              1u);
    EXPECT_FALSE(manager->SetFunctionNode("QuellithTools", "x", {}, "2"));
}

TEST_F(ConfigurationParameters, DefinitionsAreReadFromTheConfiguration)
{
    // The tag matches despite its trailing blank and small letters, and the layer reports the
    // spelling of the configuration.
    auto layer = manager->GetQvLayerByTagName("flowdirgrid ", "", "QuellithTools");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->TagName(), "FlowDirGrid");
    EXPECT_EQ(layer->Name(), "fdr");
    EXPECT_EQ(layer->LayerType(), RasterLayer);
    EXPECT_EQ(layer->CanCreate(), E_CreatedByBIF);
    EXPECT_TRUE(layer->XMLNode());
    EXPECT_TRUE(manager->GetQvLayerByTagName("ExtWallPoly"));
    EXPECT_TRUE(manager->GetQvLayerByTagName(
        "ExtWallPoly", "", "FrameworkConfig/QuellithTools/TemplateView/QvLayers/QvLayer"));
    EXPECT_FALSE(manager->GetQvLayerByTagName("x' or '1'='1", "", "QuellithTools"));
    EXPECT_FALSE(manager->GetQvLayerByTagName("ExtWallPoly", "", "DefaultConfig"));
    // The second argument names the attribute to search by, here Alias in place of TagName.
    EXPECT_EQ(manager->GetQvLayerByTagName("Walls", "Alias", "QuellithTools")->TagName(),
              "ExtWallPoly");

    auto layers =
        manager->GetQvLayersViaPath("FrameworkConfig/QuellithTools/TemplateView/QvLayers");
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->GetTagNames(),
              (std::vector<std::string>{"NerinDEM", "ExtWallPoly", "FlowDirGrid"}));
    EXPECT_EQ(
        manager->GetQvLayers(manager->GetTemplateViewNode("QuellithTools").FirstChild(), "Alias")
            ->Item("walls")
            ->TagName(),
        "ExtWallPoly");

    auto fieldsDocument = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(fieldsDocument->LoadXml(
        "<QvFields><QvField TagName=\"NERINID\" Name=\"NerinID\" Type=\"3\" Required=\" 1 \"/>"
        "<!-- a comment --><QvField TagName=\"X\" Required=\" TRUE\"/></QvFields>"));
    auto fields = manager->GetQvFields(fieldsDocument->DocumentElement());
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->Count(), 2); // the comment is no field
    EXPECT_TRUE(fields->Item("NERINID")->Required());
    // " 1 " with blanks is read as true, " TRUE" with a leading blank is not.
    EXPECT_FALSE(fields->Item("X")->Required());

    auto mappingDocument = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(mappingDocument->LoadXml(
        "<Fields><F FromField=\"a\" ToField=\"b\"/><F TagName=\"x\" FromField=\"a\" "
        "ToField=\"b\"/></Fields>"));
    auto mappings = manager->LoadTrnFields(mappingDocument->DocumentElement());
    ASSERT_TRUE(mappings);
    ASSERT_TRUE(mappings->Item(1));
    // The first mapping has no TagName and gets one made of its two field names in capitals, "a"
    // and "b" giving "A-B". Item counts from 1 here, as the second mapping is tagged "x".
    EXPECT_EQ(mappings->Item(1)->TagName(), "A-B");
}

} // namespace
} // namespace framework
