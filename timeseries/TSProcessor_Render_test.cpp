// A step on the map: the class breaks of the renderer, the class each feature's joined value
// falls in, and the step's label as the focus map's view records it.
#include "platform/host/ColorRamp.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/JoinedValues.h"
#include "platform/host/Renderer.h"
#include "platform/host/ScreenDisplay.h"
#include "timeseries/ChronelTestData.h"

#include <algorithm>
#include <cmath>

namespace timeseries
{
namespace
{

using namespace testing_support;
namespace host = platform::host;

TEST_F(ChronelTest, MissingValueClassAndEqualClassesOfTheWorkedExample)
{
    TSProcessor engine;
    host::Renderer renderer;
    // The count goes in as a variable because the builders can change it: the 0 passed further
    // down comes back as 2.
    std::int16_t count = 5;
    ASSERT_TRUE(engine.SetClassBreaksRendererWithMissingValue(renderer, "TSFLD1", count, 10, 0));
    EXPECT_EQ(renderer.kind, host::RendererKind::ClassBreaks);
    EXPECT_EQ(renderer.minimumBreak, -10);
    std::vector<std::pair<double, std::string>> breaks;
    for (const auto& entry : renderer.breaks)
        breaks.emplace_back(entry.upperBreak, entry.label);
    // Five equal classes over 0 to 10 are 2 wide. The last upper break is raised by a tenth of
    // that width, 10 + 0.2 = 10.2, and the missing value class stands in front at index 0, so a
    // count of 5 gives six entries.
    const std::vector<std::pair<double, std::string>> expected = {
        {-0.1, "Missing Value"}, {2, "0-2"}, {4, "2-4"}, {6, "4-6"}, {8, "6-8"}, {10.2, "8-10.2"}};
    ASSERT_EQ(breaks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The breaks are computed in floating point and compared with a tolerance; the labels are
        // text and must match exactly.
        EXPECT_NEAR(breaks[i].first, expected[i].first, 1e-12) << i;
        EXPECT_EQ(breaks[i].second, expected[i].second) << i;
    }
    // Polygons take fills: the missing class hollow with a red outline, the others the ramp's
    // colours from blue to red.
    EXPECT_EQ(renderer.breaks[0].symbol->kind, host::SymbolKind::Fill);
    EXPECT_EQ(renderer.breaks[0].symbol->style, 1);
    EXPECT_EQ(renderer.breaks[0].symbol->outline->color.Rgb(), 255);
    // Rgb keeps red in the lowest byte and blue in the third, so 255 is pure red and 255 << 16
    // pure blue.
    EXPECT_EQ(renderer.breaks[1].symbol->color.Rgb(), 255 << 16);
    // The ramp is asked for six colours, one for each entry, but the missing class takes none of
    // them. Value class i therefore has colour i - 1, and the last class ends on index 4, not 5.
    EXPECT_EQ(renderer.breaks[5].symbol->color.Rgb(), engine.CreateColorRamp(6)->ColorAt(4).Rgb());
    // A count below 1 is 2; the plain builder labels its first class with the bare minimum.
    count = 0;
    // From 0.125 to 10 two classes are 4.9375 wide, so the first ends at 5.0625, which the format
    // "0.0" shows as 5.1. The minimum 0.125 does not pass through that format.
    ASSERT_TRUE(engine.SetClassBreaksRenderer(renderer, "TSFLD1", count, 10, 0.125, nullptr, " to ",
                                              "0.0", 1));
    EXPECT_EQ(count, 2);
    ASSERT_EQ(renderer.breaks.size(), 2u);
    EXPECT_EQ(renderer.breaks[0].label, "0.125 to 5.1");
    EXPECT_EQ(renderer.breaks[1].label, "5.1 to 10.0");
    // The call ending in 1 gives marker symbols, where the call without that argument gave fills.
    EXPECT_EQ(renderer.breaks[1].symbol->kind, host::SymbolKind::Marker);
}

class RenderTest : public ChronelHostTest
{
  protected:
    void SetUp() override
    {
        ChronelHostTest::SetUp();
        data.emplace(Folder());
        map->AddLayer(data->layer);
        ASSERT_EQ(data->Init(engine, manager), 0);
        ASSERT_TRUE(engine.UpdateMgrTables("3"));
        // The tests address the joined fields through this table, as in TSCatchment3.TSFLD2, so
        // the linkage must stand before a renderer is set on one of them.
        ASSERT_TRUE(engine.UpdateTableLinkage("TSCatchment3"));
    }

    // Optional because it is built from Folder() only after the base SetUp has run. It is declared
    // before the engine, so the engine is destroyed first.
    std::optional<DisplayStore> data;
    TSProcessor engine;
};

TEST_F(RenderTest, EveryFeatureTakesTheClassOfItsJoinedValue)
{
    const std::string message = "Data: Rain TimeStep:2020-02-01";
    // The message goes in with a space at each end and is expected back without them.
    engine.SetField4ClassBreaksRenderer("TSCatchment3.TSFLD2", 5, nullptr, "Rain", "2020-02-01",
                                        " " + message + " ", false);
    EXPECT_EQ(engine.Message(), message);
    EXPECT_EQ(engine.CurrentTimeStep(), "2020-02-01");
    const auto renderer = data->layer->GetRenderer();
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->field, "TSCatchment3.TSFLD2");

    // The classes by hand: five equal ones over the type's range, the last raised by a tenth.
    auto store = platform::db::Connection::Open(data->path);
    // Rows at the missing mark -9999 are left out; otherwise the mark would become the minimum and
    // stretch every class.
    const auto range = QueryRows(*store, "SELECT MIN(TSVALUE), MAX(TSVALUE) FROM TIMESERIES "
                                         "WHERE TSTYPEID = 3 AND TSVALUE > -9999")[0];
    const double min = range[0].ToDouble(), max = range[1].ToDouble();
    // Counts from 1 because index 0 of the breaks belongs to the missing value class. For a range
    // of 10 to 99 the width is 17.8 and the upper breaks are 27.8, 45.6, 63.4, 81.2 and 100.78, so
    // 20 and 14 both fall in class 1.
    const auto classOf = [&](double v) -> std::optional<int> {
        for (int i = 1; i <= 5; ++i)
            if (v <= min + (max - min) * i / 5 + (i == 5 ? (max - min) / 5 * 0.1 : 0))
                return i;
        return std::nullopt;
    };
    // The expected values by object id; an empty one stands for a feature without a value at this
    // step.
    const std::map<std::int64_t, std::optional<double>> stepTwo = {
        {1, 20.0}, {2, std::nullopt}, {3, std::nullopt}, {4, 14.0}, {5, std::nullopt}};
    const auto values = host::JoinedValues(*data->layer, "TSCatchment3.TSFLD2");
    ASSERT_EQ(values.size(), stepTwo.size());
    for (const auto& value : values) {
        SCOPED_TRACE(value.oid);
        const auto& expected = stepTwo.at(value.oid);
        ASSERT_EQ(value.value.IsNull(), !expected.has_value());
        if (!expected) {
            // A feature without a joined value has no class at all; it is not put into the missing
            // value class.
            EXPECT_FALSE(value.classIndex);
            continue;
        }
        EXPECT_EQ(value.value.ToDouble(), *expected);
        EXPECT_EQ(value.classIndex, classOf(*expected));
        EXPECT_EQ(value.symbol,
                  renderer->breaks[static_cast<std::size_t>(*classOf(*expected))].symbol);
    }

    // The next step only switches the field: same classes, the step's values.
    engine.SetField4ClassBreaksRenderer("TSCatchment3.TSFLD3", 5, nullptr, "Rain", "2020-03-01",
                                        "Data: Rain TimeStep:2020-03-01", false);
    // Compares the pointers: the layer must still hold the very renderer fetched before, not an
    // equal new one.
    EXPECT_EQ(data->layer->GetRenderer(), renderer);
    const auto third = host::JoinedValues(*data->layer, "TSCatchment3.TSFLD3");
    EXPECT_EQ(third[1].value.ToDouble(), 12.5);
    EXPECT_EQ(third[1].classIndex, classOf(12.5));
}

TEST_F(RenderTest, TheLabelIsDrawnAtItsAnchorAndErasedAsRecorded)
{
    const std::string message = "Rain 2020-02-01";
    engine.SetField4ClassBreaksRenderer("TSCatchment3.TSFLD2", 5, nullptr, "Rain", "2020-02-01",
                                        message, false);
    // The anchor by hand from the view: 100 x 75 map units on 800 x 600 pixels.
    const auto symbol = host::Symbol::TextSymbol("Arial", 15, true);
    double w = 0, h = 0;
    host::ScreenDisplay::TextSize(*symbol, message, w, h);
    // Both directions come to 0.125 map units per pixel.
    const double ux = 100.0 / 800, uy = 75.0 / 600;
    // The label is set back from the upper right corner (100, 75) by its size times a factor over
    // 15, and never below 0. With a text width of 240 pixels and factor 20 the shift is 0.125 *
    // 240 * 20 / 15 = 40, so x is 60. The pass through float repeats single precision rounding,
    // without which the exact comparisons below could fail.
    const auto anchor = [&](double xf, double yf) {
        const double xl = ux * w * xf / 15, yl = h * yf * uy / 15;
        return std::make_pair(std::max(0.0, double(float(100 - xl))),
                              std::max(0.0, double(float(75 - yl))));
    };
    std::vector<host::DrawCall> texts;
    for (const auto& call : map->Screen().Calls())
        if (call.kind == host::DrawKind::Text)
            texts.push_back(call);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, message);
    EXPECT_TRUE(texts.back().symbol.bold);
    EXPECT_EQ(texts.back().symbol.size, 15);
    const auto [x, y] = anchor(20, 20);
    EXPECT_DOUBLE_EQ(texts.back().points.at(0).x, x);
    EXPECT_DOUBLE_EQ(texts.back().points.at(0).y, y);
    EXPECT_EQ(app->GetStatusBar().Message(0), message);

    // Hiding the text asks for a redraw of its rectangle (width and height factors 1 and 10).
    map->Screen().ClearCalls();
    // The list of refreshes keeps growing, so its present size is the index of the first one that
    // hiding the text causes.
    const std::size_t before = map->Refreshes().size();
    engine.SetShowMsgText(false);
    const auto [ex, ey] = anchor(1, 10);
    const auto& erase = map->Refreshes().at(before);
    EXPECT_TRUE(std::any_of(map->Refreshes().begin() + static_cast<std::ptrdiff_t>(before),
                            map->Refreshes().end(), [](const auto& r) { return !r.partial; }));
    EXPECT_TRUE(erase.partial);
    EXPECT_EQ(erase.phases, host::kPhaseGeography);
    EXPECT_DOUBLE_EQ(erase.envelope.xMin, ex);
    EXPECT_DOUBLE_EQ(erase.envelope.yMin, ey);
    // With width factor 1 the rectangle is as wide as its own setback: 240 pixels give 2 map
    // units, from 98 to 100.
    EXPECT_NEAR(erase.envelope.xMax, ex + ux * w / 15, 1e-9);
    EXPECT_NEAR(erase.envelope.yMax, ey + h * 10 * uy / 15, 1e-9);
    for (const auto& call : map->Screen().Calls())
        EXPECT_NE(call.kind, host::DrawKind::Text);

    // Debug level 1 frames the visible extent after each item; another level does not.
    for (const int level : {1, 3}) {
        SCOPED_TRACE(level);
        manager->SetiProgDebug(static_cast<std::int16_t>(level));
        // Drops the calls of earlier draws, so that the frames counted come from this refresh
        // alone.
        map->Screen().ClearCalls();
        map->Refresh();
        int frames = 0;
        for (const auto& call : map->Screen().Calls())
            if (call.kind == host::DrawKind::Rectangle) {
                ++frames;
                EXPECT_EQ(call.symbol.style, 1);
                EXPECT_EQ(call.symbol.outline->color.Rgb(), 255);
                EXPECT_EQ(call.symbol.outline->width, 2);
                EXPECT_EQ(call.points.front().x, 0);
            }
        EXPECT_EQ(frames, level == 1 ? map->LayerCount() : 0);
    }
}

} // namespace
} // namespace timeseries
