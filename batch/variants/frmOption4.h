#pragma once

#include "batch/engine/TerrainBatchForm.h"

namespace batch::variants
{

/// The dialog of "Agree + Fill": the dialog of the full chain without its wall group. The
/// framework fills its three input lists and twelve name boxes; OK tests the numbers only (the
/// framework's input processor checks the names).
class frmOption4 final : public engine::TerrainBatchForm
{
  public:
    frmOption4()
        : TerrainBatchForm("frmOption4", "DEM AGREE, Fill Sinks, and Catchment Processing", 5370,
                           8115, {.reconditioning = true, .walls = false, .nameTests = false})
    {
    }
};

} // namespace batch::variants
