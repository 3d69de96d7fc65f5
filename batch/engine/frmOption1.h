#pragma once

#include "batch/engine/TerrainBatchForm.h"

namespace batch::engine
{

/// The dialog of "Agree + Wall + Fill": on the page "DEM Preprocessing" the inputs and outputs of
/// the reconditioning, the walls and the fill with their numbers, on the page "Catchment
/// Processing" the outputs of the chain from the flow direction on, the stream threshold and the
/// relief's light. The framework fills its six input lists and thirteen name boxes.
class frmOption1 final : public TerrainBatchForm
{
  public:
    frmOption1()
        : TerrainBatchForm("frmOption1", "Terrain and Catchment Processing", 9240, 9135,
                           {.reconditioning = true, .walls = true, .nameTests = true})
    {
        ShowsErrorBoxFirst();
    }
};

} // namespace batch::engine
