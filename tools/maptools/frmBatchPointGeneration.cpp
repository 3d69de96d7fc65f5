/*
 * Builds a small modal-style dialog whose buttons only record the outcome and hide it, leaving the
 * entered values for the caller to read.
 */
#include "tools/maptools/frmBatchPointGeneration.h"

namespace tools::maptools
{

frmBatchPointGeneration::frmBatchPointGeneration() : platform::ui::Form("frmBatchPointGeneration")
{
    SetCaption("Batch Point Generation");
    SetSize(4095, 3330);
    Frame1.SetCaption("Point Definition");
    for (platform::ui::Control* label : {static_cast<platform::ui::Control*>(&lblName),
                                         static_cast<platform::ui::Control*>(&lblDescription),
                                         static_cast<platform::ui::Control*>(&lblBatchDone),
                                         static_cast<platform::ui::Control*>(&lblSnapOn)})
        label->SetContainer("Frame1");
    lblName.SetCaption("Name:");
    lblDescription.SetCaption("Description:");
    lblBatchDone.SetCaption("BatchDone");
    lblSnapOn.SetCaption("SnapOn:");
    txtName.SetMaxLength(25);
    txtDescription.SetMaxLength(25);
    for (platform::ui::ComboBox* combo : {&cboBatchDone, &cboSnapOn}) {
        combo->SetStyle(platform::ui::ComboBox::kDropDownList);
        combo->AddItem("1");
        combo->AddItem("0");
    }
    // The entries were added as "1" then "0", so index 1 selects "0" for BatchDone and index 0
    // selects "1" for SnapOn.
    cboBatchDone.SetListIndex(1);
    cboSnapOn.SetListIndex(0);
    cmdOK.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    // Each load starts as cancelled, so only OK turns the result into an acceptance.
    OnLoad = [this] { bCancelled = true; };
    cmdOK.Click = [this] {
        bCancelled = false;
        // Hiding rather than unloading keeps the form loaded while the caller reads its controls.
        Hide();
    };
    cmdCancel.Click = [this] {
        bCancelled = true;
        Hide();
    };
}

} // namespace tools::maptools
