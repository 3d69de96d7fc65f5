/*
 * Checks the drawing helpers of QvUtilsGen against the screen display of a map document. The
 * fixture swaps the pause between flashes for a recorder, so a test reads the waits back as
 * numbers instead of sitting through them. What was drawn is read from the display's call list,
 * which grows over the calls of one test, so the expected counts are cumulative.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/ScreenDisplay.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace host = platform::host;

class Screen : public testing_support::UtilsGenTest
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        utils.FlashWait = [this](std::int32_t milliseconds) { m_waits.push_back(milliseconds); };
    }
    host::MapDocument m_document;
    std::vector<std::int32_t> m_waits;
};

TEST_F(Screen, FlashingShowsAndHidesEachRoundAndCorrectsItsArguments)
{
    auto& display = m_document.FocusMap()->Screen();
    const auto line = geometry::Geometry::MakePolyline({{{0, 0}, {5, 5}}});
    display.StartDrawing();
    std::int16_t times = 3;
    std::int32_t interval = 200;
    utils.FlashLine(display, line, times, interval);
    // Three requested times give four waits of 200 and eight draws, so two draws belong to each
    // wait.
    EXPECT_EQ(m_waits, (std::vector<std::int32_t>(4, 200)));
    EXPECT_EQ(display.Calls().size(), 8u);
    EXPECT_EQ(display.Calls()[0].symbol.rop2, host::kRopNotXorPen);
    EXPECT_EQ(display.Calls()[0].symbol.width, 4);

    struct Case {
        std::int16_t times;
        std::int32_t interval;
    };
    // Both the zero pair and the oversized pair must come back as 2 and 300. The helper corrects
    // its arguments by reference, hence the local copies of the constant case.
    for (const Case& c : {Case{0, 0}, Case{25, 20000}}) {
        std::int16_t t = c.times;
        std::int32_t i = c.interval;
        utils.FlashPoint(display, geometry::Geometry::MakePoint({1, 1}), t, i);
        EXPECT_EQ(t, 2);
        EXPECT_EQ(i, 300);
    }
    display.FinishDrawing();
}

TEST_F(Screen, FeaturesFlashByTheirShapeInOneDrawingPass)
{
    auto ws = gdb::Workspace::Create(WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "f"));
    auto points = ws->CreateFeatureClass(
        "Multi", gdb::Fields({gdb::Field::MakeShape(geometry::GeometryType::Multipoint, false,
                                                    false, nullptr)}));
    auto feature = points->CreateFeature();
    feature->SetShape(geometry::Geometry::MakeMultipoint({{1, 1}, {2, 2}}));
    utils.FlashFeature(*feature, m_document, 0, 100);
    auto& display = m_document.FocusMap()->Screen();
    // Flashing the multipoint must leave no call behind and must close the drawing pass it was
    // given the document for.
    EXPECT_TRUE(display.Calls().empty());
    EXPECT_FALSE(display.IsDrawing());

    const auto square = geometry::Geometry::MakePolygon(geometry::Envelope::Of(0, 0, 2, 2));
    utils.DrawPolygonXOR(*m_document.FocusMap(), &square);
    utils.DrawPolygonXOR(*m_document.FocusMap(), &square);
    ASSERT_EQ(display.Calls().size(), 2u);
    EXPECT_EQ(display.Calls()[1].symbol.rop2, host::kRopXorPen);
    // A null polygon draws nothing, so the count goes from two to three through DrawPoint alone.
    utils.DrawPolygonXOR(*m_document.FocusMap(), nullptr);
    utils.DrawPoint(m_document, host::Symbol::SimpleMarker({}, 6),
                    geometry::Geometry::MakePoint({1, 1}));
    EXPECT_EQ(display.Calls().size(), 3u);
    EXPECT_EQ(display.Calls()[2].kind, host::DrawKind::Point);
}

} // namespace
} // namespace framework
