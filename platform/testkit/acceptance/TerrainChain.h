#pragma once

#include "platform/testkit/acceptance/CaseTable.h"

#include <vector>

namespace platform::testkit::acceptance
{

/// The terrain chain as a user runs it, from Fill Sinks on the layer "DEM" to the catchments'
/// longest flow paths, streams from 10 cells and every other dialog at its default. The first
/// ten steps end at the drainage points.
const std::vector<Step>& TerrainChainSteps();

} // namespace platform::testkit::acceptance
