#pragma once

#include <memory>
#include <string>

namespace platform::gdb
{
class FeatureClass;
}
namespace platform::host
{
class Application;
}

namespace tools::network
{

/// The classes of the edge and junction build and the names of the fields it uses, by the
/// tags of Nerin Network Generation's field definitions. Every class is opened from the
/// workspace object the run edits, so that every write belongs to its edit operation.
struct EdgeJunctionBuildInput {
    std::shared_ptr<platform::gdb::FeatureClass> lines, catchments, points, edges, junctions;
    std::string lineName; ///< the DrainageLine definition's name, for the messages
    struct {
        std::string gridId, nextDownId, nerinId, drainId;
    } lineFields;
    struct {
        std::string gridId, nerinId, junctionId, nextDownId;
    } catchmentFields;
    struct {
        std::string gridId, junctionId, drainId;
    } pointFields;
    struct {
        std::string reachCode, fType, flowDir, edgeType, enabled;
    } edgeFields;
    struct {
        std::string nerinId, nextDownId, fType, schemaRole, ancillaryRole, enabled;
    } junctionFields;
    /// The map document's search tolerance in map units, where the tolerance of the line ends
    /// starts.
    double searchTolerance = 0.0;
};

/// The pass over every drainage line (in object-id order) that fills an empty network: one
/// junction at each line end (found within the tolerance, the lowest object id first, or made
/// there as an inlet, a confluence or an outlet by how many drainage lines the end touches),
/// one edge per line, and the identifiers that tie the lines, catchments and drainage points to
/// them. The tolerance is the search tolerance until a line shorter than twice it makes it half
/// that line's length. The identifier manager gives the new junctions and edges their NerinID
/// as they are stored.
///
/// The look-ups (catchment and drainage point by grid code, next line by identifier, features
/// at a line end) are index look-ups of the pass's own over the classes as read at its start, so
/// each line costs the same however many there are. Every failure raises the library's
/// framework error with the source "NerinNetworkGenerationWk" (20000 on Esc): a Null grid code
/// or next-downstream identifier, a grid code without a catchment or drainage point, a
/// next-downstream identifier without its line, a line without a shape. The failures of the
/// data come to light before anything is written.
void BuildEdgesAndJunctions(platform::host::Application& app, const EdgeJunctionBuildInput& input);

} // namespace tools::network
