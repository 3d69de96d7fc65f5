/*
 * Asks for the rainfall intensities of four storms and hands them on as numbers. The constructor
 * pairs each box with its label, AcceptParameters names the first bad box and refuses the form,
 * and Intensities returns the four values. Captions, labels, boxes and kStormYears are matched by
 * index, so their order of 25, 10, 5 and 2 years must change together.
 */
#include "tools/debrisflow/frmDebrisFlowDischarge.h"

#include "tools/debrisflow/DebrisFlowEquations.h"

namespace tools::debrisflow
{
namespace
{

constexpr std::array<const char*, 4> kCaptions = {
    "25 Year Rainfall  (mm/hour)", "10 Year Rainfall  (mm/hour)", "5 Year Rainfall  (mm/hour)",
    "2 Year Rainfall  (mm/hour)"};

} // namespace

frmDebrisFlowDischarge::frmDebrisFlowDischarge()
    : TerrainParameterForm("frmDebrisFlowDischarge", "Debris Flow Discharge", 5000, 3900, "",
                           {"Drainage Area"}, {})
{
    const std::array<platform::ui::Label*, 4> labels = {&lblI25Yr, &lblI10Yr, &lblI5Yr, &lblI2Yr};
    const auto boxes = Boxes();
    for (int k = 0; k < 4; ++k) {
        Place(*labels[k], ParameterLabel(k));
        labels[k]->SetCaption(kCaptions[k]);
        Place(*boxes[k], ParameterControl(k));
        // A box that holds something other than a number keeps the focus.
        platform::ui::TextBox* box = boxes[k];
        // An empty box may be left, and so may a negative number; both are refused later, by
        // AcceptParameters. The pointer is captured by value because the loop variable is gone
        // when the event fires.
        box->LostFocus = [box] {
            if (!box->Text().empty() && !terrain::ParameterNumber(box->Text()))
                box->SetFocus();
        };
    }
}

std::array<platform::ui::TextBox*, 4> frmDebrisFlowDischarge::Boxes() const
{
    // Lets the const Intensities share this list with callers that need to change the boxes.
    auto* self = const_cast<frmDebrisFlowDischarge*>(this);
    return {&self->txtI25Yr, &self->txtI10Yr, &self->txtI5Yr, &self->txtI2Yr};
}

std::optional<double> frmDebrisFlowDischarge::Intensity(const std::string& text)
{
    const auto value = terrain::ParameterNumber(text);
    // Zero is valid: "0" gives 0, while "-1" and an empty text give no value.
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

std::optional<std::array<double, 4>> frmDebrisFlowDischarge::Intensities() const
{
    std::array<double, 4> intensities{};
    const auto boxes = Boxes();
    for (int k = 0; k < 4; ++k) {
        const auto value = Intensity(boxes[k]->Text());
        // One bad box voids the whole result, so a caller never gets a partly filled array.
        if (!value)
            return std::nullopt;
        intensities[std::size_t(k)] = *value;
    }
    return intensities;
}

bool frmDebrisFlowDischarge::AcceptParameters()
{
    const auto boxes = Boxes();
    for (int k = 0; k < 4; ++k)
        if (!Intensity(boxes[k]->Text())) {
            Say("Please enter the " + std::to_string(kStormYears[std::size_t(k)]) +
                " year rainfall intensity, a number of 0 or more (mm/hour).");
            return false;
        }
    return true;
}

} // namespace tools::debrisflow
