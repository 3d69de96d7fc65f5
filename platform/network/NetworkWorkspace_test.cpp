/*
 * Runs NetworkWorkspace against databases on disk or on a server and checks that the network in
 * memory, the stored network tables and the feature classes agree after each kind of write. Each
 * test writes a small drainage into feature classes, builds a network on them, edits or saves
 * through the workspace, and compares the outcome with a reopened network, a freshly built one or
 * the state before the edit. Three shared bodies take a path and run once on a GeoPackage and once
 * on PostgreSQL, where the test is skipped without a connection in the environment. The network
 * object has to exist before the edits it should follow, so the drainage is written first.
 */
#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/TestNetworks.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/TestSchema.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <tuple>
#include <unistd.h>

namespace platform::network
{
namespace
{

using namespace platform::network::testing;

/// Writes the drainage into classes of the feature dataset "Hydrography".
void WriteDrainage(gdb::Workspace& workspace, const Drainage& d)
{
    // The dataset and the shape field of each class share this one reference.
    const auto sr =
        std::make_shared<geometry::SpatialReference>(geometry::SpatialReference::FromEpsg(32633));
    workspace.CreateFeatureDataset("Hydrography", *sr);
    // One session holds the class creation and the inserts of all three classes; the Save at the
    // end keeps them together.
    gdb::EditSession session(workspace.shared_from_this());
    for (const FeatureClassData* c : {&d.simpleLines, &d.complexLines}) {
        gdb::Fields fields;
        fields.Add(gdb::Field::MakeOid());
        fields.Add(gdb::Field::MakeShape(geometry::GeometryType::Polyline, false, false, sr));
        // The class is made before its edges are looked at, so a drainage without features still
        // yields the classes, empty. The test that fills a network feature by feature relies on
        // that.
        auto lines =
            workspace.CreateFeatureClass(c->name, fields, gdb::FeatureType::Simple, "Hydrography");
        auto insert = lines->Insert(true);
        for (const EdgeFeatureData& e : c->edges) {
            geometry::Path path;
            for (Point p : e.line)
                path.push_back({p.x, p.y});
            auto row = insert->CreateRowBuffer();
            row->SetShape(geometry::Geometry::MakePolyline({path}));
            insert->InsertRow(*row);
        }
        // Buffered rows reach the store on Flush, so each cursor is flushed before the session is
        // saved.
        insert->Flush();
    }
    gdb::Fields fields;
    fields.Add(gdb::Field::MakeOid());
    fields.Add(gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, sr));
    fields.Add(gdb::Field::Make("AncillaryRole", gdb::FieldType::SmallInteger));
    auto points = workspace.CreateFeatureClass(d.junctions.name, fields, gdb::FeatureType::Simple,
                                               "Hydrography");
    auto insert = points->Insert(true);
    // Later tests pick the outlet by object id 1, so they lean on the order in which these points
    // are inserted.
    for (const JunctionFeatureData& j : d.junctions.points) {
        auto row = insert->CreateRowBuffer();
        row->SetShape(geometry::Geometry::MakePoint({j.point.x, j.point.y}));
        // The role goes in as its numeric code, narrowed to 16 bits to match the SmallInteger
        // field; role None is code 0.
        row->SetValue("AncillaryRole", com::Variant(std::int16_t(j.role)));
        insert->InsertRow(*row);
    }
    insert->Flush();
    session.Save();
}

/// Every edge by its owner, with the places of its ends, to a thousandth.
using EdgeEnd =
    std::tuple<std::int32_t, std::int32_t, std::int32_t, double, double, double, double>;

std::multiset<EdgeEnd> EdgeEnds(const LogicalNetwork& net)
{
    // Element ids are left out, so networks whose elements were numbered in another order still
    // compare equal. Being a multiset, it also shows an edge that is there twice.
    std::multiset<EdgeEnd> all;
    for (Eid e : net.Elements(ElementType::Edge)) {
        const ElementOwner o = net.Owner(ElementType::Edge, e);
        const Point from = net.JunctionPosition(net.FromJunction(e));
        const Point to = net.JunctionPosition(net.ToJunction(e));
        // Rounding hides differences in the last digits: 12.34561 and 12.34559 both become 12346.
        // The from end comes before the to end, so an edge that was turned round counts as
        // different.
        all.insert({o.classId, o.objectId, o.subId, std::round(from.x * 1e3),
                    std::round(from.y * 1e3), std::round(to.x * 1e3), std::round(to.y * 1e3)});
    }
    return all;
}

/// Builds, saves, reopens and deletes a network in the workspace at path.
void RoundTrip(const std::string& path)
{
    const Drainage d = MakeDrainage(5, 7, 5, true, true);
    // These copies outlive the block below. The first workspace and its network are destroyed at
    // the end of that block, so what is compared later can only have come from the database.
    std::vector<Eid> junctions, edges;
    std::vector<ElementOwner> owners;
    std::vector<FlowDirection> flows;
    std::size_t orphans = 0;
    {
        auto workspace = gdb::Workspace::Create(path);
        WriteDrainage(*workspace, d);
        NetworkWorkspace networks(workspace);
        auto network = networks.CreateNetwork("Hydrography", "Drainage", kTolerance,
                                              {{"DrainageLine", FeatureType::SimpleEdge},
                                               {"NerinEdge", FeatureType::ComplexEdge},
                                               {"DrainagePoint", FeatureType::SimpleJunction}});
        // The same question is asked again after the network is deleted, when the answer has to
        // change to Valid.
        EXPECT_EQ(networks.CanUseFeatureClass("DrainageLine"), ClassCheck::InAnotherNetwork);
        EXPECT_EQ(networks.CanUseFeatureClass("Nowhere"), ClassCheck::Unknown);
        LogicalNetwork& net = network->Logical();
        // A save inside an edit session belongs to it: discarded, the network is as stored.
        net.EstablishFlowDirection();
        // EstablishFlowDirection changes the network in memory without going through
        // SetFlowDirection, so it is the Save inside the session that ties the new directions to
        // it.
        workspace->StartEditing();
        networks.Save(*network);
        workspace->StopEditing(false);
        // CreateNetwork stored the edges without a direction, and the discard reads that state
        // back into the same object, which is why the reference net can still be used here.
        for (Eid e : net.Elements(ElementType::Edge))
            ASSERT_EQ(net.GetFlowDirection(e), FlowDirection::Uninitialized);
        // The discard took the directions away, so they are worked out again. This Save runs
        // outside a session and is a transaction of its own; its result is what the reopened
        // database must show.
        net.EstablishFlowDirection();
        networks.Save(*network);

        // The orphans are features of their own class, under the same object ids.
        orphans = network->OrphanJunctionIds().size();
        auto orphanClass = workspace->OpenFeatureClass("Drainage_Junctions");
        EXPECT_EQ(orphanClass->FeatureCount(), std::int64_t(orphans));
        EXPECT_EQ(orphanClass->FeatureDatasetName(), "Hydrography");
        for (std::int32_t id : network->OrphanJunctionIds()) {
            // The orphan's object id in the network doubles as the feature's id in the class, with
            // sub id 0 for a junction. That shared key is how the two sides are matched.
            const Eid j =
                net.ElementOf(ElementType::Junction, {network->OrphanJunctionClassId(), id, 0});
            const auto feature = orphanClass->GetFeature(id);
            const geometry::Point shape = feature->Shape().AsPoint();
            // The comparison is exact, without a tolerance: the stored point must carry the very
            // coordinates of the junction.
            EXPECT_EQ(shape.x, net.JunctionPosition(j).x);
            EXPECT_EQ(shape.y, net.JunctionPosition(j).y);
        }
        // Taken after the last save, so ids, owners and directions describe the network as it was
        // written. owners and flows run parallel to edges.
        junctions = net.Elements(ElementType::Junction);
        edges = net.Elements(ElementType::Edge);
        for (Eid e : edges) {
            owners.push_back(net.Owner(ElementType::Edge, e));
            flows.push_back(net.GetFlowDirection(e));
        }
    }

    auto workspace = gdb::Workspace::Open(path);
    NetworkWorkspace networks(workspace);
    auto network = networks.Catalog().Network("Hydrography", "Drainage");
    ASSERT_TRUE(network);
    const LogicalNetwork& net = network->Logical();
    EXPECT_EQ(net.Elements(ElementType::Junction), junctions);
    // This has to stop the test on a difference, because the loop below uses one index for edges,
    // owners and flows and asks the reopened network for those ids.
    ASSERT_EQ(net.Elements(ElementType::Edge), edges);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(net.Owner(ElementType::Edge, edges[i]), owners[i]);
        EXPECT_EQ(net.GetFlowDirection(edges[i]), flows[i]);
        EXPECT_GT(network->EdgeElementLength(edges[i]), 0.0); // the lines came back
    }
    // Each junction is traced downstream twice, by the solver on the reopened network and by
    // Reference on a plain list of the same edges. The solver gets its origin as class, object and
    // sub id, so the trace also depends on the owners having been read back correctly.
    const std::vector<PlainEdge> plain = PlainEdges(net);
    for (Eid origin : junctions) {
        const ElementOwner owner = net.Owner(ElementType::Junction, origin);
        TraceFlowSolver solver(net);
        solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});
        ASSERT_EQ(
            solver.FindFlowElements(FlowMethod::Downstream, FlowElements::JunctionsAndEdges).edges,
            Reference(plain, origin, FlowMethod::Downstream, false).edges);
    }
    // The search starts from a place instead of an element id, so it needs the edge lines as well
    // as the connections.
    ASSERT_TRUE(network->NearestEdge({15, 0}, 2.0));

    // Deleting removes what the network made for itself, the orphan class and its stored entry,
    // while the classes it was built on stay and are free for another network.
    networks.DeleteNetwork("Hydrography", "Drainage");
    EXPECT_FALSE(workspace->Exists("Drainage_Junctions", gdb::DatasetType::FeatureClass));
    EXPECT_TRUE(workspace->Exists("DrainageLine", gdb::DatasetType::FeatureClass));
    EXPECT_TRUE(networks.Store().NetworkNames().empty());
    EXPECT_EQ(networks.CanUseFeatureClass("DrainageLine"), ClassCheck::Valid);
}

TEST(NetworkWorkspace, GeoPackageNetworksSurviveReopening)
{
    testkit::TempFolder folder("qvnet");
    // The path alone decides the kind of workspace: Workspace::Create gets a .gpkg file here, a
    // connection file in the PostgreSQL tests and a plain folder in the shapefile test.
    RoundTrip((folder / "hydro.gpkg").string());
}

TEST(NetworkWorkspace, PostgresNetworksSurviveReopening)
{
    const char* connection = std::getenv("QV_TEST_PG");
    // GTEST_SKIP returns from the test, so the null pointer is not used below.
    if (!connection)
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    testkit::TempFolder folder("qvnet");
    const std::string path = (folder / "hydro.dembrel").string();
    // The schema object has to live until RoundTrip returns, since the connection file written
    // next refers to it by name.
    const testkit::TestSchema schema;
    gdb::ConnectionFile::FromConnInfo(connection, schema.Name()).Write(path);
    RoundTrip(path);
}

TEST(NetworkWorkspace, StoredAndDeletedFeaturesReachTheNetwork)
{
    testkit::TempFolder folder("qvnet");
    const std::string path = (folder / "hydro.gpkg").string();
    auto workspace = gdb::Workspace::Create(path);
    WriteDrainage(*workspace, MakeDrainage(2, 4, 4, false, false));
    NetworkWorkspace networks(workspace);
    auto network = networks.CreateNetwork("Hydrography", "Drainage", kTolerance,
                                          {{"DrainageLine", FeatureType::SimpleEdge},
                                           {"NerinEdge", FeatureType::ComplexEdge},
                                           {"DrainagePoint", FeatureType::SimpleJunction}});
    const LogicalNetwork& net = network->Logical();
    const std::int32_t lineClass = network->ClassByName("DrainageLine")->classId;
    // The count to come back to once the tributary has been added, moved and deleted.
    const std::int32_t edges = net.ElementCount(ElementType::Edge);

    // A tributary from (5, 35) to the node (10, 30).
    auto lines = workspace->OpenFeatureClass("DrainageLine");
    auto row = lines->CreateFeature();
    row->SetShape(geometry::Geometry::MakePolyline({{{5, 35}, {10, 30}}}));
    row->Store();
    // The object id is read after Store, when the new row has been given one.
    const std::int64_t oid = row->OID();
    // The workspace is observed, so Store has already brought the feature into the network.
    // Syncing it again must change nothing: the feature still has one edge element, not two.
    networks.SyncFeature("DrainageLine", oid);
    const std::vector<Eid> added =
        net.ElementsOfFeature(ElementType::Edge, lineClass, std::int32_t(oid));
    ASSERT_EQ(added.size(), 1u);
    // The line is drawn towards (10, 30), so its to junction is the node there. Two edges is the
    // least that proves a connection, the tributary itself and one line of the node; a dangling
    // end would give 1.
    EXPECT_GE(net.AdjacentEdgeCount(net.ToJunction(added[0])), 2); // it met the node's lines

    // Same feature, new shape: its far end is now at (-20, 60), away from the other lines, so the
    // junction there has the tributary as its one edge.
    row->SetShape(geometry::Geometry::MakePolyline({{{5, 35}, {-20, 60}}}));
    row->Store();
    // The name is passed in lower case, and the feature's state must come out the same as under
    // the spelling the class was made with.
    networks.SyncFeature("drainageline", oid);
    const std::vector<Eid> moved =
        net.ElementsOfFeature(ElementType::Edge, lineClass, std::int32_t(oid));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(net.AdjacentEdgeCount(net.ToJunction(moved[0])), 1);

    row->Delete();
    networks.SyncFeature("DrainageLine", oid);
    EXPECT_FALSE(network->HasFeature(lineClass, std::int32_t(oid)));
    // The tributary met the other lines at an existing node, so adding and removing it must leave
    // no extra edge behind.
    EXPECT_EQ(net.ElementCount(ElementType::Edge), edges);
    networks.SyncFeature("Catchment", 1);          // no network: nothing to do
    networks.SyncFeature("Drainage_Junctions", 1); // the network's own: nothing to do

    // The outlet's role comes from its field.
    auto outlet = workspace->OpenFeatureClass("DrainagePoint")->GetFeature(1);
    // Code 0 is role None. The change touches an attribute and not the shape, so it shows that a
    // junction's role is read again even when the point stays where it is.
    outlet->SetValue("AncillaryRole", com::Variant(std::int16_t(0)));
    outlet->Store();
    networks.SyncFeature("DrainagePoint", 1);
    const std::int32_t pointClass = network->ClassByName("DrainagePoint")->classId;
    EXPECT_EQ(network->GetAncillaryRole(pointClass, 1), AncillaryRole::None);
    networks.Save(*network);
    // A second NetworkWorkspace on the same workspace loads its own catalog from the network
    // tables, so this count comes from the store and not from the object edited above. The
    // temporary lives until the end of the full expression, which covers the whole chain of calls.
    EXPECT_EQ(NetworkWorkspace(workspace)
                  .Catalog()
                  .FindNetwork("Drainage")
                  ->Logical()
                  .ElementCount(ElementType::Edge),
              edges);
}

// The way a network is generated: built empty on empty classes, then filled feature by feature.
TEST(NetworkWorkspace, AnEmptyNetworkFilledFeatureByFeatureEqualsOneBuiltAtOnce)
{
    const Drainage d = MakeDrainage(4, 5, 4, true, false);
    testkit::TempFolder folder("qvnet");
    auto filled = gdb::Workspace::Create((folder / "filled.gpkg").string());
    // An empty drainage still names its three classes, so the network can be built on them before
    // they hold any row.
    WriteDrainage(*filled, Drainage{});
    NetworkWorkspace networks(filled);
    auto network = networks.CreateNetwork("Hydrography", "Drainage", kTolerance,
                                          {{"DrainageLine", FeatureType::SimpleEdge},
                                           {"NerinEdge", FeatureType::ComplexEdge},
                                           {"DrainagePoint", FeatureType::SimpleJunction}});
    EXPECT_EQ(network->Logical().ElementCount(ElementType::Edge), 0);
    // EdgeEnds compares object ids, so the rows of each class must be stored in the same order as
    // WriteDrainage inserts them for the other workspace. The order of the classes among
    // themselves does differ: here the junctions come first, there the lines.
    for (const FeatureClassData* c : {&d.junctions, &d.simpleLines, &d.complexLines}) {
        auto featureClass = filled->OpenFeatureClass(c->name);
        for (const JunctionFeatureData& j : c->points) {
            auto row = featureClass->CreateFeature();
            row->SetShape(geometry::Geometry::MakePoint({j.point.x, j.point.y}));
            row->SetValue("AncillaryRole", com::Variant(std::int16_t(j.role)));
            row->Store();
            networks.SyncFeature(c->name, row->OID());
        }
        for (const EdgeFeatureData& e : c->edges) {
            geometry::Path path;
            for (Point p : e.line)
                path.push_back({p.x, p.y});
            auto row = featureClass->CreateFeature();
            row->SetShape(geometry::Geometry::MakePolyline({path}));
            row->Store();
            networks.SyncFeature(c->name, row->OID());
        }
    }
    networks.Save(*network);

    auto atOnce = gdb::Workspace::Create((folder / "at-once.gpkg").string());
    WriteDrainage(*atOnce, d);
    NetworkWorkspace built(atOnce);
    auto reference = built.CreateNetwork("Hydrography", "Drainage", kTolerance,
                                         {{"DrainageLine", FeatureType::SimpleEdge},
                                          {"NerinEdge", FeatureType::ComplexEdge},
                                          {"DrainagePoint", FeatureType::SimpleJunction}});
    // Same elements per feature, meeting at the same places.
    const LogicalNetwork &a = network->Logical(), &b = reference->Logical();
    // The counts are checked first because a wrong number of elements is easier to read than two
    // long sets that differ.
    ASSERT_EQ(a.ElementCount(ElementType::Edge), b.ElementCount(ElementType::Edge));
    ASSERT_EQ(a.ElementCount(ElementType::Junction), b.ElementCount(ElementType::Junction));
    EXPECT_EQ(EdgeEnds(a), EdgeEnds(b));
}

// The order matters where two networks are compared by class id: the fresh build in FollowEdits
// adds the classes in this same order. Snapping keeps its default, on for each class.
const std::vector<NetworkClassSpec> kDrainageClasses = {
    {"DrainageLine", FeatureType::SimpleEdge},
    {"NerinEdge", FeatureType::ComplexEdge},
    {"DrainagePoint", FeatureType::SimpleJunction}};

/// Edits the network's classes through the workspace only, as an editor does, and compares the
/// network after reopening with one built afresh from the final features.
void FollowEdits(const std::string& path)
{
    // Object ids noted during the edits and looked up again after reopening, when the objects they
    // came from are gone. The class id is kept the same way, as it is stored with the network.
    std::int64_t tributary = 0, deleted = 0, aborted = 0;
    std::vector<std::int64_t> outside;
    std::int32_t lineClass = 0;
    {
        auto workspace = gdb::Workspace::Create(path);
        WriteDrainage(*workspace, MakeDrainage(2, 4, 4, false, false));
        NetworkWorkspace networks(workspace);
        auto network =
            networks.CreateNetwork("Hydrography", "Drainage", kTolerance, kDrainageClasses);
        lineClass = network->ClassByName("DrainageLine")->classId;
        // Looks the network up in the catalog on each call instead of trusting the pointer from
        // CreateNetwork, so a network that was dropped or replaced there would be noticed.
        auto current = [&] { return networks.Catalog().FindNetwork("Drainage"); };

        // Outside an edit session an insert cursor's rows reach the store at each Flush, and
        // the network with them; the cursor goes on after each.
        {
            auto insert = workspace->OpenFeatureClass("DrainageLine")->Insert(true);
            // Gives the lines (45, 5) to (30, 0) and (45, 15) to (30, 10). Two rounds are needed
            // to see that the cursor still works, and is still followed, after its first Flush.
            for (double y : {5.0, 15.0}) {
                auto row = insert->CreateRowBuffer();
                row->SetShape(geometry::Geometry::MakePolyline({{{45, y}, {30, y - 5}}}));
                outside.push_back(insert->InsertRow(*row));
                insert->Flush();
            }
        }
        const std::int32_t edges = network->Logical().ElementCount(ElementType::Edge);
        // Outside a session the change must already be in the network tables. A separate
        // NetworkWorkspace reads them, with no call to Save before it.
        EXPECT_EQ(NetworkWorkspace(workspace)
                      .Catalog()
                      .FindNetwork("Drainage")
                      ->Logical()
                      .ElementCount(ElementType::Edge),
                  edges);

        // A session that edited no network keeps the network objects.
        workspace->StartEditing();
        // These rows belong to the network's own orphan class, whose edits it does not follow. The
        // session therefore changes data without counting as an edit of the network, and the
        // discard puts the rows back.
        workspace->OpenFeatureClass("Drainage_Junctions")->DeleteRows();
        workspace->StopEditing(false);
        EXPECT_EQ(current(), network);

        workspace->StartEditing();
        workspace->OpenFeatureClass("DrainageLine")->DeleteRows();
        // Less than, not zero: the edges of the class NerinEdge are still there.
        EXPECT_LT(current()->Logical().ElementCount(ElementType::Edge), edges);
        workspace->StopEditing(false);
        EXPECT_EQ(current()->Logical().ElementCount(ElementType::Edge), edges);

        // This session stays open through all the edits below and is the one that gets saved.
        workspace->StartEditing();
        auto lines = workspace->OpenFeatureClass("DrainageLine");
        {
            auto insert = lines->Insert(true);
            auto row = insert->CreateRowBuffer();
            row->SetShape(geometry::Geometry::MakePolyline({{{5, 35}, {10, 30}}}));
            tributary = insert->InsertRow(*row);
            // Inside a session too, the network follows at Flush, so the new element can be
            // checked well before the save.
            insert->Flush();
        }
        const LogicalNetwork& net = current()->Logical();
        const auto added =
            net.ElementsOfFeature(ElementType::Edge, lineClass, std::int32_t(tributary));
        ASSERT_EQ(added.size(), 1u);
        EXPECT_GE(net.AdjacentEdgeCount(net.ToJunction(added[0])), 2); // it met the node's lines
        {
            auto cursor = workspace->OpenFeatureClass("DrainagePoint")->Update();
            while (auto row = cursor->NextRow()) {
                if (row->OID() != 1)
                    continue;
                // Moving a junction feature must take the connected edge ends along. Whether the
                // stored lines moved too is checked after reopening.
                row->SetShape(geometry::Geometry::MakePoint({-50, -50})); // away from every line
                cursor->UpdateRow(*row);
            }
        }
        const std::vector<std::int64_t> oids = lines->SelectOids();
        // The lowest id belongs to a line of the original drainage, since the tributary and the
        // two outside lines were added later. None of the features checked by name further down is
        // deleted here by accident.
        deleted = *std::min_element(oids.begin(), oids.end());
        lines->GetFeature(deleted)->Delete();
        EXPECT_FALSE(current()->HasFeature(lineClass, std::int32_t(deleted)));

        // The operation adds one line and deletes the tributary. Aborting it must undo both and
        // nothing else: the line deleted just before, in the same session but outside the
        // operation, has to stay deleted.
        workspace->StartEditOperation();
        auto row = lines->CreateFeature();
        row->SetShape(geometry::Geometry::MakePolyline({{{5, 35}, {-20, 60}}}));
        row->Store();
        aborted = row->OID();
        lines->GetFeature(tributary)->Delete();
        EXPECT_FALSE(current()->HasFeature(lineClass, std::int32_t(tributary)));
        workspace->AbortEditOperation();
        EXPECT_TRUE(current()->HasFeature(lineClass, std::int32_t(tributary)));
        EXPECT_FALSE(current()->HasFeature(lineClass, std::int32_t(aborted)));
        EXPECT_FALSE(current()->HasFeature(lineClass, std::int32_t(deleted)));
        // The changed network is written just before the session is saved, so no explicit Save is
        // called here.
        workspace->StopEditing(true);
    }

    auto workspace = gdb::Workspace::Open(path);
    // The cast compares the two enums by number, so a network feature type and the workspace's
    // feature type of the same name must share a value.
    for (const NetworkClassSpec& c : kDrainageClasses)
        EXPECT_EQ(workspace->OpenFeatureClass(c.className)->GetFeatureType(),
                  gdb::FeatureType(c.featureType));
    NetworkWorkspace networks(workspace);
    const auto network = networks.Catalog().FindNetwork("Drainage");
    ASSERT_TRUE(network);
    EXPECT_TRUE(network->HasFeature(lineClass, std::int32_t(tributary)));
    EXPECT_FALSE(network->HasFeature(lineClass, std::int32_t(deleted)));
    for (std::int64_t oid : outside)
        EXPECT_TRUE(network->HasFeature(lineClass, std::int32_t(oid)));
    // An empty catalog keeps the fresh build apart from networks, in whose catalog these classes
    // already belong to a network. Nothing built here is written.
    NetworkCatalog catalog;
    NetworkLoader loader(catalog);
    loader.SetFeatureDatasetName("Hydrography");
    loader.SetNetworkName("Afresh");
    loader.SetSnapTolerance(kTolerance);
    for (const NetworkClassSpec& c : kDrainageClasses)
        loader.AddFeatureClass(networks.ReadFeatureClass(c.className), c.featureType);
    // The loader works from the lines as the feature classes hold them now. Had the save moved the
    // outlet's junction but not the lines drawn to it, the fresh edges would end at the old place
    // and the sets below would differ.
    const auto afresh = loader.LoadNetwork();
    const LogicalNetwork &a = network->Logical(), &b = afresh->Logical();
    EXPECT_EQ(a.ElementCount(ElementType::Junction), b.ElementCount(ElementType::Junction));
    EXPECT_EQ(EdgeEnds(a), EdgeEnds(b)); // the outlet took the ends of its lines along
    const Eid outlet =
        a.ElementOf(ElementType::Junction, {network->ClassByName("DrainagePoint")->classId, 1, 0});
    EXPECT_EQ(a.JunctionPosition(outlet).x, -50.0);

    networks.DeleteNetwork("Hydrography", "Drainage");
    // Joining the network changed the type of these classes, and deleting it must give each the
    // simple type back.
    for (const NetworkClassSpec& c : kDrainageClasses)
        EXPECT_EQ(workspace->OpenFeatureClass(c.className)->GetFeatureType(),
                  gdb::FeatureType::Simple);
}

TEST(NetworkWorkspace, GeoPackageNetworksFollowEditsMadeThroughTheWorkspace)
{
    testkit::TempFolder folder("qvnet");
    FollowEdits((folder / "hydro.gpkg").string());
}

TEST(NetworkWorkspace, PostgresNetworksFollowEditsMadeThroughTheWorkspace)
{
    const char* connection = std::getenv("QV_TEST_PG");
    if (!connection)
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    testkit::TempFolder folder("qvnet");
    const std::string path = (folder / "hydro.dembrel").string();
    const testkit::TestSchema schema;
    // FollowEdits opens the database through this file, twice, so it is written first.
    gdb::ConnectionFile::FromConnInfo(connection, schema.Name()).Write(path);
    FollowEdits(path);
}

/// How a session that set flow directions ends.
enum class SessionEnd { Saved, Discarded, LastOperationAborted };

/// Sets every edge's flow direction 1 in one edit operation and every edge's 2 in a second,
/// ends the session as the case says, and compares the network in memory and as stored again
/// with what the case keeps.
void FlowDirectionsBelongToTheSession(const std::string& path)
{
    // One way to end the session, with the direction that must be left on the edges in memory and
    // in the store.
    struct Case {
        SessionEnd end;
        FlowDirection kept; // the direction of every edge afterwards
    };
    // The first operation sets WithDigitized and the second AgainstDigitized. Saving keeps the
    // second, discarding goes back to the state before the session, and aborting the second
    // operation leaves the first.
    const Case cases[] = {{SessionEnd::Saved, FlowDirection::AgainstDigitized},
                          {SessionEnd::Discarded, FlowDirection::Uninitialized},
                          {SessionEnd::LastOperationAborted, FlowDirection::WithDigitized}};
    auto workspace = gdb::Workspace::Create(path);
    WriteDrainage(*workspace, MakeDrainage(3, 4, 3, false, false));
    NetworkWorkspace networks(workspace);
    auto network = networks.CreateNetwork("Hydrography", "Drainage", kTolerance, kDrainageClasses);
    LogicalNetwork& net = network->Logical();
    const std::vector<Eid> edges = net.Elements(ElementType::Edge);
    // Without edges the loops below would check nothing and the test would pass.
    ASSERT_FALSE(edges.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.end));
        // The previous case leaves its own direction behind, so each case starts by clearing it.
        // Done before StartEditing, this is also the state a discard must return to.
        for (Eid e : edges) // outside a session each is written at once
            networks.SetFlowDirection(*network, e, FlowDirection::Uninitialized);
        workspace->StartEditing();
        for (FlowDirection flow : {FlowDirection::WithDigitized, FlowDirection::AgainstDigitized}) {
            workspace->StartEditOperation();
            for (Eid e : edges)
                networks.SetFlowDirection(*network, e, flow);
            // Only the second operation is aborted, and only in the third case; the first is
            // closed normally each time.
            if (c.end == SessionEnd::LastOperationAborted &&
                flow == FlowDirection::AgainstDigitized)
                workspace->AbortEditOperation();
            else
                workspace->StopEditOperation("Flow");
        }
        // The session is saved in the aborted case as well, so that the first operation's
        // directions reach the store.
        workspace->StopEditing(c.end != SessionEnd::Discarded);
        EXPECT_EQ(networks.Catalog().FindNetwork("Drainage"), network); // the same object
        // Reads the tables directly into a separate network, so memory and store are checked
        // independently of each other.
        const auto stored = networks.Store().Load("Drainage");
        for (Eid e : edges) {
            EXPECT_EQ(net.GetFlowDirection(e), c.kept) << "edge " << e;
            EXPECT_EQ(stored->Logical().GetFlowDirection(e), c.kept) << "stored edge " << e;
        }
    }
    // Codes run from 0 to 3, so 4 is the first one refused.
    EXPECT_THROW(networks.SetFlowDirection(*network, edges[0], FlowDirection(4)), Error);
}

TEST(NetworkWorkspace, GeoPackageFlowDirectionsBelongToTheEditSession)
{
    testkit::TempFolder folder("qvnet");
    FlowDirectionsBelongToTheSession((folder / "hydro.gpkg").string());
}

TEST(NetworkWorkspace, PostgresFlowDirectionsBelongToTheEditSession)
{
    const char* connection = std::getenv("QV_TEST_PG");
    if (!connection)
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    testkit::TempFolder folder("qvnet");
    const std::string path = (folder / "hydro.dembrel").string();
    const testkit::TestSchema schema;
    gdb::ConnectionFile::FromConnInfo(connection, schema.Name()).Write(path);
    FlowDirectionsBelongToTheSession(path);
}

// A feature stored again in its place, its attributes changed, keeps its elements and flows.
TEST(NetworkWorkspace, FeaturesStoredAgainInPlaceKeepTheirElements)
{
    testkit::TempFolder folder("qvnet");
    auto workspace = gdb::Workspace::Create((folder / "hydro.gpkg").string());
    WriteDrainage(*workspace, MakeDrainage(8, 3, 3, false, false));
    // An attribute without a role in the network, added so that an edge feature can be stored
    // again without touching its shape.
    workspace->OpenFeatureClass("NerinEdge")
        ->AddField(gdb::Field::Make("Note", gdb::FieldType::Integer));
    NetworkWorkspace networks(workspace);
    auto network = networks.CreateNetwork("Hydrography", "Drainage", kTolerance, kDrainageClasses);
    LogicalNetwork& net = network->Logical();
    const std::vector<Eid> edges = net.Elements(ElementType::Edge);
    // The directions serve as a mark: an edge that was removed and added again would lose its
    // direction, even if it happened to get the same element id.
    for (Eid e : edges)
        networks.SetFlowDirection(*network, e, FlowDirection::AgainstDigitized);
    const std::vector<Eid> junctions = net.Elements(ElementType::Junction);
    workspace->StartEditing();
    for (const char* name : {"NerinEdge", "DrainagePoint"}) {
        auto cursor = workspace->OpenFeatureClass(name)->Update();
        // The std::string makes this a comparison of the text; two char pointers would be compared
        // by address.
        const int field = cursor->GetFields().FindField(
            name == std::string("NerinEdge") ? "Note" : "AncillaryRole");
        while (auto row = cursor->NextRow()) {
            // The value read is written straight back, so the store of the row is the one thing
            // the network has to react to.
            row->SetValue(field, row->Value(field));
            cursor->UpdateRow(*row);
        }
    }
    workspace->StopEditing(true);
    // The vectors are compared with ids and order, so replaced elements show up even when their
    // number is the same.
    EXPECT_EQ(net.Elements(ElementType::Edge), edges);
    EXPECT_EQ(net.Elements(ElementType::Junction), junctions);
    for (Eid e : edges)
        EXPECT_EQ(net.GetFlowDirection(e), FlowDirection::AgainstDigitized);
}

// A network made, or deleted, in an edit session that is discarded is as it was before.
TEST(NetworkWorkspace, NetworksMadeOrDeletedInADiscardedSessionAreAsBefore)
{
    testkit::TempFolder folder("qvnet");
    auto workspace = gdb::Workspace::Create((folder / "hydro.gpkg").string());
    WriteDrainage(*workspace, MakeDrainage(5, 3, 3, false, false));
    NetworkWorkspace networks(workspace);
    // The network is created inside this session, so its tables, its orphan class and the changed
    // feature types are all part of what the discard takes back.
    workspace->StartEditing();
    networks.CreateNetwork("Hydrography", "Drainage", kTolerance, kDrainageClasses);
    // Within the session the network already counts: its classes are taken as soon as it is made.
    EXPECT_EQ(networks.CanUseFeatureClass("DrainageLine"), ClassCheck::InAnotherNetwork);
    workspace->StopEditing(false);
    EXPECT_EQ(networks.Catalog().FindNetwork("Drainage"), nullptr);
    EXPECT_TRUE(networks.Store().NetworkNames().empty());
    EXPECT_FALSE(workspace->Exists("Drainage_Junctions", gdb::DatasetType::FeatureClass));
    EXPECT_EQ(workspace->OpenFeatureClass("DrainageLine")->GetFeatureType(),
              gdb::FeatureType::Simple);

    // The same name and classes are used again, now outside a session. This works only if the
    // discard left neither the old network nor its orphan class behind.
    const auto network =
        networks.CreateNetwork("Hydrography", "Drainage", kTolerance, kDrainageClasses);
    const std::int32_t edges = network->Logical().ElementCount(ElementType::Edge);
    workspace->StartEditing();
    networks.DeleteNetwork("Hydrography", "Drainage");
    EXPECT_EQ(networks.Catalog().FindNetwork("Drainage"), nullptr);
    workspace->StopEditing(false);
    // The deletion took the network out of the catalog, so it is looked up again after the discard
    // instead of using the pointer from before.
    const auto back = networks.Catalog().FindNetwork("Drainage");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Logical().ElementCount(ElementType::Edge), edges);
    EXPECT_TRUE(workspace->Exists("Drainage_Junctions", gdb::DatasetType::FeatureClass));
    EXPECT_EQ(workspace->OpenFeatureClass("DrainageLine")->GetFeatureType(),
              gdb::FeatureType::SimpleEdge);
}

TEST(NetworkWorkspace, ShapefileFoldersHoldNoNetworks)
{
    testkit::TempFolder folder("qvnet");
    auto workspace = gdb::Workspace::Create(folder.Path().string());
    // The constructor itself is expected to throw. The error is caught by hand because both its
    // number and its text are checked, the text naming the folder.
    try {
        NetworkWorkspace networks(workspace);
        // Reached when the constructor returns normally; without it the test would pass with no
        // error thrown.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errors::kNotSupported);
        EXPECT_EQ(e.Description(), "Geometric networks need a geodatabase; " +
                                       workspace->PathName() + " is a shapefile folder.");
    }
}

} // namespace
} // namespace platform::network
