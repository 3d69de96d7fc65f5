#pragma once

#include "platform/com/Object.h"
#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework::common
{
class dCollection;
}

namespace framework
{

class QvLayers;

/// What the field check of an input layer does when the table lacks the field.
enum QvFieldMustExist : std::int16_t {
    E_NOT = 0,           ///< the field is added to the table
    E_Yes = 1,           ///< the layer is refused
    E_Check = 2,         ///< tolerated; FieldExist becomes false
    E_CheckOrCreate = 3, ///< added; FieldExist stays false
};

/// One field definition, addressed by its role name TagName. Reading an empty Name, Alias,
/// TagName or Desc fills it from the others and stores what it gave.
class QvField : public platform::com::Object
{
  public:
    /// Reads a "QvField" element: its attributes in document order and a child "QvLayers". A
    /// value that does not convert leaves the default. The field keeps no reference to the
    /// element. Nothing for Nothing.
    static std::shared_ptr<QvField> FromXml(const platform::xml::XmlNode& pNodeField);

    std::int32_t index() const noexcept { return m_index; }
    void Setindex(std::int32_t index) noexcept { m_index = index; }
    const std::string& Value() const noexcept { return m_value; }
    void SetValue(std::string value) { m_value = std::move(value); }
    std::int16_t AllowNull() const noexcept { return m_allowNull; }
    void SetAllowNull(std::int16_t allowNull) noexcept { m_allowNull = allowNull; }
    bool Required() const noexcept { return m_required; }
    void SetRequired(bool required) noexcept { m_required = required; }
    /// TagName when empty (a name of blanks stays).
    const std::string& Name();
    void SetName(std::string name) { m_name = std::move(name); }
    /// Name when empty, else TagName.
    const std::string& Alias();
    void SetAlias(std::string alias) { m_alias = std::move(alias); }
    std::int16_t FieldType() const noexcept { return m_fieldType; }
    /// A value beyond 16 bits leaves the type as it was.
    void SetFieldType(std::int32_t fieldType) noexcept;
    std::int16_t FieldWidth() const noexcept { return m_fieldWidth; }
    void SetFieldWidth(std::int16_t width) noexcept { m_fieldWidth = width; }
    std::int16_t Decimals() const noexcept { return m_decimals; }
    void SetDecimals(std::int16_t decimals) noexcept { m_decimals = decimals; }
    std::int16_t MustExist() const noexcept { return m_mustExist; }
    void SetMustExist(std::int16_t mustExist) noexcept { m_mustExist = mustExist; }
    /// Name when empty or blank.
    const std::string& TagName();
    void SetTagName(std::string tagName) { m_tagName = std::move(tagName); }
    /// Name (read, so filled) when empty or blank.
    const std::string& Desc();
    void SetDesc(std::string desc) { m_desc = std::move(desc); }
    /// Lines "TagName=...", "Name=", ... "AdditionalParams=..." each behind LeadingSpaces, then
    /// the attached layers' text form.
    std::string toString(std::string_view LeadingSpaces = {});
    /// The bound element; one is built in a document of its own when none is bound.
    platform::xml::XmlNode XMLNode();
    void SetXMLNode(platform::xml::XmlNode node);
    /// Writes Name, TagName, Alias, Desc, Type, FieldWidth, Decimals, AllowNull, DomainName and
    /// AdditionalParams into the bound element (replacing or adding); Nothing when unbound.
    platform::xml::XmlNode UpdateNode();
    bool FieldExist() const noexcept { return m_fieldExist; }
    void SetFieldExist(bool exist) noexcept { m_fieldExist = exist; }
    const std::string& DomainName() const noexcept { return m_domainName; }
    void SetDomainName(std::string name) { m_domainName = std::move(name); }
    const std::string& AdditionalParams() const noexcept { return m_additionalParams; }
    void SetAdditionalParams(std::string params) { m_additionalParams = std::move(params); }
    /// The key=value pairs of sParams (AdditionalParams when empty; sParams then receives it),
    /// cached: later calls return the cache unless bRecalculate. The first pair of a key wins.
    std::shared_ptr<common::dCollection> GetAdditionalParams(std::string* sParams = nullptr,
                                                             std::string_view ParameterSep = ";",
                                                             std::string_view KeyValueSep = "=",
                                                             bool bRecalculate = false);
    const std::string& ParamSep() const noexcept { return m_paramSep; }
    void SetParamSep(std::string sep) { m_paramSep = std::move(sep); }
    const std::string& KeyValueSep() const noexcept { return m_keyValueSep; }
    void SetKeyValueSep(std::string sep) { m_keyValueSep = std::move(sep); }
    const std::shared_ptr<framework::QvLayers>& QvLayers() const noexcept { return m_layers; }
    void SetQvLayers(std::shared_ptr<framework::QvLayers> layers) { m_layers = std::move(layers); }

  private:
    std::int32_t m_index = -1;
    std::string m_value;
    std::string m_name, m_alias, m_desc, m_tagName;
    std::int16_t m_fieldType = 0;
    std::int16_t m_fieldWidth = 0;
    std::int16_t m_decimals = 0;
    std::int16_t m_mustExist = E_NOT;
    bool m_required = true;
    std::int16_t m_allowNull = 1;
    std::string m_domainName;
    platform::xml::XmlNode m_node;
    bool m_fieldExist = false;
    std::string m_additionalParams;
    std::shared_ptr<common::dCollection> m_params;
    std::string m_paramSep = ";";
    std::string m_keyValueSep = "=";
    std::shared_ptr<framework::QvLayers> m_layers;
};

/// The parsing behind QvField's and QvLayer's GetAdditionalParams: pairs split at ParameterSep,
/// each at KeyValueSep; pieces without exactly two parts are skipped, the first of a key wins.
std::shared_ptr<common::dCollection> ParseAdditionalParams(std::string_view text,
                                                           std::string_view ParameterSep,
                                                           std::string_view KeyValueSep);

/// The GetAdditionalParams of QvField and QvLayer: the cached collection unless a recalculation
/// is asked; else sParams (filled with the stored text when empty) parsed into the cache.
std::shared_ptr<common::dCollection>
CachedAdditionalParams(std::shared_ptr<common::dCollection>& cache, const std::string& stored,
                       std::string* sParams, std::string_view ParameterSep,
                       std::string_view KeyValueSep, bool bRecalculate);

/// The attribute written the way the definitions write theirs: replaced in place, or added.
void WriteAttribute(platform::xml::XmlNode& element, std::string_view name, std::string_view value);

/// "True" or "False", the text form of a flag.
inline std::string FlagText(bool flag) { return flag ? "True" : "False"; }

} // namespace framework
