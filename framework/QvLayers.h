#pragma once

#include "framework/KeyedCollection.h"
#include "framework/QvLayer.h"
#include "platform/com/Object.h"
#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{

/// The ordered collection of layer definitions with optional unique keys (ignoring case) that
/// the caller chooses: TagName in requests and configuration readers, Alias for candidates.
/// Look-ups compare in upper case; the single ones return the first match.
class QvLayers : public platform::com::Object
{
  public:
    using Pointer = std::shared_ptr<framework::QvLayer>;

    /// Reads the layer elements among the children of pNodeLayers, in document order, each keyed
    /// by the property keyedBy names ("TagName" or "", "Alias", "Name", "Desc"; another text adds
    /// nothing); comments and texts are skipped. Throws what QvLayer::FromXml throws. Nothing
    /// for Nothing.
    static std::shared_ptr<QvLayers> FromXml(const platform::xml::XmlNode& pNodeLayers,
                                             std::string_view keyedBy = "TagName");

    /// The held definition; a new empty one is made and held on the first read.
    const Pointer& QvLayer();
    void SetQvLayer(Pointer layer) { m_held = std::move(layer); }
    bool Add(Pointer oQvLayer, std::string_view sKey = {});
    Pointer Item(std::int32_t position) const { return m_items.Item(position); }
    Pointer Item(std::string_view key) const { return m_items.Item(key); }
    std::int32_t Count() const noexcept { return m_items.Count(); }
    void Remove(std::int32_t position) { m_items.Remove(position); }
    void Remove(std::string_view key) { m_items.Remove(key); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    std::vector<Pointer> GetQvLayersByName(std::string_view sName) const;
    std::vector<Pointer> GetQvLayersByAlias(std::string_view sAlias) const;
    std::vector<Pointer> GetQvLayersByTagName(std::string_view sTagName) const;
    std::vector<Pointer> GetQvLayersByDesc(std::string_view sDesc) const;
    std::vector<std::string> GetTagNames() const;
    std::vector<std::string> GetNames() const;
    std::vector<std::string> GetDescs() const;
    std::vector<std::string> GetAliases() const;
    /// Always Nothing: nested definitions are written by QvLayer itself.
    platform::xml::XmlNode
    AsXmlNode(const std::shared_ptr<platform::xml::XmlDocument>& oXMLDom) const;
    Pointer GetQvLayerByDesc(std::string_view sDesc) const;
    Pointer GetQvLayerByTagName(std::string_view sTagName) const;
    Pointer GetQvLayerByAlias(std::string_view sAlias) const;
    Pointer GetQvLayerByName(std::string_view sName) const;
    /// A new definition for a request (not added); Desc, Alias and Name default to TagName.
    static Pointer
    Create(std::string_view TagName, bool ForInput, std::int32_t LayerType = 0,
           std::int32_t CanCreate = 0, std::shared_ptr<framework::QvFields> Fields = nullptr,
           std::int32_t ShapeType = 1, std::int32_t FeatureType = 1, bool AllowNull = false,
           std::string_view Name = {}, std::string_view Desc = {}, std::string_view Alias = {},
           std::string_view SubTypeName = {}, std::int32_t hasZ = 0, std::int32_t hasM = 0,
           std::string_view strLayerKey = {}, bool AllowNullWhenExistIn = true);
    /// LeadingSpaces, then for each entry a line break and its text form.
    std::string toString(std::string_view LeadingSpaces = {}) const;

  private:
    template <class Get> std::vector<Pointer> All(std::string_view value, Get get) const;
    template <class Get> Pointer First(std::string_view value, Get get) const;
    template <class Get> std::vector<std::string> Texts(Get get) const;

    KeyedCollection<framework::QvLayer> m_items;
    Pointer m_held;
};

} // namespace framework
