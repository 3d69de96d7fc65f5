#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"

#include <cstdint>

namespace tools::maptools
{

/// "Snap Point ": whether a point off the streams is snapped to the stream grid, and over how
/// many cells. The distance is checked when the box loses the focus and on OK, not at every key,
/// so it can be cleared and typed again: a value that is not a whole number of cells from 1 to
/// 32767 (after rounding) shows "Enter a numeric value greater than zero for the snap
/// distance!" titled "Snap Distance", and the proposal goes back into the box (OK then stays
/// open). The caller reads bCancelled, the option chosen and the distance, and unloads it.
class frmSnapPoint final : public platform::ui::Form
{
  public:
    frmSnapPoint();

    /// The number of cells the caller proposes; a proposal below 1 cell is taken as 1, so the
    /// box never falls back to a value it refuses. Setting it puts it into the box.
    double dMinSnapTolerance() const noexcept { return m_proposal; }
    void SetdMinSnapTolerance(double cells);
    /// The distance of the box as a number of cells (it was checked on OK).
    std::int16_t SnapCells() const;

    bool bCancelled = true;

    platform::ui::Label Label1{*this, "Label1", {360, 240, 3735, 255}};
    platform::ui::OptionButton optSnapNo{*this, "optSnapNo", {600, 600, 1695, 375}};
    platform::ui::OptionButton optSnapYes{*this, "optSnapYes", {600, 1080, 1575, 375}};
    platform::ui::Label lblSnapDistance{*this, "lblSnapDistance", {720, 1560, 1215, 375}};
    platform::ui::TextBox txtSnapDistance{*this, "txtSnapDistance", {2400, 1560, 1215, 315}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {720, 2280, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2520, 2280, 1095, 375}};

  private:
    /// Whether the box holds a valid distance; otherwise the message, and the proposal back.
    bool CheckDistance();

    double m_proposal = 1;
    bool m_refusedOnLeave = false;
};

} // namespace tools::maptools
