#pragma once

#include "platform/gdb/Table.h"
#include "platform/geometry/Envelope.h"
#include "platform/geometry/SpatialReference.h"

#include <memory>
#include <string>

namespace platform::gdb
{

/// Feature type codes as the system stores them.
enum class FeatureType {
    Simple = 1,
    SimpleJunction = 7,
    SimpleEdge = 8,
    ComplexJunction = 9,
    ComplexEdge = 10,
};

/// A table whose rows are features with a shape.
class FeatureClass : public Table
{
  public:
    DatasetType Type() const noexcept override { return DatasetType::FeatureClass; }

    geometry::GeometryType ShapeType() const;
    FeatureType GetFeatureType() const;
    /// Sets the feature type kept in the workspace's metadata, as a geometric network does for
    /// the classes it takes in; throws kNotSupported in a shapefile folder.
    void SetFeatureType(FeatureType type);
    std::string ShapeFieldName() const;
    bool HasZ() const;
    bool HasM() const;
    /// The class's spatial reference with its domains (never null).
    std::shared_ptr<const geometry::SpatialReference> GetSpatialReference() const;
    /// The envelope of every shape; empty when there are none.
    geometry::Envelope Extent() const;
    /// The feature dataset holding the class, "" for a class at the top of the workspace.
    std::string FeatureDatasetName() const;
    /// The names of the area and length fields; "" when the format keeps none.
    std::string AreaFieldName() const { return {}; }
    std::string LengthFieldName() const { return {}; }

    std::int64_t FeatureCount(const QueryFilter* filter = nullptr) const
    {
        return RowCount(filter);
    }
    std::shared_ptr<Row> CreateFeature() { return CreateRow(); }
    std::shared_ptr<Row> GetFeature(std::int64_t oid) { return GetRow(oid); }

  private:
    friend class Workspace;
    using Table::Table;
};

} // namespace platform::gdb
