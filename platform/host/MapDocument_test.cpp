/*
 * Checks documents, maps and their drawing helpers through the public interface. The file tests
 * build content in memory, save it in a folder of their own and open it again; one compares both
 * documents as text made by the Dump functions, and streams, which Dump leaves out, are compared
 * value by value. The event test records calls in a listener and compares the whole sequence,
 * order included. The remaining tests check validity, coordinate conversion, recorded drawing,
 * class breaks and colour ramps against fixed results.
 */
#include "platform/com/Error.h"
#include "platform/host/ColorRamp.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/IDocumentEvents.h"
#include "platform/host/MapDocument.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace platform::host
{
namespace
{

// Everything the document file keeps, as text, so two documents compare line by line.
std::string Dump(const std::shared_ptr<Symbol>& symbol)
{
    // Ends the recursion through outline and lets a missing symbol differ in the text from a
    // default one.
    if (!symbol) {
        return "-";
    }
    std::ostringstream out;
    out << static_cast<int>(symbol->kind) << "/" << symbol->color.Rgb() << "/"
        << symbol->color.useWindowsDithering << "/" << symbol->style << "/" << symbol->size << "/"
        << symbol->width << "/" << symbol->angle << "/" << symbol->xOffset << "/" << symbol->yOffset
        << "/" << symbol->rop2 << "/" << symbol->fontName << "/" << symbol->bold << "/"
        << symbol->text << "/(" << Dump(symbol->outline) << ")";
    return out.str();
}

void DumpLayer(std::ostream& out, const Layer& layer, const std::string& indent)
{
    out << indent << LayerKindName(layer.Kind()) << " " << layer.Name() << " ["
        << layer.Source().workspace << "|" << layer.Source().dataset << "|" << layer.Source().format
        << "] visible=" << layer.Visible() << " selectable=" << layer.Selectable()
        << " valid=" << layer.Valid() << " query='" << layer.DefinitionQuery()
        << "' field=" << layer.DisplayField() << " selection=";
    for (auto id : layer.Selection()) {
        out << id << ",";
    }
    out << "\n";
    if (const auto& renderer = layer.GetRenderer()) {
        out << indent << " renderer " << static_cast<int>(renderer->kind) << " " << renderer->field
            << " " << renderer->colorScheme << " " << renderer->minimumBreak << " "
            << Dump(renderer->symbol) << "\n";
        for (const auto& value : renderer->values) {
            out << indent << "  value " << value.value << "|" << value.heading << "|" << value.label
                << "|" << Dump(value.symbol) << "\n";
        }
        for (const auto& entry : renderer->breaks) {
            out << indent << "  break " << entry.upperBreak << "|" << entry.label << "|"
                << Dump(entry.symbol) << "\n";
        }
    }
    for (const auto& join : layer.Joins()) {
        out << indent << " join " << join.table.dataset << " " << join.fromField << "="
            << join.toField << " " << join.leftOuter << "\n";
    }
    // Each level adds two blanks, so a member that lands outside its group changes the text even
    // when its own values are right.
    for (const auto& member : layer.Members()) {
        DumpLayer(out, *member, indent + "  ");
    }
}

std::string Dump(const MapDocument& document)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two doubles apart; the default six would print
    // 410000.25 as 410000 and hide a loss.
    out.precision(17);
    out << "focus=" << document.FocusMap()->Name() << " layout=" << document.IsPageLayoutActive()
        << "\n";
    for (const auto& map : document.Maps()) {
        out << "map " << map->Name() << " frame=" << document.Layout().ElementName(*map)
            << " wkt=" << map->SpatialReferenceWkt() << " extent=" << map->GetExtent().xMin << ","
            << map->GetExtent().yMax << "\n";
        for (const auto& layer : map->Layers()) {
            DumpLayer(out, *layer, " ");
        }
        for (const auto& table : map->Tables()) {
            out << " table " << table->Name() << " " << table->Source().dataset << "\n";
        }
        for (const auto& element : map->Graphics().Elements()) {
            out << " element " << ElementKindName(element->kind) << " " << element->name << " "
                << element->points.size() << " " << Dump(element->symbol);
            // The point count alone cannot tell two rings of four points from one ring of eight,
            // so the start of each ring is printed too.
            for (const std::size_t start : element->ringStarts) {
                out << " ring@" << start;
            }
            out << "\n";
        }
    }
    for (const auto& element : document.Layout().Graphics().Elements()) {
        out << "page " << element->name << " " << element->mapName << " " << element->bounds.xMax
            << "\n";
    }
    return out.str();
}

// Gives each test a folder of its own and removes it with its contents afterwards, also when an
// expectation failed.
class MapDocumentTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("qv_doc_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(MapDocumentTest, EverythingTheDocumentHoldsReadsBackFromItsFile)
{
    MapDocument document;
    auto basin = document.GetMap(0);
    // Angle brackets, ampersand and quotes have a meaning in XML, so the name reads back only when
    // the writer escapes them.
    basin->SetName("Basin <1> & \"2\"");
    // SetName changes only the map itself, so the layout is told of the new name separately.
    document.Layout().RenameMap("Layers", basin->Name());
    basin->SetSpatialReference("PROJCS[\"NAD83 / UTM zone 15N\"]");
    basin->SetExtent({410000.25, 4200000.5, 420000, 4210000.125});

    auto streams = std::make_shared<Layer>(LayerKind::Feature, "Streams",
                                           DataSource{"/data/basin.gpkg", "streams", "GeoPackage"});
    // The greater-than sign and the doubled quotes are part of the text and must come back
    // unchanged.
    streams->SetDefinitionQuery("ORDER_ > 2 AND NAME = 'Big ''Muddy'''");
    // Given out of order and with 3 twice; the check after reading expects each id once, in rising
    // order.
    streams->SetSelection({9, 3, 3, 12});
    streams->SetDisplayField("NAME");
    streams->SetSelectable(false);
    auto unique = std::make_shared<Renderer>();
    unique->kind = RendererKind::UniqueValue;
    unique->field = "FTYPE";
    unique->colorScheme = "Custom";
    unique->symbol = Symbol::SimpleLine(Color{0, 0, 0, true}, 1);
    unique->values.push_back(
        {"460", "FTYPE", "Stream", Symbol::SimpleLine(Color{0, 0, 255, false}, 2)});
    streams->SetRenderer(unique);
    streams->AddJoin(
        {DataSource{"/data/basin.gpkg", "attrs", "GeoPackage"}, "NerinID", "ID", true});

    auto group = std::make_shared<Layer>(LayerKind::Group, "Terrain");
    auto dem = std::make_shared<Layer>(LayerKind::Raster, "dem",
                                       DataSource{"/data/grids", "dem.tif", "GeoTIFF"});
    dem->SetVisible(false);
    auto tin =
        std::make_shared<Layer>(LayerKind::Tin, "surface", DataSource{"/data", "surface", "TIN"});
    tin->SetValid(false);
    group->Add(dem);
    group->Add(tin);
    auto catchments = std::make_shared<Layer>(LayerKind::Feature, "Catchments",
                                              DataSource{"/data/shp", "cat", "Shapefile"});
    auto breaks = std::make_shared<Renderer>();
    breaks->kind = RendererKind::ClassBreaks;
    breaks->field = "AREA";
    breaks->minimumBreak = 0.5;
    auto outline = Symbol::SimpleLine(Color{145, 145, 145, false}, 0.1);
    outline->rop2 = kRopNotXorPen;
    breaks->breaks.push_back(
        {10, "0.5 - 10", Symbol::SimpleFill(Color{250, 30, 30, true}, 1, outline)});
    breaks->breaks.push_back({1e6, "> 10", Symbol::SimpleFill(Color{45, 45, 45, true}, 7)});
    catchments->SetRenderer(breaks);

    // Each layer goes on top, so adding from the bottom up gives Streams, Terrain, Catchments.
    basin->AddLayer(catchments);
    basin->AddLayer(group);
    basin->AddLayer(streams);
    basin->AddTable(std::make_shared<StandaloneTable>(
        "BComp_12", DataSource{"/data/basin.gpkg", "BComp_12", "GeoPackage"}));
    auto marker = std::make_shared<GraphicElement>();
    marker->kind = ElementKind::Marker;
    marker->name = "DelineationPnt";
    marker->points = {{410500.5, 4205000.25}};
    marker->symbol = Symbol::SimpleMarker(Color{255, 0, 0, true}, 6);
    basin->Graphics().AddElement(marker);
    auto watershed = std::make_shared<GraphicElement>();
    watershed->kind = ElementKind::Polygon;
    watershed->name = "DelineationWsh";
    // Two closed rings of four points each. PartsOf must find the boundary between them again,
    // with {1, 1} opening the second.
    SetParts(*watershed, {{{0, 0}, {0, 9}, {9, 9}, {0, 0}}, {{1, 1}, {2, 2}, {1, 2}, {1, 1}}});
    watershed->symbol = Symbol::SimpleFill(Color{255, 0, 0, true}, 7);
    basin->Graphics().AddElement(watershed);
    EXPECT_EQ(PartsOf(*watershed).size(), 2u);
    EXPECT_EQ(PartsOf(*watershed)[1].front(), (MapPoint{1, 1}));
    auto label = std::make_shared<GraphicElement>();
    label->kind = ElementKind::Text;
    // An XML reader turns a raw tab in an attribute into a blank, so the tab survives only when it
    // is written in an encoded form.
    label->name = "title\tline";
    label->symbol = Symbol::TextSymbol("Arial", 15, true);
    basin->Graphics().AddElement(label);

    auto overview = document.AddMap("Overview", "Frame 2");
    // Focus and view are both moved off their defaults; a reader that ignored them would otherwise
    // go unnoticed.
    document.SetFocusMap(overview);
    document.SetActiveView(ViewKind::PageLayout);

    // Texts an XML attribute cannot carry as they are (bytes that are not UTF-8, control
    // characters, blanks at the ends) still read back byte for byte.
    const std::vector<std::string> awkward{std::string("\xff\xfe bytes"), "line\r\nbreak",
                                           "  padded  ", "", "Grüße \"quoted\" <&>"};
    std::vector<com::Variant> values;
    for (const auto& text : awkward) {
        values.emplace_back(text);
    }
    document.SetStream("Basinkit9.Awkward", values);

    // The extension is in upper case because any case is accepted, and Title must show it as
    // given.
    const auto path = folder / "model.QMD";
    document.Save(path);
    const auto opened = MapDocument::Open(path);
    EXPECT_EQ(Dump(*opened), Dump(document));
    const auto read = *opened->Stream("Basinkit9.Awkward");
    // Stops the test on a wrong size, since the loop below indexes both lists alike.
    ASSERT_EQ(read.size(), awkward.size());
    for (std::size_t i = 0; i < awkward.size(); ++i) {
        EXPECT_EQ(read[i].ToString(), awkward[i]);
    }
    EXPECT_EQ(opened->FullName(), path.string());
    EXPECT_EQ(opened->Title(), "model.QMD");
    EXPECT_EQ(opened->FindMapByElementName("Frame 2")->Name(), "Overview");
    EXPECT_EQ(opened->GetMap(0)->GetLayer(0)->Selection(), (std::vector<std::int64_t>{3, 9, 12}));
    // The recursive walk lists each group before its members, in map order.
    std::vector<std::string> names;
    for (const auto& layer : opened->GetMap(0)->AllLayers()) {
        names.push_back(layer->Name());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Streams", "Terrain", "dem", "surface", "Catchments"}));
}

// Numbers are written as the shortest text that reads back as the same number, and read back
// bit for bit.
TEST_F(MapDocumentTest, NumbersAreWrittenShortAndReadBackExactly)
{
    struct Case {
        com::Variant value;
        const char* text;
    };
    // The list reaches the ends of the double range: 5e-324 is the smallest positive value and
    // 1.7976931348623157e308 the largest. 0.1f is a Single, whose shortest text is 0.1, while the
    // same value taken as a double would need 0.10000000149011612. The sum 0.1 + 0.2 needs all
    // seventeen digits to stay apart from 0.3.
    const Case cases[] = {
        {com::Variant(1.4), "1.4"},
        {com::Variant(0.1f), "0.1"},
        {com::Variant(491985.114858932), "491985.114858932"},
        {com::Variant(-0.000833333343423), "-0.000833333343423"},
        {com::Variant(5e-324), "5e-324"},
        {com::Variant(1.7976931348623157e308), "1.7976931348623157e+308"},
        {com::Variant(0.1 + 0.2), "0.30000000000000004"},
    };
    MapDocument document;
    std::vector<com::Variant> values;
    for (const Case& c : cases) {
        values.push_back(c.value);
    }
    document.SetStream("Test.Numbers", values);
    document.GetMap(0)->SetExtent({0.1, 4147833.3857440045, 1.4, 4147843.4});
    const auto path = folder / "numbers.qmd";
    document.Save(path);

    std::ifstream file(path);
    // The raw file is searched because reading back alone would not show numbers written longer
    // than needed.
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (const Case& c : cases) {
        // The closing quote is part of the search, so 1.4 does not match the start of a longer
        // number.
        EXPECT_NE(text.find(std::string("v=\"") + c.text + "\""), std::string::npos) << c.text;
    }
    EXPECT_NE(text.find("xmin=\"0.1\" ymin=\"4147833.3857440045\" xmax=\"1.4\""),
              std::string::npos);
    const auto read = *MapDocument::Open(path)->Stream("Test.Numbers");
    ASSERT_EQ(read.size(), std::size(cases));
    for (std::size_t i = 0; i < read.size(); ++i) {
        // The text 0.1 fits a Single as well as a Double, so the type has to come back from the
        // file too.
        EXPECT_EQ(read[i].Type(), cases[i].value.Type()) << cases[i].text;
        // Each value is compared in its own width and for exact equality, as a tolerance would
        // hide a changed last bit.
        if (cases[i].value.Type() == com::VariantType::Single) {
            EXPECT_EQ(read[i].ToSingle(), cases[i].value.ToSingle()) << cases[i].text;
        } else {
            EXPECT_EQ(read[i].ToDouble(), cases[i].value.ToDouble()) << cases[i].text;
        }
    }
}

TEST_F(MapDocumentTest, ResolverDecidesValidityAndMapsKeepTheirOrder)
{
    MapDocument document;
    auto map = document.FocusMap();
    auto a = std::make_shared<Layer>(LayerKind::Feature, "a", DataSource{"/w", "a", "Shapefile"});
    auto b = std::make_shared<Layer>(LayerKind::Feature, "b", DataSource{"/w", "b", "Shapefile"});
    auto group = std::make_shared<Layer>(LayerKind::Group, "g");
    map->AddLayer(a);
    map->AddLayer(group);
    // The member joins after the group is already in the map; the resolver set next must reach it
    // through the group.
    group->Add(b);
    document.SetResolver([](const Layer& layer) { return layer.Source().dataset == "a"; });
    EXPECT_TRUE(a->Valid());
    EXPECT_FALSE(b->Valid());
    // The group was given no data source and still counts as valid, although the resolver accepts
    // only dataset a.
    EXPECT_TRUE(group->Valid());
    try {
        // SetResolver has made a set of services by now, but its identify function is empty, so
        // the call must fail with an error that names the layer.
        b->Identify({1, 2});
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "Layer \"b\" cannot be identified: no identify service is connected.");
    }
    document.SetIdentifier([](const Layer& layer, const MapPoint& point) {
        if (point.x < 0) {
            return std::vector<IdentifyResult>{};
        }
        return std::vector<IdentifyResult>{{"Pixel value", layer.Name() == "b" ? "NoData" : "7"}};
    });
    EXPECT_EQ(b->Identify({1, 2}), (std::vector<IdentifyResult>{{"Pixel value", "NoData"}}));
    EXPECT_TRUE(a->Identify({-1, 2}).empty());
    EXPECT_FALSE(b->Valid()); // setting one service keeps the other
    // The group was added last and lies on top; moving a to 0 pushes the group down to 1.
    map->MoveLayer(a, 0);
    EXPECT_EQ(map->GetLayer(0), a);
    // b is not a top-level layer, so it has to be found inside the group; the count then shows
    // that the group's own list changed, not a copy.
    EXPECT_TRUE(map->DeleteLayer(b));
    EXPECT_EQ(group->Count(), 0);
    EXPECT_FALSE(map->DeleteLayer(b));
    try {
        // The message counts two layers, a and the group, because GetLayer sees the top level
        // only.
        map->GetLayer(5);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(), "Map \"Layers\" has no layer 5 (2 layers).");
    }
    try {
        // The refusal comes before the frame or the list is touched, so the document keeps its
        // map.
        document.RemoveMap(map);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "Map \"Layers\" is the document's only map and cannot be removed.");
    }
}

TEST_F(MapDocumentTest, DocumentAndViewEventsReachTheirListeners)
{
    // Only some events are overridden, so ItemAdded from the two AddLayer calls and
    // BeforeSaveDocument leave nothing in seen.
    struct Listener : IDocumentEvents, IActiveViewEvents {
        std::vector<std::string> seen;
        void ActiveViewChanged() override { seen.push_back("ActiveViewChanged"); }
        void MapsChanged() override { seen.push_back("MapsChanged"); }
        void SaveDocument() override { seen.push_back("SaveDocument"); }
        void AfterDraw(std::intptr_t, int phase) override
        {
            seen.push_back("AfterDraw " + std::to_string(phase));
        }
        void AfterItemDraw(int index, std::intptr_t, int) override
        {
            seen.push_back("AfterItemDraw " + std::to_string(index));
        }
        void SelectionChanged() override { seen.push_back("SelectionChanged"); }
    };
    // This pointer keeps the listener alive; the document and the map hold it weakly.
    auto listener = std::make_shared<Listener>();
    MapDocument document;
    document.Connect(listener);
    auto map = document.FocusMap();
    map->Connect(listener);
    map->AddLayer(std::make_shared<Layer>(LayerKind::Feature, "a"));
    map->AddLayer(std::make_shared<Layer>(LayerKind::Feature, "b"));
    auto second = document.AddMap("Second");
    document.SetFocusMap(second);
    document.SetActiveView(ViewKind::PageLayout);
    document.SetFocusMap(map); // no view change while the page layout is active
    map->SetVerboseEvents(true);
    map->PartialRefresh(kPhaseGeography | kPhaseSelection);
    map->ClearSelection();
    document.Save(folder / "events.qmd");
    // MapsChanged comes from AddMap, the first ActiveViewChanged from the new focus map and the
    // second from the switch to the page layout. The mask 2 | 16 then gives items 1 and 0,
    // followed by phase 2 and phase 16. Clearing two layers raises a single SelectionChanged.
    EXPECT_EQ(listener->seen,
              (std::vector<std::string>{"MapsChanged", "ActiveViewChanged", "ActiveViewChanged",
                                        "AfterItemDraw 1", "AfterItemDraw 0", "AfterDraw 2",
                                        "AfterDraw 16", "SelectionChanged", "SaveDocument"}));
    ASSERT_EQ(map->Refreshes().size(), 1u);
    EXPECT_EQ(map->Refreshes()[0].phases, kPhaseGeography | kPhaseSelection);
}

TEST(DisplayTransformationTest, PixelsAndMapUnitsRoundTrip)
{
    DisplayTransformation display;
    display.SetDeviceFrame(400, 200);
    display.SetBounds({0, 0, 100, 100}); // taller than the frame: widened to keep the aspect
    // The larger of 100 / 400 and 100 / 200 units per pixel decides, so 400 pixels show 200 units
    // centred on x = 50, from -50 to 150.
    EXPECT_EQ(display.VisibleBounds(), (Extent{-50, 0, 150, 100}));
    EXPECT_DOUBLE_EQ(display.UnitsPerPixel(), 0.5);
    // Pixel rows count downwards while map y grows upwards, so pixel (0, 0) is the top left corner
    // of the visible extent.
    EXPECT_EQ(display.ToMapPoint(0, 0), (MapPoint{-50, 100}));
    EXPECT_EQ(display.ToMapPoint(400, 200), (MapPoint{150, 0}));
    int x = 0;
    int y = 0;
    // The pixel is (50 + 50) / 0.5 = 200 across and (100 - 50) / 0.5 = 100 down.
    display.FromMapPoint({50, 50}, x, y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
}

TEST(ScreenDisplayTest, RecordsWhatIsDrawnWithTheSymbolOfTheMoment)
{
    Map map("Layers");
    ScreenDisplay& screen = map.Screen();
    auto flash = Symbol::SimpleMarker(Color{50, 50, 175, true}, 12);
    flash->rop2 = kRopNotXorPen;
    // Drawing needs StartDrawing first and a symbol next. A call that lacks either throws and is
    // not recorded, so only three calls are counted at the end.
    EXPECT_THROW(screen.DrawPoint({1, 2}), Error);
    screen.StartDrawing(0, -1);
    EXPECT_THROW(screen.DrawPoint({1, 2}), Error); // no symbol yet
    screen.SetSymbol(flash);
    screen.DrawPoint({1, 2});
    flash->size = 3; // the call keeps the symbol as it was drawn
    screen.DrawPoint({1, 2});
    // Two rings of three points share one point list, so the second is expected to start at 3.
    screen.DrawPolygon({{{0, 0}, {1, 0}, {1, 1}}, {{0.2, 0.2}, {0.4, 0.2}, {0.4, 0.4}}});
    screen.FinishDrawing();
    ASSERT_EQ(screen.Calls().size(), 3u);
    EXPECT_EQ(screen.Calls()[0].symbol.size, 12);
    EXPECT_EQ(screen.Calls()[0].symbol.rop2, kRopNotXorPen);
    // Red is the lowest byte, then green, then blue: 50 + 12800 + 11468800 = 11481650.
    EXPECT_EQ(screen.Calls()[0].symbol.color.Rgb(), 50 + 256 * 50 + 65536 * 175);
    EXPECT_EQ(screen.Calls()[1].symbol.size, 3);
    EXPECT_EQ(screen.Calls()[2].ringStarts, (std::vector<std::size_t>{0, 3}));
    EXPECT_TRUE(map.Graphics().Elements().empty());
    double width = 0;
    double height = 0;
    // The expected height is 15 * 96 / 72 = 20, and the width takes 12 for each of the seven
    // characters, the blank included.
    ScreenDisplay::TextSize(*Symbol::TextSymbol("Arial", 15, true), "Gage 12", width, height);
    EXPECT_DOUBLE_EQ(height, 20);
    EXPECT_DOUBLE_EQ(width, 84);
}

TEST(RendererTest, ClassBreaksAndUniqueValuesFindTheirSymbol)
{
    Renderer renderer;
    renderer.minimumBreak = 1;
    // A break is the inclusive upper end of its class: the first class holds 1 to 10 and the
    // second what lies above 10 up to 20. The minimum itself belongs to the first class, while 0.5
    // and 21 fall in none.
    renderer.breaks = {{10, "a", nullptr}, {20, "b", nullptr}};
    struct Case {
        double value;
        std::optional<int> classIndex;
    };
    for (const Case& c : {Case{0.5, std::nullopt}, Case{1, 0}, Case{10, 0}, Case{10.5, 1},
                          Case{20, 1}, Case{21, std::nullopt}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(renderer.ClassOf(c.value), c.classIndex);
    }
    renderer.symbol = Symbol::SimpleMarker(Color{}, 3);
    renderer.values = {{"7", "", "", Symbol::SimpleMarker(Color{255, 0, 0, true}, 6)}};
    EXPECT_EQ(renderer.SymbolOf("7")->size, 6);
    // A value that is not listed gets the renderer's default symbol, the same object and not a
    // copy.
    EXPECT_EQ(renderer.SymbolOf("8"), renderer.symbol);
    EXPECT_EQ((Color{50, 175, 50, true}.Rgb()), 50 + 256 * 175 + 65536 * 50);
    // 255 + 256 * 128 = 33023 splits into red 255, green 128 and blue 0.
    EXPECT_EQ(Color::FromRgb(255 + 256 * 128), (Color{255, 128, 0, true}));

    ColorRamp ramp;
    ramp.FromColor = Color{255, 0, 0, true};
    ramp.ToColor = Color{0, 0, 255, true};
    ramp.Size = 3;
    ASSERT_TRUE(ramp.CreateRamp());
    EXPECT_EQ(ramp.ColorAt(0), ramp.FromColor);
    // Halfway between 0 and 255 lies 127.5, which is expected as 128 in both red and blue.
    EXPECT_EQ(ramp.ColorAt(1), (Color{128, 0, 128, true}));
    EXPECT_EQ(ramp.ColorAt(2), ramp.ToColor);
    // An index past the last colour gives a default Color instead of an error.
    EXPECT_EQ(ramp.ColorAt(3), Color{});
    // A size of zero makes CreateRamp fail, and the three colours of the earlier ramp must be gone
    // as well.
    ramp.Size = 0;
    EXPECT_FALSE(ramp.CreateRamp());
    EXPECT_EQ(ramp.ColorCount(), 0);
}

} // namespace
} // namespace platform::host
