#include "platform/gdb/FeatureClass.h"

#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"

namespace platform::gdb
{

geometry::GeometryType FeatureClass::ShapeType() const { return Schema()->shapeType; }

FeatureType FeatureClass::GetFeatureType() const { return Schema()->featureType; }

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
    if (w.Layer(m_name)->GetExtent(&e, TRUE) != OGRERR_NONE || RowCount() == 0)
        return {};
    return {e.MinX, e.MinY, e.MaxX, e.MaxY};
}

std::string FeatureClass::FeatureDatasetName() const { return Schema()->featureDataset; }

} // namespace platform::gdb
