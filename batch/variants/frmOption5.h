#pragma once

#include "batch/engine/TerrainBatchForm.h"

namespace batch::variants
{

/// The dialog of "Fill": on its first page the fill group alone. The framework fills its two
/// input lists and eleven name boxes; OK tests the numbers of the fill, the threshold and the
/// relief only.
class frmOption5 final : public engine::TerrainBatchForm
{
  public:
    frmOption5()
        : TerrainBatchForm("frmOption5", "Fill Sinks and Catchment Processing", 5370, 8115,
                           {.reconditioning = false, .walls = false, .nameTests = false})
    {
    }
};

} // namespace batch::variants
