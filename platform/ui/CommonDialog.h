#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/DialogRequests.h"

#include <cstdint>
#include <string>

namespace platform::ui
{

/// The common-dialog control: file open and save, folder, colour, font and printer dialogs through
/// the active driver. A cancelled dialog leaves the properties as they were; with CancelError set
/// it throws platform::Error number kCancelErrorNumber ("Cancel was selected."), as the original.
class CommonDialog : public Control
{
  public:
    static constexpr std::int32_t kCancelErrorNumber = 32755;

    CommonDialog(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::CommonDialog, std::move(name), rect, index)
    {
    }

    std::string DialogTitle;
    std::string FileName;
    std::string InitDir;
    /// "Description|*.ext|Description|*.ext"
    std::string Filter;
    int FilterIndex = 1;
    std::int32_t Flags = 0;
    std::int32_t Color = 0;
    FontChoice Font;
    PrinterChoice Printer;
    bool CancelError = false;

    /// Each returns true when the user confirmed.
    bool ShowOpen();
    bool ShowSave();
    bool ShowFolder();
    bool ShowColor();
    bool ShowFont();
    bool ShowPrinter();

  private:
    bool ShowFile(FileDialogKind kind);
    bool Cancelled();
};

} // namespace platform::ui
