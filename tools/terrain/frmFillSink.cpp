/*
 * Adds the choice between filling all sinks and filling up to a limit to the shared parameter
 * form. The constructor places the controls over the base form's parameter slots, and
 * AcceptParameters stores the choice on OK.
 */
#include "tools/terrain/frmFillSink.h"

namespace tools::terrain
{

frmFillSink::frmFillSink()
    : TerrainParameterForm("frmFillSink", "Fill Sinks", 4500, 3570, "FillSinks",
                           {"DEM", "Sink Polygon"}, {"Nerin DEM"})
{
    Place(radFillAll, ParameterControl(0));
    radFillAll.SetCaption("Fill All");
    // -1 is the set state of an option button; the code reads any nonzero value as chosen.
    radFillAll.SetValue(-1);
    Place(radThreshold, ParameterLabel(1));
    radThreshold.SetWidth(ParameterLabel(1).Width + 60);
    radThreshold.SetCaption("Fill Threshold (DEM Z-unit)");
    Place(txtFillLimit, ParameterControl(1));
}

std::optional<double> frmFillSink::Threshold(const std::string& text)
{
    const auto threshold = ParameterNumber(text);
    // Zero passes, while -1 or text that is no number gives an empty result.
    if (!threshold || *threshold < 0)
        return std::nullopt;
    return threshold;
}

bool frmFillSink::AcceptParameters()
{
    const bool valid = Threshold(txtFillLimit.Text()).has_value();
    // A valid limit is stored even when Fill All is chosen; an invalid one is not written.
    if (valid)
        StoreParameter("FillThreshold", txtFillLimit.Text());
    StoreParameter("FillAll", radFillAll.Value() != 0 ? "1" : "0");
    if (radThreshold.Value() != 0 && !valid) {
        Say("Please enter a numeric value for the Fill Threshold");
        return false;
    }
    return true;
}

} // namespace tools::terrain
