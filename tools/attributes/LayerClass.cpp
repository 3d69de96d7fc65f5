/*
 * Resolves a tagged layer definition to an open feature class and checks the fields that a worker
 * wants from it. The constructor does all the resolving and either completes or raises through
 * Fail, so the other methods can use m_definition and m_class without testing them. FieldIndex
 * goes from field tag to field name to index in the class, then checks type and editability.
 */
#include "tools/attributes/LayerClass.h"

#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"

namespace tools::attributes
{

namespace
{

namespace gdb = platform::gdb;

constexpr const char* kBadFields = "Problem with the field definition,Operation cancelled!";

bool Suits(gdb::FieldType type, FieldUse use)
{
    switch (use) {
    case FieldUse::WholeNumbers:
        // Double passes on its type alone; whether the stored values are whole is not checked
        // here.
        return type == gdb::FieldType::SmallInteger || type == gdb::FieldType::Integer ||
               type == gdb::FieldType::Double;
    case FieldUse::Text:
        return type == gdb::FieldType::String;
    case FieldUse::Any:
        return type != gdb::FieldType::Geometry && type != gdb::FieldType::Blob &&
               type != gdb::FieldType::Raster;
    }
    return false;
}

} // namespace

std::string AtLayer(const std::string& text, const std::string& layerName)
{
    return text + " Layer " + layerName + ".";
}

std::string AtField(const std::string& text, const std::string& layerName,
                    const std::string& fieldName)
{
    return text + " Layer " + layerName + ", field " + fieldName + ".";
}

std::string AtFeature(const std::string& text, const std::string& layerName, std::int64_t oid)
{
    return text + " Layer " + layerName + ", object id " + std::to_string(oid) + ".";
}

LayerClass::LayerClass(const platform::host::Application* app, const framework::QvLayers& layers,
                       const std::string& tag, platform::geometry::GeometryType shapeType,
                       std::string source, const std::string& badLayersText)
    : m_source(std::move(source))
{
    m_definition = layers.GetQvLayerByTagName(tag);
    const auto& mapLayer = m_definition ? m_definition->pLayer() : nullptr;
    // There is no layer name to add yet, so the text goes out bare.
    if (!mapLayer)
        Fail(shell::modConst::kErrGeneralFailure, badLayersText);
    m_layerName = mapLayer->Name();
    try {
        if (mapLayer->Kind() == platform::host::LayerKind::Feature &&
            !mapLayer->Source().dataset.empty()) {
            const auto workspace = platform::host::WorkspaceToWrite(
                app, gdb::Workspace::Open(mapLayer->Source().workspace));
            m_class = workspace->OpenFeatureClass(mapLayer->Source().dataset);
        }
    } catch (const std::exception&) {
        // A failure to open is not raised here. It leaves the class empty, so that it ends in the
        // same message, with the layer's name, as a wrong layer kind or shape type.
        m_class.reset();
    }
    if (!m_class || m_class->ShapeType() != shapeType)
        Fail(shell::modConst::kErrGeneralFailure, AtLayer(badLayersText, m_layerName));
}

std::shared_ptr<framework::QvField> LayerClass::FieldDefinition(const std::string& fieldTag) const
{
    const auto& fields = m_definition->Fields();
    return fields ? fields->GetQvFieldByTagName(fieldTag) : nullptr;
}

int LayerClass::FieldIndex(const std::string& fieldTag, FieldUse use, bool written) const
{
    const auto definition = FieldDefinition(fieldTag);
    if (!definition)
        Fail(shell::modConst::kErrIncorrectFieldDefinition, kBadFields);
    const std::string& name = definition->Name();
    const int index = m_class->FindField(name);
    // The class has no such field, so the message can only give the definition's name; the checks
    // below give the name as the class holds it.
    if (index < 0)
        Fail(shell::modConst::kErrIncorrectFieldDefinition, AtField(kBadFields, m_layerName, name));
    const gdb::Field& field = m_class->GetFields()[index];
    // Editability matters only to a field that will be written; a read-only one may still be read.
    if (!Suits(field.type, use) || (written && !field.editable))
        Fail(shell::modConst::kErrIncorrectFieldDefinition,
             AtField(kBadFields, m_layerName, field.name));
    return index;
}

void LayerClass::Fail(std::int32_t number, const std::string& text) const
{
    // This call must throw: Fail is declared as never returning, and its callers go on to use what
    // they have just tested.
    shell::Quellith9Context::Instance().RaiseFrameworkError(number, m_source, text);
}

} // namespace tools::attributes
