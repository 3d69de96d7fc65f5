#pragma once

#include <cstdint>
#include <functional>

namespace platform::gdb
{
class FeatureClass;
}
namespace platform::host
{
class CancelTracker;
}

namespace timeseries
{

/// Adds KEYFROM and KEYTO (long integers) and PCTFROM and PCTTO (doubles) to an intersection
/// class that lacks them.
void EnsureIntersectionFields(platform::gdb::FeatureClass& pieces);

/// The identifier transfer's loop, shared by the command and the engine: every piece of the
/// intersection class gets the key of the From area and of the To area that hold it (searched
/// with the piece shrunk inward, or a point on it) and its shares of their areas; a piece no
/// area of a class holds gets Null for that class's key and share. The caller holds the edit
/// session. Returns the pieces taken; `cancelled` tells whether the tracker saw Esc (the piece
/// it was seen at is counted, not written). progress(i, n) is called before each piece.
std::int32_t RunIdTransfer(platform::gdb::FeatureClass& from, int fromKey,
                           platform::gdb::FeatureClass& to, int toKey,
                           platform::gdb::FeatureClass& pieces,
                           platform::host::CancelTracker& cancel, bool& cancelled,
                           const std::function<void(std::int32_t, std::int64_t)>& progress = {});

} // namespace timeseries
