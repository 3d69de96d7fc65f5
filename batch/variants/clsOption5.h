#pragma once

#include "batch/engine/BatchCommand.h"

namespace batch::variants
{

/// The option "Fill": the terrain chain from the filling of the raw DEM itself to the shaded
/// relief.
const engine::BatchOption& Option5();

/// The command of that option (ProgID "Stagerun9.clsOption5").
class clsOption5 final : public engine::BatchCommand
{
  public:
    clsOption5() : BatchCommand(Option5()) {}
};

} // namespace batch::variants
