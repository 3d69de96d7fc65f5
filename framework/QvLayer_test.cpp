/*
 * Exercises one QvLayer definition from two sides: its life as an XML element, and its search
 * through a map for layers and tables that can stand for it. The first tests need no map: they
 * build or parse an element, change the definition in memory, and show that the element follows
 * only once UpdateNode runs. The later tests share a fixture that writes real workspaces and a
 * raster into a temporary folder and puts them into a map. There a definition is given its kind,
 * shape, name and place first and then searched with, because FindCandidateLayersInMap both
 * returns the candidates and may set pLayer, pTable and pWorkSpace on the definition itself.
 */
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

// Joins the attribute names by commas in the order the element holds them, so that a test can
// check the order as well as the presence of attributes.
std::string AttributeNames(const XmlNode& element)
{
    std::string names;
    const auto attributes = element.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i)
        names += (i ? "," : "") + attributes.Item(i).NodeName();
    return names;
}

// Does the same for child nodes. Comments and texts are child nodes too and would appear in the
// list under their own node names.
std::string ChildNames(const XmlNode& element)
{
    std::string names;
    for (const XmlNode& child : element.ChildNodes())
        names += (names.empty() ? "" : ",") + child.NodeName();
    return names;
}

// The order in which UpdateNode writes, which is also the attribute order of an element built from
// scratch. ForInput is not in the list: an element carries it only if the configuration it was
// read from did.
constexpr const char* kLayerAttributes = "Name,TagName,Alias,Desc,FeatureType,ShapeType,CanCreate,"
                                         "LayerType,TargetLocation,TargetDatasets,SubtypeName,HasM,"
                                         "HasZ";

// Pins the state that a definition has before anything is read into it. The three collections are
// dereferenced directly, so the constructor has to create them; an empty definition has empty
// collections, not null ones.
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
    // GetAdditionalParams splits at its own default arguments ";" and "=", not at ParamSep. With
    // "|" set just above, the text still gives the two entries a and b.
    layer.SetAdditionalParams("a=1;b=2");
    EXPECT_EQ(layer.GetAdditionalParams()->Count(), 2); // still split at ";"
    // 100000 does not fit into 16 bits (the maximum is 32767). The setter must reject it, since a
    // plain narrowing would store -31072 as the layer type.
    layer.SetLayerType(100000);
    EXPECT_EQ(layer.LayerType(), 0);
    // Passing null keeps the existing collection, so callers may go on using Fields() without a
    // null check.
    layer.SetFields(nullptr);
    EXPECT_TRUE(layer.Fields());
}

// The first AsXmlNode call builds the element and binds it; later calls hand back that same
// element as it is. A changed name therefore stays invisible in the XML until UpdateNode copies it
// over.
TEST(QvLayerTest, ElementOfAPlainDefinition)
{
    QvLayer layer;
    layer.SetTagName("FlowDirGrid");
    const XmlNode element = layer.AsXmlNode();
    EXPECT_EQ(element.NodeName(), "QvLayer");
    EXPECT_EQ(AttributeNames(element), kLayerAttributes);
    // Empty fields, nested layers and parameters produce no child elements at all, not empty ones.
    EXPECT_FALSE(element.HasChildNodes());

    layer.SetName("fdr");
    EXPECT_EQ(layer.AsXmlNode(), element);
    EXPECT_EQ(*element.GetAttribute("Name"), "");
    layer.UpdateNode();
    EXPECT_EQ(*element.GetAttribute("Name"), "fdr");
}

// XMLNode builds the element here because none is bound yet. The children have a fixed order,
// fields, nested layers, parameters, and the lookups by position below depend on it.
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

    // The definitions stay bound to their elements inside the layer's element.
    layer.Fields()->Item("DRAINID")->SetName("DrainID");
    // Only the nested objects are changed, yet the update is called on the outer layer alone:
    // UpdateNode has to pass the call down to the fields and the nested definitions.
    layer.QvLayers()->Item("DrainageLine")->SetName("drl");
    layer.UpdateNode();
    EXPECT_EQ(*element.FirstChild().LastChild().GetAttribute("Name"), "DrainID");
    EXPECT_EQ(*element.ChildNodes().Item(1).FirstChild().GetAttribute("Name"), "drl");
}

// Tag values live in the element and not in the definition. Without a bound element SetTagValue
// still returns true although the value is dropped, so its result does not tell whether anything
// was stored.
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
    // Attribute names are matched with their case, unlike the tag names of definitions and the
    // dataset names in a map, which are compared without it.
    EXPECT_EQ(bound.GetTagValue("threshold"), "");
}

// Pins the exact text, line ends and indentation included. The prefix passed in starts the layer's
// own lines, and the field's lines get it followed by two more spaces.
TEST(QvLayerTest, TextFormWithAField)
{
    QvLayer layer;
    layer.SetTagName("Catchment");
    layer.Fields()->Add(QvFields::Create("NERINID", E_NOT), "NERINID");
    const std::string text = layer.toString(">");
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" check.
    EXPECT_EQ(text.rfind(">TagName=Catchment\r\n>TargetLocation=\r\n", 0), 0u);
    // The "Field1=" heading begins with two spaces and without the ">" prefix, while the lines of
    // the field below it do carry the prefix.
    EXPECT_NE(text.find(">AllowNullWhenExist=True\r\n>AdditionalParams=\r\n  Field1=NERINID\r\n"
                        ">  TagName=NERINID\r\n"),
              std::string::npos);
    // The expected ending is 20 characters long: the prefix, two spaces, the 16 letters of
    // AdditionalParams and "=". No line break may follow the last line.
    EXPECT_EQ(text.substr(text.size() - 20), ">  AdditionalParams=");
}

// A group layer gives -1 even though QvLayerType has a GroupLayer value, so the result cannot be
// compared with that value to recognise groups.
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
    // The attributes stand in another order than UpdateNode writes them, and ForInput and
    // Threshold are ones it does not write. Both must survive unchanged. The second layer's tag
    // differs from the first only in case, which is enough for it to count as a duplicate.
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
    // Item counts from 1 in this collection, whereas ChildNodes counts from 0. Below, child 0 is
    // the comment and child 1 is the layer element.
    auto layer = layers->Item(1);
    EXPECT_EQ(layer->LayerType(), 1);
    EXPECT_EQ(layer->CanCreate(), 2);
    EXPECT_FALSE(layer->ForInput());
    EXPECT_EQ(layer->AdditionalParams(), "DATAPATH=x");
    ASSERT_EQ(layer->Fields()->Count(), 1);
    EXPECT_EQ(layer->Fields()->Item("GRIDID")->Name(), "GridID");
    EXPECT_EQ(layer->XMLNode(), document->DocumentElement().ChildNodes().Item(1));

    // Updating with unchanged values must reproduce the input text exactly. The duplicate layer is
    // missing from the collection but stays in the document, because reading does not remove it.
    layer->UpdateNode();
    EXPECT_EQ(document->DocumentElement().Xml(), text);

    layer->SetName("fdr2");
    layer->UpdateNode();
    EXPECT_EQ(layer->GetTagValue("Name"), "fdr2");
    // Overwriting an existing attribute keeps its position, so TagName still comes before Name.
    EXPECT_EQ(AttributeNames(layer->XMLNode()).rfind("TagName,Name,Alias", 0), 0u);
}

// ForInput is true unless the text says otherwise: "0" and "FALSE" turn it off, while "no" and
// even an empty text leave it on. A CanCreate that is not a number becomes 0 without an error, but
// a LayerType that is not a number throws.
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
    // The exception is caught by hand because its description is checked too: it has to name the
    // offending attribute.
    try {
        QvLayers::FromXml(document->DocumentElement());
        FAIL() << "a layer type that is not a number is an error";
    } catch (const common::QvError& e) {
        EXPECT_NE(e.Description().find("LayerType"), std::string::npos);
    }
}

} // namespace
} // namespace framework

#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Map.h"
#include "platform/host/StandaloneTable.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::geometry::GeometryType;

// A map holding real data: a polygon class in the feature dataset Layers of a.gpkg, a polygon
// class at the top of b.gpkg, a polyline class with Z values inside a group layer, a GeoTIFF
// and a stand-alone table.
class CandidateLayers : public ::testing::Test
{
  protected:
    // Both workspaces hold a class named Catchment, so the name alone cannot tell them apart; only
    // the place and the feature dataset can. The raster is written as dem1.tif, but its map layer
    // names it dem1, without the extension.
    void SetUp() override
    {
        const auto sr = std::make_shared<platform::geometry::SpatialReference>(
            platform::geometry::SpatialReference::FromEpsg(26915));
        m_a = (m_folder / "a.gpkg").string();
        m_b = (m_folder / "b.gpkg").string();
        auto a = gdb::Workspace::Create(m_a);
        a->CreateFeatureDataset("Layers", *sr);
        a->CreateFeatureClass("Catchment", ClassFields(GeometryType::Polygon, false, sr),
                              gdb::FeatureType::Simple, "Layers");
        a->CreateFeatureClass("Streams", ClassFields(GeometryType::Polyline, true, sr));
        a->CreateTable("Gages",
                       gdb::Fields({gdb::Field::Make("NAME", gdb::FieldType::String, 20)}));
        auto b = gdb::Workspace::Create(m_b);
        b->CreateFeatureClass("Catchment", ClassFields(GeometryType::Polygon, false, sr));
        std::filesystem::create_directories(m_folder / "ws");
        platform::testkit::WriteGeoTiff(m_folder / "ws" / "dem1.tif",
                                        platform::raster::Grid<float>::FromRows({{1, 2}, {3, 4}}));

        m_map = std::make_shared<host::Map>("Layers");
        m_map->AddLayer(Layer(host::LayerKind::Raster, "Elevation",
                              {(m_folder / "ws").string(), "dem1", "GeoTIFF"}));
        // Streams is reachable only through the group layer, so a search that looked at the top
        // level alone would miss it.
        auto group = std::make_shared<host::Layer>(host::LayerKind::Group, "Hydrography");
        group->Add(Layer(host::LayerKind::Feature, "Streams", {m_a, "Streams", "GeoPackage"}));
        m_map->AddLayer(group);
        // Catchment B is added before Catchment A. The expected lists below name the layers in the
        // reverse of the order in which they are added here: Catchment A, Catchment B, Streams,
        // Elevation.
        m_map->AddLayer(
            Layer(host::LayerKind::Feature, "Catchment B", {m_b, "Catchment", "GeoPackage"}));
        m_map->AddLayer(
            Layer(host::LayerKind::Feature, "Catchment A", {m_a, "Catchment", "GeoPackage"}));
        m_map->AddTable(std::make_shared<host::StandaloneTable>(
            "Gages", host::DataSource{m_a, "Gages", "GeoPackage"}));
    }

    static gdb::Fields ClassFields(GeometryType type, bool hasZ,
                                   std::shared_ptr<const platform::geometry::SpatialReference> sr)
    {
        return gdb::Fields({gdb::Field::MakeOid(), gdb::Field::MakeShape(type, hasZ, false, sr)});
    }
    static std::shared_ptr<host::Layer> Layer(host::LayerKind kind, std::string name,
                                              host::DataSource source)
    {
        return std::make_shared<host::Layer>(kind, std::move(name), std::move(source));
    }
    static std::vector<std::string> Aliases(const QvLayers& layers) { return layers.GetAliases(); }

    // Leaves Name and TargetLocation empty, so that nothing is preselected unless a test fills
    // them in. The tag is Catchment for rasters and tables as well; it does not narrow the search.
    std::shared_ptr<QvLayer> Definition(std::int16_t layerType, std::int32_t shapeType = 7)
    {
        auto definition = std::make_shared<QvLayer>();
        definition->SetTagName("Catchment");
        definition->SetLayerType(layerType);
        definition->SetShapeType(shapeType);
        return definition;
    }

    // Members are destroyed in reverse order, so the map and its layers are released before the
    // folder object that holds their files.
    platform::testkit::TempFolder m_folder{"candidates"};
    std::string m_a, m_b;
    std::shared_ptr<host::Map> m_map;
};

TEST_F(CandidateLayers, KindAndShapeDecideWhatIsOffered)
{
    struct Case {
        std::string name;
        std::int16_t layerType;
        std::int32_t shapeType;
        std::vector<std::string> aliases;
    };
    // Shape 4 keeps only the polygon classes and 7 admits any shape. For FeatureLayerOrTable the
    // shape is not applied: Streams is offered although 4 is asked for. Tables come before layers.
    // The group layer is not offered even to a definition that asks for a group.
    const Case cases[] = {
        {"polygons", FeatureLayer, 4, {"Catchment A", "Catchment B"}},
        {"any feature", FeatureLayer, 7, {"Catchment A", "Catchment B", "Streams"}},
        {"feature or table",
         FeatureLayerOrTable,
         4,
         {"Gages", "Catchment A", "Catchment B", "Streams"}},
        {"raster or table", RasterLayerOrTable, 7, {"Gages", "Elevation"}},
        {"any", AnyLayer, 7, {"Gages", "Catchment A", "Catchment B", "Streams", "Elevation"}},
        {"tables", TableLayer, 7, {"Gages"}},
        {"raster", RasterLayer, 7, {"Elevation"}},
        {"raster catalog", RasterCatalogLayer, 7, {}},
        {"group", GroupLayer, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto definition = Definition(c.layerType, c.shapeType);
        auto found = definition->FindCandidateLayersInMap(*m_map);
        ASSERT_TRUE(found);
        EXPECT_EQ(Aliases(*found), c.aliases);
    }
}

TEST_F(CandidateLayers, CandidatesCarryWhereTheirDataLives)
{
    auto definition = Definition(AnyLayer);
    auto found = definition->FindCandidateLayersInMap(*m_map);
    ASSERT_TRUE(found);
    // Candidates are looked up by alias, which is the map layer's name, while Name holds the name
    // of the dataset behind it.
    auto inDataset = found->Item("Catchment A");
    EXPECT_EQ(inDataset->Name(), "Catchment");
    EXPECT_EQ(inDataset->TagName(), "Catchment");
    EXPECT_EQ(inDataset->TargetDatasets(), "Layers");
    EXPECT_EQ(inDataset->TargetLocation(), m_a);
    EXPECT_TRUE(inDataset->pWorkSpace());
    EXPECT_EQ(inDataset->LayerType(), 0);
    EXPECT_EQ(inDataset->ShapeType(), 7);
    EXPECT_EQ(found->Item("Catchment B")->TargetDatasets(), "");

    // A raster's folder is split in two: its last part, ws, becomes TargetDatasets, and the parent
    // folder becomes TargetLocation with a trailing slash.
    auto raster = found->Item("Elevation");
    EXPECT_EQ(raster->Name(), "dem1");
    EXPECT_EQ(raster->TargetDatasets(), "ws");
    EXPECT_EQ(raster->TargetLocation(), m_folder.Path().string() + "/");

    auto table = found->Item("Gages");
    EXPECT_EQ(table->Name(), "Gages");
    EXPECT_TRUE(table->pTable());
    EXPECT_FALSE(table->pLayer());

    // A second search appends nothing new.
    definition->FindCandidateLayersInMap(*m_map);
    // The five are the table and the four data layers. The list belongs to the definition and
    // outlives a search, so a repeated search has to recognise what is already there.
    EXPECT_EQ(definition->CandidateLayers()->Count(), 5);
}

// E_Has demands Z values, but the default E_HasNot does not exclude them: Streams has Z and is
// still offered to definitions that never set hasZ. When nothing fits, the result is an empty
// list, not null.
TEST_F(CandidateLayers, ZValuesAreAskedForOnlyWhenWanted)
{
    auto withZ = Definition(FeatureLayer, 3);
    withZ->SethasZ(E_Has);
    EXPECT_EQ(Aliases(*withZ->FindCandidateLayersInMap(*m_map)),
              (std::vector<std::string>{"Streams"}));
    auto polygonsWithZ = Definition(FeatureLayer, 4);
    polygonsWithZ->SethasZ(E_Has);
    EXPECT_TRUE(Aliases(*polygonsWithZ->FindCandidateLayersInMap(*m_map)).empty());
}

TEST_F(CandidateLayers, TheNamedDatasetIsPreselected)
{
    struct Case {
        std::string name, location, datasets, layer;
    };
    const std::string folder = m_folder.Path().string();
    // Name, location and feature dataset must all agree, with the name compared regardless of
    // case. An empty layer name means that nothing may be preselected. The last case finds a.gpkg
    // although the definition says a.mdb.
    const Case cases[] = {
        {"Catchment", m_a, "Layers", "Catchment A"},
        {"catchment", m_b, "", "Catchment B"},
        {"Catchment", m_a, "", ""}, // the class of a.gpkg lies in a feature dataset
        {"Catchment", folder + "/a.mdb", "Layers",
         "Catchment A"}, // as stored configurations name it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location + " " + c.datasets);
        auto definition = Definition(FeatureLayer, 4);
        definition->SetName(c.name);
        definition->SetTargetLocation(c.location);
        definition->SetTargetDatasets(c.datasets);
        definition->FindCandidateLayersInMap(*m_map);
        EXPECT_EQ(definition->pLayer() ? definition->pLayer()->Name() : "", c.layer);
        if (!c.layer.empty()) {
            EXPECT_TRUE(definition->pWorkSpace());
        }
    }
    // The same folder may be written in two ways, as parent folder plus "ws" or as the full path
    // with no dataset part, and both have to find the raster.
    for (const Case& c :
         {Case{"DEM1", folder + "/", "ws", "Elevation"},
          Case{"dem1", folder + "/ws", "", "Elevation"}, Case{"dem2", folder + "/", "ws", ""}}) {
        SCOPED_TRACE(c.name + " in " + c.location);
        auto definition = Definition(RasterLayer);
        definition->SetName(c.name);
        definition->SetTargetLocation(c.location);
        definition->SetTargetDatasets(c.datasets);
        definition->FindCandidateLayersInMap(*m_map);
        EXPECT_EQ(definition->pLayer() ? definition->pLayer()->Name() : "", c.layer);
    }
    // For a table the match is stored in pTable; pLayer is not involved.
    auto table = Definition(TableLayer);
    table->SetName("gages");
    table->SetTargetLocation(m_a);
    table->FindCandidateLayersInMap(*m_map);
    EXPECT_TRUE(table->pTable());
}

// AllowNull adds a "Null" entry after the real candidates. With AllowNullWhenExist off, the entry
// is left out once the named dataset has been found and preselected; the other candidates are
// still offered.
TEST_F(CandidateLayers, TheNullCandidateComesLast)
{
    auto always = Definition(FeatureLayer, 4);
    always->SetAllowNull(true);
    EXPECT_EQ(Aliases(*always->FindCandidateLayersInMap(*m_map)),
              (std::vector<std::string>{"Catchment A", "Catchment B", "Null"}));

    auto preselected = Definition(FeatureLayer, 4);
    preselected->SetName("Catchment");
    preselected->SetTargetLocation(m_b);
    preselected->SetAllowNull(true);
    preselected->SetAllowNullWhenExist(false);
    EXPECT_EQ(Aliases(*preselected->FindCandidateLayersInMap(*m_map)),
              (std::vector<std::string>{"Catchment A", "Catchment B"}));

    // The definition's current layer comes first.
    auto current = Definition(FeatureLayer, 4);
    // Set before the search, because the search reads pLayer to decide what goes first. Without it
    // Catchment A would lead.
    current->SetpLayer(m_map->FindLayer("Catchment B"));
    EXPECT_EQ(Aliases(*current->FindCandidateLayersInMap(*m_map)),
              (std::vector<std::string>{"Catchment B", "Catchment A"}));

    // A layer whose data cannot be reached is no candidate and stops nothing.
    m_map->AddLayer(Layer(host::LayerKind::Feature, "Lost",
                          {m_folder.Path().string() + "/gone.gpkg", "Catchment", "GeoPackage"}));
    EXPECT_EQ(Aliases(*Definition(FeatureLayer, 4)->FindCandidateLayersInMap(*m_map)),
              (std::vector<std::string>{"Catchment A", "Catchment B"}));

    // The search fills the definition's own list and does not create one, so without a list it
    // returns null. Callers have to tell this apart from an empty result.
    auto noList = Definition(FeatureLayer, 4);
    noList->SetCandidateLayers(nullptr);
    EXPECT_FALSE(noList->FindCandidateLayersInMap(*m_map));
}

// With Name empty the search falls back to Alias, and it also descends into group layers. The last
// argument switches from layers to stand-alone tables.
TEST_F(CandidateLayers, FindingALayerOrTableByName)
{
    auto definition = Definition(FeatureLayer);
    definition->SetAlias("Streams");
    EXPECT_TRUE(definition->FindpLayerInMap(*m_map));
    EXPECT_EQ(definition->pLayer()->Name(), "Streams");

    definition->SetName("gages");
    EXPECT_TRUE(definition->FindpLayerInMap(*m_map, "Name", true));
    EXPECT_TRUE(definition->pTable());
    // A failed search must also clear the table bound by the search before it; otherwise pTable
    // would still point to Gages under a name that does not match.
    definition->SetName("none");
    EXPECT_FALSE(definition->FindpLayerInMap(*m_map, "Name", true));
    EXPECT_FALSE(definition->pTable());
}

} // namespace
} // namespace framework
