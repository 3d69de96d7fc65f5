#pragma once

#include "batch/engine/BatchCommand.h"

namespace batch::variants
{

/// The option "Catchment Processing Only": the second half of the terrain chain, from the stream
/// definition to the shaded relief, on flow-direction and flow-accumulation grids the user
/// already has; the raw DEM is optional and serves the relief only.
const engine::BatchOption& Option3();

/// The command of that option (ProgID "Stagerun9.clsOption3"). Its Name is "Option1", the full
/// chain's: the batch menu tells the two apart by their ProgIDs.
class clsOption3 final : public engine::BatchCommand
{
  public:
    clsOption3() : BatchCommand(Option3()) {}
};

} // namespace batch::variants
