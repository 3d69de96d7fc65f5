/*
 * Runs the common dialogs through the active driver: a call hands over the control's current
 * properties, and a confirmed answer is copied back into them, so the next call starts from the
 * last choice. An empty answer goes to Cancelled instead, before any property is written.
 */
#include "platform/ui/CommonDialog.h"

#include "platform/com/Error.h"
#include "platform/ui/UiDriver.h"

namespace platform::ui
{

bool CommonDialog::ShowOpen() { return ShowFile(FileDialogKind::Open); }

bool CommonDialog::ShowSave() { return ShowFile(FileDialogKind::Save); }

bool CommonDialog::ShowFolder() { return ShowFile(FileDialogKind::Folder); }

bool CommonDialog::ShowFile(FileDialogKind kind)
{
    FileDialogRequest request{kind, DialogTitle, InitDir, FileName, Filter, FilterIndex};
    const auto result = ActiveDriver().FileDialog(request);
    if (!result) {
        return Cancelled();
    }
    // The driver's filter index replaces the old one together with the path, so both describe the
    // same confirmed choice.
    FileName = result->path;
    FilterIndex = result->filterIndex;
    return true;
}

bool CommonDialog::ShowColor()
{
    const auto result = ActiveDriver().ColorDialog(ColorDialogRequest{DialogTitle, Color});
    if (!result) {
        return Cancelled();
    }
    Color = *result;
    return true;
}

bool CommonDialog::ShowFont()
{
    const auto result = ActiveDriver().FontDialog(Font);
    if (!result) {
        return Cancelled();
    }
    Font = *result;
    return true;
}

bool CommonDialog::ShowPrinter()
{
    const auto result = ActiveDriver().PrinterDialog(Printer);
    if (!result) {
        return Cancelled();
    }
    Printer = *result;
    return true;
}

bool CommonDialog::Cancelled()
{
    // Reported before the throw, so the driver counts the cancel whichever way the caller learns
    // of it.
    ActiveDriver().NoteUserCancel();
    if (CancelError) {
        throw Error(kCancelErrorNumber, "platform::ui::CommonDialog", "Cancel was selected.");
    }
    return false;
}

} // namespace platform::ui
