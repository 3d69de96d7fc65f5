/*
 * Checks that a geometric network keeps its elements, owners, flow directions and weights when it
 * is stored and loaded again, in a GeoPackage and in PostgreSQL. WriteGeoPackage puts a synthetic
 * drainage into a file, ReadClass turns its layers back into loader input, and BuildFromGeoPackage
 * makes a network of them with flow directions and a length weight. The tests save that network,
 * load it through a newly opened store and hand both to ExpectSameNetwork. Two further tests cover
 * a save that fails part of the way and the errors for wrong files or names. The PostgreSQL test
 * runs only where the environment names a database.
 */
#include "platform/com/Error.h"
#include "platform/network/NetworkStore.h"
#include "platform/network/TestNetworks.h"
#include "platform/network/TraceFlowSolver.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/TestSchema.h"

#include <cstdlib>
#include <functional>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <memory>
#include <ogrsf_frmts.h>
#include <sqlite3.h>
#include <unistd.h>

namespace platform::network
{
namespace
{

using namespace platform::network::testing;

// GDALClose at the end of the scope also flushes pending writes, so the file is complete before
// the next reader or the store opens it.
struct CloseDataset {
    void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<GDALDataset, CloseDataset>;

/// Writes the drainage's lines (both classes as one layer per class) and junctions into a new
/// GeoPackage, each feature under its object id.
void WriteGeoPackage(const std::string& path, const Drainage& d)
{
    // Drivers have to be registered before one can be looked up by name. BuildFromGeoPackage opens
    // the file without registering again, so it relies on this call having run first.
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    ASSERT_NE(driver, nullptr);
    // Zero width, height and bands with an unknown pixel type is how GDAL is asked for a dataset
    // that holds vector layers only.
    Dataset ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    for (const FeatureClassData* c : {&d.simpleLines, &d.complexLines}) {
        OGRLayer* layer = ds->CreateLayer(c->name.c_str(), nullptr, wkbLineString, nullptr);
        for (const EdgeFeatureData& e : c->edges) {
            OGRFeature feature(layer->GetLayerDefn());
            OGRLineString line;
            for (Point p : e.line)
                line.addPoint(p.x, p.y);
            feature.SetGeometry(&line);
            // The id must be set before CreateFeature. Left unset, the driver would number the
            // rows itself, and the tests could not find a feature again by the object id in the
            // drainage.
            feature.SetFID(e.objectId);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
    }
    OGRLayer* layer = ds->CreateLayer(d.junctions.name.c_str(), nullptr, wkbPoint, nullptr);
    OGRFieldDefn role("AncillaryRole", OFTInteger);
    // The field has to exist before the features are made: each feature takes its fields from the
    // layer definition, and SetField below looks the field up by name.
    layer->CreateField(&role);
    for (const JunctionFeatureData& j : d.junctions.points) {
        OGRFeature feature(layer->GetLayerDefn());
        OGRPoint point(j.point.x, j.point.y);
        feature.SetGeometry(&point);
        // Stored as the plain number of the enumerator; ReadClass casts the number back.
        feature.SetField("AncillaryRole", int(j.role));
        feature.SetFID(j.objectId);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
}

/// Reads a class back from the GeoPackage as the loader takes it.
FeatureClassData ReadClass(GDALDataset& ds, std::int32_t classId, const std::string& name)
{
    OGRLayer* layer = ds.GetLayerByName(name.c_str());
    // wkbFlatten drops the Z and M flags from the type, so a line layer with heights still counts
    // as lines. A layer of another type is read as points.
    FeatureClassData c{classId, name, wkbFlatten(layer->GetGeomType()) == wkbLineString, {}, {}};
    layer->ResetReading();
    while (OGRFeature* raw = layer->GetNextFeature()) {
        // GetNextFeature hands the feature over to the caller, so it is owned here and freed at
        // the end of each pass.
        std::unique_ptr<OGRFeature> feature(raw);
        // The geometry belongs to the feature and goes with it, which is why the coordinates are
        // copied out below and no pointer is kept.
        const OGRGeometry* g = feature->GetGeometryRef();
        if (c.lines) {
            const auto* line = g->toLineString();
            Polyline vertices;
            for (int i = 0; i < line->getNumPoints(); ++i)
                vertices.push_back({line->getX(i), line->getY(i)});
            c.edges.push_back({std::int32_t(feature->GetFID()), std::move(vertices)});
        } else {
            const auto* point = g->toPoint();
            c.points.push_back({std::int32_t(feature->GetFID()),
                                {point->getX(), point->getY()},
                                AncillaryRole(feature->GetFieldAsInteger("AncillaryRole"))});
        }
    }
    return c;
}

// Compares by element id and not just by shape: a network with the same topology but renumbered
// junctions or edges does not pass. The tolerance and the weight values are compared exactly, so a
// store must not round them.
void ExpectSameNetwork(const GeometricNetwork& a, const GeometricNetwork& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.FeatureDatasetName(), b.FeatureDatasetName());
    EXPECT_EQ(a.SnapTolerance(), b.SnapTolerance());
    // Stops here on different sizes, because the loop indexes both lists with the same i.
    ASSERT_EQ(a.Classes().size(), b.Classes().size());
    for (std::size_t i = 0; i < a.Classes().size(); ++i) {
        EXPECT_EQ(a.Classes()[i].classId, b.Classes()[i].classId);
        EXPECT_EQ(a.Classes()[i].name, b.Classes()[i].name);
        EXPECT_EQ(a.Classes()[i].featureType, b.Classes()[i].featureType);
    }
    const LogicalNetwork &x = a.Logical(), &y = b.Logical();
    // With the id lists equal, ids taken from x can be looked up in y in the loops below.
    ASSERT_EQ(x.Elements(ElementType::Junction), y.Elements(ElementType::Junction));
    ASSERT_EQ(x.Elements(ElementType::Edge), y.Elements(ElementType::Edge));
    for (Eid j : x.Elements(ElementType::Junction)) {
        EXPECT_EQ(x.Owner(ElementType::Junction, j), y.Owner(ElementType::Junction, j));
        EXPECT_EQ(x.JunctionPosition(j), y.JunctionPosition(j));
        EXPECT_EQ(x.JunctionRole(j), y.JunctionRole(j));
        // Copied into vectors to be compared as a whole, so the order of the edges around a
        // junction has to survive as well.
        const auto ea = x.AdjacentEdges(j), eb = y.AdjacentEdges(j);
        EXPECT_EQ(std::vector<Eid>(ea.begin(), ea.end()), std::vector<Eid>(eb.begin(), eb.end()));
    }
    for (Eid e : x.Elements(ElementType::Edge)) {
        EXPECT_EQ(x.Owner(ElementType::Edge, e), y.Owner(ElementType::Edge, e));
        EXPECT_EQ(x.FromJunction(e), y.FromJunction(e));
        EXPECT_EQ(x.ToJunction(e), y.ToJunction(e));
        EXPECT_EQ(x.GetFlowDirection(e), y.GetFlowDirection(e));
    }
    ASSERT_EQ(x.Weights().size(), y.Weights().size());
    // Weights are found by name, but the index from x is used to read both sides, so a weight also
    // has to come back under its old index. The values compared are those of the edges.
    for (const NetworkWeight& w : x.Weights()) {
        ASSERT_NE(y.WeightByName(w.name), nullptr);
        for (Eid e : x.Elements(ElementType::Edge))
            EXPECT_EQ(x.WeightValue(w.index, ElementType::Edge, e),
                      y.WeightValue(w.index, ElementType::Edge, e));
    }
}

// Builds the network from what the file holds and not from the drainage in memory, so the ids and
// coordinates have already been through GeoPackage once when the loader sees them.
std::shared_ptr<GeometricNetwork> BuildFromGeoPackage(const std::string& path,
                                                      NetworkCatalog& catalog)
{
    Dataset ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
    // ASSERT_TRUE cannot be used here: it returns without a value, and this function returns a
    // network.
    EXPECT_TRUE(ds);
    NetworkLoader loader(catalog);
    loader.SetFeatureDatasetName("Hydrography");
    loader.SetNetworkName("Drainage");
    loader.SetSnapTolerance(kTolerance);
    loader.AddFeatureClass(ReadClass(*ds, kSimpleEdgeClass, "DrainageLine"),
                           FeatureType::SimpleEdge);
    loader.AddFeatureClass(ReadClass(*ds, kComplexEdgeClass, "NerinEdge"),
                           FeatureType::ComplexEdge);
    loader.AddFeatureClass(ReadClass(*ds, kJunctionClass, "DrainagePoint"),
                           FeatureType::SimpleJunction);
    auto network = loader.LoadNetwork();
    network->Logical().EstablishFlowDirection();
    // The index handed back by AddWeight is the handle under which the loop sets each edge's
    // value.
    const std::int32_t length = network->Logical().AddWeight("Length", 3).index;
    for (Eid e : network->Logical().Elements(ElementType::Edge))
        network->Logical().SetWeightValue(length, ElementType::Edge, e,
                                          network->EdgeElementLength(e));
    return network;
}

// Runs once on a plain tree and once with a loop and a separate part; withLoop switches both on
// together.
TEST(NetworkStoreGeoPackage, BuildsFromTheFileAndSurvivesReopening)
{
    for (const bool withLoop : {false, true}) {
        SCOPED_TRACE(withLoop ? "loop and isolated part" : "dendritic");
        testkit::TempFolder folder("qvnet");
        const std::string path = (folder / "drainage.gpkg").string();
        const Drainage d = MakeDrainage(7, 8, 6, withLoop, withLoop);
        WriteGeoPackage(path, d);
        NetworkCatalog catalog;
        auto built = BuildFromGeoPackage(path, catalog);
        // The store lasts for this statement only. The load below opens another one, so what it
        // returns comes from the file and not from anything the saving store had kept.
        NetworkStore::OpenGeoPackage(path)->Save(*built);

        NetworkCatalog reopened;
        NetworkStore::OpenGeoPackage(path)->LoadAll(reopened);
        ASSERT_EQ(reopened.Networks().size(), 1u);
        // The network was named "Drainage"; finding it as "drainage" shows that the lookup ignores
        // case.
        auto loaded = reopened.FindNetwork("drainage");
        ASSERT_TRUE(loaded);
        ExpectSameNetwork(*built, *loaded);
        EXPECT_EQ(loaded->OrphanJunctionIds(), built->OrphanJunctionIds());

        // Traces of the stored network equal the reference over its edges.
        const std::vector<PlainEdge> edges = PlainEdges(loaded->Logical());
        // Each junction serves once as the origin, with a new solver each time so that no origin
        // carries over from the pass before.
        for (Eid origin : loaded->Logical().Elements(ElementType::Junction)) {
            const ElementOwner owner = loaded->Logical().Owner(ElementType::Junction, origin);
            TraceFlowSolver solver(loaded->Logical());
            // The origin is given by its owner, the class, object and sub id, so this also depends
            // on the owners having been loaded correctly.
            solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});
            const TraceResult up =
                solver.FindFlowElements(FlowMethod::Upstream, FlowElements::JunctionsAndEdges);
            ASSERT_EQ(up.edges, Reference(edges, origin, FlowMethod::Upstream, false).edges);
        }

        // A feature may be cut into several edge elements; the first piece is enough here, since
        // the line is missing for the feature as a whole.
        const Eid firstEdge = loaded->Logical().ElementsOfFeature(
            ElementType::Edge, kSimpleEdgeClass, d.simpleLines.edges.front().objectId)[0];
        // The tables bring back the topology without the lines, so asking for a geometry before
        // AttachEdgeGeometry has to be an error that names the feature, its class and the network.
        try {
            loaded->EdgeElementGeometry(firstEdge);
            ADD_FAILURE() << "a line that was never read";
        } catch (const Error& e) {
            EXPECT_EQ(e.Description(), "The line of the feature " +
                                           std::to_string(d.simpleLines.edges.front().objectId) +
                                           " of DrainageLine has not been read for network "
                                           "Drainage.");
        }
        // The lines come back from the feature classes; the pieces fall where they were.
        Dataset ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
        ASSERT_TRUE(ds);
        for (const auto& [classId, name] : {std::pair{kSimpleEdgeClass, "DrainageLine"},
                                            std::pair{kComplexEdgeClass, "NerinEdge"}})
            for (const EdgeFeatureData& e : ReadClass(*ds, classId, name).edges)
                loaded->AttachEdgeGeometry(classId, e.objectId, e.line);
        // A piece cut at the wrong place along its line would show here as a different length.
        for (Eid e : loaded->Logical().Elements(ElementType::Edge))
            EXPECT_NEAR(loaded->EdgeElementLength(e), built->EdgeElementLength(e), kTolerance);
        // Still a plain GeoPackage: its registered contents are the three classes, and GDAL
        // sees our tables only as unregistered attribute tables.
        int spatial = 0;
        // Each comparison adds 0 or 1. The two line layers and the junction layer give 1 + 1 + 1 =
        // 3, and a table without geometry reports wkbNone and adds 0.
        for (int i = 0; i < ds->GetLayerCount(); ++i)
            spatial += ds->GetLayer(i)->GetGeomType() != wkbNone;
        EXPECT_EQ(spatial, 3);
        // A result layer belongs to the dataset and has to go back through ReleaseResultSet. The
        // deleter refers to ds, which is declared earlier and therefore still open when the
        // deleter runs.
        std::unique_ptr<OGRLayer, std::function<void(OGRLayer*)>> contents(
            ds->ExecuteSQL("SELECT count(*) FROM gpkg_contents", nullptr, nullptr),
            [&](OGRLayer* l) { ds->ReleaseResultSet(l); });
        ASSERT_TRUE(contents);
        std::unique_ptr<OGRFeature> count(contents->GetNextFeature());
        // One row for each of the three feature classes; a network table registered as contents
        // would raise the count.
        EXPECT_EQ(count->GetFieldAsInteger(0), 3);
    }
}

TEST(NetworkStoreGeoPackage, AFailedSaveLeavesTheStoredNetworkAsItWas)
{
    testkit::TempFolder folder("qvnet");
    const std::string path = (folder / "drainage.gpkg").string();
    WriteGeoPackage(path, MakeDrainage(3, 5, 5, false, false));
    NetworkCatalog catalog;
    auto network = BuildFromGeoPackage(path, catalog);
    auto store = NetworkStore::OpenGeoPackage(path);
    store->Save(*network);

    // The next save fails half-way: after the old rows are gone and the elements are written.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // RAISE(ABORT) undoes just the statement that hit it and leaves the surrounding transaction
    // open. The rows deleted and inserted before edge 7 come back only if Save itself rolls its
    // transaction back.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TRIGGER refuse_edge BEFORE INSERT ON qvnet_edges WHEN NEW.eid = 7 "
                     "BEGIN SELECT RAISE(ABORT, 'edge 7 refused'); END",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // The trigger is part of the file, so it stays in force for the store's connection after this
    // one is closed.
    sqlite3_close(db);
    // Marks the new state: an Indeterminate edge found in the tables later can only have come from
    // the refused save. This works because the first save of this tree without loops stored no
    // such edge.
    for (Eid e : network->Logical().Elements(ElementType::Edge))
        network->Logical().SetFlowDirection(e, FlowDirection::Indeterminate);
    try {
        store->Save(*network);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errors::kDatabase);
        EXPECT_EQ(e.Description(), "The network tables of the GeoPackage " + path +
                                       " could not be used: edge 7 refused.");
    }
    // Loading through the store that has just failed also shows that it can still be used
    // afterwards.
    auto stored = store->Load("Drainage");
    for (Eid e : stored->Logical().Elements(ElementType::Edge))
        EXPECT_NE(stored->Logical().GetFlowDirection(e), FlowDirection::Indeterminate);
    // Guards against the other half of the damage, old edges deleted and not put back.
    EXPECT_EQ(stored->Logical().ElementCount(ElementType::Edge),
              network->Logical().ElementCount(ElementType::Edge));

    // The trigger fires on inserts, so it does not get in the way of removing the network.
    store->Remove("Drainage");
    EXPECT_TRUE(store->NetworkNames().empty());
}

// Each case has to fail with an exact error number and an exact text, path included.
TEST(NetworkStoreGeoPackage, RefusesWhatIsNoGeoPackageOrNoNetwork)
{
    testkit::TempFolder folder("qvnet");
    const std::string plain = (folder / "plain.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(plain.c_str(), &db), SQLITE_OK);
    // SQLite writes the file with the first change, so the table makes this a real database that
    // merely lacks what a GeoPackage must hold.
    sqlite3_exec(db, "CREATE TABLE t (a)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string missing = (folder / "missing.gpkg").string();
    const std::string gpkg = (folder / "empty.gpkg").string();
    // Nothing is saved to this file, so it is a GeoPackage without a network, as the last two
    // cases need it.
    WriteGeoPackage(gpkg, Drainage{});

    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t number;
        std::string message;
    };
    // The lambdas capture the paths by reference, so the cases must not outlive this test body.
    const std::vector<Case> cases{
        {"plain SQLite", [&] { NetworkStore::OpenGeoPackage(plain); }, errors::kInvalidArgument,
         plain + " is not a GeoPackage."},
        {"missing file", [&] { NetworkStore::OpenGeoPackage(missing); }, errors::kIo,
         "The GeoPackage " + missing + " cannot be opened: unable to open database file."},
        {"unknown network", [&] { NetworkStore::OpenGeoPackage(gpkg)->Load("Quellith"); },
         errors::kNotFound, "There is no network Quellith in the GeoPackage " + gpkg + "."},
        {"remove unknown", [&] { NetworkStore::OpenGeoPackage(gpkg)->Remove("Quellith"); },
         errors::kNotFound, "There is no network Quellith in the GeoPackage " + gpkg + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Description(), c.message);
        }
    }
    // SQLite's plain open creates a file that is not there, so this checks that the failed attempt
    // left nothing behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(NetworkStorePostgres, SurvivesReconnecting)
{
    const char* connection = std::getenv("QV_TEST_PG");
    if (!connection)
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    // Declared before the stores, so it is destroyed after them and the schema guard outlasts the
    // connections that work in it.
    const testkit::TestSchema guard;
    const std::string& schema = guard.Name();
    testkit::TempFolder folder("qvnet");
    const std::string path = (folder / "drainage.gpkg").string();
    // The GeoPackage is merely the source of the classes here; the network is stored in
    // PostgreSQL.
    WriteGeoPackage(path, MakeDrainage(11, 8, 6, true, true));
    NetworkCatalog catalog;
    auto built = BuildFromGeoPackage(path, catalog);
    NetworkStore::OpenPostgres(connection, schema)->Save(*built);
    NetworkStore::OpenPostgres(connection, schema)->Save(*built); // replaces, does not add
    auto store = NetworkStore::OpenPostgres(connection, schema);
    // Two saves under one name must leave a single entry.
    EXPECT_EQ(store->NetworkNames(), std::vector<std::string>{"Drainage"});
    ExpectSameNetwork(*built, *store->Load("Drainage"));
    store->Remove("Drainage");
    EXPECT_TRUE(store->NetworkNames().empty());
}

} // namespace
} // namespace platform::network
