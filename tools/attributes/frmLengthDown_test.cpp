// Calculate Length Downstream for Edges and for Junctions through the host, the form answered as
// a user would, on drainage the test draws; the lengths written are read back through SQLite and
// compared with a plain Bellman-Ford over the drawing.
#include "framework/common/dCollection.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/Editor.h"
#include "platform/network/TraceFlowSolver.h"
#include "tools/attributes/NetworkAttributeTestFixture.h"
#include "tools/attributes/modNerinVectorTools.h"
#include "tools/shell/Quellith9Context.h"

#include <functional>
#include <gtest/gtest.h>

namespace tools::attributes
{
namespace
{

using namespace testing_support;

class LengthDown : public NetworkAttributeTest
{
  protected:
    /// Runs a command with the layers picked and the length field chosen.
    void Calculate(const std::string& command, const std::vector<std::string>& layers,
                   const std::string& field = "Len")
    {
        auto& script = ui().WhenFormShows("frmLengthDown");
        for (const std::string& layer : layers)
            script.CheckEntry("lboLayers", layer);
        script.Choose("cboLengthField", field).Press("cmdOK");
        Run(command);
    }
    /// Every node's written length against the plain walk's: Null where it reaches no outlet.
    void ExpectNodeLengths(const std::map<Node, double>& expected)
    {
        const auto nodes = Doubles("Node", "LengthDown");
        ASSERT_EQ(nodes.size(), d.nodes.size());
        for (std::size_t i = 0; i < d.nodes.size(); ++i) {
            const auto found = expected.find(d.nodes[i]);
            const auto& value = nodes.at(std::int64_t(i + 1));
            SCOPED_TRACE(::testing::Message()
                         << "node " << d.nodes[i].first << ", " << d.nodes[i].second);
            ASSERT_EQ(bool(value), found != expected.end());
            if (value) {
                EXPECT_NEAR(*value, found->second, 1e-9);
            }
        }
    }
    /// Weights the paths by each element's share of its stream's length field.
    void WeighByLength()
    {
        auto& logical = network->Logical();
        const std::int32_t weight = logical.AddWeight("Length").index;
        for (net::Eid e : logical.Elements(net::ElementType::Edge)) {
            const auto owner = logical.Owner(net::ElementType::Edge, e);
            const double whole = network->FeatureLength(owner.classId, owner.objectId);
            logical.SetWeightValue(weight, net::ElementType::Edge, e,
                                   d.streams[std::size_t(owner.objectId - 1)].len.value_or(0.0) *
                                       network->EdgeElementLength(e) / whole);
        }
        Extension()->Analysis().fromToEdgeWeightName = "Length";
    }
};

TEST_F(LengthDown, JunctionsAndEdgesGetTheLengthOfTheirWayToTheOutlet)
{
    struct Case {
        const char* name;
        bool braided, weighted;
    };
    // On a tree every way is the only one; on braids with two sinks the way is the cheapest by
    // the length weight, so its length is the least one.
    for (const Case& c : {Case{"dendritic", false, false}, Case{"braided", true, true}}) {
        SCOPED_TRACE(c.name);
        Build(DrawDrainage(c.braided ? 5 : 3, 7, 6, c.braided), std::string(c.name) + ".gpkg");
        if (c.weighted)
            WeighByLength();
        const auto expected = LeastLengths(d);

        Calculate("clsCalcDSLJunctions", {"Nodes"});
        EXPECT_EQ(Messages(), (std::vector<std::string>{
                                  "4 features reach no outlet; their LengthDown is Null.",
                                  "Calculate Length Downstream successfully completed!"}));
        ExpectNodeLengths(expected);

        Calculate("clsCalcDSLEdges", {"Streams"});
        EXPECT_EQ(Messages(), (std::vector<std::string>{
                                  "4 features reach no outlet; their LengthDown is Null.",
                                  "Calculate Length Downstream successfully completed!"}));
        const auto streams = Doubles("Stream", "LengthDown");
        for (std::size_t i = 0; i < d.streams.size(); ++i) {
            std::optional<double> least;
            std::vector<Node> ends{d.streams[i].up, d.streams[i].down};
            if (i == 0)
                ends.push_back(d.split);
            for (const Node& end : ends) {
                if (const auto found = expected.find(end); found != expected.end())
                    least = least ? std::min(*least, found->second) : found->second;
            }
            const auto& value = streams.at(std::int64_t(i + 1));
            SCOPED_TRACE(::testing::Message() << "stream " << i + 1);
            ASSERT_EQ(bool(value), bool(least));
            if (least) {
                EXPECT_NEAR(*value, *least, 1e-9);
            }
        }
        EXPECT_EQ(Editor()->GetEditState(), platform::host::EditState::NotEditing);
        app().Document()->FocusMap()->ClearLayers();
        Extension()->Analysis().RemoveNetwork(*network);
        Extension()->Analysis().fromToEdgeWeightName.clear();
    }
}

TEST_F(LengthDown, RefusalsEscAndBadWeightsWriteNothingAndKeepTheUsersSession)
{
    Build(DrawDrainage(11, 4, 3, false));

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"no layer picked",
         [&] {
             ui().WhenFormShows("frmLengthDown").Press("cmdOK").Press("cmdCancel");
             Run("clsCalcDSLJunctions");
         },
         {"No layer selected to compute Length Down!"}},
        {"Esc",
         [&] {
             app().GetCancelTracker().ScheduleEscape(3);
             Calculate("clsCalcDSLJunctions", {"Nodes"});
         },
         {}},
        {"a negative weight",
         [&] {
             auto& logical = network->Logical();
             const std::int32_t weight = logical.AddWeight("Bad").index;
             logical.SetWeightValue(weight, net::ElementType::Edge, 2, -1.5);
             Extension()->Analysis().fromToEdgeWeightName = "Bad";
             Calculate("clsCalcDSLEdges", {"Streams"});
             Extension()->Analysis().fromToEdgeWeightName.clear();
         },
         {"3, Edge element 2 of Streams has the weight -1.500000; paths need weights of 0 or more.",
          "Error occurred while calculating length downstream !"}},
        {"no current network",
         [&] {
             Extension()->Analysis().RemoveNetwork(*network);
             Run("clsCalcDSLEdges");
             ASSERT_TRUE(tools::network::modNetworkUtils::SetCurrentNetwork(network));
         },
         {"No current network found, please add a network and try again!!"}},
    };
    // In the user's own session with an edit of theirs, which each run leaves as it was.
    const auto editor = Editor();
    editor->StartEditing(gdb::Workspace::Open(workspace->PathName()));
    auto streams = editor->EditWorkspace()->OpenFeatureClass("Stream");
    auto added = streams->CreateFeature();
    added->SetShape(Line({{5000, 5000}, {5010, 5000}}));
    added->Store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
        EXPECT_TRUE(editor->HasEdits());
    }
    editor->StopEditing(false);
    // Nothing of the runs was kept: the fields they added in the session went with it, or hold
    // what a new field holds.
    for (const auto& [table, field] :
         {std::pair<std::string, std::string>{"Node", "LengthDown"}, {"Stream", "LengthDown"}}) {
        if (!HasColumn(table, field))
            continue;
        const auto values = Doubles(table, field);
        for (const auto& [oid, value] : values)
            EXPECT_EQ(value.value_or(0.0), 0.0) << table << " " << oid;
    }
    EXPECT_EQ(workspace->OpenFeatureClass("Stream")->FeatureCount(),
              std::int64_t(d.streams.size()));
}

// The same network in a PostgreSQL schema: the lengths GDAL reads back are the plain walk's.
TEST_F(LengthDown, InAPostgisSchemaTheLengthsAreThoseOfThePlainWalk)
{
    platform::gdb::testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(platform::gdb::WorkspaceKind::MultiUserDatabase, "hydro");
    if (path.empty())
        GTEST_SKIP() << "no PostgreSQL server for the tests (QV_TEST_PG)";
    BuildIn(DrawDrainage(9, 4, 3, false), path);
    const auto expected = LeastLengths(d);
    Calculate("clsCalcDSLJunctions", {"Nodes"});
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"4 features reach no outlet; their LengthDown is Null.",
                                        "Calculate Length Downstream successfully completed!"}));
    ExpectNodeLengths(expected);
}

TEST_F(LengthDown, TheLookUpReportsEachFailureByItsNumberAndText)
{
    Build(DrawDrainage(3, 4, 3, false));
    auto& state = tools::shell::Quellith9Context::Instance().errState;
    const net::Eid upper = network->NearestJunction({30.0, 20.0}, 1e-6)->eid;
    const net::Eid flowEnd = network->NearestJunction({1000.0, 0.0}, 1e-6)->eid;
    struct Case {
        const char* name;
        net::Eid junction;
        std::int16_t method;
        bool useField;
        const framework::common::dCollection* indices;
        std::int32_t number;
        const char* text;
    };
    const Case cases[] = {
        {"method 0", upper, 0, false, nullptr, 105, "Invalid iMethod"},
        {"method 4", upper, 4, false, nullptr, 105, "Invalid iMethod"},
        {"a field without indexes", upper, 2, true, nullptr, 102, "FieldIndices not specified"},
        {"the trace sums a field always", upper, 1, false, nullptr, 105,
         "FieldIndices not specified"},
        {"the only flow end", flowEnd, 3, false, nullptr, 104, "Only Current Junction Returned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool error = false;
        double cost = 0.0;
        EXPECT_EQ(modNerinVectorTools::ComputeDownstreamLength(c.junction, network, c.method,
                                                               c.useField, c.indices, cost, error),
                  0.0);
        EXPECT_TRUE(error);
        EXPECT_EQ(state.number, c.number);
        EXPECT_EQ(state.description, c.text);
    }
    // Method 2 without a field answers the cost of the way, which is also its dCost: one per
    // edge here, the number of streams to the sink (a split stream counts twice).
    bool error = false;
    double cost = -1.0;
    const double length = modNerinVectorTools::ComputeDownstreamLength(upper, network, 2, false,
                                                                       nullptr, cost, error);
    EXPECT_FALSE(error);
    EXPECT_EQ(length, cost);
    net::TraceFlowSolver solver(network->Logical());
    const auto owner = network->Logical().Owner(net::ElementType::Junction, upper);
    solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});
    EXPECT_EQ(length,
              solver.FindPath(net::FlowMethod::Downstream, net::PathObjective::MinimumSum).Cost());
}

} // namespace
} // namespace tools::attributes
