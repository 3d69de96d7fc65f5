#pragma once

#include "batch/engine/BatchCommand.h"

namespace batch::variants
{

/// The option "Agree + Fill": the terrain chain from the reconditioning of the raw DEM to the
/// shaded relief, without walls.
const engine::BatchOption& Option4();

/// The command of that option (ProgID "Stagerun9.clsOption4").
class clsOption4 final : public engine::BatchCommand
{
  public:
    clsOption4() : BatchCommand(Option4()) {}
};

} // namespace batch::variants
