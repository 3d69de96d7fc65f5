/*
 * Runs the dialog that takes a stream threshold as a cell count or as an area. Form_Load derives
 * the area of one cell from the cell size and the spatial reference, and each box's change handler
 * uses it to rewrite the other box. The flag bIsChanged keeps these rewrites from triggering each
 * other. The caller must set the public inputs before the form loads, and OK or Cancel only
 * records the outcome in bCancelled and hides the form, so its values can still be read.
 */
#include "tools/terrain/frmStreamThreshold.h"

#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace tools::terrain
{

namespace
{

constexpr const char* kTitle = "Stream Threshold";
constexpr const char* kGreaterThanZero =
    "Enter a numeric value greater than zero for the threshold!";

// The number as a "0" format shows it: halves away from zero.
std::string FormatWhole(double value)
{
    char text[64];
    // Rounding comes first because printf formatting alone usually takes ties to the even digit:
    // 2.5 would print as 2, but here it gives 3.
    std::snprintf(text, sizeof text, "%.0f", std::round(value));
    return text;
}

std::string FormatSixDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string PlainText(double value) { return platform::com::Variant(value).ToString(); }

void DoEvents()
{
    if (const auto app = platform::host::Application::Running())
        app->DoEvents();
}

} // namespace

frmStreamThreshold::frmStreamThreshold() : platform::ui::Form("frmStreamThreshold")
{
    SetCaption("Stream Threshold");
    SetSize(4830, 2505);
    SetControlBox(true);
    Frame1.SetCaption("Enter stream threshold to initiate stream:");
    Label1.SetCaption("Number of cells:");
    lblArea.SetCaption("Area (square kilometer):");
    for (platform::ui::Control* control : {static_cast<platform::ui::Control*>(&Label1),
                                           static_cast<platform::ui::Control*>(&txtNumberofCells),
                                           static_cast<platform::ui::Control*>(&lblArea),
                                           static_cast<platform::ui::Control*>(&txtArea)})
        control->SetContainer("Frame1");
    cmdOK.SetContainer("Frame2");
    cmdCancel.SetContainer("Frame2");
    cmdOK.SetCaption("OK");
    cmdOK.SetFont(platform::ui::kDialogFontName, 8.25, true);
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetFont(platform::ui::kDialogFontName, 8.25, true);
    cmdCancel.SetCancel(true);

    OnLoad = [this] { Form_Load(); };
    txtNumberofCells.Change = [this] { txtNumberofCells_Change(); };
    txtArea.Change = [this] { txtArea_Change(); };
    cmdOK.Click = [this] {
        bCancelled = false;
        DoEvents();
        Hide();
    };
    cmdCancel.Click = [this] {
        bCancelled = true;
        DoEvents();
        Hide();
    };
}

void frmStreamThreshold::Say(const std::string& text)
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, kTitle);
}

std::string frmStreamThreshold::CellsDefault() const { return FormatWhole(dThreshold); }

std::string frmStreamThreshold::AreaDefault() const
{
    return FormatSixDecimals(dThreshold * m_cellArea);
}

void frmStreamThreshold::ResetBoth()
{
    txtNumberofCells.SetText(CellsDefault());
    txtArea.SetText(AreaDefault());
}

void frmStreamThreshold::Form_Load()
{
    // Starts as cancelled, so closing the window by any way other than OK counts as a cancel.
    bCancelled = true;
    try {
        m_cellArea = 0.0;
        const bool projected = pSpatialReference && pSpatialReference->projected;
        if (projected) {
            // The side is converted to metres before squaring. A 30 m cell gives 30 * 30 / 1000000
            // = 0.0009 square kilometres.
            const double side = CellSize * pSpatialReference->metresPerUnit;
            m_cellArea = side * side / 1000000.0;
        }
        txtNumberofCells.SetText(CellsDefault());
        // The default is 1 % of the largest accumulation, so dividing by 0.01 gives back the
        // total: a default of 250 stands for 25000 cells.
        txtNumberofCells.SetToolTipText("Total drainage area is " + PlainText(dThreshold / 0.01) +
                                        " cells");
        if (projected) {
            txtArea.SetText(AreaDefault());
            txtArea.SetToolTipText("Total drainage area is " +
                                   PlainText(dThreshold * m_cellArea / 0.01) + " square kilometer");
        } else {
            txtArea.SetEnabled(false);
            lblArea.SetEnabled(false);
            // Without a projection the cell area stays 0 and the box receives 0.000000. The flag
            // stops txtArea_Change from rejecting that as a value not above zero.
            bIsChanged = true;
            txtArea.SetText(AreaDefault());
            bIsChanged = false;
        }
    } catch (const std::exception& e) {
        // An error may strike while the flag is up; left set, it would make both change handlers
        // return at once.
        bIsChanged = false;
        platform::ui::MsgBox(e.what(), platform::ui::kOkOnly, "");
    }
}

void frmStreamThreshold::txtNumberofCells_Change()
{
    if (bIsChanged)
        return;
    // Raised before any text is set, since the handler writes to its own box and to the other one.
    bIsChanged = true;
    try {
        const platform::com::Variant text(txtNumberofCells.Text());
        if (!text.IsNumeric()) {
            Say(kGreaterThanZero);
            txtNumberofCells.SetText(CellsDefault());
        } else {
            // The text is converted to a whole number before it is compared, so the area follows
            // that whole count.
            const std::int32_t cells = text.ToLong();
            if (cells <= 0) {
                Say(kGreaterThanZero);
                // Both boxes go back to the default together, because the flag keeps the other
                // handler from following.
                ResetBoth();
            } else if (dThreshold / 0.01 > cells) {
                // With 0.0009 square kilometres per cell, 1000 cells show as 0.900000.
                txtArea.SetText(FormatSixDecimals(cells * m_cellArea));
            } else {
                Say("Enter a numeric value less than the total drainage area in number of cells!");
                ResetBoth();
            }
        }
    } catch (const std::exception& e) {
        platform::ui::MsgBox(e.what(), platform::ui::kOkOnly, "");
    }
    // Placed after the catch block, so the flag is lowered on the error path too.
    bIsChanged = false;
}

void frmStreamThreshold::txtArea_Change()
{
    if (bIsChanged)
        return;
    bIsChanged = true;
    try {
        const platform::com::Variant text(txtArea.Text());
        if (!text.IsNumeric()) {
            Say(kGreaterThanZero);
            txtNumberofCells.SetText(CellsDefault());
        } else {
            const double area = text.ToDouble();
            if (area <= 0) {
                Say(kGreaterThanZero);
                ResetBoth();
            } else if (m_cellArea * dThreshold / 0.01 > area) {
                // The area is turned back into the nearest whole count: 0.9 / 0.0009 gives 1000
                // cells.
                txtNumberofCells.SetText(FormatWhole(area / m_cellArea));
            } else {
                Say("Enter a numeric value less than the largest drainage area!");
                ResetBoth();
            }
        }
    } catch (const std::exception& e) {
        platform::ui::MsgBox(e.what(), platform::ui::kOkOnly, "");
    }
    bIsChanged = false;
}

} // namespace tools::terrain
