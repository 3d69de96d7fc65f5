// Store Flow Direction and Set Flow Direction through the host, their forms answered as a user
// would, on a small network written by the test: edge features whose integer field "Code" holds
// each flow-direction code, an invalid one, Null, a complex edge split in two by a junction and a
// feature with no shape (so no element).
#include "platform/gdb/Domain.h"
#include "platform/host/CancelTracker.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "tools/network/NetworkTestFixture.h"
#include "tools/network/modNetworkUtils.h"

#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tools::network
{
namespace
{

using namespace testing_support;
using platform::com::Variant;

/// An edge feature as the test draws it: its line and its "Code".
struct Drawn {
    std::vector<geo::Point> line;
    Variant code;
};

class FlowDirections : public NetworkCommandTest
{
  protected:
    void SetUp() override
    {
        NetworkCommandTest::SetUp();
        workspace = gdb::Workspace::Create((Folder() / "flow.gpkg").string());
        const std::vector<Drawn> nerin = {
            {{{0, 10}, {0, 0}}, Variant(std::int32_t(0))},
            {{{10, 10}, {0, 10}}, Variant(std::int32_t(1))},
            {{{20, 10}, {10, 10}}, Variant(std::int32_t(2))},
            {{{10, 20}, {10, 10}}, Variant(std::int32_t(3))},
            {{{20, 20}, {10, 20}}, Variant(std::int32_t(4))},
            {{{0, 20}, {0, 10}}, Variant::Null()},
            {{{20, 10}, {30, 10}, {30, 0}}, Variant(std::int32_t(2))}, // split at (30, 10)
            {{}, Variant(std::int32_t(1))},                            // no shape, no element
        };
        drawn = nerin;
        std::vector<geo::Geometry> lines;
        TestField codes{"Code", gdb::FieldType::Integer, {}};
        TestField only{"OnlyHere", gdb::FieldType::Integer, {}};
        for (const Drawn& d : nerin) {
            lines.push_back(d.line.empty() ? geo::Geometry() : Line(d.line));
            codes.values.push_back(d.code);
            only.values.push_back(Variant(std::int32_t(0)));
        }
        WriteClass(*workspace, "Hydro", "NerinEdge", lines, {codes, only});
        WriteClass(*workspace, "Hydro", "Ditch", {Line({{0, 0}, {-10, 0}})},
                   {{"Code", gdb::FieldType::SmallInteger, {Variant(std::int16_t(1))}}});
        drawn.push_back({{{0, 0}, {-10, 0}}, Variant(std::int32_t(1))});
        WriteClass(*workspace, "Hydro", "Junctions", {At(30, 10), At(0, 0)});
        // An edge class without features (its layer is picked only where that should fail).
        WriteClass(*workspace, "Hydro", "Spare", std::vector<geo::Geometry>{},
                   {TestField{"Code", gdb::FieldType::Integer, {}}}, geo::GeometryType::Polyline);
        networks = net::NetworkWorkspaces::Instance().Of(workspace);
        network = networks->CreateNetwork("Hydro", "Flow", 0.01,
                                          {{"NerinEdge", net::FeatureType::ComplexEdge},
                                           {"Ditch", net::FeatureType::SimpleEdge},
                                           {"Spare", net::FeatureType::SimpleEdge},
                                           {"Junctions", net::FeatureType::SimpleJunction}});
        nerinLayer = ShowLayer("Nerin edges", *workspace, "NerinEdge");
        ShowLayer("Ditches", *workspace, "Ditch");
        ShowLayer("Spare edges", *workspace, "Spare");
        ShowLayer("Junctions", *workspace, "Junctions");
        ASSERT_TRUE(modNetworkUtils::SetCurrentNetwork(network));
    }

    /// The flow direction of each element of each feature, by object id of NerinEdge (the ditch
    /// under 0), of the network in memory or as stored.
    static std::map<std::int64_t, std::vector<net::FlowDirection>>
    Flows(const net::GeometricNetwork& of)
    {
        std::map<std::int64_t, std::vector<net::FlowDirection>> flows;
        const auto& logical = of.Logical();
        for (net::Eid e : logical.Elements(net::ElementType::Edge)) {
            const auto owner = logical.Owner(net::ElementType::Edge, e);
            const bool ditch = owner.classId == of.ClassByName("Ditch")->classId;
            flows[ditch ? 0 : owner.objectId].push_back(logical.GetFlowDirection(e));
        }
        return flows;
    }
    std::map<std::int64_t, std::vector<net::FlowDirection>> Flows() const
    {
        return Flows(*network);
    }
    std::map<std::int64_t, std::vector<net::FlowDirection>> StoredFlows() const
    {
        net::NetworkWorkspace stored(gdb::Workspace::Open(workspace->PathName()));
        return Flows(*stored.Catalog().FindNetwork("Flow"));
    }
    std::vector<Variant> Column(const std::string& className, const std::string& field) const
    {
        std::vector<Variant> values;
        auto cursor = workspace->OpenFeatureClass(className)->Search();
        while (const auto row = cursor->NextRow())
            values.push_back(row->Value(field));
        return values;
    }
    /// Sets the flow directions by the form, the layers of the drawn features picked (and the
    /// one without features when asked).
    void SetAll(const char* option, bool byAttribute, bool withSpare = false)
    {
        auto& script = ui().WhenFormShows("frmSetFlowDir");
        script.CheckEntry("lboLayers", "Nerin edges").CheckEntry("lboLayers", "Ditches");
        if (withSpare)
            script.CheckEntry("lboLayers", "Spare edges");
        script.Select(option);
        if (byAttribute)
            script.Check("chkUseField").Choose("cboFields", "Code");
        script.Press("cmdOK");
        Run("clsSetFlowDir");
    }

    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<net::NetworkWorkspace> networks;
    std::shared_ptr<net::GeometricNetwork> network;
    std::shared_ptr<platform::host::Layer> nerinLayer;
    std::vector<Drawn> drawn;
};

TEST_F(FlowDirections, SetByAttributeThenStoredGivesTheCodesAndTheTracesFollowThem)
{
    SetAll("OptWF", true);
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Setting flow direction successfully completed!"});
    using F = net::FlowDirection;
    const std::map<std::int64_t, std::vector<F>> expected = {
        {0, {F::WithDigitized}}, {1, {F::Uninitialized}},
        {2, {F::WithDigitized}}, {3, {F::AgainstDigitized}},
        {4, {F::Indeterminate}}, {5, {F::WithDigitized}},
        {6, {F::WithDigitized}}, {7, {F::AgainstDigitized, F::AgainstDigitized}}};
    EXPECT_EQ(Flows(), expected);
    EXPECT_EQ(Column("NerinEdge", "Code")[4].ToLong(), 4); // the attributes stay as they were
    EXPECT_TRUE(Column("NerinEdge", "Code")[5].IsNull());
    EXPECT_EQ(StoredFlows(), expected); // the run's own session was saved
    EXPECT_EQ(Editor()->GetEditState(), platform::host::EditState::NotEditing);

    // A downstream trace follows the codes: a plain walk over the pieces drawn, each oriented
    // by its code (an invalid or Null code by the chosen one, 1), 0 and 3 closed.
    std::map<std::pair<double, double>, std::vector<std::pair<double, double>>> down;
    for (const Drawn& d : drawn) {
        if (d.line.empty())
            continue;
        const std::int32_t code =
            d.code.IsNull() || d.code.ToLong() > 3 ? 1 : std::int32_t(d.code.ToLong());
        for (std::size_t i = 0; i + 1 < d.line.size(); ++i) {
            const std::pair<double, double> a{d.line[i].x, d.line[i].y},
                b{d.line[i + 1].x, d.line[i + 1].y};
            if (code == 1)
                down[a].push_back(b);
            else if (code == 2)
                down[b].push_back(a);
        }
    }
    for (const auto& [start, ignored] : down) {
        std::set<std::pair<double, double>> reached{start};
        std::deque<std::pair<double, double>> queue{start};
        for (; !queue.empty(); queue.pop_front())
            for (const auto& next : down[queue.front()])
                if (reached.insert(next).second)
                    queue.push_back(next);
        const auto origin = network->NearestJunction({start.first, start.second}, 1e-6);
        ASSERT_TRUE(origin);
        modNetworkUtils::EidsPtr edges, junctions;
        ASSERT_TRUE(modNetworkUtils::TraceDownstream(origin->eid, network, edges, junctions));
        std::set<std::pair<double, double>> traced;
        for (net::Eid j : junctions->Ids()) {
            const net::Point p = network->Logical().JunctionPosition(j);
            traced.insert({p.x, p.y});
        }
        EXPECT_EQ(traced, reached) << "from " << start.first << ", " << start.second;
    }

    ui().WhenFormShows("frmGetFlowDir")
        .CheckEntry("lboLayers", "Nerin edges")
        .CheckEntry("lboLayers", "Ditches")
        .Press("cmdOK");
    Run("clsGetFlowDir");
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Storing flow direction successfully completed!"});
    std::vector<std::int32_t> stored;
    for (const Variant& v : Column("NerinEdge", "FlowDir"))
        stored.push_back(v.ToLong());
    EXPECT_EQ(stored, (std::vector<std::int32_t>{0, 1, 2, 3, 1, 1, 2, -1}));
    EXPECT_EQ(Column("Ditch", "FlowDir")[0].ToLong(), 1);
    const auto reopened = gdb::Workspace::Open(workspace->PathName());
    const auto domain = reopened->FindDomain("NerinFlowDirections");
    ASSERT_TRUE(domain);
    ASSERT_EQ(domain->CodeCount(), 4);
    EXPECT_EQ(domain->codes[2].name, "AgainstDigitized");
    const auto fields = reopened->OpenFeatureClass("NerinEdge")->GetFields();
    EXPECT_EQ(fields[fields.FindField("FlowDir")].domainName, "NerinFlowDirections");
    EXPECT_EQ(fields[fields.FindField("FlowDir")].type, gdb::FieldType::Integer);
    // A layer with a selection: only its selected features change, and it keeps the selection.
    nerinLayer->SetSelection({3});
    const auto set = Flows();
    SetAll("OptUnIni", false);
    auto changed = set;
    changed[3] = {net::FlowDirection::Uninitialized};
    changed[0] = {net::FlowDirection::Uninitialized}; // the ditch layer has no selection
    EXPECT_EQ(Flows(), changed);
    EXPECT_EQ(nerinLayer->Selection(), std::vector<std::int64_t>{3});

    // The network as stored has the codes too.
    net::NetworkWorkspace again(reopened);
    EXPECT_EQ(again.Catalog().FindNetwork("Flow")->Logical().GetFlowDirection(
                  network->Logical().Elements(net::ElementType::Edge).back()),
              network->Logical().GetFlowDirection(
                  network->Logical().Elements(net::ElementType::Edge).back()));
}

TEST_F(FlowDirections, EscAndFailuresLeaveNetworkAttributesAndTheUsersSessionAsTheyWere)
{
    SetAll("OptAF", false);
    const auto before = Flows();
    const auto codes = Column("NerinEdge", "Code");

    // Esc on the third feature: no message, nothing changed, no session left.
    app().GetCancelTracker().ScheduleEscape(3);
    SetAll("OptWF", false);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Flows(), before);
    EXPECT_EQ(StoredFlows(), before);
    EXPECT_EQ(Editor()->GetEditState(), platform::host::EditState::NotEditing);

    // In the user's session with an edit of theirs: a layer without features fails the run,
    // which takes back only its own operation.
    const auto editor = Editor();
    editor->StartEditing(gdb::Workspace::Open(workspace->PathName()));
    auto junctions = editor->EditWorkspace()->OpenFeatureClass("Junctions");
    auto added = junctions->CreateFeature();
    added->SetShape(At(50, 50));
    added->Store();
    SetAll("OptWF", false, true);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "AssignFlowDirectionWk:20003:No features found in Spare edges",
                              "Error occurred while setting flow direction!"}));
    EXPECT_EQ(Flows(), before);
    EXPECT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
    EXPECT_TRUE(editor->HasEdits());

    // A success there stops only its operation; the session keeps both edits until saved.
    SetAll("OptInDet", false);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Setting flow direction successfully completed!"});
    EXPECT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
    EXPECT_EQ(Flows().at(1), std::vector<net::FlowDirection>{net::FlowDirection::Indeterminate});
    editor->StopEditing(false);
    EXPECT_EQ(Flows(), before);
    EXPECT_EQ(StoredFlows(), before);
    EXPECT_EQ(Column("NerinEdge", "Code").size(), codes.size());
    EXPECT_EQ(workspace->OpenFeatureClass("Junctions")->FeatureCount(), 2);
}

TEST_F(FlowDirections, TheClickAndOkRefuseWhatTheyCannotRun)
{
    struct Case {
        std::string command;
        std::function<void()> before;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"clsSetFlowDir",
         [&] { ui().WhenFormShows("frmSetFlowDir").Press("cmdOK").Press("cmdCancel"); },
         {"No layer selected to set flow direction!"}},
        {"clsGetFlowDir",
         [&] { ui().WhenFormShows("frmGetFlowDir").Press("cmdOK").Press("cmdCancel"); },
         {"No layer selected to store flow direction!"}},
        {"clsGetFlowDir",
         [&] { Extension()->Analysis().RemoveNetwork(*network); },
         {"No current network found, please add a network and try again!!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.front());
        c.before();
        Run(c.command);
        EXPECT_EQ(Messages(), c.messages);
    }
    EXPECT_EQ(ui().MessageBoxes().front().title, "Store Flow Direction");
    // Nothing was written: the field was never added.
    EXPECT_LT(workspace->OpenFeatureClass("NerinEdge")->FindField("FlowDir"), 0);
}

} // namespace
} // namespace tools::network
