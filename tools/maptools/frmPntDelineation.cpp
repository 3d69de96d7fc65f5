/*
 * Collects a name and a description in two text boxes and tells the caller through one flag how
 * the box was left.
 */
#include "tools/maptools/frmPntDelineation.h"

#include "platform/ui/DialogFont.h"

namespace tools::maptools
{

frmPntDelineation::frmPntDelineation() : platform::ui::Form("frmPntDelineation")
{
    SetCaption("Point Delineation");
    SetSize(3975, 2505);
    Frame1.SetCaption("Point Definition");
    Label1.SetCaption("Name:");
    Label1.SetContainer("Frame1");
    Label2.SetCaption("Description:");
    Label2.SetContainer("Frame1");
    txtName.SetMaxLength(25);
    txtComment.SetMaxLength(25);
    cmdOK.SetCaption("OK");
    cmdOK.SetFont(platform::ui::kDialogFontName, 8.25, true);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetFont(platform::ui::kDialogFontName, 8.25, true);
    // Every load starts as cancelled, so leaving by anything but OK reads as a cancel; both
    // buttons only hide the form, which keeps the texts readable.
    OnLoad = [this] { bCancelled = true; };
    cmdOK.Click = [this] {
        bCancelled = false;
        Hide();
    };
    cmdCancel.Click = [this] {
        bCancelled = true;
        Hide();
    };
}

} // namespace tools::maptools
