#pragma once

#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"
#include "tools/terrain/TerrainParameterForm.h"

namespace tools::terrain
{

/// The form of Fill Sinks: the elevation grid and the sink polygons, the filled grid's name, and
/// whether every sink is filled or only those up to a depth in the grid's z-units. On OK it
/// stores a valid threshold (a finite number of 0 or more) and the choice ("FillAll" 1 or 0) in
/// the function "FillSinks", then refuses a threshold choice without a valid threshold.
class frmFillSink final : public TerrainParameterForm
{
  public:
    frmFillSink();

    platform::ui::OptionButton radFillAll{*this, "radFillAll"};
    platform::ui::OptionButton radThreshold{*this, "radThreshold"};
    platform::ui::TextBox txtFillLimit{*this, "txtFillLimit"};

    /// The threshold the box holds when it is a valid one.
    static std::optional<double> Threshold(const std::string& text);

  private:
    bool AcceptParameters() override;
};

} // namespace tools::terrain
