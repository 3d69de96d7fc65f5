/*
 * Goes from a map layer to its feature class by opening the workspace path and dataset name held
 * in its source, and back by building a layer from those names, with null standing for data that
 * does not open.
 */
#include "exchange/LayerData.h"

#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Layer.h"

namespace exchange
{

namespace gdb = platform::gdb;
namespace host = platform::host;

std::shared_ptr<gdb::FeatureClass> FeatureClassOf(const host::Layer& layer)
{
    try {
        if (layer.Kind() != host::LayerKind::Feature || !layer.Valid() ||
            layer.Source().dataset.empty())
            return nullptr;
        auto workspace = gdb::Workspace::Open(layer.Source().workspace);
        return workspace ? workspace->OpenFeatureClass(layer.Source().dataset) : nullptr;
    } catch (const std::exception&) {
        // A standard exception while opening counts as absent data, so callers have one failure to
        // test for, null.
        return nullptr;
    }
}

bool IsValidFeatureLayer(const std::shared_ptr<host::Layer>& layer)
{
    return layer && FeatureClassOf(*layer) != nullptr;
}

std::shared_ptr<host::Layer> FeatureLayerOn(const gdb::Table& featureClass, std::string name)
{
    auto workspace = featureClass.GetWorkspace();
    // Without a workspace the path and format stay empty; the dataset name is still set.
    return std::make_shared<host::Layer>(
        host::LayerKind::Feature, std::move(name),
        host::DataSource{workspace ? workspace->PathName() : std::string(), featureClass.Name(),
                         workspace ? gdb::FormatName(workspace->Kind()) : std::string()});
}

} // namespace exchange
