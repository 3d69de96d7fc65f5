// The steps the two longest-flow-path workers share.
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "platform/geometry/SpatialReference.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain::modTerrain
{

std::string DefinitionFieldName(const framework::QvLayer& layer, const char* tag,
                                const std::string& source)
{
    const auto field = layer.Fields() ? layer.Fields()->GetQvFieldByTagName(tag) : nullptr;
    if (!field)
        Raise(20002, source, "Problem with the field definition,Operation cancelled!");
    return field->Name();
}

platform::geometry::Geometry
FlowLineShape(const std::vector<platform::analysis::Vertex>& vertices,
              const std::shared_ptr<const platform::geometry::SpatialReference>& reference)
{
    platform::geometry::Path path;
    path.reserve(vertices.size());
    for (const auto& vertex : vertices)
        path.push_back({vertex.x, vertex.y});
    auto line = platform::geometry::Geometry::MakePolyline({std::move(path)});
    line.SetSpatialReference(reference);
    return line;
}

} // namespace tools::terrain::modTerrain
