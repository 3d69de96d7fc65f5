#pragma once

#include "platform/xml/XmlNode.h"

#include <string>

namespace leafscope
{

/// The caption of a node's tree entry, from its name and its attributes "TagName" and "Name":
/// the name alone, "name(Name)", "name (TagName)" or "name (TagName,Name)".
std::string EntryCaption(const platform::xml::XmlNode& node);

} // namespace leafscope
