#pragma once

#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::host
{
class Application;
}

/// The run the 3D line commands share: every line of an input layer (the selected ones, or all)
/// copied into an output layer with a new shape, linked back by the input's NERINID in a field
/// of the output, its other attributes copied, the output's earlier copy of the line replaced.
namespace tools::watershed::modLineCopy
{

/// What a command gives the run.
struct LineCopyWork {
    std::string source;        ///< the worker's name, the errors' source
    std::string inputTag;      ///< "Line2D", "Line3D"
    std::string outputTag;     ///< "Line3D", "SmoothLine3D"
    std::string linkTag;       ///< the output's field of the input's NerinID
    std::string rangeText;     ///< "Constructing 3D lines."
    std::string statusText;    ///< "Constructing 3D lines.."
    std::string stepText;      ///< "Constructing 3D Line", followed by the count
    std::string operationName; ///< the edit operation of the run
    /// Called once the inputs are resolved, before any line: it reads what its shapes need.
    std::function<void(const framework::QvLayers& layers)> prepare;
    /// The output's shape of a line; nothing leaves the line without output. note receives a
    /// text reported at the end of the run under the line's NerinID.
    std::function<std::optional<platform::geometry::Geometry>(const platform::geometry::Geometry&,
                                                              std::string& note)>
        shape;
};

/// The worker: 0 after the last line, 20000 on a cancel, 20003 on a failed check, else the
/// number of the error that stopped the run. A failed or cancelled run keeps nothing of what it
/// wrote, deletions included. The lines' notes, "NerinID <identifier> <note>" joined by CR LF,
/// are shown titled with the title at the end of a run that reached it.
std::int32_t Worker(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                    const std::shared_ptr<framework::QvLayers>& layers, const std::string& title,
                    const LineCopyWork& work);

} // namespace tools::watershed::modLineCopy
