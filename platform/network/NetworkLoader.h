#pragma once

#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::network
{

/// A point feature handed to the loader.
struct JunctionFeatureData {
    std::int32_t objectId = 0;
    Point point;
    AncillaryRole role = AncillaryRole::None;
};

/// A line feature handed to the loader.
struct EdgeFeatureData {
    std::int32_t objectId = 0;
    Polyline line;
};

/// A feature class as the loader reads it: its id and name, and its features (points for a
/// junction class, lines for an edge class).
struct FeatureClassData {
    std::int32_t classId = 0;
    std::string name;
    bool lines = false; ///< the shape type: lines, else points
    std::vector<JunctionFeatureData> points;
    std::vector<EdgeFeatureData> edges;
};

/// The loader's answer to "can this class be used".
enum class ClassCheck : std::int32_t {
    Valid = 0,
    Unknown = -1,          ///< no name, or no such class
    InAnotherNetwork = -2, ///< already belongs to another network
    AlreadyAdded = -3,
    InvalidShapeType = -4,
};

/// Builds a geometric network from feature classes: edges connect at coincident end points
/// within the snap tolerance, complex edges are split at every junction on them, and edge ends
/// without a junction get orphan junctions. The built network is registered in the catalog.
class NetworkLoader
{
  public:
    explicit NetworkLoader(NetworkCatalog& catalog);

    /// Only type 1 (a utility network) is supported; throws kNotSupported for any other.
    void SetNetworkType(std::int32_t type);
    void SetFeatureDatasetName(std::string name) { m_featureDataset = std::move(name); }
    void SetNetworkName(std::string name) { m_networkName = std::move(name); }
    void SetSnapTolerance(double tolerance) { m_snapTolerance = tolerance; }
    double SnapTolerance() const { return m_snapTolerance; }
    /// The XY tolerance of the feature dataset's spatial reference; 0.001 until set.
    void SetXYTolerance(double tolerance) { m_xyTolerance = tolerance; }
    /// The smallest snap tolerance the loader accepts: the feature dataset's XY tolerance.
    double MinSnapTolerance() const { return m_xyTolerance; }
    /// The id the orphan junction class gets; 0 (the default) takes the next id free in the
    /// catalog and among the added classes.
    void SetOrphanJunctionClassId(std::int32_t classId) { m_orphanClassId = classId; }

    ClassCheck CanUseFeatureClass(const FeatureClassData& featureClass) const;
    /// Adds a class as simple or complex edges (lines) or as simple junctions (points); throws
    /// kInvalidArgument with the class's name when CanUseFeatureClass would not answer Valid,
    /// "<class> already belongs to another geometric network." for the answer -2.
    void AddFeatureClass(FeatureClassData featureClass, FeatureType type, bool snapping = true);

    /// Builds the network and registers it in the catalog. Nothing is registered when it
    /// throws (kInvalidArgument: no name, name taken, tolerance below the minimum).
    std::shared_ptr<GeometricNetwork> LoadNetwork();

  private:
    struct Added {
        FeatureClassData data;
        FeatureType type;
        bool snapping;
    };

    NetworkCatalog& m_catalog;
    std::string m_featureDataset;
    std::string m_networkName;
    double m_snapTolerance = 0.0;
    double m_xyTolerance = 0.001;
    std::int32_t m_orphanClassId = 0;
    std::vector<Added> m_classes;
};

} // namespace platform::network
