#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"
#include "tools/terrain/TerrainParameterForm.h"

namespace tools::terrain
{

/// The form of DEM Reconditioning: the raw elevation grid and the stream lines (drop-down lists),
/// the reconditioned grid's name, the stream buffer in cells and the smooth and sharp drops in the
/// grid's z-units. On OK each of the three must be a finite number; they are then stored in the
/// function "DEMReconditioning".
class frmDEMAgree final : public TerrainParameterForm
{
  public:
    frmDEMAgree();

    platform::ui::Label lblBuffer{*this, "lblBuffer"};
    platform::ui::TextBox txtBuffer{*this, "txtBuffer"};
    platform::ui::Label lblSmooth{*this, "lblSmooth"};
    platform::ui::TextBox txtSmooth{*this, "txtSmooth"};
    platform::ui::Label lblSharp{*this, "lblSharp"};
    platform::ui::TextBox txtSharp{*this, "txtSharp"};

  private:
    bool AcceptParameters() override { return CheckAndStoreNumbers(m_rows); }

    std::vector<NumberRow> m_rows;
};

} // namespace tools::terrain
