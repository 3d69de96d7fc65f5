/*
 * Builds a field mapping from an XML element and supplies its derived names, numeric value and
 * text form. FromXml fixes both names while reading; a mapping filled by hand gets them from the
 * getters at first use.
 */
#include "framework/TrnField.h"

#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlAttributes.h"

namespace framework
{

std::shared_ptr<TrnField> TrnField::FromXml(const platform::xml::XmlNode& pNodeField)
{
    if (!pNodeField)
        return nullptr;
    auto mapping = std::make_shared<TrnField>();
    const auto attributes = pNodeField.Attributes();
    // Returning here leaves both names empty, so fields set later still shape them; going on would
    // fix both as "-".
    if (attributes.Length() == 0)
        return mapping;
    for (std::int32_t i = 0; i < attributes.Length(); ++i) {
        const auto attribute = attributes.Item(i);
        const std::string name = modUtils::UCase(attribute.NodeName());
        if (name == "TAGNAME")
            mapping->SetTagName(attribute.NodeValue());
        else if (name == "FROMFIELD")
            mapping->FromField = attribute.NodeValue();
        else if (name == "TOFIELD")
            mapping->ToField = attribute.NodeValue();
    }
    const std::string computed =
        modUtils::UCase(mapping->FromField) + "-" + modUtils::UCase(mapping->ToField);
    // An empty TagName attribute counts as absent; fields "a" and "b" then give "A-B".
    if (mapping->m_tagName.empty())
        mapping->SetTagName(computed);
    mapping->SetName(computed);
    return mapping;
}

const std::string& TrnField::TagName()
{
    // Case is kept here: AREA and Area give "AREA-Area", while Name gives "AREA-AREA".
    if (m_tagName.empty())
        m_tagName = FromField + "-" + ToField;
    return m_tagName;
}

const std::string& TrnField::Name()
{
    if (m_name.empty())
        m_name = modUtils::UCase(FromField + "-" + ToField);
    return m_name;
}

double TrnField::GetValueAsNumber() const
{
    // Text such as "abc" fails the numeric check, and a conversion that throws also ends as 0.
    try {
        return platform::com::IsNumericText(m_value) ? platform::com::Variant(m_value).ToDouble()
                                                     : 0.0;
    } catch (const std::exception&) {
        return 0.0;
    }
}

std::string TrnField::toString(std::string_view LeadingSpaces)
{
    const std::string lead(LeadingSpaces);
    std::string text;
    // Calling TagName and Name stores them if empty, so printing a mapping fixes its names; that
    // is why this method is not const.
    text += lead + "TagName=" + TagName() + "\r\n";
    text += lead + "Name=" + Name() + "\r\n";
    text += lead + "FromField=" + FromField + "\r\n";
    text += lead + "ToField=" + ToField + "\r\n";
    text += lead + "lFromField = " + std::to_string(lFromField) + "\r\n";
    text += lead + "lToField=" + std::to_string(lToField) + "\r\n";
    text += lead + "Value=" + m_value;
    text += lead + "qtF,qtT=" + qtF + "," + qtT;
    return text;
}

} // namespace framework
