// Private to platform/xml: reading XML text into the node tree (straight, or through pugixml's
// tree for what only pugixml reads) and writing the tree as text through pugixml.
#pragma once

#include "platform/xml/NodeData.h"
#include "platform/xml/XmlParseError.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform::xml::detail
{

struct ParseOptions {
    bool preserveWhiteSpace = false;
    // Text from a file may declare its encoding; text handed over in memory is UTF-8 already.
    bool fromFile = false;
    // The common form of XML is read straight into the tree; false takes every text through
    // pugixml's tree, which gives the same tree (for comparing the two).
    bool readDirectly = true;
};

/// Parses the size bytes of text (followed by a NUL) and appends its top-level nodes to document
/// (which must have no children), made in the store of lock. The text is parsed where it is: names
/// and values point into it, so it is changed and handed to the store, which keeps it while its
/// nodes may use it. On failure document is left without children and the error says why and where;
/// original then gives the text as it was, to count lines in (and to parse again through pugixml
/// when the direct read left it).
XmlParseError ParseInto(NodeStore::Lock& lock, ContainerNode& document, Memory text,
                        std::size_t size, const ParseOptions& options,
                        const std::function<std::string()>& original);

/// The node as XML text; indent lays elements out on lines. A document written for a file declares
/// UTF-8 when its declaration named another encoding, since that is what is written.
std::string Serialize(const NodeData& node, bool forFile, bool indent = false);
/// The length of Serialize(node, false), counted without making the text.
std::size_t SerializedSize(const NodeData& node);

} // namespace platform::xml::detail
