// Store Area Outlets through the host, its form and the layer dialog answered as a user would, on
// hand-made squares along one stream that flows west through them: the outlet of each square is
// the junction where the stream leaves it (junction intersect), the junction nearest to the
// square's drainage point by a brute-force search (drainage point), and the outlet of the first
// square downstream that has one (next downstream), with a loop of links that has none.
#include "platform/gdb/TestWorkspaces.h"
#include "platform/host/Layer.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/NetworkAttributeTestFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

namespace tools::attributes
{
namespace
{

using namespace testing_support;

class StoreAreaOutlets : public NetworkAttributeTest
{
  protected:
    static constexpr int kSquares = 10;
    static constexpr const char* kQuestion =
        "Flow direction must be set in the network for this tool to work properly. \r\nIf flow "
        "direction has not been set, click Cancel.\r\nOtherwise click OK to continue.";

    void SetUp() override
    {
        NetworkAttributeTest::SetUp();
        Draw((Folder() / "areas.gpkg").string());
    }
    /// The stream, its junctions, the squares and their drainage points in the workspace at
    /// path, the network built, the layers shown and the network current. With the canal: a
    /// line of the edge class Canal that leaves the stream at x = 40 into square 4, 13 long.
    void Draw(const std::string& path, bool canal = false)
    {
        workspace = gdb::Workspace::Create(path);
        // The stream: nodes at x = 0, 10, ..., 100 on y = 5, each piece flowing west.
        std::vector<geo::Geometry> pieces, nodes;
        TestField nerinIds{"NerinID", gdb::FieldType::Integer, {}};
        TestField role{"AncillaryRole", gdb::FieldType::Integer, {}};
        for (int k = 0; k <= kSquares; ++k) {
            nodes.push_back(At(10.0 * k, 5.0));
            nerinIds.values.emplace_back(std::int32_t(500 + k));
            role.values.emplace_back(std::int32_t(k == 0 ? 2 : 0));
            if (k > 0)
                pieces.push_back(Line({{10.0 * k, 5.0}, {10.0 * (k - 1), 5.0}}));
        }
        // A junction on the outline of square 3 that no stream reaches: no candidate.
        nodes.push_back(At(35.0, 10.0));
        nerinIds.values.emplace_back(std::int32_t(999));
        role.values.emplace_back(std::int32_t(0));
        WriteClass(*workspace, "Hydro", "Stream", pieces);
        WriteClass(*workspace, "Hydro", "Outlet", nodes, {nerinIds, role});
        // Squares k = 0..9 over [10k, 10k + 10] x [0, 10], and two far apart whose links loop.
        std::vector<geo::Geometry> squares, drains;
        TestField junctionId{"JunctionID", gdb::FieldType::Integer, {}};
        TestField drainId{"DrainID", gdb::FieldType::Integer, {}};
        TestField areaIds{"NerinID", gdb::FieldType::Integer, {}};
        TestField nextDown{"NextDownID", gdb::FieldType::Integer, {}};
        for (int k = 0; k < kSquares + 2; ++k) {
            const double x = k < kSquares ? 10.0 * k : 1000.0 + 20.0 * k;
            squares.push_back(
                geo::Geometry::MakePolygon({{{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}, {x, 0}}}));
            junctionId.values.emplace_back(std::int32_t(k == 0 ? 555 : 0));
            drainId.values.emplace_back(std::int32_t(k + 1));
            areaIds.values.emplace_back(std::int32_t(100 + k));
            const std::int32_t down = k == 0          ? -1
                                      : k < kSquares  ? 100 + k - 1
                                      : k == kSquares ? 100 + kSquares + 1
                                                      : 100 + kSquares;
            nextDown.values.emplace_back(down);
            if (k < kSquares)
                drains.push_back(At(x + 3.0 + 0.1 * k, 5.0 + 0.2 * k));
        }
        // Square 13 lies just above the stream: no stream in it, the junctions at x = 10 and 20
        // half a unit below its outline.
        squares.push_back(
            geo::Geometry::MakePolygon({{{10, 5.5}, {20, 5.5}, {20, 15}, {10, 15}, {10, 5.5}}}));
        junctionId.values.emplace_back(std::int32_t(0));
        drainId.values.emplace_back(std::int32_t(0));
        areaIds.values.emplace_back(std::int32_t(112));
        nextDown.values.emplace_back(std::int32_t(-1));
        WriteClass(*workspace, "Hydro", "Square", squares,
                   {junctionId, drainId, areaIds, nextDown});
        TestField pointIds{"DrainID", gdb::FieldType::Integer, {}};
        for (int k = 0; k < kSquares; ++k)
            pointIds.values.emplace_back(std::int32_t(k + 1));
        WriteClass(*workspace, "Hydro", "Drain", drains, {pointIds});
        std::vector<net::NetworkClassSpec> classes{{"Stream", net::FeatureType::SimpleEdge},
                                                   {"Outlet", net::FeatureType::SimpleJunction}};
        if (canal) {
            WriteClass(*workspace, "Hydro", "Canal", {Line({{40, 5}, {43, 9}, {48, 9}, {48, 6}})});
            classes.push_back({"Canal", net::FeatureType::SimpleEdge});
        }
        networks = net::NetworkWorkspaces::Instance().Of(workspace);
        network = networks->CreateNetwork("Hydro", "Streams", 0.01, classes);
        for (net::Eid e : network->Logical().Elements(net::ElementType::Edge))
            networks->SetFlowDirection(*network, e, net::FlowDirection::WithDigitized);
        ShowLayer("Streams", *workspace, "Stream");
        ShowLayer("NerinJunction", *workspace, "Outlet");
        ShowLayer("Area", *workspace, "Square");
        ShowLayer("DrainagePoint", *workspace, "Drain");
        if (canal)
            ShowLayer("Canals", *workspace, "Canal");
        ASSERT_TRUE(tools::network::modNetworkUtils::SetCurrentNetwork(network));
    }
    void Store(const std::string& option)
    {
        auto& script = ui().WhenFormShows("frmStoreAreaOutlets");
        script.Select(option).Press("cmdOK");
        if (option == "optIntersect")
            ui().AnswerMessageBox(platform::ui::kOk, kQuestion);
        Run("clsStoreAreaOutlets");
    }
#ifdef QV_PLOTVANE
    /// The host executable on a document a user made, the network picked on the command line:
    /// every area by junction intersect, the question and the layer dialog answered, the areas
    /// without an outlet listed in the log beside the document.
    void StoreInPlotvane(const std::string& name)
    {
        const std::string document = PlotvaneDocument(name + ".qmd", {{"Streams", "Stream"},
                                                                      {"NerinJunction", "Outlet"},
                                                                      {"Area", "Square"},
                                                                      {"DrainagePoint", "Drain"}});
        const auto run =
            Plotvane({"--document", document, "--network", "Streams", "--answer",
                      "form frmStoreAreaOutlets: select optIntersect; press cmdOK", "--answer",
                      "form frmInputs: choose CboInputs(0)=NerinJunction; choose "
                      "CboInputs(1)=Area; press cmdOK",
                      "--accept-defaults", "run", "Quellith9.clsStoreAreaOutlets"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string log = (Folder() / "StoreAreaOutletErrors.log").string();
        EXPECT_NE(run.out.find("form frmInputs \"Store Area Outlets\" (modal)\n"),
                  std::string::npos);
        EXPECT_TRUE(run.out.ends_with("message box: Outlets could not be determined for some "
                                      "areas.  ObjectIDs for these areas "
                                      "have been written to " +
                                      log +
                                      "\r\nThis list will also include any errors (such as "
                                      "unassigned NerinIDs) that the tool "
                                      "encountered. [OK] -> OK\n"))
            << run.out;
        // The two squares far from the stream, and the one beside it whose candidates the default
        // requirements refuse.
        EXPECT_EQ(Log(), "\r\nOutlets were not assigned to the following areas (ObjectID given)\r\n"
                         "11 12 13 ");
        const auto written = Doubles("Square", "JunctionID");
        for (int k = 0; k < kSquares; ++k)
            EXPECT_EQ(written.at(k + 1), std::optional<double>(500 + k)) << k;
    }
#endif
    std::string Log() const
    {
        std::ifstream in(Folder() / "StoreAreaOutletErrors.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(StoreAreaOutlets, EachMethodFindsTheOutletItsRuleNames)
{
    // Only the ten squares along the stream: each drains where the stream leaves it, west.
    MapLayer("Area")->SetSelection({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Store("optIntersect");
    EXPECT_EQ(Messages(), (std::vector<std::string>{kQuestion, "Area outlet determination "
                                                               "successfully completed!"}));
    auto written = Doubles("Square", "JunctionID");
    for (int k = 0; k < kSquares; ++k)
        EXPECT_EQ(written.at(k + 1), std::optional<double>(500 + k)) << k;

    // The junction nearest to each drainage point, by a brute-force search over the junctions.
    Store("optDrainID");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Area outlet determination successfully "
                                                   "completed!"});
    written = Doubles("Square", "JunctionID");
    for (int k = 0; k < kSquares; ++k) {
        const double px = 10.0 * k + 3.0 + 0.1 * k, py = 5.0 + 0.2 * k;
        // Every junction: the stream's nodes and the one off the stream.
        std::vector<std::tuple<double, double, int>> junctions{{35.0, 10.0, 999}};
        for (int j = 0; j <= kSquares; ++j)
            junctions.push_back({10.0 * j, 5.0, 500 + j});
        auto best = junctions.front();
        for (const auto& j : junctions)
            if (std::hypot(px - std::get<0>(j), py - std::get<1>(j)) <
                std::hypot(px - std::get<0>(best), py - std::get<1>(best)))
                best = j;
        EXPECT_EQ(written.at(k + 1), std::optional<double>(std::get<2>(best))) << k;
    }
}

TEST_F(StoreAreaOutlets, NextDownstreamWalksInCursorOrderThroughTheOutletsWrittenBefore)
{
    // The links turned to run east, from each square to the next one read after it: square 9,
    // the last of the chain, holds 17 and square 4 holds 44 from an earlier run. Every area is
    // processed, in the order read: squares 0 to 3 walk down to square 4's 44 before square 4
    // walks on to square 9's 17, as squares 5 to 8 do; square 9 itself leads nowhere and gets
    // -1 last. The two squares whose links loop get -1.
    {
        const auto squares = workspace->OpenFeatureClass("Square");
        const int next = squares->FindField("NextDownID"),
                  junction = squares->FindField("JunctionID");
        auto cursor = squares->Update(nullptr, false);
        while (const auto row = cursor->NextRow()) {
            const std::int64_t k = row->OID() - 1;
            if (k >= kSquares)
                continue;
            row->SetValue(
                next, platform::com::Variant(std::int32_t(k + 1 < kSquares ? 100 + k + 1 : -1)));
            row->SetValue(junction, platform::com::Variant(std::int32_t(k == 9   ? 17
                                                                        : k == 4 ? 44
                                                                                 : 0)));
            cursor->UpdateRow(*row);
        }
    }
    Store("optNextDownID");
    EXPECT_EQ(Log(), "\r\nOutlets were not assigned to the following areas (ObjectID given)\r\n"
                     "10 11 12 13 "
                     "\r\n\r\nThe following ObjectIDs represent areas for which downstream "
                     "areas were not found.\r\n10 13 ");
    const auto written = Doubles("Square", "JunctionID");
    for (int k = 0; k < kSquares + 3; ++k) {
        const double expected = k < 4 ? 44 : k < 9 ? 17 : -1;
        EXPECT_EQ(written.at(k + 1), std::optional<double>(expected)) << k;
    }
}

// Square 13's two candidates have no length in it, up or down: the requirements refuse both,
// and without them the two tie and the one with the longer way down wins.
TEST_F(StoreAreaOutlets, JunctionIntersectRequirementsAndTies)
{
    struct Case {
        const char* name;
        int upLength, allLengths;
        std::optional<double> outlet;
    };
    const Case cases[] = {
        {"both requirements", 1, 1, -1.0}, {"lengths only", 0, 1, -1.0}, {"none", 0, 0, 502.0}};
    MapLayer("Area")->SetSelection({13});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui().WhenFormShows("frmJIntOp")
            .Check("chkUpLength", c.upLength)
            .Check("chkAllLengths", c.allLengths)
            .Press("cmdOK");
        ui().WhenFormShows("frmStoreAreaOutlets").Press("cmdJIAdv").Press("cmdOK");
        ui().AnswerMessageBox(platform::ui::kOk, kQuestion);
        Run("clsStoreAreaOutlets");
        EXPECT_EQ(Doubles("Square", "JunctionID").at(13), c.outlet);
        if (c.outlet == -1.0) {
            EXPECT_EQ(Log(), "\r\nOutlets were not assigned to the following areas (ObjectID "
                             "given)\r\n13 ");
        }
    }
}

// The advanced options show one picture and its explanation at a time: on loading those of the
// first requirement unless only the second is asked, and then those of the Info button chosen.
TEST_F(StoreAreaOutlets, AdvancedOptionsShowThePictureOfTheChosenRequirement)
{
    struct Case {
        int upLength, allLengths;
        const char* onLoad;
    };
    const Case cases[] = {
        {1, 1, "UpLength"}, {0, 1, "AllLengths"}, {1, 0, "UpLength"}, {0, 0, "UpLength"}};
    std::vector<std::string> seen;
    const auto look = [&](platform::ui::Form& form) {
        const bool up = form.GetControl("imgUpLength").Visible();
        const bool all = form.GetControl("imgAllLengths").Visible();
        const std::string info = form.GetControl("lblInfo").Caption();
        seen.push_back(std::string(up ? "UpLength" : "") + (all ? "AllLengths" : "") + " " +
                       (info.ends_with("in the upperportions of a watershed.")   ? "up"
                        : info.ends_with("through the junction on the network.") ? "all"
                                                                                 : info));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onLoad);
        seen.clear();
        ui().WhenFormShows("frmJIntOp")
            .Check("chkUpLength", c.upLength)
            .Check("chkAllLengths", c.allLengths)
            .Press("cmdOK");
        ui().WhenFormShows("frmJIntOp")
            .Run("look", look)
            .Select("OptAllLengths")
            .Run("look", look)
            .Select("OptUpLength")
            .Run("look", look)
            .Press("cmdCancel");
        ui().WhenFormShows("frmStoreAreaOutlets")
            .Press("cmdJIAdv")
            .Press("cmdJIAdv")
            .Press("cmdCancel");
        Run("clsStoreAreaOutlets");
        EXPECT_EQ(seen, (std::vector<std::string>{
                            std::string(c.onLoad) +
                                (std::string(c.onLoad) == "UpLength" ? " up" : " all"),
                            "AllLengths all", "UpLength up"}));
    }
    EXPECT_TRUE(Messages().empty());
}

// Square 4's outlet with a canal leaving it there: counted, the canal's 13 downstream outweigh
// the 10 of the stream upstream and the requirement refuses it; in a disabled layer the canal
// is no part of the flow, and the quick test of forest-shaped flow must not count it either.
TEST_F(StoreAreaOutlets, JunctionIntersectLeavesOutTheClassesOfDisabledLayers)
{
    app().Document()->FocusMap()->ClearLayers();
    Extension()->Analysis().RemoveNetwork(*network);
    Draw((Folder() / "canal.gpkg").string(), true);
    auto& analysis = Extension()->Analysis();
    std::int32_t canals = -1;
    for (std::size_t i = 0; i < analysis.Layers().size(); ++i)
        if (analysis.Layers()[i].name == "Canals")
            canals = std::int32_t(i);
    ASSERT_GE(canals, 0);
    struct Case {
        bool disabled;
        std::optional<double> outlet;
    };
    for (const Case& c : {Case{true, 504.0}, Case{false, -1.0}}) {
        SCOPED_TRACE(c.disabled ? "disabled" : "enabled");
        analysis.SetLayerDisabled(canals, c.disabled);
        MapLayer("Area")->SetSelection({4, 5});
        Store("optIntersect");
        const auto written = Doubles("Square", "JunctionID");
        EXPECT_EQ(written.at(4), std::optional<double>(503.0)); // the canal only touches it
        EXPECT_EQ(written.at(5), c.outlet);
    }
}

#ifdef QV_PLOTVANE
TEST_F(StoreAreaOutlets, JunctionIntersectInPlotvane) { StoreInPlotvane("areas"); }

// The squares, the stream and its network in a PostgreSQL schema.
TEST_F(StoreAreaOutlets, JunctionIntersectInPlotvaneOnAPostgisSchema)
{
    platform::gdb::testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(platform::gdb::WorkspaceKind::MultiUserDatabase, "areas");
    if (path.empty())
        GTEST_SKIP() << "no PostgreSQL server for the tests (QV_TEST_PG)";
    app().Document()->FocusMap()->ClearLayers();
    Extension()->Analysis().RemoveNetwork(*network);
    Draw(path);
    StoreInPlotvane("areas");
}
#endif

} // namespace
} // namespace tools::attributes
