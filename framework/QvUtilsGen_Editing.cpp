/*
 * Guards work that must not run into an open edit session, and points the editor at a layer chosen
 * by name. ChkEditState settles pending edits with the user and returns whether the caller may go
 * on; SetEditLayerByName lets the editor try first and looks through the map only to explain a
 * refusal.
 */
#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/ui/MsgBox.h"

namespace framework
{

bool QvUtilsGen::ChkEditState(const platform::host::Application* pApp) const
{
    namespace host = platform::host;
    namespace ui = platform::ui;
    try {
        // A null application and one without an editor both mean there is nothing to settle.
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
        // A failure while asking or stopping counts as "do not go on".
        return false;
    }
}

void QvUtilsGen::SetEditLayerByName(platform::host::Editor& pEditor, std::string_view sLayerName,
                                    std::int32_t iSubType) const
{
    namespace host = platform::host;
    if (pEditor.SetCurrentLayerByName(sLayerName, iSubType))
        return;
    const auto map = pEditor.FocusMap();
    if (!map)
        return;
    // Only top-level layers are looked at, and the first exact match decides. An unknown name ends
    // without a message.
    for (const auto& layer : map->Layers()) {
        if (layer->Name() != sLayerName)
            continue;
        if (layer->Kind() != host::LayerKind::Feature)
            pEditor.SetCurrentLayer(layer, iSubType); // the editor's own error says why not
        else
            platform::ui::MsgBox("This layer is not editable", platform::ui::kOkOnly);
        return;
    }
}

} // namespace framework
