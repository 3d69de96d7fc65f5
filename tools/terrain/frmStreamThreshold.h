#pragma once

#include "platform/raster/SpatialReference.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

#include <optional>

namespace tools::terrain
{

/// The stream threshold dialog: a number of cells, or for a projected grid an area in square
/// kilometres, the two boxes kept in step. The worker sets pSpatialReference, dThreshold (1 %
/// of the largest flow accumulation) and CellSize, shows it modally and reads bCancelled and
/// the number of cells.
class frmStreamThreshold final : public platform::ui::Form
{
  public:
    frmStreamThreshold();

    std::optional<platform::raster::SpatialReference> pSpatialReference;
    double dThreshold = 0.0;
    double CellSize = 0.0;
    /// True unless OK closed the dialog.
    bool bCancelled = true;
    bool bIsChanged = false;

    platform::ui::Frame Frame1{*this, "Frame1", {120, 60, 4455, 1335}};
    platform::ui::Label Label1{*this, "Label1", {240, 420, 1935, 255}};
    platform::ui::TextBox txtNumberofCells{*this, "txtNumberofCells", {2280, 360, 2055, 315}};
    platform::ui::Label lblArea{*this, "lblArea", {240, 900, 1935, 255}};
    platform::ui::TextBox txtArea{*this, "txtArea", {2280, 840, 2055, 315}};
    platform::ui::Frame Frame2{*this, "Frame2", {120, 1380, 4455, 615}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1080, 1560, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2400, 1560, 1095, 375}};

  private:
    double m_cellArea = 0.0;

    void Form_Load();
    void txtNumberofCells_Change();
    void txtArea_Change();
    void ResetBoth();
    std::string CellsDefault() const;
    std::string AreaDefault() const;
    void Say(const std::string& text);
};

} // namespace tools::terrain
