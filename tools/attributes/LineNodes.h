#pragma once

#include "tools/shell/RequestCommand.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::host
{
class Application;
}

namespace tools::attributes
{

/// The layer request of the line tools: the one input layer of tag "Line", a polyline feature
/// layer that cannot be created, with the field definitions given.
shell::LayerRequest LineRequest(std::vector<std::string> fieldDefinitions);

/// The node step of the line tools (GenerateFNodeTNodeWk): numbers the end points of the lines
/// of the class of tag "Line" (NodeNumbering, starting at the document's search tolerance) and
/// writes each line's nodes into the fields of its FROMNODE and TONODE definitions, lines in
/// storage order, in one edit operation "FNODE/TNODE". A line with fewer than two vertices
/// keeps its values. With cancellable the cancel tracker is asked once per line and the
/// progress says "Hit Esc to Cancel". Returns 0, 20000 after Esc, or the number of the error
/// that stopped it, which it has shown titled with title; nothing of the run is kept then, and
/// an edit session the step did not start stays as it was apart from the run's writes.
std::int32_t GenerateFromToNodes(platform::host::Application& app,
                                 framework::QvProgWorkMgr& manager,
                                 const std::shared_ptr<framework::QvLayers>& layers,
                                 const std::string& title, bool cancellable);

} // namespace tools::attributes
