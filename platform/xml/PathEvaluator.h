// Private to platform/xml: evaluation of selection paths over the node tree.
#pragma once

#include "platform/xml/NodeData.h"

#include <string_view>
#include <vector>

namespace platform::xml::detail
{

/// The nodes that path selects from context, in document order, each once; attributes selected
/// get their nodes, made in store. Throws platform::Error (kInvalidArgument) naming the path when
/// it is not valid.
std::vector<NodeData*> EvaluatePath(NodeStore& store, NodeData& context, std::string_view path);
/// EvaluatePath(store, context, path).size(); the bare "//" counts its elements in one walk,
/// without a list of them.
std::size_t CountPath(NodeStore& store, NodeData& context, std::string_view path);

} // namespace platform::xml::detail
