#pragma once

#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvField;
class QvLayer;
class QvLayers;
} // namespace framework
namespace platform::gdb
{
class FeatureClass;
}
namespace platform::host
{
class Application;
}

namespace tools::attributes
{

/// A text of the system followed by where the bad input was found: "<text> Layer <name>.",
/// "<text> Layer <name>, field <field>." and "<text> Layer <name>, object id <oid>.".
std::string AtLayer(const std::string& text, const std::string& layerName);
std::string AtField(const std::string& text, const std::string& layerName,
                    const std::string& fieldName);
std::string AtFeature(const std::string& text, const std::string& layerName, std::int64_t oid);

/// What a worker needs of a field it reads or writes.
enum class FieldUse {
    WholeNumbers, ///< small or long integer, or double (node numbers and identifiers)
    Text,
    Any,
};

/// The feature class a resolved layer definition of a request shows, opened for writing: through
/// the host editor's workspace object while the editor edits its database, so that the writes of
/// a run join the user's session. Failures raise the worker's framework errors and name the
/// layer.
class LayerClass
{
  public:
    /// The definition of tag with a feature layer on a class of the shape type; otherwise 20003
    /// badLayersText (followed by the layer when there is one).
    LayerClass(const platform::host::Application* app, const framework::QvLayers& layers,
               const std::string& tag, platform::geometry::GeometryType shapeType,
               std::string source, const std::string& badLayersText);

    const std::shared_ptr<framework::QvLayer>& Definition() const noexcept { return m_definition; }
    const std::shared_ptr<platform::gdb::FeatureClass>& Class() const noexcept { return m_class; }
    /// The map layer's name.
    const std::string& LayerName() const noexcept { return m_layerName; }

    /// The definition of the field tag; nothing when the layer definition has none.
    std::shared_ptr<framework::QvField> FieldDefinition(const std::string& fieldTag) const;
    /// The index in the class of the field that the definition of fieldTag names. 20002
    /// "Problem with the field definition,Operation cancelled!" when the definition is missing,
    /// and followed by the layer and field when the class has no such field, its type does not
    /// suit the use, or a field to be written cannot be edited.
    int FieldIndex(const std::string& fieldTag, FieldUse use, bool written) const;

  private:
    [[noreturn]] void Fail(std::int32_t number, const std::string& text) const;

    std::string m_source;
    std::shared_ptr<framework::QvLayer> m_definition;
    std::shared_ptr<platform::gdb::FeatureClass> m_class;
    std::string m_layerName;
};

} // namespace tools::attributes
