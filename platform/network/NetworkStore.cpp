/*
 * Keeps networks in a set of SQL tables and rebuilds them from there, through a session that hides
 * which database is behind it. Save flattens a network into rows under one numeric network id, and
 * Load replays those rows into a new network in the order its parts depend on each other.
 * m_tablesReady is the state the methods share: writers that may need the tables call CreateTables
 * first, while the other methods treat a false flag as an empty store. Class ids live in a table
 * of their own that belongs to no network, so they outlast the networks that use them.
 */
#include "platform/network/NetworkStore.h"

#include "platform/com/Error.h"
#include "platform/network/SqlSession.h"

#include <cctype>

namespace platform::network
{

namespace
{

constexpr const char* kSource = "NetworkStore";
// These are bare names. Statements built as text pass them through the session's TableName, while
// BulkInsert is given them as they are.
constexpr const char* kNetworks = "qvnet_networks";
constexpr const char* kClasses = "qvnet_classes";
constexpr const char* kWeights = "qvnet_weights";
constexpr const char* kElements = "qvnet_elements";
constexpr const char* kEdges = "qvnet_edges";
constexpr const char* kWeightValues = "qvnet_weight_values";
// Has no network_id column, so it is left out of the table lists that Save and Remove clear.
constexpr const char* kClassIds = "qvnet_class_ids";

// std::get does not convert: a value of another type throws std::bad_variant_access. The letters
// given to Query must therefore match the reader used on each column: i for Int, d for Real, s for
// Text.
std::int64_t Int(const detail::SqlValue& v) { return std::get<std::int64_t>(v); }
double Real(const detail::SqlValue& v) { return std::get<double>(v); }
// Returns a reference into the row, so the row has to outlive its use.
const std::string& Text(const detail::SqlValue& v) { return std::get<std::string>(v); }

} // namespace

// The class id table is created last in CreateTables, within the same atomic block as the others,
// so finding it stands for the whole set being present.
NetworkStore::NetworkStore(std::unique_ptr<detail::SqlSession> session)
    : m_session(std::move(session))
{
    // A store on a workspace leaves the database as it is until it first writes there.
    if (!m_session->CreatesTablesOnWrite())
        CreateTables();
    else
        m_tablesReady = m_session->TableExists(kClassIds);
}

// Defined here, where SqlSession is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete the session.
NetworkStore::~NetworkStore() = default;

std::unique_ptr<NetworkStore> NetworkStore::OpenGeoPackage(const std::string& path)
{
    // The constructor is private, which std::make_unique could not reach, so the object is created
    // with new directly.
    return std::unique_ptr<NetworkStore>(new NetworkStore(detail::OpenSqlite(path)));
}

std::unique_ptr<NetworkStore> NetworkStore::OpenWorkspace(std::shared_ptr<gdb::Workspace> workspace)
{
    return std::unique_ptr<NetworkStore>(
        new NetworkStore(detail::OpenWorkspace(std::move(workspace))));
}

std::unique_ptr<NetworkStore> NetworkStore::OpenPostgres(const std::string& connection,
                                                         const std::string& schema)
{
    return std::unique_ptr<NetworkStore>(
        new NetworkStore(detail::OpenPostgres(connection, schema)));
}

void NetworkStore::CreateTables()
{
    // Later calls cost only this test. The flag must be correct for that reason, and Revalidate
    // exists to correct it after a rollback.
    if (m_tablesReady)
        return;
    auto& s = *m_session;
    const std::string text = " TEXT NOT NULL", integer = " INTEGER NOT NULL",
                      real = " DOUBLE PRECISION NOT NULL";
    s.Atomic([&] {
        s.Execute("CREATE TABLE IF NOT EXISTS " + s.TableName(kNetworks) + " (network_id" +
                  integer + " PRIMARY KEY, name" + text + " UNIQUE, feature_dataset" + text +
                  ", network_type" + integer + ", snap_tolerance" + real + ", orphan_class_id" +
                  integer + ", next_orphan_id" + integer + ")");
        // The ordinal records a class's position in the network, which Load needs to add the
        // classes in the same order.
        s.Execute("CREATE TABLE IF NOT EXISTS " + s.TableName(kClasses) + " (network_id" + integer +
                  ", ordinal" + integer + ", class_id" + integer + ", class_name" + text +
                  ", feature_type" + integer + ", snapping" + integer + ", orphan" + integer +
                  ", PRIMARY KEY (network_id, ordinal))");
        s.Execute("CREATE TABLE IF NOT EXISTS " + s.TableName(kWeights) + " (network_id" + integer +
                  ", weight_index" + integer + ", name" + text + ", weight_type" + integer +
                  ", PRIMARY KEY (network_id, weight_index))");
        // The kind is part of the key because junctions and edges are numbered separately:
        // junction 1 and edge 1 of a network are two rows.
        s.Execute("CREATE TABLE IF NOT EXISTS " + s.TableName(kElements) + " (network_id" +
                  integer + ", eid" + integer + ", kind" + integer + ", class_id" + integer +
                  ", object_id" + integer + ", sub_id" + integer + ", x" + real + ", y" + real +
                  ", ancillary_role" + integer + ", PRIMARY KEY (network_id, kind, eid))");
        // Holds edges alone, so network and element id are enough as a key.
        s.Execute("CREATE TABLE IF NOT EXISTS " + s.TableName(kEdges) + " (network_id" + integer +
                  ", eid" + integer + ", from_junction" + integer + ", to_junction" + integer +
                  ", flow_direction" + integer + ", PRIMARY KEY (network_id, eid))");
        s.Execute("CREATE TABLE IF NOT EXISTS " + s.TableName(kWeightValues) + " (network_id" +
                  integer + ", weight_index" + integer + ", kind" + integer + ", eid" + integer +
                  ", value" + real + ", PRIMARY KEY (network_id, weight_index, kind, eid))");
        s.Execute("CREATE TABLE IF NOT EXISTS " + s.TableName(kClassIds) + " (class_key" + text +
                  " PRIMARY KEY, class_id" + integer + ")");
    });
    // Set only after the block has succeeded; if it throws, the flag stays false and the next
    // write tries again.
    m_tablesReady = true;
}

void NetworkStore::Save(const GeometricNetwork& network)
{
    auto& s = *m_session;
    const std::string name = network.Name();
    const LogicalNetwork& logical = network.Logical();
    // Has to come before the lookup below, which already reads the networks table.
    CreateTables();
    s.Atomic([&] {
        // A network saved again keeps its id; a new one takes the next.
        const auto known = s.Query(
            "SELECT network_id FROM " + s.TableName(kNetworks) + " WHERE name = ?", {name}, "i");
        // MAX over an empty table is NULL, which COALESCE turns into 0, so the first network gets
        // id 1. With ids 1, 2 and 5 stored, the next is 6.
        const std::int64_t id = known.empty()
                                    ? Int(s.Query("SELECT COALESCE(MAX(network_id), 0) + 1 FROM " +
                                                      s.TableName(kNetworks),
                                                  {}, "i")[0][0])
                                    : Int(known[0][0]);
        // The old rows go before the new ones are inserted, or the primary keys would collide. For
        // a new network this deletes nothing. Being in the same atomic block as the inserts, the
        // deletion is undone if one of them fails.
        for (const char* table : {kNetworks, kClasses, kWeights, kElements, kEdges, kWeightValues})
            s.Execute("DELETE FROM " + s.TableName(table) + " WHERE network_id = ?", {id});
        s.Execute("INSERT INTO " + s.TableName(kNetworks) +
                      " (network_id, name, feature_dataset, network_type, snap_tolerance, "
                      "orphan_class_id, next_orphan_id) VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {id, name, network.FeatureDatasetName(), std::int64_t(network.NetworkType()),
                   network.SnapTolerance(), std::int64_t(network.OrphanJunctionClassId()),
                   std::int64_t(network.NextOrphanId())});
        const auto& classes = network.Classes();
        // One cursor serves several of the bulk inserts below. The callbacks capture it by
        // reference and advance it one row per call, returning false when the list is used up, so
        // it must be set back to 0 before each list.
        std::size_t at = 0;
        s.BulkInsert(kClasses,
                     {"network_id", "ordinal", "class_id", "class_name", "feature_type", "snapping",
                      "orphan"},
                     [&](detail::SqlRow& row) {
                         if (at == classes.size())
                             return false;
                         // Taken before at is advanced in the row below, so the class and the
                         // ordinal written with it belong to the same position.
                         const NetworkClass& c = classes[at];
                         row = {id,
                                std::int64_t(at++),
                                std::int64_t(c.classId),
                                c.name,
                                std::int64_t(c.featureType),
                                std::int64_t(c.snapping),
                                std::int64_t(c.orphanJunctions)};
                         return true;
                     });
        // The weight values further down are stored under the position in this list, not under
        // w.index, so the two must agree for Load to assign values to the right weight.
        const auto& weights = logical.Weights();
        at = 0;
        s.BulkInsert(kWeights, {"network_id", "weight_index", "name", "weight_type"},
                     [&](detail::SqlRow& row) {
                         if (at == weights.size())
                             return false;
                         const NetworkWeight& w = weights[at++];
                         row = {id, std::int64_t(w.index), w.name, std::int64_t(w.type)};
                         return true;
                     });

        // Both lists are read once and shared by the element, edge and weight value inserts.
        const std::vector<Eid> junctions = logical.Elements(ElementType::Junction);
        const std::vector<Eid> edges = logical.Elements(ElementType::Edge);
        at = 0;
        s.BulkInsert(
            kElements,
            {"network_id", "eid", "kind", "class_id", "object_id", "sub_id", "x", "y",
             "ancillary_role"},
            [&](detail::SqlRow& row) {
                // The two lists are walked as one sequence, junctions first. With 3 junctions and
                // 2 edges, positions 0 to 2 are junctions, 3 and 4 are edges 0 and 1 of their
                // list, and 5 ends the insert.
                if (at == junctions.size() + edges.size())
                    return false;
                const bool junction = at < junctions.size();
                const Eid eid = junction ? junctions[at] : edges[at - junctions.size()];
                ++at;
                const ElementType type = junction ? ElementType::Junction : ElementType::Edge;
                const ElementOwner owner = logical.Owner(type, eid);
                // An edge has no position of its own, but the columns are NOT NULL, so it is
                // stored with 0, 0; Load does not read them for edges.
                const Point p = junction ? logical.JunctionPosition(eid) : Point{};
                row = {id,
                       std::int64_t(eid),
                       std::int64_t(type),
                       std::int64_t(owner.classId),
                       std::int64_t(owner.objectId),
                       std::int64_t(owner.subId),
                       p.x,
                       p.y,
                       std::int64_t(junction ? logical.JunctionRole(eid) : AncillaryRole::None)};
                return true;
            });
        at = 0;
        // Holds only what is particular to edges. The owner went into the element table under kind
        // 2, and Load joins the two again.
        s.BulkInsert(kEdges,
                     {"network_id", "eid", "from_junction", "to_junction", "flow_direction"},
                     [&](detail::SqlRow& row) {
                         if (at == edges.size())
                             return false;
                         const Eid e = edges[at++];
                         row = {id, std::int64_t(e), std::int64_t(logical.FromJunction(e)),
                                std::int64_t(logical.ToJunction(e)),
                                std::int64_t(logical.GetFlowDirection(e))};
                         return true;
                     });
        // Only the values that differ from the default 0.
        std::size_t weight = 0, element = 0;
        s.BulkInsert(kWeightValues, {"network_id", "weight_index", "kind", "eid", "value"},
                     [&](detail::SqlRow& row) {
                         // The loops are resumed, not restarted, on each call, because weight and
                         // element live outside the callback. If weight 0 has the values 0, 5, 0,
                         // the first call returns the 5 with element at 2; the second call passes
                         // the last 0, moves to weight 1 and starts again at element 0.
                         for (; weight < weights.size(); ++weight, element = 0) {
                             while (element < junctions.size() + edges.size()) {
                                 const bool junction = element < junctions.size();
                                 const Eid eid = junction ? junctions[element]
                                                          : edges[element - junctions.size()];
                                 // Advanced before the value is tested, so that returning a row
                                 // does not offer the same element again on the next call.
                                 ++element;
                                 const ElementType type =
                                     junction ? ElementType::Junction : ElementType::Edge;
                                 const double value =
                                     logical.WeightValue(std::int32_t(weight), type, eid);
                                 if (value != 0.0) {
                                     row = {id, std::int64_t(weight), std::int64_t(type),
                                            std::int64_t(eid), value};
                                     return true;
                                 }
                             }
                         }
                         return false;
                     });
    });
}

std::vector<std::string> NetworkStore::NetworkNames() const
{
    std::vector<std::string> names;
    // Without tables there is nothing stored, which is an empty list here, whereas Load and Remove
    // throw for a name they cannot find.
    if (!m_tablesReady)
        return names;
    for (const auto& row : m_session->Query(
             "SELECT name FROM " + m_session->TableName(kNetworks) + " ORDER BY name", {}, "s"))
        names.push_back(Text(row[0]));
    return names;
}

// Rebuilds the network from the outside in: definition, classes, weights, junctions, edges, then
// weight values. Edges refer to junctions by id, and weight values refer to both a weight and an
// element, so the later steps rely on the earlier ones.
std::shared_ptr<GeometricNetwork> NetworkStore::Load(const std::string& name) const
{
    auto& s = *m_session;
    if (!m_tablesReady)
        throw Error(errors::kNotFound, kSource,
                    "There is no network " + name + " in " + s.Describe() + ".");
    // The type letters follow the column order, one letter for each column; network_id is the
    // fifth, hence index 4 below.
    const auto definition = s.Query("SELECT feature_dataset, snap_tolerance, orphan_class_id, "
                                    "next_orphan_id, network_id FROM " +
                                        s.TableName(kNetworks) + " WHERE name = ?",
                                    {name}, "sdiii");
    if (definition.empty())
        throw Error(errors::kNotFound, kSource,
                    "There is no network " + name + " in " + s.Describe() + ".");
    const std::int64_t id = Int(definition[0][4]);
    auto network = std::make_shared<GeometricNetwork>(
        name, Text(definition[0][0]), Real(definition[0][1]), std::int32_t(Int(definition[0][2])));
    // The orphan junction class is skipped because its id has already gone to the constructor;
    // adding its row as well would enter it as an ordinary class.
    for (const auto& row : s.Query("SELECT class_id, class_name, feature_type, snapping FROM " +
                                       s.TableName(kClasses) +
                                       " WHERE network_id = ? AND orphan = 0 ORDER BY ordinal",
                                   {id}, "isii"))
        network->AddClass({std::int32_t(Int(row[0])), Text(row[1]), FeatureType(Int(row[2])),
                           Int(row[3]) != 0, false});
    LogicalNetwork& logical = network->Logical();
    // AddWeight is given no index, so the rows have to arrive in index order for the stored weight
    // values to meet their weights again.
    for (const auto& row : s.Query("SELECT name, weight_type FROM " + s.TableName(kWeights) +
                                       " WHERE network_id = ? ORDER BY weight_index",
                                   {id}, "si"))
        logical.AddWeight(Text(row[0]), std::int32_t(Int(row[1])));

    // Kind 1 is the stored code of ElementType::Junction, and 2 in the next query that of
    // ElementType::Edge.
    const auto elements =
        s.Query("SELECT eid, class_id, object_id, sub_id, x, y, ancillary_role FROM " +
                    s.TableName(kElements) + " WHERE network_id = ? AND kind = 1 ORDER BY eid",
                {id}, "iiiiddi");
    logical.Reserve(elements.size(), 0);
    for (const auto& row : elements)
        logical.RestoreJunction(
            Eid(Int(row[0])),
            {std::int32_t(Int(row[1])), std::int32_t(Int(row[2])), std::int32_t(Int(row[3]))},
            {Real(row[4]), Real(row[5])}, AncillaryRole(Int(row[6])));
    // The condition on kind is essential: the edge table has no such column, so without it
    // junction 5 would be joined to the row of edge 5. As an inner join, it yields only edges
    // present in both tables.
    const auto edges =
        s.Query("SELECT e.eid, e.class_id, e.object_id, e.sub_id, g.from_junction, g.to_junction, "
                "g.flow_direction FROM " +
                    s.TableName(kElements) + " e JOIN " + s.TableName(kEdges) +
                    " g ON g.network_id = e.network_id AND g.eid = e.eid WHERE e.network_id = ? "
                    "AND e.kind = 2 "
                    "ORDER BY e.eid",
                {id}, "iiiiiii");
    for (const auto& row : edges)
        logical.RestoreEdge(
            Eid(Int(row[0])),
            {std::int32_t(Int(row[1])), std::int32_t(Int(row[2])), std::int32_t(Int(row[3]))},
            Eid(Int(row[4])), Eid(Int(row[5])), FlowDirection(Int(row[6])));
    // Save leaves zero values out, so an element without a row here keeps the default. The order
    // of the rows does not matter, as each names its own weight and element.
    for (const auto& row : s.Query("SELECT weight_index, kind, eid, value FROM " +
                                       s.TableName(kWeightValues) + " WHERE network_id = ?",
                                   {id}, "iiid"))
        logical.SetWeightValue(std::int32_t(Int(row[0])), ElementType(Int(row[1])),
                               Eid(Int(row[2])), Real(row[3]));
    // Runs once the junctions and edges have been restored, since it works on the finished logical
    // network.
    network->AttachJunctions();
    // Continues the orphan numbering where the saved network stood, instead of starting it afresh.
    network->SetNextOrphanId(std::int32_t(Int(definition[0][3])));
    return network;
}

void NetworkStore::LoadAll(NetworkCatalog& catalog) const
{
    // The networks are added one by one, so if a Load throws, those before it remain in the
    // catalog.
    for (const std::string& name : NetworkNames())
        catalog.Add(Load(name));
}

std::int32_t NetworkStore::ClassIdOf(const std::string& className)
{
    auto& s = *m_session;
    std::string key = className;
    // Lower case is the stored form, so "Roads" and "ROADS" both become "roads" and share an id.
    // The change is made byte by byte, and the cast keeps bytes above 127 valid for std::tolower.
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::int32_t classId = 0;
    CreateTables();
    // Lookup and insert form one unit, so the largest id read and the row based on it belong to
    // the same transaction.
    s.Atomic([&] {
        const auto found = s.Query(
            "SELECT class_id FROM " + s.TableName(kClassIds) + " WHERE class_key = ?", {key}, "i");
        if (!found.empty()) {
            classId = std::int32_t(Int(found[0][0]));
            // Leaves only the lambda; the id found is returned at the end of the method.
            return;
        }
        const auto largest =
            s.Query("SELECT COALESCE(MAX(class_id), 0) FROM " + s.TableName(kClassIds), {}, "i");
        // The first class gets 1; with 4 as the largest id stored, the next gets 5.
        classId = std::int32_t(Int(largest[0][0]) + 1);
        s.Execute("INSERT INTO " + s.TableName(kClassIds) + " (class_key, class_id) VALUES (?, ?)",
                  {key, std::int64_t(classId)});
    });
    return classId;
}

void NetworkStore::Remove(const std::string& name)
{
    auto& s = *m_session;
    if (!m_tablesReady)
        throw Error(errors::kNotFound, kSource,
                    "There is no network " + name + " in " + s.Describe() + ".");
    const auto known = s.Query(
        "SELECT network_id FROM " + s.TableName(kNetworks) + " WHERE name = ?", {name}, "i");
    if (known.empty())
        throw Error(errors::kNotFound, kSource,
                    "There is no network " + name + " in " + s.Describe() + ".");
    const std::int64_t id = Int(known[0][0]);
    // Clears the six tables that carry a network id. The class ids stay, so a class keeps its
    // number when a network using it is stored again.
    s.Atomic([&] {
        for (const char* table : {kNetworks, kClasses, kWeights, kElements, kEdges, kWeightValues})
            s.Execute("DELETE FROM " + s.TableName(table) + " WHERE network_id = ?", {id});
    });
}

void NetworkStore::Revalidate()
{
    // Other sessions had their tables made in the constructor, so their flag stands. Here a
    // rollback may have taken the tables away while the flag is still true, and CreateTables would
    // then return early and leave the next write without them.
    if (m_session->CreatesTablesOnWrite())
        m_tablesReady = m_session->TableExists(kClassIds);
}

bool NetworkStore::SetFlowDirection(const std::string& networkName, Eid edge, FlowDirection flow)
{
    // Does not create the tables: if they are absent, the edge cannot be stored, and the answer is
    // the same as for an unknown edge.
    if (!m_tablesReady)
        return false;
    auto& s = *m_session;
    // Whether the edge is stored tells the caller whether the network needs a save of its own.
    const auto stored = s.Query("SELECT g.flow_direction FROM " + s.TableName(kEdges) + " g JOIN " +
                                    s.TableName(kNetworks) +
                                    " n ON n.network_id = g.network_id WHERE n.name = ? AND "
                                    "g.eid = ?",
                                {networkName, std::int64_t(edge)}, "i");
    if (stored.empty())
        return false;
    // An unchanged direction is not written again, yet the result is still true, because it
    // reports that the edge is stored and not that a row changed. The edge table knows only
    // network ids, so the subquery finds the id by name; names are unique, so it gives a single
    // value.
    if (Int(stored[0][0]) != std::int64_t(flow))
        s.Execute("UPDATE " + s.TableName(kEdges) +
                      " SET flow_direction = ? WHERE eid = ? AND network_id = (SELECT network_id "
                      "FROM " +
                      s.TableName(kNetworks) + " WHERE name = ?)",
                  {std::int64_t(flow), std::int64_t(edge), networkName});
    return true;
}

} // namespace platform::network
