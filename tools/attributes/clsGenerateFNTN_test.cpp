/*
 * Checks how line ends are numbered into FROM_NODE and TO_NODE, and what a run leaves behind when
 * it is stopped or refused. The fixture stores lines in a geopackage, runs the command on the
 * chosen layer and reads the two columns back by feature id. PlainNodes works out the same numbers
 * by brute force and serves as the reference for random lines, while a hand-computed table checks
 * both. The last test runs inside an open edit session and tells pending values from saved ones.
 */
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/Editor.h"
#include "platform/ui/Form.h"
#include "tools/attributes/AttributeTestFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace tools::attributes
{
namespace
{

using testing_support::AttributeCommandTest;
using testing_support::Cell;
using testing_support::LineSpec;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;

// The rule written plainly: every end compared with every node in ascending number.
std::vector<std::pair<Cell, Cell>> PlainNodes(const std::vector<LineSpec>& lines, double tolerance)
{
    // Entry i is the end point that created node i + 1. It never moves when later ends join, so
    // distances are measured to the first end and not to a mean.
    std::vector<geo::Point> nodes;
    std::vector<std::pair<Cell, Cell>> numbers;
    const auto nodeOf = [&](const geo::Point& end) -> std::int64_t {
        // The scan goes upward and stops at the first hit, so an end within reach of several nodes
        // takes the lowest number even if another is nearer.
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (std::hypot(end.x - nodes[i].x, end.y - nodes[i].y) <= tolerance)
                return std::int64_t(i) + 1;
        nodes.push_back(end);
        return std::int64_t(nodes.size());
    };
    for (const LineSpec& line : lines) {
        std::vector<geo::Point> vertices;
        double length = 0.0;
        for (const auto& path : line.paths) {
            for (std::size_t i = 0; i < path.size(); ++i) {
                vertices.push_back(path[i]);
                if (i > 0)
                    length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
            }
        }
        // This comes before the tolerance step, so a line without two vertices neither lowers the
        // tolerance nor makes a node. Such a line must list both values, since at() throws on a
        // missing key.
        if (vertices.size() < 2) {
            numbers.push_back({line.values.at("FROM_NODE"), line.values.at("TO_NODE")});
            continue;
        }
        // The lambda holds tolerance by reference, so a lowered value applies to this line and all
        // later ones and never rises again. A length of 4 turns 5 into 2. Zero length is left out,
        // as it would bring the tolerance down to 0.
        if (length > 0 && length / 2 < tolerance)
            tolerance = length / 2;
        // The start is numbered first, so its node already exists when the end is looked up: a
        // closed line gets the same number twice, and a line with two new, distant ends gets n and
        // n + 1.
        const std::int64_t from = nodeOf(vertices.front());
        numbers.push_back({from, nodeOf(vertices.back())});
    }
    return numbers;
}

class FromToNodes : public AttributeCommandTest
{
  protected:
    void SetUp() override
    {
        AttributeCommandTest::SetUp();
        // Column reads through this path, so it has to name the file that Geopackage() fills.
        gpkg = (Folder() / "hydro.gpkg").string();
    }

    // Every call creates a feature class, so a test that calls this repeatedly passes a different
    // name each time.
    void Generate(const std::vector<LineSpec>& lines, const std::string& name = "Lines")
    {
        AddLines(Geopackage(), name, {"FROM_NODE", "TO_NODE"}, lines);
        ChooseLayers({{0, name}});
        Run("clsGenerateFNTN");
    }

    std::vector<std::pair<Cell, Cell>> Stored(const std::string& name = "Lines")
    {
        const auto from = Column(gpkg, name, "FROM_NODE");
        const auto to = Column(gpkg, name, "TO_NODE");
        std::vector<std::pair<Cell, Cell>> numbers;
        // The map runs in ascending feature id, which puts the pairs in the order the lines were
        // added and lets them be compared by position.
        for (const auto& [fid, value] : from)
            numbers.push_back({value, to.at(fid)});
        return numbers;
    }

    static constexpr const char* kDone = "Generating From Node To Node successfully completed!";
    std::string gpkg;
};

TEST_F(FromToNodes, TheIndexedRuleGivesThePlainNumbersOnRandomLines)
{
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Fixed seeds repeat the same lines from run to run, though the standard leaves the
        // distributions' algorithms to the library, so another library may draw others.
        std::mt19937 random(seed);
        // Ends gather around a few sites, some within the tolerance of each other; lines run
        // between sites or stay near one (short, closed or of zero length), some in two parts
        // and a few without a shape.
        std::uniform_int_distribution<int> site(0, 14);
        std::uniform_real_distribution<double> jitter(-2.5, 2.5), unit(0.0, 1.0);
        const auto near = [&](int s) {
            // Sites form a grid of 5 columns and 3 rows, 12 apart; site 7 lies around (24, 12).
            // With a jitter of 2.5, ends of different sites stay at least 7 apart and cannot join
            // at a tolerance of 3, while ends of one site may or may not.
            return geo::Point{(s % 5) * 12.0 + jitter(random), (s / 5) * 12.0 + jitter(random)};
        };
        std::vector<LineSpec> lines;
        for (int i = 0; i < 80; ++i) {
            const double kind = unit(random);
            const geo::Point a = near(site(random));
            LineSpec line;
            // PlainNodes expects 77 and 88 back for a line without a shape, whereas numbered lines
            // must lose them.
            line.values = {{"FROM_NODE", 77}, {"TO_NODE", 88}};
            if (kind < 0.05) {
                line.paths = {};
            } else if (kind < 0.15) {
                // The loop is about 9.2 long, and half of that exceeds 3, so closed lines never
                // lower the tolerance.
                line.paths = {{a, {a.x + 3, a.y + 1}, {a.x + 1, a.y + 3}, a}};
            } else if (kind < 0.25) {
                // At most about 3.5 long, so the first such line with any length brings the
                // tolerance below 1.8 for the rest of the run.
                line.paths = {{a, {a.x + jitter(random), a.y + jitter(random)}}};
            } else if (kind < 0.3) {
                line.paths = {{a, a}};
            } else if (kind < 0.4) {
                const geo::Point b = near(site(random));
                line.paths = {{a, {a.x + 1, a.y}}, {b, near(site(random))}};
            } else {
                line.paths = {{a, near(site(random))}};
            }
            lines.push_back(std::move(line));
        }
        const std::string name = "Lines" + std::to_string(seed);
        Generate(lines, name);
        ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
        // No search tolerance is set in this test, so 3.0 has to equal the one the command finds
        // in the fixture.
        ASSERT_EQ(Stored(name), PlainNodes(lines, 3.0));
    }
}

TEST_F(FromToNodes, HandMadeLinesShowEachPartOfTheRule)
{
    SetSearchTolerance(5.0);
    const std::vector<LineSpec> lines = {
        // 1: a closed first line is one node.
        {{{{0, 0}, {30, 0}, {30, 30}, {0, 0}}}},
        // 2: ends 5 from node 1 (the tolerance counts) and far from everything.
        {{{{3, 4}, {100, 0}}}},
        // 3: length 4 lowers the tolerance to 2 for itself and later lines.
        {{{{200, 0}, {204, 0}}}},
        // 4: 2 from node 1 counts now; 3 from it no longer does (node 5). Its length, 19,
        // leaves the tolerance at 2.
        {{{{0, 2}, {9, -3}, {0, -3}}}},
        // 5: an end 1.5 from node 1 and from node 5 takes the lower number.
        {{{{0, -1.5}, {0, 10}}}},
        // 6: several parts: the first vertex of the first part, the last of the last.
        {{{{100, 1}, {150, 1}}, {{150, 50}, {204, 2}}}},
        // 7: a line without vertices keeps its values and makes no node.
        {{}, {{"FROM_NODE", 41}, {"TO_NODE", 42}}},
    };
    Generate(lines);
    ASSERT_EQ(Messages(), std::vector<std::string>{kDone});
    const std::vector<std::pair<Cell, Cell>> expected = {{1, 1}, {1, 2}, {3, 4},  {1, 5},
                                                         {1, 6}, {2, 4}, {41, 42}};
    EXPECT_EQ(Stored(), expected);
    // Holding PlainNodes to the hand-made numbers as well backs its use as the reference for
    // random lines.
    EXPECT_EQ(Stored(), PlainNodes(lines, 5.0));

    // A second run numbers afresh: the values it finds are never read.
    ChooseLayers({{0, "Lines"}});
    Run("clsGenerateFNTN");
    EXPECT_EQ(Stored(), expected);
}

TEST_F(FromToNodes, EscStopsTheRunWithNothingWrittenAndNoMessage)
{
    std::vector<LineSpec> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(
            {{{{i * 10.0, 0}, {i * 10.0 + 10, 0}}}, {{"FROM_NODE", 7}, {"TO_NODE", 8}}});
    std::vector<std::string> progress;
    app().GetStatusBar().Progressor().OnMessage = [&](const std::string& text) {
        progress.push_back(text);
    };
    app().GetCancelTracker().ScheduleEscape(6);
    Generate(lines);
    EXPECT_TRUE(Messages().empty());
    // The lines handled before Esc must show their old values too, so stopping takes back the
    // whole run and not just the line in hand.
    for (const auto& [from, to] : Stored())
        EXPECT_EQ(std::make_pair(from, to), std::make_pair(Cell{7}, Cell{8}));
    // An assertion and not an expectation, because the next checks index into the list.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0], "Generating FromNode and TNode for  Lines");
    // After the first line the counter already says 2.
    EXPECT_EQ(progress[1], "Generating FromNode and ToNode 2.. Hit Esc to Cancel");
    EXPECT_FALSE(app().GetStatusBar().Progressor().IsVisible());
}

TEST_F(FromToNodes, AFieldThatHoldsNoWholeNumbersIsNamedAndNothingIsWritten)
{
    const auto workspace = Geopackage();
    gdb::Fields fields({gdb::Field::MakeOid(),
                        gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, Utm()),
                        gdb::Field::Make("FROM_NODE", gdb::FieldType::String, 10),
                        gdb::Field::Make("TO_NODE", gdb::FieldType::Integer)});
    auto lines = workspace->CreateFeatureClass("Lines", fields);
    auto line = lines->CreateFeature();
    line->SetShape(geo::Geometry::MakePolyline({{{0, 0}, {10, 0}}}));
    line->Store();
    // Layer and class have different names here, which shows that the error message names the
    // layer.
    AddLayer("Streams", workspace->PathName(), "Lines");
    ChooseLayers({{0, "Streams"}});
    Run("clsGenerateFNTN");
    // The worker reports the field with its own name and number first; the driver then adds the
    // failure text from Texts().
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"GenerateFNodeTNodeWk:20002:Problem with the field "
                                        "definition,Operation cancelled! Layer Streams, field "
                                        "FROM_NODE.",
                                        "Error occurred while Generating From Node To Node!"}));
    // TO_NODE could hold numbers, yet it stays null: one unsuitable field stops the run before
    // either is written.
    EXPECT_EQ(Column(gpkg, "Lines", "TO_NODE"), (std::map<std::int64_t, Cell>{{1, Cell{}}}));
}

TEST_F(FromToNodes, APolygonLayerIsRefusedAndNothingIsWritten)
{
    const auto workspace = Geopackage();
    gdb::Fields fields({gdb::Field::MakeOid(),
                        gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, Utm()),
                        gdb::Field::Make("FROM_NODE", gdb::FieldType::Integer),
                        gdb::Field::Make("TO_NODE", gdb::FieldType::Integer)});
    auto areas = workspace->CreateFeatureClass("Areas", fields);
    auto area = areas->CreateFeature();
    area->SetShape(geo::Geometry::MakePolygon({{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}));
    area->Store();
    AddLayer("Areas", workspace->PathName(), "Areas");
    // Only line layers are offered; the user can but cancel.
    int offered = -1;
    ui().WhenFormShows("frmInputs")
        .Run("read",
             [&](platform::ui::Form& form) {
                 offered = form.GetControl("CboInputs", 0).ListCount();
             })
        .Press("cmdCancel");
    Run("clsGenerateFNTN");
    // The variable starts at -1, so 0 proves that the dialog did open and that its list was empty.
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Column(gpkg, "Areas", "TO_NODE"), (std::map<std::int64_t, Cell>{{1, Cell{}}}));
}

TEST_F(FromToNodes, InTheUsersEditSessionTheRunIsOneOperationAndLeavesTheSessionOpen)
{
    const auto workspace = Geopackage();
    // The lines share the point (10, 0), so a full run gives them 1, 2 and 2, 3.
    AddLines(workspace, "Lines", {"FROM_NODE", "TO_NODE", "Mark"},
             {{{{{0, 0}, {10, 0}}}}, {{{{10, 0}, {20, 0}}}}});
    const auto editor = platform::host::FindEditor(app());
    ASSERT_TRUE(editor);
    // The session runs on this second handle. Reads through it see pending edits, while Column
    // shows only what has been saved.
    const auto edited = gdb::Workspace::Open(workspace->PathName());
    editor->StartEditing(edited);
    // The user's own pending edit.
    editor->StartOperation();
    auto first = edited->OpenFeatureClass("Lines")->GetFeature(1);
    first->SetValue("Mark", platform::com::Variant(5));
    first->Store();
    // The user's operation is closed before the command starts, so undoing the run's own operation
    // cannot take this edit along.
    editor->StopOperation("mark");

    // Esc: the run's operation goes, the user's edit and session stay.
    app().GetCancelTracker().ScheduleEscape(2);
    ChooseLayers({{0, "Lines"}});
    Run("clsGenerateFNTN");
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
    auto reread = edited->OpenFeatureClass("Lines");
    EXPECT_EQ(reread->GetFeature(1)->Value("Mark").ToLong(), 5);
    EXPECT_TRUE(reread->GetFeature(2)->Value("FROM_NODE").IsNull());

    // Done: the numbers are in the user's session, which stays open; discarding it takes them
    // with the user's own edit.
    ChooseLayers({{0, "Lines"}});
    Run("clsGenerateFNTN");
    EXPECT_EQ(Messages(), std::vector<std::string>{kDone});
    ASSERT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
    EXPECT_EQ(edited->OpenFeatureClass("Lines")->GetFeature(2)->Value("TO_NODE").ToLong(), 3);
    // The numbers seen through the session are still null in the file, so the run has not saved on
    // the user's behalf.
    EXPECT_EQ(Column(gpkg, "Lines", "TO_NODE"),
              (std::map<std::int64_t, Cell>{{1, Cell{}}, {2, Cell{}}}));
    editor->StopEditing(false);
    // Had the run saved or restarted the session, Mark would still be 5 after the discard.
    EXPECT_EQ(Column(gpkg, "Lines", "Mark"),
              (std::map<std::int64_t, Cell>{{1, Cell{}}, {2, Cell{}}}));
}

} // namespace
} // namespace tools::attributes
