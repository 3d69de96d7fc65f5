#pragma once

#include "batch/engine/BatchCommand.h"

namespace batch::engine
{

/// The option "Agree + Wall + Fill": the whole terrain chain, from the reconditioning of the raw
/// DEM to the shaded relief.
const BatchOption& Option1();

/// The command "Agree + Wall + Fill" (ProgID "Stagerun9.clsOption1").
class clsOption1 final : public BatchCommand
{
  public:
    clsOption1() : BatchCommand(Option1()) {}
};

} // namespace batch::engine
