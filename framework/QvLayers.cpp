/*
 * Collects layer definitions, from XML through FromXml or singly through Create and then Add, and
 * answers searches over them. The public searches only pick a property getter and hand it to All,
 * First or Texts, which walk m_items in order. They compare the layers' current property values,
 * not the keys given to Add, so a layer stored without a key is still found. The definition held
 * by QvLayer() lives in m_held, apart from m_items, and takes no part in counts, searches or
 * toString.
 */
#include "framework/QvLayers.h"

#include "framework/QvFields.h"
#include "framework/modUtils.h"
#include "platform/xml/XmlNodeList.h"

namespace framework
{

namespace
{
constexpr std::string_view kLineEnd = "\r\n";

auto kName = [](const framework::QvLayer& l) { return l.Name(); };
auto kAlias = [](const framework::QvLayer& l) { return l.Alias(); };
auto kTagName = [](const framework::QvLayer& l) { return l.TagName(); };
auto kDesc = [](const framework::QvLayer& l) { return l.Desc(); };
} // namespace

std::shared_ptr<QvLayers> QvLayers::FromXml(const platform::xml::XmlNode& pNodeLayers,
                                            std::string_view keyedBy)
{
    if (!pNodeLayers)
        return nullptr;
    auto layers = std::make_shared<QvLayers>();
    for (const auto& child : pNodeLayers.ChildNodes()) {
        const auto type = child.NodeType();
        if (type == platform::xml::XmlNodeType::Text || type == platform::xml::XmlNodeType::Comment)
            continue;
        // Before :: the compiler looks only for types and namespaces, so QvLayer is the class
        // here. The plain name would otherwise mean the member function QvLayer(), hence
        // framework::QvLayer in the make_shared calls.
        auto layer = QvLayer::FromXml(child, keyedBy);
        if (!layer)
            continue;
        // keyedBy is compared with exact case: "alias" matches no branch, and the layer is left
        // out. The result of Add is not checked, so of two elements with the keys "A" and "a" the
        // first stays and the second is not stored.
        if (keyedBy.empty() || keyedBy == "TagName")
            layers->Add(layer, layer->TagName());
        else if (keyedBy == "Alias")
            layers->Add(layer, layer->Alias());
        else if (keyedBy == "Name")
            layers->Add(layer, layer->Name());
        else if (keyedBy == "Desc")
            layers->Add(layer, layer->Desc());
    }
    return layers;
}

const QvLayers::Pointer& QvLayers::QvLayer()
{
    if (!m_held)
        m_held = std::make_shared<framework::QvLayer>();
    // This refers to m_held itself, so the caller's reference shows the new pointer after
    // SetQvLayer; copy it to keep the old layer.
    return m_held;
}

bool QvLayers::Add(Pointer oQvLayer, std::string_view sKey)
{
    return m_items.Add(std::move(oQvLayer), sKey);
}

// Whole values must match: "grid" does not find "FlowDirGrid". The pointers returned share the
// stored layers, so a change made through them shows in the collection.
template <class Get>
std::vector<QvLayers::Pointer> QvLayers::All(std::string_view value, Get get) const
{
    const std::string wanted = modUtils::UCase(value);
    std::vector<Pointer> found;
    for (const Pointer& layer : m_items)
        if (layer && modUtils::UCase(get(*layer)) == wanted)
            found.push_back(layer);
    return found;
}

template <class Get> QvLayers::Pointer QvLayers::First(std::string_view value, Get get) const
{
    const std::string wanted = modUtils::UCase(value);
    for (const Pointer& layer : m_items)
        if (layer && modUtils::UCase(get(*layer)) == wanted)
            return layer;
    return nullptr;
}

// Null entries are left out and repeats are kept, so an index in the result need not match a
// position in the collection.
template <class Get> std::vector<std::string> QvLayers::Texts(Get get) const
{
    std::vector<std::string> texts;
    for (const Pointer& layer : m_items)
        if (layer)
            texts.push_back(get(*layer));
    return texts;
}

std::vector<QvLayers::Pointer> QvLayers::GetQvLayersByName(std::string_view s) const
{
    return All(s, kName);
}
std::vector<QvLayers::Pointer> QvLayers::GetQvLayersByAlias(std::string_view s) const
{
    return All(s, kAlias);
}
std::vector<QvLayers::Pointer> QvLayers::GetQvLayersByTagName(std::string_view s) const
{
    return All(s, kTagName);
}
std::vector<QvLayers::Pointer> QvLayers::GetQvLayersByDesc(std::string_view s) const
{
    return All(s, kDesc);
}
std::vector<std::string> QvLayers::GetTagNames() const { return Texts(kTagName); }
std::vector<std::string> QvLayers::GetNames() const { return Texts(kName); }
std::vector<std::string> QvLayers::GetDescs() const { return Texts(kDesc); }
std::vector<std::string> QvLayers::GetAliases() const { return Texts(kAlias); }

platform::xml::XmlNode QvLayers::AsXmlNode(const std::shared_ptr<platform::xml::XmlDocument>&) const
{
    return {};
}

QvLayers::Pointer QvLayers::GetQvLayerByDesc(std::string_view s) const { return First(s, kDesc); }
QvLayers::Pointer QvLayers::GetQvLayerByTagName(std::string_view s) const
{
    return First(s, kTagName);
}
QvLayers::Pointer QvLayers::GetQvLayerByAlias(std::string_view s) const { return First(s, kAlias); }
QvLayers::Pointer QvLayers::GetQvLayerByName(std::string_view s) const { return First(s, kName); }

QvLayers::Pointer QvLayers::Create(std::string_view TagName, bool ForInput, std::int32_t LayerType,
                                   std::int32_t CanCreate, std::shared_ptr<QvFields> Fields,
                                   std::int32_t ShapeType, std::int32_t FeatureType, bool AllowNull,
                                   std::string_view Name, std::string_view Desc,
                                   std::string_view Alias, std::string_view SubTypeName,
                                   std::int32_t hasZ, std::int32_t hasM,
                                   std::string_view strLayerKey, bool AllowNullWhenExistIn)
{
    auto layer = std::make_shared<framework::QvLayer>();
    layer->SetAllowNull(AllowNull);
    layer->SetCanCreate(CanCreate);
    layer->SetForInput(ForInput);
    layer->SetFeatureType(FeatureType);
    layer->SetShapeType(ShapeType);
    layer->SetLayerType(LayerType);
    layer->SetTagName(std::string(TagName));
    // Only an empty text falls back to TagName here and in the next two lines; a blank such as " "
    // is kept.
    layer->SetDesc(std::string(Desc.empty() ? TagName : Desc));
    layer->SetAlias(std::string(Alias.empty() ? TagName : Alias));
    layer->SetName(std::string(Name.empty() ? TagName : Name));
    layer->SetSubTypeName(std::string(SubTypeName));
    layer->SethasZ(hasZ);
    layer->SethasM(hasM);
    layer->SetLayerKey(std::string(strLayerKey));
    layer->SetAllowNullWhenExist(AllowNullWhenExistIn);
    if (Fields)
        layer->SetFields(std::move(Fields));
    return layer;
}

std::string QvLayers::toString(std::string_view LeadingSpaces) const
{
    // Without this check an empty collection would return LeadingSpaces instead of an empty text.
    if (Count() == 0)
        return {};
    std::string text(LeadingSpaces);
    for (const Pointer& layer : m_items) {
        // The break goes before each entry: layers A and B with two leading spaces give the
        // spaces, CR LF, A, CR LF, B. A null entry still adds its break.
        text += kLineEnd;
        if (layer)
            text += layer->toString(LeadingSpaces);
    }
    return text;
}

} // namespace framework
