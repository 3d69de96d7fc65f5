/*
 * Answers questions about a feature class from the schema that Schema() returns. Two methods go to
 * the workspace instead: one writes the feature type into its metadata, the other measures the
 * extent on the OGR layer.
 */
#include "platform/gdb/FeatureClass.h"

#include "platform/com/Error.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"

namespace platform::gdb
{

geometry::GeometryType FeatureClass::ShapeType() const { return Schema()->shapeType; }

FeatureType FeatureClass::GetFeatureType() const { return Schema()->featureType; }

void FeatureClass::SetFeatureType(FeatureType type)
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (!w.HasMetadata())
        w.Fail(errors::kNotSupported, "The shapefile folder " + w.Describe() +
                                          " cannot keep the feature type of \"" + m_name + "\".");
    DatasetMeta meta;
    // A known record is copied first, so its other values are saved back unchanged. Only a class
    // without one gets a new record with the next sequence number.
    if (const DatasetMeta* known = w.FindMeta(m_name)) {
        meta = *known;
    } else {
        meta.name = m_name;
        meta.type = static_cast<int>(DatasetType::FeatureClass);
        meta.seq = w.NextSeq();
    }
    meta.featureType = static_cast<int>(type);
    w.SaveDatasetMeta(meta);
    w.Invalidate();
}

std::string FeatureClass::ShapeFieldName() const
{
    auto schema = Schema();
    return schema->fields[schema->shapeIndex].name;
}

bool FeatureClass::HasZ() const { return Schema()->hasZ; }

bool FeatureClass::HasM() const { return Schema()->hasM; }

std::shared_ptr<const geometry::SpatialReference> FeatureClass::GetSpatialReference() const
{
    return Schema()->spatialReference;
}

geometry::Envelope FeatureClass::Extent() const
{
    WorkspaceImpl& w = m_workspace->Impl();
    QuietErrors quiet;
    OGREnvelope e;
    // TRUE lets OGR scan the features when it has no ready extent. A layer without rows gives the
    // empty envelope even if GetExtent succeeds.
    if (w.Layer(m_name)->GetExtent(&e, TRUE) != OGRERR_NONE || RowCount() == 0)
        return {};
    return {e.MinX, e.MinY, e.MaxX, e.MaxY};
}

std::string FeatureClass::FeatureDatasetName() const { return Schema()->featureDataset; }

} // namespace platform::gdb
