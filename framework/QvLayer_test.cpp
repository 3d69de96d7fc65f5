#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/host/Layer.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

using platform::xml::XmlDocument;
using platform::xml::XmlNode;

std::string AttributeNames(const XmlNode& element)
{
    std::string names;
    const auto attributes = element.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i)
        names += (i ? "," : "") + attributes.Item(i).NodeName();
    return names;
}

std::string ChildNames(const XmlNode& element)
{
    std::string names;
    for (const XmlNode& child : element.ChildNodes())
        names += (names.empty() ? "" : ",") + child.NodeName();
    return names;
}

constexpr const char* kLayerAttributes = "Name,TagName,Alias,Desc,FeatureType,ShapeType,CanCreate,"
                                         "LayerType,TargetLocation,TargetDatasets,SubtypeName,HasM,"
                                         "HasZ";

TEST(QvLayerTest, Defaults)
{
    QvLayer layer;
    EXPECT_EQ(layer.ShapeType(), 7);
    EXPECT_EQ(layer.hasZ(), 0);
    EXPECT_EQ(layer.hasM(), 0);
    EXPECT_FALSE(layer.AllowNull());
    EXPECT_TRUE(layer.AllowNullWhenExist());
    EXPECT_EQ(layer.LayerType(), 0);
    EXPECT_EQ(layer.CanCreate(), 0);
    EXPECT_FALSE(layer.ForInput());
    EXPECT_EQ(layer.Fields()->Count(), 0);
    EXPECT_EQ(layer.QvLayers()->Count(), 0);
    EXPECT_EQ(layer.CandidateLayers()->Count(), 0);
    EXPECT_FALSE(layer.pLayer());
    EXPECT_FALSE(layer.pTable());
    EXPECT_FALSE(layer.pWorkSpace());
    EXPECT_EQ(layer.ParamSep(), ";");
    EXPECT_EQ(layer.KeyValueSep(), "=");
    layer.SetParamSep("|");
    EXPECT_EQ(layer.ParamSep(), "|");
    layer.SetAdditionalParams("a=1;b=2");
    EXPECT_EQ(layer.GetAdditionalParams()->Count(), 2); // still split at ";"
    layer.SetLayerType(100000);
    EXPECT_EQ(layer.LayerType(), 0);
    layer.SetFields(nullptr);
    EXPECT_TRUE(layer.Fields());
}

TEST(QvLayerTest, ElementOfAPlainDefinition)
{
    QvLayer layer;
    layer.SetTagName("FlowDirGrid");
    const XmlNode element = layer.AsXmlNode();
    EXPECT_EQ(element.NodeName(), "QvLayer");
    EXPECT_EQ(AttributeNames(element), kLayerAttributes);
    EXPECT_FALSE(element.HasChildNodes());

    layer.SetName("fdr");
    EXPECT_EQ(layer.AsXmlNode(), element);
    EXPECT_EQ(*element.GetAttribute("Name"), "");
    layer.UpdateNode();
    EXPECT_EQ(*element.GetAttribute("Name"), "fdr");
}

TEST(QvLayerTest, ElementWithFieldsNestedLayersAndParams)
{
    QvLayer layer;
    layer.SetTagName("Catchment");
    layer.Fields()->Add(QvFields::Create("NERINID", E_NOT), "NERINID");
    layer.Fields()->Add(QvFields::Create("DRAINID", E_NOT), "DRAINID");
    layer.QvLayers()->Add(QvLayers::Create("DrainageLine", true), "DrainageLine");
    layer.SetAdditionalParams("DATAPATH=x");
    const XmlNode element = layer.XMLNode();
    EXPECT_EQ(ChildNames(element), "QvFields,QvLayers,AdditionalParams");
    EXPECT_EQ(ChildNames(element.FirstChild()), "QvField,QvField");
    EXPECT_EQ(*element.FirstChild().FirstChild().GetAttribute("TagName"), "NERINID");
    EXPECT_EQ(*element.ChildNodes().Item(1).FirstChild().GetAttribute("TagName"), "DrainageLine");
    EXPECT_EQ(element.LastChild().Text(), "DATAPATH=x");
}

TEST(QvLayerTest, TagValuesOnlyOnTheBoundElement)
{
    QvLayer unbound;
    EXPECT_TRUE(unbound.SetTagValue("Threshold", "500"));
    EXPECT_EQ(unbound.GetTagValue("Threshold"), "");
    EXPECT_FALSE(unbound.UpdateNode());

    auto document = XmlDocument::Create();
    ASSERT_TRUE(document->LoadXml("<QvLayer TagName=\"StreamGrid\"/>"));
    QvLayer bound;
    bound.SetXMLNode(document->DocumentElement());
    EXPECT_TRUE(bound.SetTagValue("Threshold", "500"));
    EXPECT_EQ(bound.GetTagValue("Threshold"), "500");
    EXPECT_EQ(bound.GetTagValue("threshold"), "");
}

TEST(QvLayerTest, TextFormWithAField)
{
    QvLayer layer;
    layer.SetTagName("Catchment");
    layer.Fields()->Add(QvFields::Create("NERINID", E_NOT), "NERINID");
    const std::string text = layer.toString(">");
    EXPECT_EQ(text.rfind(">TagName=Catchment\r\n>TargetLocation=\r\n", 0), 0u);
    EXPECT_NE(text.find(">AllowNullWhenExist=True\r\n>AdditionalParams=\r\n  Field1=NERINID\r\n"
                        ">  TagName=NERINID\r\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 20), ">  AdditionalParams=");
}

TEST(QvLayerTest, KindOfAMapLayer)
{
    using platform::host::Layer;
    using platform::host::LayerKind;
    EXPECT_EQ(QvLayer::GetLayerTypeOf(Layer(LayerKind::Raster, "r")), 1);
    EXPECT_EQ(QvLayer::GetLayerTypeOf(Layer(LayerKind::Feature, "f")), 0);
    EXPECT_EQ(QvLayer::GetLayerTypeOf(Layer(LayerKind::Tin, "t")), 4);
    EXPECT_EQ(QvLayer::GetLayerTypeOf(Layer(LayerKind::Group, "g")), -1);
}

// A configuration read into definitions and written back keeps every attribute where it was,
// and its comments stay comments.
TEST(QvLayerTest, ConfigurationRoundTrip)
{
    const std::string text =
        "<QvLayers><!-- the terrain chain -->"
        "<QvLayer TagName=\"FlowDirGrid\" Name=\"fdr\" Alias=\"Flow Direction\" Desc=\"fdr grid\""
        " FeatureType=\"0\" ShapeType=\"7\" CanCreate=\"2\" LayerType=\"1\" TargetLocation=\"\""
        " TargetDatasets=\"Layers\" SubtypeName=\"\" HasM=\"0\" HasZ=\"0\" ForInput=\"False\""
        " Threshold=\"500\"><QvFields><!-- none yet --><QvField TagName=\"GRIDID\" Name=\"GridID\""
        " Type=\"1\"/></QvFields><AdditionalParams>DATAPATH=x</AdditionalParams></QvLayer>"
        "<QvLayer TagName=\"flowdirgrid\"/></QvLayers>";
    auto document = XmlDocument::Create();
    ASSERT_TRUE(document->LoadXml(text));
    auto layers = QvLayers::FromXml(document->DocumentElement());
    ASSERT_EQ(layers->Count(), 1); // the second one's tag is taken
    auto layer = layers->Item(1);
    EXPECT_EQ(layer->LayerType(), 1);
    EXPECT_EQ(layer->CanCreate(), 2);
    EXPECT_FALSE(layer->ForInput());
    EXPECT_EQ(layer->AdditionalParams(), "DATAPATH=x");
    ASSERT_EQ(layer->Fields()->Count(), 1);
    EXPECT_EQ(layer->Fields()->Item("GRIDID")->Name(), "GridID");
    EXPECT_EQ(layer->XMLNode(), document->DocumentElement().ChildNodes().Item(1));

    layer->UpdateNode();
    EXPECT_EQ(document->DocumentElement().Xml(), text);

    layer->SetName("fdr2");
    layer->UpdateNode();
    EXPECT_EQ(layer->GetTagValue("Name"), "fdr2");
    EXPECT_EQ(AttributeNames(layer->XMLNode()).rfind("TagName,Name,Alias", 0), 0u);
}

TEST(QvLayerTest, ReadingConversions)
{
    struct Case {
        std::string attributes;
        bool forInput;
        std::int16_t canCreate;
    };
    for (const Case& c : {Case{"ForInput=\"no\" CanCreate=\"abc\"", true, 0},
                          Case{"ForInput=\"0\" CanCreate=\"3\"", false, 3},
                          Case{"ForInput=\"FALSE\"", false, 0}, Case{"ForInput=\"\"", true, 0}}) {
        SCOPED_TRACE(c.attributes);
        auto document = XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml("<QvLayer TagName=\"t\" " + c.attributes + "/>"));
        auto layer = QvLayer::FromXml(document->DocumentElement());
        EXPECT_EQ(layer->ForInput(), c.forInput);
        EXPECT_EQ(layer->CanCreate(), c.canCreate);
    }
    auto document = XmlDocument::Create();
    ASSERT_TRUE(document->LoadXml("<L><QvLayer TagName=\"t\" LayerType=\"abc\"/></L>"));
    try {
        QvLayers::FromXml(document->DocumentElement());
        FAIL() << "a layer type that is not a number is an error";
    } catch (const common::QvError& e) {
        EXPECT_NE(e.Description().find("LayerType"), std::string::npos);
    }
}

} // namespace
} // namespace framework
