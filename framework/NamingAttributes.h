#pragma once

// The four attributes that name a field or a layer in the definitions' XML, read and written in
// one place so that both kinds keep the same attribute names.

#include "framework/QvField.h"
#include "framework/common/QvKeyConstants.h"
#include "platform/xml/XmlNode.h"

#include <string>

namespace framework
{

/// Writes name, tag name, alias and description with WriteAttribute.
inline void WriteNamingAttributes(platform::xml::XmlNode& element, const std::string& name,
                                  const std::string& tagName, const std::string& alias,
                                  const std::string& desc)
{
    WriteAttribute(element, common::KeyName(common::E_Name), name);
    WriteAttribute(element, common::KeyName(common::E_TagName), tagName);
    WriteAttribute(element, common::KeyName(common::E_Alias), alias);
    WriteAttribute(element, common::KeyName(common::E_Desc), desc);
}

/// Takes the value of a naming attribute into the definition; false, and nothing set, for any
/// other attribute.
template <class Definition>
bool ReadNamingAttribute(Definition& definition, const std::string& attribute,
                         const std::string& value)
{
    if (attribute == common::KeyName(common::E_Name))
        definition.SetName(value);
    else if (attribute == common::KeyName(common::E_TagName))
        definition.SetTagName(value);
    else if (attribute == common::KeyName(common::E_Alias))
        definition.SetAlias(value);
    else if (attribute == common::KeyName(common::E_Desc))
        definition.SetDesc(value);
    else
        return false;
    return true;
}

} // namespace framework
