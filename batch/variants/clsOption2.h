#pragma once

#include "batch/engine/BatchCommand.h"

namespace batch::variants
{

/// The option "Wall + Fill": the terrain chain from the walls raised on the raw DEM to the shaded
/// relief, without reconditioning.
const engine::BatchOption& Option2();

/// The command of that option (ProgID "Stagerun9.clsOption2").
class clsOption2 final : public engine::BatchCommand
{
  public:
    clsOption2() : BatchCommand(Option2()) {}
};

} // namespace batch::variants
