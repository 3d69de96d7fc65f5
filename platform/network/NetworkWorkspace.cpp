/*
 * Keeps the geometric networks of one geodatabase workspace in step with its feature classes.
 * Stored networks are loaded at construction; after that, row notices run through Follow into
 * Sync, which adds, moves or deletes the feature in the network in memory. Names of networks that
 * really changed gather in m_changed, and WriteChanged stores those networks when an edit session
 * is saved. When an operation or session is taken back, Reconcile reads the networks concerned
 * again and replays the edits and flow directions that still hold. While the class writes on its
 * own account m_writing is set, and the notices those writes cause are ignored.
 */
#include "platform/network/NetworkWorkspace.h"

#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/sys/OutputRun.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace platform::network
{

namespace
{

constexpr const char* kSource = "NetworkWorkspace";

// A workspace object let go of while a run is open: closing its connection then would wait for
// the lock the run's transaction holds on the same database, so the run keeps it to its end.
class HeldUntilRunEnds final : public sys::RunParticipant
{
  public:
    HeldUntilRunEnds(std::shared_ptr<gdb::Workspace> workspace, std::unique_ptr<NetworkStore> store)
        : m_store(std::move(store)), m_workspace(std::move(workspace))
    {
    }
    // There is nothing to commit or roll back; taking part in the run serves only to keep the two
    // objects alive.
    void Commit() override {}
    void Rollback() noexcept override {}

  private:
    std::unique_ptr<NetworkStore> m_store;
    std::shared_ptr<gdb::Workspace> m_workspace;
};

// Turns a shapefile folder away before a store is opened on it. The workspace must not be null,
// since its kind is read at once.
std::unique_ptr<NetworkStore> StoreOf(const std::shared_ptr<gdb::Workspace>& workspace)
{
    if (workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
        throw Error(errors::kNotSupported, kSource,
                    "Geometric networks need a geodatabase; " + workspace->PathName() +
                        " is a shapefile folder.");
    return NetworkStore::OpenWorkspace(workspace);
}

/// Marks the network's own writes for the time it makes them.
class Writing
{
  public:
    // Remembers the value found and puts that back, not false, so guards can nest. When Write
    // fails it calls Reconcile, which may set a second guard: that one finds true and leaves true,
    // and the notices stay ignored until Write's own guard ends.
    explicit Writing(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~Writing() { m_flag = m_was; }
    // A copy would put the flag back a second time, at the wrong moment.
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

  private:
    bool& m_flag;
    bool m_was;
};

// The result has no room for part boundaries, which is why Write compares and rewrites only shapes
// of a single part.
Polyline VerticesOf(const geometry::Geometry& shape)
{
    Polyline line;
    for (const geometry::Point& p : shape.Points())
        line.push_back({p.x, p.y});
    return line;
}

} // namespace

// The store is opened on m_workspace, so that member has to be set before m_store.
NetworkWorkspace::NetworkWorkspace(std::shared_ptr<gdb::Workspace> workspace)
    : m_workspace(std::move(workspace)), m_store(StoreOf(m_workspace))
{
    Load();
    // Networks stored before the classes kept their feature types get them now.
    for (const auto& network : m_catalog.Networks())
        SetFeatureTypes(*network, true);
    // Registered last: if an earlier step throws, the destructor does not run, and the workspace
    // would be left with an observer that no longer exists.
    m_workspace->AddRowObserver(*this);
}

NetworkWorkspace::~NetworkWorkspace() { m_workspace->RemoveRowObserver(*this); }

// Moves to another workspace object while the catalog and the tracked edits stay as they are, so
// the new object should stand for the same database.
void NetworkWorkspace::Observe(std::shared_ptr<gdb::Workspace> workspace)
{
    if (!workspace || workspace == m_workspace)
        return;
    // Opened before anything is changed, because StoreOf can throw; in that case the old workspace
    // is still the one observed.
    auto store = StoreOf(workspace);
    m_workspace->RemoveRowObserver(*this);
    // The old pair is kept in locals. Without an open run both are released on return, the store
    // first.
    auto previous = std::exchange(m_workspace, std::move(workspace));
    auto previousStore = std::exchange(m_store, std::move(store));
    m_workspace->AddRowObserver(*this);
    if (sys::OutputRun* run = sys::OutputRun::Current())
        run->Join(
            std::make_shared<HeldUntilRunEnds>(std::move(previous), std::move(previousStore)));
}

// The tables hold no lines, so these are attached from the feature classes after the topology has
// been loaded.
void NetworkWorkspace::Load()
{
    m_store->LoadAll(m_catalog);
    for (const auto& network : m_catalog.Networks())
        AttachLines(*network);
}

// Brings the named networks in memory back to what the tables hold, then applies the session's
// remaining edits on top. A network held but not stored is dropped, one stored but not held is
// added, one that is both gets new contents, and one that is neither is passed over.
void NetworkWorkspace::Reconcile(const std::set<std::string>& names)
{
    // Comes first, so that the names and networks below are read from the tables as they are now.
    m_store->Revalidate();
    const std::vector<std::string> storedNames = m_store->NetworkNames();
    for (const std::string& name : names) {
        const auto held = m_catalog.FindNetwork(name);
        const bool stored =
            std::find(storedNames.begin(), storedNames.end(), name) != storedNames.end();
        if (!stored) {
            if (held) {
                // held keeps the network alive after the catalog lets go of it, so its classes can
                // still be set back to simple ones.
                m_catalog.Delete(held->FeatureDatasetName(), held->Name());
                Writing writing(m_writing);
                SetFeatureTypes(*held, false);
            }
            continue;
        }
        std::shared_ptr<GeometricNetwork> loaded = m_store->Load(name);
        // Done on the fresh copy before the swap: if reading the lines fails, the network in use
        // is still whole. The swap then changes the contents of the existing object, so callers
        // who hold a pointer to it see the new state.
        AttachLines(*loaded);
        if (held)
            held->Swap(*loaded);
        else
            m_catalog.Add(std::move(loaded));
    }
    // The features edited since then, as the workspace now holds them, and the flow
    // directions set that still stand.
    for (const auto& [classIndex, objectId] : m_edited)
        SyncFeature(m_editedClasses[classIndex], objectId);
    // Runs in the order the directions were set, so the last one for an edge wins. The edge is
    // looked up by its owner because its element id may differ after reading again; an owner
    // without an edge gives 0 and is skipped.
    for (const FlowChange& change : m_flows) {
        const auto network = m_catalog.FindNetwork(change.network);
        if (!network)
            continue;
        if (const Eid edge = network->Logical().ElementOf(ElementType::Edge, change.owner))
            network->Logical().SetFlowDirection(edge, change.flow);
    }
}

// Gives each stored edge feature the line its pieces were cut from. That is the line as of the
// last write, which during a session may differ from the one in the feature class.
void NetworkWorkspace::AttachLines(GeometricNetwork& network)
{
    for (const NetworkClass& c : network.Classes()) {
        if (c.featureType != FeatureType::SimpleEdge && c.featureType != FeatureType::ComplexEdge)
            continue;
        std::map<std::int32_t, Polyline> lines;
        for (EdgeFeatureData& e : ReadFeatureClass(c.name).edges)
            lines[e.objectId] = std::move(e.line);
        // Puts the lines from before the session's edits over the present ones. Say feature 12 was
        // stored with line A and has been moved to B: the class yields B, m_savedLines holds A,
        // and A is attached because the stored pieces belong to it. Reconcile then moves the
        // feature to B. A feature deleted in the session gets its old line back here too. An empty
        // entry means that the network had no such feature.
        for (const auto& [key, line] : m_savedLines)
            if (key.first == c.classId && line)
                lines[key.second] = *line;
        // Lines of features that have no edge in this network are left out.
        for (const auto& [objectId, line] : lines)
            if (!network.Logical()
                     .ElementsOfFeature(ElementType::Edge, c.classId, objectId)
                     .empty())
                network.AttachEdgeGeometry(c.classId, objectId, line);
    }
}

// Marks the classes as members of a network, or as simple classes again when joined is false. The
// orphan junction class is passed over, as is a class that no longer exists.
void NetworkWorkspace::SetFeatureTypes(const GeometricNetwork& network, bool joined)
{
    for (const NetworkClass& c : network.Classes()) {
        if (c.orphanJunctions || !m_workspace->Exists(c.name, gdb::DatasetType::FeatureClass))
            continue;
        auto featureClass = m_workspace->OpenFeatureClass(c.name);
        // The cast carries the number over, so the two enumerations must keep the same values for
        // the same types.
        const auto type = joined ? gdb::FeatureType(c.featureType) : gdb::FeatureType::Simple;
        // Writes only on a difference, so a class that is already right is not touched when the
        // constructor runs through all networks.
        if (featureClass->GetFeatureType() != type)
            featureClass->SetFeatureType(type);
    }
}

// Reads a whole class into the loader's form, either as lines or as points. A class with another
// kind of shape is refused before any row is read.
FeatureClassData NetworkWorkspace::ReadFeatureClass(const std::string& className)
{
    auto featureClass = m_workspace->OpenFeatureClass(className);
    const auto shapeType = featureClass->ShapeType();
    if (shapeType != geometry::GeometryType::Point && shapeType != geometry::GeometryType::Polyline)
        throw Error(errors::kInvalidArgument, kSource,
                    "The class " + className + " holds neither points nor lines.");
    FeatureClassData data{m_store->ClassIdOf(className),
                          featureClass->Name(),
                          shapeType == geometry::GeometryType::Polyline,
                          {},
                          {}};
    auto cursor = featureClass->Search(nullptr, false);
    // Negative when the class has no such field; its points then all get the role None.
    const int role = cursor->GetFields().FindField("AncillaryRole");
    while (auto row = cursor->NextRow()) {
        const geometry::Geometry& shape = row->Shape();
        if (shape.IsEmpty())
            continue; // a feature without a shape takes no part in the network
        const auto oid = std::int32_t(row->OID());
        if (data.lines) {
            data.edges.push_back({oid, VerticesOf(shape)});
        } else {
            AncillaryRole ancillary = AncillaryRole::None;
            if (role >= 0) {
                const com::Variant value = row->Value(role);
                // A null or empty value is no number to convert, so it counts as None.
                if (!value.IsNull() && !value.IsEmpty())
                    ancillary = AncillaryRole(value.ToLong());
            }
            data.points.push_back({oid, {shape.AsPoint().x, shape.AsPoint().y}, ancillary});
        }
    }
    return data;
}

// Checks existence first and then asks the loader by class id and name alone; no features are read
// for this.
ClassCheck NetworkWorkspace::CanUseFeatureClass(const std::string& className)
{
    if (!m_workspace->Exists(className, gdb::DatasetType::FeatureClass))
        return ClassCheck::Unknown;
    NetworkLoader loader(m_catalog);
    return loader.CanUseFeatureClass({m_store->ClassIdOf(className), className, false, {}, {}});
}

std::shared_ptr<GeometricNetwork>
NetworkWorkspace::CreateNetwork(const std::string& featureDataset, const std::string& name,
                                double snapTolerance, const std::vector<NetworkClassSpec>& classes)
{
    NetworkLoader loader(m_catalog);
    loader.SetFeatureDatasetName(featureDataset);
    loader.SetNetworkName(name);
    loader.SetSnapTolerance(snapTolerance);
    loader.SetXYTolerance(
        m_workspace->FeatureDatasetSpatialReference(featureDataset)->XYTolerance());
    for (const NetworkClassSpec& spec : classes)
        loader.AddFeatureClass(ReadFeatureClass(spec.className), spec.featureType, spec.snapping);
    // The orphan junction class takes its name from the network: "Drainage" gives
    // "Drainage_Junctions". The loader needs the id now, although Write may only create the class
    // later.
    loader.SetOrphanJunctionClassId(m_store->ClassIdOf(name + "_Junctions"));
    auto network = loader.LoadNetwork();
    try {
        Write(*network);
        // Write's own guard ended when it returned, so the type changes need another.
        Writing writing(m_writing);
        SetFeatureTypes(*network, true);
    } catch (...) {
        // Write's failure handling may already have dropped the network through Reconcile. The
        // comparison makes sure that the entry deleted is this network and no other under the same
        // name.
        if (m_catalog.Network(featureDataset, name) == network)
            m_catalog.Delete(featureDataset, name);
        throw;
    }
    return network;
}

void NetworkWorkspace::Save(GeometricNetwork& network)
{
    Write(network);
    // Reached only when Write succeeds; after a failure the network stays due for writing.
    m_changed.erase(network.Name());
}

// Stores a network in four steps: the orphan junctions as rows of their class, the adjusted lines
// back into the edge classes, the new orphan ids into the network, and the network into the
// tables. All of it lies within one operation or session.
void NetworkWorkspace::Write(GeometricNetwork& network)
{
    Writing writing(m_writing);
    // Noted before the first change, so that a session ended without saving reads the network
    // again however far this write got.
    m_unsettled.insert(network.Name());
    const std::string orphanClass = network.OrphanJunctionClassName();
    // All or nothing: an operation of the open session, else a session of its own.
    std::unique_ptr<gdb::EditSession> session;
    std::unique_ptr<gdb::EditOperation> operation;
    if (m_workspace->IsBeingEdited()) {
        operation = std::make_unique<gdb::EditOperation>(m_workspace);
        // Save takes the name out of m_changed, but the open session can still be undone.
        // m_written keeps the network among those to read again in that case.
        m_written.insert(network.Name());
    } else {
        session = std::make_unique<gdb::EditSession>(m_workspace);
    }
    // Pairs of the orphan's id in the network and the row id it gets below.
    std::vector<std::pair<std::int32_t, std::int32_t>> renumbered;
    std::shared_ptr<gdb::FeatureClass> orphans;
    if (m_workspace->Exists(orphanClass, gdb::DatasetType::FeatureClass)) {
        orphans = m_workspace->OpenFeatureClass(orphanClass);
        // The class is emptied and filled again rather than compared row by row, so the junctions
        // may get new row ids. If orphan 4 lands in row 1, the pair {4, 1} records it.
        orphans->DeleteRows();
    } else {
        gdb::Fields fields;
        fields.Add(gdb::Field::MakeOid());
        fields.Add(gdb::Field::MakeShape(
            geometry::GeometryType::Point, false, false,
            m_workspace->FeatureDatasetSpatialReference(network.FeatureDatasetName())));
        orphans = m_workspace->CreateFeatureClass(
            orphanClass, fields, gdb::FeatureType::SimpleJunction, network.FeatureDatasetName());
    }
    const LogicalNetwork& logical = network.Logical();
    {
        auto insert = orphans->Insert(true);
        for (std::int32_t id : network.OrphanJunctionIds()) {
            const Eid junction =
                logical.ElementOf(ElementType::Junction, {network.OrphanJunctionClassId(), id, 0});
            const Point p = logical.JunctionPosition(junction);
            auto row = insert->CreateRowBuffer();
            row->SetShape(geometry::Geometry::MakePoint({p.x, p.y}));
            renumbered.push_back({id, std::int32_t(insert->InsertRow(*row))});
        }
        // The rows have to be written out, and the cursor closed with this block, before the other
        // classes are worked on.
        insert->Flush();
    }

    // Edge ends moved onto their junctions go back into single-part lines.
    for (const NetworkClass& c : network.Classes()) {
        if (c.featureType != FeatureType::SimpleEdge && c.featureType != FeatureType::ComplexEdge)
            continue;
        auto lines = m_workspace->OpenFeatureClass(c.name);
        auto cursor = lines->Update(nullptr, false);
        while (auto row = cursor->NextRow()) {
            // Features that take no part in the network keep their shape, and so do those with
            // several parts, which one vertex list could not describe.
            if (!network.HasFeature(c.classId, std::int32_t(row->OID())) ||
                row->Shape().PartCount() != 1)
                continue;
            const Polyline& line = network.EdgeFeatureShape(c.classId, std::int32_t(row->OID()));
            // An exact comparison that spares every row whose line did not move.
            if (line == VerticesOf(row->Shape()))
                continue;
            geometry::Path path;
            for (Point p : line)
                path.push_back({p.x, p.y});
            row->SetShape(geometry::Geometry::MakePolyline({path}));
            cursor->UpdateRow(*row);
        }
    }
    // The orphan ids the features got, for the tables and for whoever holds the network; a
    // failure from here on puts the network back as stored.
    network.RenumberOrphanJunctions(renumbered);
    // The ids must be exchanged before this point, or the tables would refer to orphan rows that
    // have just been deleted.
    try {
        m_store->Save(network);
        if (operation)
            operation->Stop();
        else
            session->Save();
    } catch (...) {
        // Let go unfinished, and before Reconcile, so that it reads the tables without the
        // half-made write.
        operation.reset();
        session.reset();
        try {
            Reconcile({network.Name()});
        } catch (const std::exception&) {
            // The write's own failure is the one to report.
        }
        // Rethrows the failure of the write, since the inner handler has ended by now.
        throw;
    }
    // The tables now match the present lines, so the earlier ones of this network's classes are
    // obsolete; entries for classes of other networks stay. The loop steps on with the iterator
    // erase returns, as the erased one is no longer valid.
    for (auto it = m_savedLines.begin(); it != m_savedLines.end();)
        it = network.ClassById(it->first.first) ? m_savedLines.erase(it) : std::next(it);
}

void NetworkWorkspace::SyncFeature(const std::string& className, std::int64_t objectId)
{
    Sync(className, objectId, nullptr);
}

// Makes the network agree with one row, whatever happened to it: no row or an empty shape removes
// the feature, a known feature is moved, an unknown one is added. It can therefore be repeated for
// the same feature, as Reconcile does. Without a row in stored, the feature is read from the
// workspace.
void NetworkWorkspace::Sync(const std::string& className, std::int64_t objectId,
                            const gdb::Row* stored)
{
    const auto network = m_catalog.NetworkOfClass(className);
    if (!network)
        return;
    const NetworkClass& c = *network->ClassByName(className);
    if (c.orphanJunctions)
        return; // the network's own junctions: it rewrites them when it is saved
    const auto oid = std::int32_t(objectId);
    // The row as written is the row as stored: reading it back would cost a query a row.
    std::shared_ptr<gdb::Row> read;
    const gdb::Row* row = stored;
    if (!row) {
        try {
            read = m_workspace->OpenFeatureClass(c.name)->GetFeature(objectId);
        } catch (const Error& e) {
            // A row that is not found leaves read empty and is handled below as a deletion; other
            // errors go to the caller.
            if (e.Number() != errors::kNotFound)
                throw;
        }
        row = read.get();
    }
    const bool lines =
        c.featureType == FeatureType::SimpleEdge || c.featureType == FeatureType::ComplexEdge;
    if (!row || row->Shape().IsEmpty()) {
        if (network->HasFeature(c.classId, oid))
            network->DeleteFeature(c.classId, oid);
        return;
    }
    if (lines) {
        const Polyline line = VerticesOf(row->Shape());
        if (network->HasFeature(c.classId, oid))
            network->MoveEdgeFeature(c.classId, oid, line);
        else
            network->AddEdgeFeature(c.classId, oid, line);
        return;
    }
    const Point point{row->Shape().AsPoint().x, row->Shape().AsPoint().y};
    // Left unset when the field is missing or has no value, which is not the same as None: a moved
    // junction then keeps the role it has in the network, while a new one starts with None.
    std::optional<AncillaryRole> role;
    const int field = row->GetFields().FindField("AncillaryRole");
    if (field >= 0 && !row->Value(field).IsNull() && !row->Value(field).IsEmpty())
        role = AncillaryRole(row->Value(field).ToLong());
    if (network->HasFeature(c.classId, oid)) {
        network->MoveJunctionFeature(c.classId, oid, point);
        if (role)
            network->SetAncillaryRole(c.classId, oid, *role);
        return;
    }
    network->AddJunctionFeature(c.classId, oid, point, role.value_or(AncillaryRole::None));
}

// Removes the tables' entry and the orphan class and makes the member classes simple again. The
// catalog comes last, so after a failure on the way the network is still held.
void NetworkWorkspace::DeleteNetwork(const std::string& featureDataset, const std::string& name)
{
    auto network = m_catalog.Network(featureDataset, name);
    if (!network)
        throw Error(errors::kNotFound, kSource,
                    "There is no network " + name + " in the feature dataset " + featureDataset +
                        ".");
    {
        Writing writing(m_writing);
        m_unsettled.insert(name);
        std::unique_ptr<gdb::EditOperation> operation;
        if (m_workspace->IsBeingEdited())
            operation = std::make_unique<gdb::EditOperation>(m_workspace);
        m_store->Remove(name);
        if (m_workspace->Exists(network->OrphanJunctionClassName(), gdb::DatasetType::FeatureClass))
            m_workspace->DeleteDataset(network->OrphanJunctionClassName());
        SetFeatureTypes(*network, false);
        if (operation)
            operation->Stop();
    }
    m_catalog.Delete(featureDataset, name);
    m_changed.erase(network->Name());
    // If the session is undone, Reconcile finds the network stored but not held and adds it again.
    if (m_workspace->IsBeingEdited())
        m_written.insert(network->Name());
}

void NetworkWorkspace::SetFlowDirection(GeometricNetwork& network, Eid edge, FlowDirection flow)
{
    LogicalNetwork& logical = network.Logical();
    // The owner identifies the edge even when a reload gives it another element id, so the owner
    // is what m_flows records.
    const ElementOwner owner = logical.Owner(ElementType::Edge, edge);
    logical.SetFlowDirection(edge, flow);
    if (m_workspace->IsBeingEdited())
        m_flows.push_back({network.Name(), owner, flow});
    // Noted outside a session too, since the direct write to the tables below may still be taken
    // back.
    m_unsettled.insert(network.Name());
    // An edge the tables do not hold yet is written with the rest of its network.
    if (!m_store->SetFlowDirection(network.Name(), edge, flow))
        m_changed.insert(network.Name());
}

void NetworkWorkspace::OnStored(const std::string& tableName, std::int64_t objectId)
{
    Follow(tableName, objectId);
}

void NetworkWorkspace::OnStoredRow(const std::string& tableName, std::int64_t objectId,
                                   const gdb::Row& row)
{
    Follow(tableName, objectId, &row);
}

// Takes the same path as a stored row without its contents: Sync looks for the row, finds none and
// removes the feature.
void NetworkWorkspace::OnDeleted(const std::string& tableName, std::int64_t objectId)
{
    Follow(tableName, objectId);
}

// Handles one row notice: it keeps the line from before the first edit, records the edit for a
// replay, syncs the feature and marks the network as changed if it now differs.
void NetworkWorkspace::Follow(const std::string& className, std::int64_t objectId,
                              const gdb::Row* stored)
{
    if (m_writing)
        return;
    const auto network = m_catalog.NetworkOfClass(className);
    if (!network || network->ClassByName(className)->orphanJunctions)
        return;
    const NetworkClass& c = *network->ClassByName(className);
    const std::pair<std::int32_t, std::int32_t> key{c.classId, std::int32_t(objectId)};
    // Taken at the first edit only. If a line goes from A to B and then to C, the entry stays A,
    // the line that the stored pieces fit. A feature new to the network gets an empty entry.
    if ((c.featureType == FeatureType::SimpleEdge || c.featureType == FeatureType::ComplexEdge) &&
        !m_savedLines.count(key))
        m_savedLines[key] =
            network->HasFeature(key.first, key.second)
                ? std::optional<Polyline>(network->EdgeFeatureShape(key.first, key.second))
                : std::nullopt;
    // Class names are kept once and edits refer to them by position. Edits to A 1, B 7 and A 2
    // become (0, 1), (1, 7) and (0, 2).
    auto known = std::find(m_editedClasses.begin(), m_editedClasses.end(), className);
    if (known == m_editedClasses.end())
        known = m_editedClasses.insert(known, className);
    m_edited.push_back({std::uint32_t(known - m_editedClasses.begin()), objectId});
    // A store that leaves the feature where it was in the network (an attribute written) does
    // not make the network one to write again when the session is saved.
    const auto state = [&] {
        FeatureState now;
        const ElementType type =
            c.featureType == FeatureType::SimpleEdge || c.featureType == FeatureType::ComplexEdge
                ? ElementType::Edge
                : ElementType::Junction;
        now.present = network->HasFeature(key.first, key.second);
        if (!now.present)
            return now;
        // The elements count as well as the shape, because a feature can be cut differently while
        // its own line stays the same.
        now.elements = network->Logical().ElementsOfFeature(type, key.first, key.second);
        if (type == ElementType::Edge) {
            now.line = network->EdgeFeatureShape(key.first, key.second);
        } else {
            now.line = {network->JunctionFeaturePoint(key.first, key.second)};
            now.role = network->GetAncillaryRole(key.first, key.second);
        }
        return now;
    };
    // Has to be taken before Sync, which changes the network in place.
    const FeatureState before = state();
    Sync(className, objectId, stored);
    if (!(state() == before))
        m_changed.insert(network->Name());
}

// The networks whose state in memory may no longer match the tables after something is undone:
// changed, written within the session, or given a flow direction in it.
std::set<std::string> NetworkWorkspace::TouchedNetworks() const
{
    std::set<std::string> names = m_changed;
    names.insert(m_written.begin(), m_written.end());
    for (const FlowChange& change : m_flows)
        names.insert(change.network);
    return names;
}

// Leaves m_changed and m_unsettled alone; the end of a saved session still needs the first for
// what remains to be written.
void NetworkWorkspace::ForgetSession()
{
    m_edited.clear();
    m_editedClasses.clear();
    m_flows.clear();
    m_operations.clear();
    m_written.clear();
    m_savedLines.clear();
}

// Remembers how many flow directions were set before the operation. If there were 2 and the
// operation adds 3, an abort cuts the list from 5 back to 2, while a normal stop drops the mark
// and keeps all 5.
void NetworkWorkspace::OnEditOperationStarted()
{
    if (!m_writing)
        m_operations.push_back(m_flows.size());
}

void NetworkWorkspace::OnEditOperationStopped()
{
    if (!m_writing && !m_operations.empty())
        m_operations.pop_back();
}

void NetworkWorkspace::OnEditOperationAborted()
{
    if (m_writing)
        return;
    m_store->Revalidate();
    // Collected before the list is cut, or a network whose only change was a flow direction set in
    // this operation would be missed. m_edited needs no cutting, since the replay takes each row
    // as the workspace holds it now.
    const std::set<std::string> touched = TouchedNetworks();
    if (!m_operations.empty()) {
        m_flows.resize(m_operations.back());
        m_operations.pop_back();
    }
    if (touched.empty())
        return;
    // The tables are back as they were when the operation began (they are written only in
    // it); the features edited since then and the flow directions set before it make the rest.
    Reconcile(touched);
}

void NetworkWorkspace::OnEditSessionSaving()
{
    if (m_writing)
        return;
    WriteChanged();
}

void NetworkWorkspace::WriteChanged()
{
    // Walks a copy because Save erases the name from m_changed during the loop.
    for (const std::string& name : std::set<std::string>(m_changed))
        if (const auto network = m_catalog.FindNetwork(name))
            Save(*network);
    // Drops names whose network is no longer in the catalog and was therefore skipped.
    m_changed.clear();
}

void NetworkWorkspace::OnEditSessionEnded(bool saved)
{
    if (m_writing)
        return;
    if (!saved) {
        m_store->Revalidate();
        // Read again too what may have been taken back with an enclosing run's transaction.
        std::set<std::string> touched = TouchedNetworks();
        touched.insert(m_unsettled.begin(), m_unsettled.end());
        m_changed.clear();
        m_flows.clear();
        m_written.clear();
        m_savedLines.clear(); // the workspace holds the saved lines again
        m_edited.clear();
        m_editedClasses.clear();
        m_operations.clear();
        // With the lists empty nothing is replayed, so the networks end up exactly as stored, on
        // the lines the classes hold now.
        Reconcile(touched);
        return;
    }
    // A write outside every transaction is saved at once, and so is the network it changed.
    const std::set<std::string> changed = m_changed;
    ForgetSession();
    try {
        WriteChanged();
    } catch (...) {
        // WriteChanged may have stored some networks before it failed; the whole set is put back,
        // those included.
        m_changed = changed; // written by the next save
        throw;
    }
}

} // namespace platform::network
