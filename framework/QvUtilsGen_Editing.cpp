#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/ui/MsgBox.h"

namespace framework
{

bool QvUtilsGen::ChkEditState(const platform::host::Application* pApp) const
{
    namespace host = platform::host;
    namespace ui = platform::ui;
    try {
        const auto editor = pApp ? host::FindEditor(*pApp) : nullptr;
        if (!editor || editor->GetEditState() != host::EditState::Editing)
            return true;
        const int answer = ui::MsgBox("Save the Edits?\n\n"
                                      "Yes - Save the edits\n"
                                      "No - Cancel all the edits\n"
                                      "Cancel - Exit and do nothing\n",
                                      ui::kYesNoCancel);
        if (answer != ui::kYes && answer != ui::kNo)
            return false; // the user's session stays as it is
        editor->StopEditing(answer == ui::kYes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace framework
