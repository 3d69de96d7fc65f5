#pragma once

#include "morphology/MorphologyCommand.h"

namespace morphology
{

class frmLayerSetup;

/// Data Management of the morphology tools: one layer request that binds the fifteen
/// morphology layers and tables (all optional inputs) with the data-management dialog, which
/// also chooses the terrain model.
class clsLayerSetup final : public MorphologyCommand
{
  public:
    clsLayerSetup();

    std::int32_t LayerSetupWp(std::int16_t isilent,
                              const std::shared_ptr<platform::host::Application>& pApp);
    /// The library's one dialog of the command.
    static std::shared_ptr<frmLayerSetup> Form();

  protected:
    std::int32_t Wrapper(std::int16_t silent,
                         const std::shared_ptr<platform::host::Application>& app) override
    {
        return LayerSetupWp(silent, app);
    }
};

} // namespace morphology
