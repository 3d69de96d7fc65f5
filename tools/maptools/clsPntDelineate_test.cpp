// Point delineation through the host: the terrain chain on a DEM, then clicks on the map with
// the dialogs answered as a user answers them, and the stored watersheds compared with a plain
// walk upstream over the whole flow-direction grid.
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/Fill.h"
#include "platform/com/Variant.h"
#include "platform/host/Editor.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/StoredReference.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/MapToolsTestFixture.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace tools::maptools
{
namespace
{

namespace geo = platform::geometry;
namespace testkit = platform::testkit;
using platform::raster::Grid;
using testkit::Cell;

class PointDelineation : public testing_support::MapToolTest
{
  protected:
    void SetUp() override
    {
        MapToolTest::SetUp();
        auto dem = testkit::FractalDem(36, 30, 11);
        platform::analysis::Fill(dem);
        PrepareTerrain(dem);
        directions = OutputGrid("FlowDirGrid").ReadAs<std::uint8_t>();
        streams = OutputGrid("StreamGrid").ReadAs<std::int32_t>();
        zones = OutputGrid("CatchmentGrid").ReadAs<std::int32_t>();
        for (const auto& row : Rows(*OutputClass("AdjointCatchment")))
            adjointOf.emplace(row->Value("GridID").ToLong(), row->Shape());
    }

    const platform::raster::GridGeometry& Lattice() const { return directions.Geometry(); }
    bool IsStream(Cell c) const { return !streams.IsNoData(c.first, c.second); }
    bool InCatchment(Cell c) const { return !zones.IsNoData(c.first, c.second); }
    geo::Point Centre(Cell c) const { return testkit::CellCentre(Lattice(), c); }

    /// The first cell (row-major) that satisfies the condition.
    template <class Condition> std::optional<Cell> FindCell(Condition condition) const
    {
        for (std::int64_t r = 0; r < Lattice().rows; ++r)
            for (std::int64_t c = 0; c < Lattice().cols; ++c)
                if (condition(Cell{r, c}))
                    return Cell{r, c};
        return std::nullopt;
    }
    /// The stream cell a point snaps to: the nearest strictly closer than the distance, the
    /// first in row-major order of equally near ones.
    std::optional<Cell> SnapTarget(const geo::Point& point, double distance) const
    {
        std::optional<Cell> best;
        double nearest = distance;
        for (std::int64_t r = 0; r < Lattice().rows; ++r)
            for (std::int64_t c = 0; c < Lattice().cols; ++c) {
                if (!IsStream({r, c}))
                    continue;
                const auto at = Centre({r, c});
                const double d = std::hypot(at.x - point.x, at.y - point.y);
                if (d < nearest) {
                    nearest = d;
                    best = Cell{r, c};
                }
            }
        return best;
    }

    Grid<std::uint8_t> directions;
    Grid<std::int32_t> streams;
    Grid<std::int32_t> zones;
    std::map<std::int32_t, geo::Geometry> adjointOf;
};

TEST_F(PointDelineation, WatershedsEqualAPlainWalkUpstreamOnTheWholeGrid)
{
    const double cell = Lattice().cellWidth;
    const auto onStream = FindCell(
        [&](Cell c) { return IsStream(c) && adjointOf.contains(zones(c.first, c.second)); });
    const auto offStream = FindCell([&](Cell c) {
        return !IsStream(c) && InCatchment(c) && testkit::UpstreamCells(directions, c).size() > 3;
    });
    // Off the streams, with a stream cell within 3 cells: once in the same catchment as the
    // stream cell it snaps to, once in another one (the snap leaves the clicked catchment).
    const auto snapsFrom = [&](bool sameCatchment) {
        return FindCell([&](Cell c) {
            if (IsStream(c) || !InCatchment(c))
                return false;
            const auto target = SnapTarget(Centre(c), 3 * cell);
            return target && adjointOf.contains(zones(target->first, target->second)) &&
                   (zones(target->first, target->second) == zones(c.first, c.second)) ==
                       sameCatchment;
        });
    };
    const auto snapped = snapsFrom(true);
    const auto snappedAcross = snapsFrom(false);
    // A point outside every catchment: on a stream cell of a catchment whose polygon is
    // deleted before the click, in a catchment none of the other points lies in.
    std::set<std::int32_t> used;
    for (const auto& c : {onStream, offStream, snapped, snappedAcross})
        if (c)
            used.insert(zones(c->first, c->second));
    const auto outside = FindCell([&](Cell c) {
        return IsStream(c) && adjointOf.contains(zones(c.first, c.second)) &&
               !used.contains(zones(c.first, c.second));
    });
    ASSERT_TRUE(onStream && offStream && snapped && snappedAcross && outside)
        << bool(onStream) << bool(offStream) << bool(snapped) << bool(snappedAcross)
        << bool(outside);

    struct Case {
        std::string name;
        Cell clicked;
        enum { NoForm, DoNotSnap, SnapThreeCells, OutsideOk } answer;
        Cell pour;
    };
    const std::vector<Case> cases = {
        {"on a stream", *onStream, Case::NoForm, *onStream},
        {"off the streams, not snapped", *offStream, Case::DoNotSnap, *offStream},
        {"snapped", *snapped, Case::SnapThreeCells, *SnapTarget(Centre(*snapped), 3 * cell)},
        {"snapped into another catchment", *snappedAcross, Case::SnapThreeCells,
         *SnapTarget(Centre(*snappedAcross), 3 * cell)},
        {"outside every catchment", *outside, Case::OutsideOk, *outside},
    };

    const auto reference = OutputClass("AdjointCatchment")->GetSpatialReference();
    const double coarseStep = 1.0 / std::max(reference->XYUnits() / 250.0, 1.0);
    EXPECT_LT(coarseStep, 1e-3 * cell);
    ChooseTool("clsPntDelineate");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        ui().ClearRecord();
        ShowWholeGrid("FlowDirGrid");
        if (c.answer == Case::DoNotSnap)
            ui().WhenFormShows("frmSnapPoint").Select("optSnapNo").Press("cmdOK");
        if (c.answer == Case::SnapThreeCells)
            ui().WhenFormShows("frmSnapPoint")
                .Select("optSnapYes")
                .Type("txtSnapDistance", "3")
                .Press("cmdOK");
        if (c.answer == Case::OutsideOk) {
            const auto catchments = OutputClass("Catchment");
            const auto filter = platform::gdb::QueryFilter::Where(
                "GridID = " + std::to_string(zones(c.clicked.first, c.clicked.second)));
            ASSERT_EQ(catchments->DeleteRows(&filter), 1);
            ui().AnswerMessageBox(platform::ui::kOk,
                                  "Point: x = " + platform::com::FormatDouble(Centre(c.clicked).x) +
                                      ", y = " + platform::com::FormatDouble(Centre(c.clicked).y) +
                                      " is outside of preprocessed data!\nCatchment delineation "
                                      "will not be optimized and might take long time.");
        }
        ui().WhenFormShows("frmPntDelineation")
            .Type("txtName", "Point " + std::to_string(k))
            .Type("txtComment", c.name.substr(0, 25))
            .Press("cmdOK");
        Input().ClickAt({Centre(c.clicked).x, Centre(c.clicked).y});
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        // The snap question only for a point on a cell of the stream grid without a stream.
        std::vector<std::string> forms;
        for (const auto& form : ui().FormsShown())
            if (form.name != "frmInputs")
                forms.push_back(form.name);
        const bool asked = c.answer == Case::DoNotSnap || c.answer == Case::SnapThreeCells;
        const std::vector<std::string> expectedForms =
            asked ? std::vector<std::string>{"frmSnapPoint", "frmPntDelineation"}
                  : std::vector<std::string>{"frmPntDelineation"};
        EXPECT_EQ(forms, expectedForms);

        const auto watersheds = Rows(*OutputClass("Watershed"));
        const auto points = Rows(*OutputClass("WatershedPoint"));
        ASSERT_EQ(watersheds.size(), k + 1);
        ASSERT_EQ(points.size(), k + 1);
        const auto expected =
            testkit::CellsPolygon(Lattice(), testkit::UpstreamCells(directions, c.pour));
        const auto& stored = watersheds.back()->Shape();
        // The union with an adjoint catchment is simplified on a grid 250 times coarser than
        // the class's resolution: its vertices may move by up to half a step of that grid.
        EXPECT_LE(testkit::SymmetricDifferenceArea(stored, expected),
                  expected.Length() * coarseStep + 1e-9)
            << stored.ToWkt();
        // The server's delineation of the same point gives the same polygon.
        {
            std::int16_t onStream = c.answer == Case::NoForm || c.answer == Case::SnapThreeCells;
            std::string messages;
            const auto served = basin::params::modConst::WshDelineateFromPointAndAggWsh(
                *Manager(), nullptr, "", OutputGrid("FlowDirGrid"), OutputGrid("StreamGrid"),
                geo::Geometry::MakePoint(Centre(c.clicked)), nullptr, OutputClass("Catchment"),
                OutputClass("AdjointCatchment"), "GridID", "GridID",
                c.answer == Case::SnapThreeCells ? 3 * cell : 0.0, onStream, messages);
            ASSERT_TRUE(served) << messages;
            const auto polygon = basin::params::GeometryOf(served->GetValue("PourWSh"));
            ASSERT_TRUE(polygon);
            EXPECT_NEAR(testkit::SymmetricDifferenceArea(stored, *polygon), 0.0, 1e-6)
                << polygon->ToWkt();
        }
        EXPECT_EQ(watersheds.back()->ValueText(watersheds.back()->GetFields().FindField("Name")),
                  "Point " + std::to_string(k));
        const auto& outlet = points.back();
        EXPECT_EQ(outlet->Shape().AsPoint().x, Centre(c.pour).x);
        EXPECT_EQ(outlet->Shape().AsPoint().y, Centre(c.pour).y);
        // The outlet drains into its watershed: its DrainID is the watershed's NerinID.
        const auto nerinId = watersheds.back()->Value("NerinID");
        ASSERT_FALSE(nerinId.IsNull());
        EXPECT_EQ(outlet->Value("DrainID").ToLong(), nerinId.ToLong());
        EXPECT_EQ(outlet->ValueText(outlet->GetFields().FindField("Descript")),
                  c.name.substr(0, 25));
        // The new watershed is the selection of its layer; no graphic of the run stays.
        EXPECT_EQ(MapLayer("Watershed")->Selection(),
                  std::vector<std::int64_t>{watersheds.back()->OID()});
        EXPECT_EQ(Graphics("DelineationPnt") + Graphics("DelineationWsh"), 0u);
    }
    // Each watershed got its own identifier, and the outputs carry the grids' system.
    std::set<std::int32_t> identifiers;
    for (const auto& row : Rows(*OutputClass("Watershed")))
        identifiers.insert(row->Value("NerinID").ToLong());
    EXPECT_EQ(identifiers.size(), cases.size());
    const auto layer = MapLayer("Watershed");
    const auto stored = testkit::ReadStoredReference(layer->Source().workspace, "Watershed");
    EXPECT_EQ(stored.epsg, 32613);
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

TEST_F(PointDelineation, ASnapDistanceOutOfRangeIsAskedAgainAndACancelStoresNothing)
{
    const auto offStream = FindCell([&](Cell c) {
        return !IsStream(c) && InCatchment(c) && SnapTarget(Centre(c), 3 * Lattice().cellWidth);
    });
    ASSERT_TRUE(offStream);
    ChooseTool("clsPntDelineate");
    ui().ClearRecord();
    // Each refused distance brings the message and the proposal (the configured 5 cells) back
    // into the box; the form stays open until a distance of 1 to 32767 cells is given.
    auto& snap = ui().WhenFormShows("frmSnapPoint").Select("optSnapYes");
    const std::vector<std::string> refused = {"", "0", "abc", "-2", "99999999", "0.4"};
    for (const auto& text : refused)
        snap.Type("txtSnapDistance", text).Press("cmdOK");
    snap.Type("txtSnapDistance", "3").Press("cmdOK");
    ui().WhenFormShows("frmPntDelineation").Type("txtName", "never stored").Press("cmdCancel");
    Input().ClickAt({Centre(*offStream).x, Centre(*offStream).y});
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    std::vector<std::string> texts;
    for (const auto& box : ui().MessageBoxes()) {
        EXPECT_EQ(box.title, "Snap Distance");
        texts.push_back(box.text);
    }
    EXPECT_EQ(texts, std::vector<std::string>(
                         refused.size(),
                         "Enter a numeric value greater than zero for the snap distance!"));
    // The naming form was reached (the snapped delineation ran) and cancelled: nothing of the
    // run is stored, no session stays open, the watershed's graphic is gone.
    for (const char* name : {"Watershed", "WatershedPoint"}) {
        if (const auto stored = OutputClass(name)) {
            EXPECT_TRUE(Rows(*stored).empty()) << name;
        }
    }
    EXPECT_NE(platform::host::FindEditor(app())->GetEditState(),
              platform::host::EditState::Editing);
    EXPECT_EQ(Graphics("DelineationWsh"), 0u);
}

} // namespace
} // namespace tools::maptools
