/*
 * Asks whether to snap a point and over how many cells, and lets no invalid distance through OK
 * while snapping is chosen. The text runs through CellsOf both when it is checked and when it is
 * read, so the two agree on rounding. Setting the proposal loads the form, so it comes before
 * showing it; the flag, the option and the distance are read before the unload.
 */
#include "tools/maptools/frmSnapPoint.h"

#include "platform/com/Variant.h"
#include "platform/ui/MsgBox.h"

#include <cmath>

namespace tools::maptools
{

namespace
{

/// The cells of a text, rounded (halves to even), when it is a number of 1 to 32767 cells.
std::optional<double> CellsOf(const std::string& text)
{
    if (!platform::com::IsNumericText(text))
        return std::nullopt;
    const double rounded = std::nearbyint(platform::com::Variant(text).ToDouble());
    // Negating the whole range also refuses a NaN, which fails both comparisons. With halves going
    // to even, "2.5" gives 2 and "0.5" gives 0, which is refused.
    if (!(rounded >= 1 && rounded <= 32767))
        return std::nullopt;
    return rounded;
}

} // namespace

frmSnapPoint::frmSnapPoint() : platform::ui::Form("frmSnapPoint")
{
    SetCaption("Snap Point ");
    SetSize(4335, 2850);
    SetControlBox(true);
    Label1.SetCaption("Do you want to snap the point to a stream grid cell?");
    optSnapNo.SetCaption("No - do not snap");
    optSnapYes.SetCaption("Yes - snap");
    optSnapYes.SetValue(-1);
    lblSnapDistance.SetCaption("Snap distance: (Number of Cells) ");
    txtSnapDistance.SetMaxLength(8);
    cmdOK.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    OnLoad = [this] {
        bCancelled = true;
        m_refusedOnLeave = false;
        txtSnapDistance.SetText(platform::com::FormatDouble(m_proposal));
    };
    optSnapNo.Click = [this] {
        txtSnapDistance.SetEnabled(false);
        lblSnapDistance.SetEnabled(false);
    };
    optSnapYes.Click = [this] {
        txtSnapDistance.SetEnabled(true);
        lblSnapDistance.SetEnabled(true);
    };
    // A distance refused as the box loses the focus to OK keeps the form open: the proposal
    // put back into the box is not taken before the user has seen it.
    txtSnapDistance.LostFocus = [this] {
        // The flag is set only after CheckDistance returns, because putting the proposal back can
        // raise Change, which clears it.
        if (!CheckDistance())
            m_refusedOnLeave = true;
    };
    txtSnapDistance.Change = [this] { m_refusedOnLeave = false; };
    cmdOK.Click = [this] {
        if (m_refusedOnLeave) {
            m_refusedOnLeave = false;
            return;
        }
        if (optSnapYes.Value() != 0 && !CheckDistance())
            return;
        bCancelled = false;
        Hide();
    };
    cmdCancel.Click = [this] {
        bCancelled = true;
        Hide();
    };
}

void frmSnapPoint::SetdMinSnapTolerance(double cells)
{
    const double rounded = std::nearbyint(cells);
    // A proposal of 40000 becomes 32767; 0.4 rounds to 0 and becomes 1, as does a NaN, while 2.5
    // is kept unrounded. The member must be set before Load, whose handler copies it into the box.
    m_proposal = rounded >= 1 && rounded <= 32767 ? cells : rounded > 32767 ? 32767 : 1;
    Load();
    txtSnapDistance.SetText(platform::com::FormatDouble(m_proposal));
}

bool frmSnapPoint::CheckDistance()
{
    if (CellsOf(txtSnapDistance.Text()))
        return true;
    platform::ui::MsgBox("Enter a numeric value greater than zero for the snap distance!",
                         platform::ui::kOkOnly, "Snap Distance");
    txtSnapDistance.SetText(platform::com::FormatDouble(m_proposal));
    return false;
}

std::int16_t frmSnapPoint::SnapCells() const
{
    const auto cells = CellsOf(txtSnapDistance.Text());
    return cells ? static_cast<std::int16_t>(*cells) : static_cast<std::int16_t>(m_proposal);
}

} // namespace tools::maptools
