#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"
#include "tools/terrain/TerrainParameterForm.h"

#include <array>
#include <optional>

namespace tools::debrisflow
{

/// The form of Debris Flow Computation: the drainage-area layer and the rainfall intensities
/// (mm/hour) of the 25-, 10-, 5- and 2-year storms. OK takes four numbers of 0 or more; the form
/// is then hidden, and the computation reads the intensities from it.
class frmDebrisFlowDischarge final : public terrain::TerrainParameterForm
{
  public:
    frmDebrisFlowDischarge();

    platform::ui::Label lblI25Yr{*this, "lblI25Yr"};
    platform::ui::TextBox txtI25Yr{*this, "txtI25Yr"};
    platform::ui::Label lblI10Yr{*this, "lblI10Yr"};
    platform::ui::TextBox txtI10Yr{*this, "txtI10Yr"};
    platform::ui::Label lblI5Yr{*this, "lblI5Yr"};
    platform::ui::TextBox txtI5Yr{*this, "txtI5Yr"};
    platform::ui::Label lblI2Yr{*this, "lblI2Yr"};
    platform::ui::TextBox txtI2Yr{*this, "txtI2Yr"};

    /// The intensity a box holds when it is one: a finite number of 0 or more.
    static std::optional<double> Intensity(const std::string& text);
    /// The four intensities in storm order (25, 10, 5, 2 years); none when a box holds none.
    std::optional<std::array<double, 4>> Intensities() const;

  private:
    bool AcceptParameters() override;
    std::array<platform::ui::TextBox*, 4> Boxes() const;
};

} // namespace tools::debrisflow
