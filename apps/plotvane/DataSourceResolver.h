#pragma once

#include "platform/host/Layer.h"

namespace plotvane
{

/// A validity resolver that opens each layer's data source read-only (through GDAL) and answers
/// whether its dataset is there; the answer is kept per data source for the run.
platform::host::ValidityResolver MakeDataSourceResolver();

} // namespace plotvane
