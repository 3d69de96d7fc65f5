/*
 * Turns a field definition from an XML element into an object and back into attributes, text lines
 * or a parsed parameter collection. FromXml fills a new field but binds no element; XMLNode
 * creates one on first demand and has UpdateNode copy the members into it. The getters for the
 * naming texts store their fallback, so calling one can change what toString and UpdateNode, which
 * read the members directly, later put out. Parameter parsing sits in free functions that work on
 * a cache and a stored text handed in by the caller.
 */
#include "framework/QvField.h"

#include "framework/NamingAttributes.h"
#include "framework/QvLayers.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"

#include <limits>

namespace framework
{

namespace
{

using common::KeyName;
using platform::com::Variant;
using platform::xml::XmlNode;
using platform::xml::XmlNodeType;

constexpr std::string_view kLineEnd = "\r\n";

// Only spaces count as blank: empty text qualifies because the search finds nothing, while a
// single tab does not.
bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

} // namespace

// Never returns null: blank text or a failed split gives an empty collection. Keys and values are
// stored untrimmed, so "D = 4" yields the key "D " with the value " 4".
std::shared_ptr<common::dCollection> ParseAdditionalParams(std::string_view text,
                                                           std::string_view ParameterSep,
                                                           std::string_view KeyValueSep)
{
    auto params = std::make_shared<common::dCollection>();
    if (IsBlank(std::string(text)))
        return params;
    // Empty separators fall back to ";" and "=", so the split below always has a separator to work
    // with.
    const std::string_view pairSep = ParameterSep.empty() ? std::string_view(";") : ParameterSep;
    const std::string_view valueSep = KeyValueSep.empty() ? std::string_view("=") : KeyValueSep;
    std::vector<std::string> pieces;
    try {
        common::modStringHandler::SplitToArray(text, pairSep, pieces);
    } catch (const std::exception&) {
        return params;
    }
    for (const std::string& piece : pieces) {
        if (IsBlank(piece))
            continue;
        std::vector<std::string> parts;
        // The try sits inside the loop so that a piece that fails to split costs only itself; the
        // pairs already added stay.
        try {
            common::modStringHandler::SplitToArray(piece, valueSep, parts);
        } catch (const std::exception&) {
            continue;
        }
        // "B" gives one part and "C=2=3" gives three, so both are dropped; a value therefore
        // cannot contain the key-value separator.
        if (parts.size() == 2)
            params->Add(Variant(parts[1]), parts[0]); // a repeated key is refused: first wins
    }
    return params;
}

std::shared_ptr<common::dCollection>
CachedAdditionalParams(std::shared_ptr<common::dCollection>& cache, const std::string& stored,
                       std::string* sParams, std::string_view ParameterSep,
                       std::string_view KeyValueSep, bool bRecalculate)
{
    // On this path sParams is neither read nor filled and the separators have no effect, even if
    // they differ from those the cache was built with.
    if (cache && !bRecalculate)
        return cache;
    std::string local;
    // The reference makes the fill below land in the caller's string when one was passed, and in a
    // throwaway local otherwise.
    std::string& text = sParams ? *sParams : local;
    if (text.empty())
        text = stored;
    // A new collection replaces the pointer and the old one is not altered, so a caller still
    // holding the earlier result keeps its contents.
    cache = ParseAdditionalParams(text, ParameterSep, KeyValueSep);
    return cache;
}

// Failures end here, so callers can write a series of attributes without checking each; nothing
// reports that one was lost.
void WriteAttribute(XmlNode& element, std::string_view name, std::string_view value)
{
    try {
        element.SetAttribute(name, value);
    } catch (const std::exception&) {
        // one attribute that cannot be written does not stop the others
    }
}

std::shared_ptr<QvField> QvField::FromXml(const XmlNode& pNodeField)
{
    if (!pNodeField)
        return nullptr;
    // Starts from the member defaults, so an absent attribute leaves, for example, Required true
    // and AllowNull 1.
    auto field = std::make_shared<QvField>();
    const auto attributes = pNodeField.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i) {
        // The try is per attribute: FieldWidth="abc" throws in the conversion, before the setter
        // runs, and the loop goes on with the next attribute.
        try {
            const XmlNode attribute = attributes.Item(i);
            const std::string name = attribute.NodeName();
            const std::string value = attribute.NodeValue();
            if (ReadNamingAttribute(*field, name, value))
                continue;
            // Names that match no branch are ignored. Type is converted as a long so that
            // SetFieldType can judge the range: "70000" converts but leaves the type at 0.
            // Required becomes false for any text that is not "TRUE" in some letter case or "1"
            // after trimming, so " TRUE" is false and " 1 " is true.
            if (name == KeyName(common::E_Type))
                field->SetFieldType(Variant(value).ToLong());
            else if (name == KeyName(common::E_FieldWidth))
                field->SetFieldWidth(Variant(value).ToInteger());
            else if (name == KeyName(common::E_Decimals))
                field->SetDecimals(Variant(value).ToInteger());
            else if (name == KeyName(common::E_AllowNull))
                // The viewer's XML Creator wrote "Yes" and "No" before it wrote "1" and "0".
                field->SetAllowNull(value == "Yes"  ? 1
                                    : value == "No" ? 0
                                                    : Variant(value).ToInteger());
            else if (name == KeyName(common::E_DomainName))
                field->SetDomainName(value);
            else if (name == KeyName(common::E_Value))
                field->SetValue(value);
            else if (name == KeyName(common::E_ADDITONALPARAMS))
                field->SetAdditionalParams(value);
            else if (name == KeyName(common::E_Required))
                field->SetRequired(modUtils::UCase(value) == "TRUE" ||
                                   modUtils::Trim(value) == "1");
        } catch (const std::exception&) {
            // a value that does not convert leaves the default
        }
    }
    // Only the first matching child is read; the break comes after the try, so a failed read also
    // ends the search and leaves the field without layers.
    for (const XmlNode& child : pNodeField.ChildNodes()) {
        if (child.NodeType() == XmlNodeType::Element &&
            child.NodeName() == KeyName(common::E_LayersNode)) {
            try {
                field->SetQvLayers(QvLayers::FromXml(child, KeyName(common::E_TagName)));
            } catch (const std::exception&) {
            }
            break;
        }
    }
    return field;
}

const std::string& QvField::Name()
{
    if (m_name.empty())
        m_name = m_tagName;
    return m_name;
}

// Reads m_name directly instead of calling Name(), so asking for the alias does not fill an empty
// name. The result is stored, and a later SetName no longer changes the alias.
const std::string& QvField::Alias()
{
    if (m_alias.empty())
        m_alias = m_name.empty() ? m_tagName : m_name;
    return m_alias;
}

// Unlike Name and Alias, text made of spaces counts as missing here. The name is taken as it
// stands, so the result is still empty when both are.
const std::string& QvField::TagName()
{
    if (IsBlank(m_tagName))
        m_tagName = m_name;
    return m_tagName;
}

const std::string& QvField::Desc()
{
    // Going through Name() can fill m_name from the tag as a side effect. A name of spaces is
    // passed on unchanged, so the description may stay blank.
    if (IsBlank(m_desc))
        m_desc = Name();
    return m_desc;
}

// The check comes before the cast because narrowing 70000 to 16 bits would give 4464, a plausible
// but false type. Accepted values run from -32768 to 32767.
void QvField::SetFieldType(std::int32_t fieldType) noexcept
{
    if (fieldType >= std::numeric_limits<std::int16_t>::min() &&
        fieldType <= std::numeric_limits<std::int16_t>::max())
        m_fieldType = static_cast<std::int16_t>(fieldType);
}

// Prints the members as stored, without triggering the fallbacks: a field whose Name was never
// read may show "Name=" with nothing behind it.
std::string QvField::toString(std::string_view LeadingSpaces)
{
    const std::string lead(LeadingSpaces);
    auto line = [&](std::string_view label, const std::string& value) {
        return lead + std::string(label) + value + std::string(kLineEnd);
    };
    std::string text;
    text += line("TagName=", m_tagName);
    text += line(KeyName(common::E_Name) + "=", m_name);
    text += line(KeyName(common::E_Alias) + "=", m_alias);
    text += line(KeyName(common::E_Desc) + "=", m_desc);
    text += line(KeyName(common::E_Type) + "=", std::to_string(m_fieldType));
    text += line(KeyName(common::E_FieldWidth) + "=", std::to_string(m_fieldWidth));
    text += line(KeyName(common::E_Decimals) + "=", std::to_string(m_decimals));
    text += line("MustExist=", std::to_string(m_mustExist));
    text += line(KeyName(common::E_DomainName) + "=", m_domainName);
    text += line("Required=", FlagText(m_required));
    text += line("FieldExist=", FlagText(m_fieldExist));
    text += line("Index=", std::to_string(m_index));
    text += line("AllowNull=", std::to_string(m_allowNull));
    text += line("Value=", m_value);
    // This entry is written without the line helper, so the text ends without a line break when no
    // layers follow.
    text += lead + "AdditionalParams=" + m_additionalParams;
    if (m_layers && m_layers->Count() > 0)
        text += m_layers->toString(lead + "  ");
    return text;
}

// A bound element is returned as it is, without a refresh; after a setter call UpdateNode is
// needed to bring it up to date.
XmlNode QvField::XMLNode()
{
    if (!m_node) {
        try {
            auto document = platform::xml::XmlDocument::Create();
            m_node = document->CreateElement(KeyName(common::E_Field));
            UpdateNode();
        } catch (const std::exception&) {
            return {};
        }
    }
    return m_node;
}

void QvField::SetXMLNode(XmlNode node) { m_node = std::move(node); }

// Never creates an element, which is why XMLNode assigns m_node before calling it. Value,
// Required, MustExist and Index are not among the attributes written.
XmlNode QvField::UpdateNode()
{
    if (!m_node)
        return {};
    WriteNamingAttributes(m_node, m_name, m_tagName, m_alias, m_desc);
    WriteAttribute(m_node, KeyName(common::E_Type), std::to_string(m_fieldType));
    WriteAttribute(m_node, KeyName(common::E_FieldWidth), std::to_string(m_fieldWidth));
    WriteAttribute(m_node, KeyName(common::E_Decimals), std::to_string(m_decimals));
    WriteAttribute(m_node, KeyName(common::E_AllowNull), std::to_string(m_allowNull));
    WriteAttribute(m_node, KeyName(common::E_DomainName), m_domainName);
    WriteAttribute(m_node, KeyName(common::E_ADDITONALPARAMS), m_additionalParams);
    return m_node;
}

// SetAdditionalParams does not clear m_params, so after changing the text a caller must pass
// bRecalculate to see the new pairs.
std::shared_ptr<common::dCollection> QvField::GetAdditionalParams(std::string* sParams,
                                                                  std::string_view ParameterSep,
                                                                  std::string_view KeyValueSep,
                                                                  bool bRecalculate)
{
    return CachedAdditionalParams(m_params, m_additionalParams, sParams, ParameterSep, KeyValueSep,
                                  bRecalculate);
}

} // namespace framework
