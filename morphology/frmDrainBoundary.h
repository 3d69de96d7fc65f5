#pragma once

#include "morphology/CharacterisationForm.h"

namespace morphology
{

/// The dialog of Drainage Boundary Characterization: the drainage areas and the terrain, the
/// four outputs (external boundary, drainage boundaries, elevation-width-area and connectivity
/// tables), the slice options of the boundary settings, whether the external boundary is
/// characterised and whether earlier boundaries of the areas are overwritten.
class frmDrainBoundary final : public CharacterisationForm
{
  public:
    frmDrainBoundary();

    /// True from init and every load until a confirmed OK has written the settings; the command
    /// does not run while it is true.
    bool bCancel = false;
    bool IsUserInputValid() const { return m_inputValid; }

    void init(framework::common::dCollection& dUserFormParams,
              framework::QvProgWorkMgr& pProgworkMgrIn,
              framework::clsInputProcessor& pProcessorIn) override;
    void BeforeDisplay() override;

    platform::ui::Frame Frame1{*this, "Frame1"};
    platform::ui::Label Label2{*this, "Label2"};
    platform::ui::Label Label1{*this, "Label1"};
    platform::ui::CheckBox chkExternalBoundary{*this, "chkExternalBoundary"};
    platform::ui::CheckBox chkOverwrite{*this, "chkOverwrite"};

  private:
    void BeforeAccept() override;
    void AfterAccept() override;
    void WriteOptions(const SliceOptions& options) override;

    std::string m_rememberedName;
};

} // namespace morphology
