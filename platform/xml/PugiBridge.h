// Private to platform/xml: reading XML text into the node tree and writing the tree as text,
// both through pugixml.
#pragma once

#include "platform/xml/NodeData.h"
#include "platform/xml/XmlParseError.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::xml::detail
{

struct ParseOptions {
    bool preserveWhiteSpace = false;
    // Text from a file may declare its encoding; text handed over in memory is UTF-8 already.
    bool fromFile = false;
};

/// Parses text and appends its top-level nodes to document (which must have no children). On
/// failure document is left without children and the error says why and where.
XmlParseError ParseInto(NodeData& document, std::string_view text, const ParseOptions& options);

/// The node as XML text; indent lays elements out on lines. A document written for a file declares
/// UTF-8 when its declaration named another encoding, since that is what is written.
std::string Serialize(const NodeData& node, bool forFile, bool indent = false);

} // namespace platform::xml::detail
