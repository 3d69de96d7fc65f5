#pragma once

#include "batch/engine/TerrainBatchForm.h"

namespace batch::variants
{

/// The dialog of "Wall + Fill": the dialog of the full chain without its reconditioning group.
/// The framework fills its five input lists and twelve name boxes; OK tests the numbers of the
/// walls, the fill, the threshold and the relief, and the grid names.
class frmOption2 final : public engine::TerrainBatchForm
{
  public:
    frmOption2()
        : TerrainBatchForm("frmOption2", "Batch Terrain Preprocessing - Option 2", 9240, 9135,
                           {.reconditioning = false, .walls = true, .nameTests = true})
    {
    }

  protected:
    /// OK's messages keep the dialog's own caption, not the request's title.
    std::string MessageTitle() const override { return "Batch Terrain Preprocessing - Option 2"; }
};

} // namespace batch::variants
