#pragma once

#include "platform/network/LogicalNetwork.h"
#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::geometry
{
class GridIndex;
}

namespace platform::network
{

/// A feature class taking part in a geometric network.
struct NetworkClass {
    std::int32_t classId = 0;
    std::string name;
    FeatureType featureType = FeatureType::SimpleEdge;
    bool snapping = true; ///< whether edge ends of this class move onto the junctions they meet
    bool orphanJunctions = false; ///< the network's own class of junctions at bare edge ends
};

/// The element nearest to a point, as found by the locators.
struct ElementLocation {
    ElementType type = ElementType::Junction;
    Eid eid = 0;
    Point location;            ///< the junction, or the nearest point on the edge element
    double distance = 0.0;     ///< from the asked point to the location
    double percentAlong = 0.0; ///< along the edge element, 0 at its from end, 100 at its to end
};

/// A geometric network: feature classes of one feature dataset whose junction points and edge
/// lines are kept connected in a logical network.
///
/// Edge ends connect to the nearest junction within the snap tolerance; an end without one
/// gets an orphan junction of the class "<network name>_Junctions". A complex edge is split into
/// one edge element per stretch between the junctions that lie on it (sub ids 0 up along its
/// digitised direction); a simple edge has one element between its two end junctions. Adding,
/// moving and deleting features keeps these rules; orphan junctions that no edge ends at any
/// more go away. Throws platform::Error naming the network and the feature on bad input.
class GeometricNetwork
{
  public:
    /// An empty network; the orphan junction class gets orphanClassId.
    GeometricNetwork(std::string name, std::string featureDataset, double snapTolerance,
                     std::int32_t orphanClassId);
    ~GeometricNetwork();
    GeometricNetwork(const GeometricNetwork&) = delete;
    GeometricNetwork& operator=(const GeometricNetwork&) = delete;

    /// Exchanges the whole content with another network (see LogicalNetwork::Swap): a network
    /// read again from storage takes the place of this one, and whoever holds this object sees
    /// the network as stored.
    void Swap(GeometricNetwork& other) noexcept;

    const std::string& Name() const { return m_name; }
    const std::string& FeatureDatasetName() const { return m_featureDataset; }
    double SnapTolerance() const { return m_snapTolerance; }
    /// The network type code; 1, a utility network.
    std::int32_t NetworkType() const { return 1; }
    /// "<network name>_Junctions".
    std::string OrphanJunctionClassName() const { return m_name + "_Junctions"; }
    std::int32_t OrphanJunctionClassId() const { return m_orphanClassId; }

    /// Adds a class; throws kInvalidArgument when its id or name is already in the network or
    /// the feature type is not 7 to 10.
    void AddClass(const NetworkClass& networkClass);
    /// The classes in network order, the orphan junction class last.
    const std::vector<NetworkClass>& Classes() const { return m_classes; }
    const NetworkClass* ClassById(std::int32_t classId) const;
    /// By name, without regard to case.
    const NetworkClass* ClassByName(const std::string& name) const;

    LogicalNetwork& Logical() { return m_logical; }
    const LogicalNetwork& Logical() const { return m_logical; }

    /// Sets the cell size of the spatial index; the loader picks one near the typical
    /// segment length before it adds features. Re-files every feature.
    void SetIndexCellSize(double cellSize);
    /// Makes room for that many features and line segments before a large load.
    void Reserve(std::size_t junctionFeatures, std::size_t edgeFeatures, std::size_t segments);

    /// Adds a junction feature of a junction class. An orphan junction within the snap
    /// tolerance is replaced by it (keeping its element id and edges); complex edges passing
    /// within the tolerance are split at it.
    Eid AddJunctionFeature(std::int32_t classId, std::int32_t objectId, Point point,
                           AncillaryRole role = AncillaryRole::None);
    /// Adds an edge feature of an edge class (at least two vertices).
    std::vector<Eid> AddEdgeFeature(std::int32_t classId, std::int32_t objectId, Polyline line);
    /// Moves a feature to a new shape, keeping its ancillary role and, where the pieces of an
    /// edge still cover the same share of the line, their flow directions. Edges that end at a
    /// moved junction follow it; a junction moved onto orphan junctions takes their edges.
    void MoveJunctionFeature(std::int32_t classId, std::int32_t objectId, Point point);
    void MoveEdgeFeature(std::int32_t classId, std::int32_t objectId, const Polyline& line);
    /// Deletes a feature; a junction that edges still meet becomes an orphan junction.
    void DeleteFeature(std::int32_t classId, std::int32_t objectId);
    bool HasFeature(std::int32_t classId, std::int32_t objectId) const;

    /// The ancillary role of a junction feature.
    AncillaryRole GetAncillaryRole(std::int32_t classId, std::int32_t objectId) const;
    void SetAncillaryRole(std::int32_t classId, std::int32_t objectId, AncillaryRole role);

    Point JunctionFeaturePoint(std::int32_t classId, std::int32_t objectId) const;
    /// The feature's line, as snapped onto its end junctions.
    const Polyline& EdgeFeatureShape(std::int32_t classId, std::int32_t objectId) const;
    /// The object ids of the orphan junctions, ascending.
    std::vector<std::int32_t> OrphanJunctionIds() const;

    /// The stretch of the owning feature's line that an edge element covers, digitised order.
    Polyline EdgeElementGeometry(Eid edge) const;
    double EdgeElementLength(Eid edge) const;
    double FeatureLength(std::int32_t classId, std::int32_t objectId) const;

    /// The nearest junction within tolerance (ties to the lower id), among the classes in
    /// classIds when it is not empty.
    std::optional<ElementLocation>
    NearestJunction(Point point, double tolerance,
                    const std::vector<std::int32_t>& classIds = {}) const;
    /// The nearest edge element within tolerance, likewise. The first call indexes every
    /// line; edits keep that index up to date afterwards.
    std::optional<ElementLocation>
    NearestEdge(Point point, double tolerance,
                const std::vector<std::int32_t>& classIds = {}) const;

    /// For a network read back from storage, whose elements exist already: records the line
    /// of an edge feature; its pieces are placed by the junctions between them.
    void AttachEdgeGeometry(std::int32_t classId, std::int32_t objectId, const Polyline& line);
    /// Likewise records every junction element as its owner's feature, orphans included.
    void AttachJunctions();
    /// Gives orphan junctions new object ids (old, new), as the features stored for them got;
    /// the next orphan id follows the largest.
    void RenumberOrphanJunctions(const std::vector<std::pair<std::int32_t, std::int32_t>>& ids);
    std::int32_t NextOrphanId() const { return m_nextOrphanId; }
    void SetNextOrphanId(std::int32_t next) { m_nextOrphanId = next; }

  private:
    struct FeatureKey {
        std::int32_t classId;
        std::int32_t objectId;
        bool operator==(const FeatureKey&) const = default;
    };
    struct FeatureKeyHash {
        std::size_t operator()(const FeatureKey& k) const noexcept
        {
            return std::size_t(
                (std::uint64_t(std::uint32_t(k.classId)) << 32 | std::uint32_t(k.objectId)) *
                0x9E3779B97F4A7C15ull);
        }
    };
    struct PieceFlow {
        double from, to; // share of the line, 0 to 1
        FlowDirection flow;
    };
    struct EdgeFeature {
        FeatureKey key;
        Polyline line;
        std::vector<double> cumulative; // distance along the line at each vertex
        std::vector<double> splits;     // measures of the interior junctions, ascending
        bool complex = false;
        bool alive = false;
    };

    const NetworkClass& ClassOf(std::int32_t classId, bool junction) const;
    std::string FeatureText(std::int32_t classId, std::int32_t objectId) const;
    Eid JunctionOfFeature(std::int32_t classId, std::int32_t objectId) const;
    EdgeFeature& EdgeOf(std::int32_t classId, std::int32_t objectId);
    const EdgeFeature& EdgeOf(std::int32_t classId, std::int32_t objectId) const;

    Eid FindJunctionNear(Point point, Eid exclude = 0) const;
    Eid JunctionAtEnd(Point point, bool& created);
    bool IsOrphan(Eid junction) const;
    bool NeedsOrphan(Eid junction) const;
    void RemoveOrphanIfUnneeded(Eid junction);
    void FileJunction(Eid junction);
    void UnfileJunction(Eid junction);
    void FileEdge(std::uint32_t slot);
    const geometry::GridIndex& LocatorGrid() const;
    void UnfileEdge(std::uint32_t slot);
    std::vector<std::uint32_t> ComplexEdgesThrough(Point point) const;
    void SplitEdgesAt(Eid junction);
    void AbsorbOrphansAt(Eid junction);
    std::uint32_t SlotOfEdge(Eid edge) const;
    bool IsFeatureEnd(Eid edge, Eid junction) const;

    /// Removes a feature's edge elements and builds them again from its line and the junctions
    /// now on it; flow directions carry over by the share of the line each piece covers.
    std::vector<Eid> ConnectEdge(std::uint32_t slot, Eid keepStart, Eid keepEnd,
                                 const std::vector<PieceFlow>& previous);
    /// Removes the feature's edge elements; answers the junctions they met, start first and
    /// end last, and their flow directions.
    std::vector<Eid> DisconnectEdge(std::uint32_t slot, std::vector<PieceFlow>* flows);
    void Rebuild(std::uint32_t slot);
    void RecomputeSplits(EdgeFeature& feature);
    void SnapEnds(EdgeFeature& feature, Eid start, Eid end);

    std::string m_name;
    std::string m_featureDataset;
    double m_snapTolerance;
    std::int32_t m_orphanClassId;
    std::int32_t m_nextOrphanId = 1;
    std::vector<NetworkClass> m_classes;
    LogicalNetwork m_logical;
    std::unordered_map<FeatureKey, Eid, FeatureKeyHash> m_junctionFeatures;
    std::unordered_map<FeatureKey, std::uint32_t, FeatureKeyHash> m_edgeSlots;
    std::vector<EdgeFeature> m_edgeFeatures;
    std::vector<std::uint32_t> m_freeSlots;
    std::unique_ptr<geometry::GridIndex> m_junctionGrid; // junction ids
    std::unique_ptr<geometry::GridIndex> m_segmentGrid;  // complex edges: slot << 32 | segment
    mutable std::unique_ptr<geometry::GridIndex> m_locatorGrid; // every edge, once asked for
    double m_extentSum = 0.0; // of the segments filed, for the cell size of the index
    std::size_t m_extentCount = 0;
    bool m_refiling = false;
};

} // namespace platform::network
