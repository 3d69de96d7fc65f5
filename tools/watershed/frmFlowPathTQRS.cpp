/*
 * Lays out the threshold dialog and ties each text box to its partner, so that an accepted cell
 * count rewrites the area and an accepted area rewrites the cell count. On leaving a box, Check
 * passes the current texts and dCF to StreamThresholds::Validate and acts on the verdict. The
 * buttons only set bCancelled and hide the form, so its boxes can still be read afterwards.
 */
#include "tools/watershed/frmFlowPathTQRS.h"

#include "platform/ui/MsgBox.h"

#include <tuple>

namespace tools::watershed
{

namespace ui = platform::ui;
using StreamThresholds::Box;

frmFlowPathTQRS::frmFlowPathTQRS() : Form("frmFlowPathTQRS")
{
    SetCaption("Stream Thresholds");
    SetSize(4200, 3675);
    Frame1.SetCaption("Big Stream Threshold");
    Frame2.SetCaption("Small Stream Threshold");
    for (const auto& [control, caption, frame] :
         {std::tuple<ui::Control*, const char*, const char*>{&Label1, "Number of cells:", "Frame1"},
          {&txtCellsBig, "", "Frame1"},
          {&Label2, "Area (square kilometer):", "Frame1"},
          {&txtAreaBig, "", "Frame1"},
          {&Label4, "Number of cells:", "Frame2"},
          {&txtCellsSmall, "", "Frame2"},
          {&Label3, "Area (square kilometer):", "Frame2"},
          {&txtAreaSmall, "", "Frame2"}}) {
        control->SetCaption(caption);
        control->SetContainer(frame);
    }
    cmdOK.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    cmdOK.SetFont(ui::kDialogFontName, 8.25, true);
    cmdCancel.SetFont(ui::kDialogFontName, 8.25, true);
    // Leaving a refused entry for Cancel is allowed: Cancel causes no validation.
    cmdCancel.SetCausesValidation(false);

    // The box named second receives the conversion: with dCF 0.0009, an area of 2 puts
    // 2222.22222222222 into txtCellsBig.
    txtAreaBig.Validate = [this](bool& cancel) { Check(Box::AreaBig, txtCellsBig, cancel); };
    txtAreaSmall.Validate = [this](bool& cancel) { Check(Box::AreaSmall, txtCellsSmall, cancel); };
    txtCellsBig.Validate = [this](bool& cancel) { Check(Box::CellsBig, txtAreaBig, cancel); };
    txtCellsSmall.Validate = [this](bool& cancel) { Check(Box::CellsSmall, txtAreaSmall, cancel); };
    cmdOK.Click = [this] {
        bCancelled = false;
        Hide();
    };
    cmdCancel.Click = [this] {
        bCancelled = true;
        Hide();
    };
    // Unloading overwrites the false left by OK, so bCancelled has to be read before the form is
    // unloaded.
    OnUnload = [this](int&) { bCancelled = true; };
}

StreamThresholds::Boxes frmFlowPathTQRS::Texts() const
{
    // The enabled state of a pair is read from its area box alone; both boxes of a pair must be
    // switched together.
    return {txtCellsBig.Text(),  txtAreaBig.Text(),    txtCellsSmall.Text(),
            txtAreaSmall.Text(), txtAreaBig.Enabled(), txtAreaSmall.Enabled()};
}

void frmFlowPathTQRS::Check(Box box, ui::TextBox& converted, bool& cancel)
{
    const auto verdict = StreamThresholds::Validate(box, Texts(), dCF);
    if (verdict.refusal) {
        ui::MsgBox(*verdict.refusal, ui::kOkOnly, StreamThresholds::kTitle);
        cancel = true;
    } else if (verdict.failure) {
        // Unlike a refusal, a failed check leaves cancel untouched: the entry stands and its
        // partner keeps the old value.
        ui::MsgBox(*verdict.failure, ui::kOkOnly, "");
    } else if (verdict.converted) {
        converted.SetText(*verdict.converted);
    }
}

} // namespace tools::watershed
