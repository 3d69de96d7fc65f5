// Private to platform/xml: reading the common form of XML text straight into the node tree,
// without building pugixml's tree first. Never include it from outside.
#pragma once

#include "platform/xml/NodeData.h"

#include <cstddef>

namespace platform::xml::detail
{

/// Reads the size bytes of UTF-8 text (followed by a NUL) into document, which must have no
/// children, giving the tree the general parse (pugixml and the conversion of its tree) gives
/// for the same text. Names and values point into the text, which is changed where it is.
///
/// It reads the form configurations are written in: an XML declaration first, elements,
/// attributes, text, comments and CDATA sections, with any line ends. At anything else (a
/// document type, a processing instruction, text that is not well-formed or that the general
/// parse refuses) it returns false with document left without children; the text as it was must
/// then go through the general parse, which gives the tree or the error, with its position.
bool ParseDirect(NodeStore::Lock& lock, ContainerNode& document, char* text, std::size_t size,
                 bool preserveWhiteSpace);

} // namespace platform::xml::detail
