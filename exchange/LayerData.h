#pragma once

#include <memory>
#include <string>

namespace platform::gdb
{
class FeatureClass;
class Table;
} // namespace platform::gdb
namespace platform::host
{
class Layer;
}

namespace exchange
{

/// The feature class a feature layer shows; nothing for an invalid layer or data that does not
/// open.
std::shared_ptr<platform::gdb::FeatureClass> FeatureClassOf(const platform::host::Layer& layer);
/// Whether the layer is set, valid and its feature class opens.
bool IsValidFeatureLayer(const std::shared_ptr<platform::host::Layer>& layer);
/// A new feature layer on the class, named as given; not added to any map.
std::shared_ptr<platform::host::Layer> FeatureLayerOn(const platform::gdb::Table& featureClass,
                                                      std::string name);

} // namespace exchange
