#pragma once

#include "morphology/CharacterisationForm.h"

namespace morphology
{

/// The dialog of Drainage Area Characterization: the drainage areas, the terrain, the exclusion
/// areas and the elevation-area-volume table of the request, and the slice options of the area
/// settings (stored under "DrainageAreaCharacterization").
class frmElevAreaVol final : public CharacterisationForm
{
  public:
    frmElevAreaVol();

    void init(framework::common::dCollection& dUserFormParams,
              framework::QvProgWorkMgr& pProgworkMgrIn,
              framework::clsInputProcessor& pProcessorIn) override;
    void BeforeDisplay() override;

    platform::ui::Label lblExtrusion{*this, "lblExtrusion"};

  private:
    void WriteOptions(const SliceOptions& options) override;
};

} // namespace morphology
