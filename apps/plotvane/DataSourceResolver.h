#pragma once

#include "platform/host/Layer.h"

namespace plotvane
{

/// A validity resolver that asks the geodatabase and raster layers whether a layer's dataset is
/// there (opening its workspace read-only); the answer is kept per data source for the run, and
/// the layers of one geodatabase workspace share one listing of its datasets.
platform::host::ValidityResolver MakeDataSourceResolver();

} // namespace plotvane
