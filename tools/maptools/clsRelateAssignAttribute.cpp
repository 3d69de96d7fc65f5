/*
 * Copies one field value from a source feature to a target feature, both of which other code has
 * left in the shared MapToolsContext together with their field indexes. OnCreate publishes the
 * host application to the shell context; OnClick checks the context and the editor state, writes
 * the value inside an edit run, and flashes both shapes on the map. Failed checks end through Say,
 * while exceptions that reach the outer handler discard the run.
 */
#include "tools/maptools/clsRelateAssignAttribute.h"

#include "framework/common/ErrorHandling.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/MapToolsContext.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modUtilsGeneral.h"

#include <optional>

namespace tools::maptools
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;

constexpr const char* kTitle = "Assign Attribute";
constexpr const char* kOperation = "Assign Related Identifier";

// Every message of the assignment says why it assigned nothing: the command's run fails with it.
void Say(const std::string& text, const std::string& title = kTitle)
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
    host::Application::ReportFailure(text);
}

} // namespace

void clsRelateAssignAttribute::OnCreate(const platform::com::ObjectPtr& hook)
{
    QuellithCommand::OnCreate(hook);
    // Set after the base class has received the hook, since Application() is read here.
    shell::Quellith9Context::Instance().pHostApp = Application();
}

void clsRelateAssignAttribute::OnClick()
{
    // Declared outside the try so that the handler can reach it. It stays empty until the checks
    // have passed, so an earlier failure has nothing to discard.
    std::optional<modMapTools::EditRun> edit;
    try {
        const auto& app = Application();
        if (!app || shell::RefusedInLayoutView(*app, kTitle))
            return;
        const auto map = app->Document()->FocusMap();
        const auto& context = MapToolsContext::Instance();
        if (!context.sourceFeature) {
            Say("No Related Feature Found at Given Location");
            return;
        }
        if (!context.targetFeature) {
            Say("No Feature Selected");
            return;
        }
        // Index 0 is a valid field; a negative one means no field. Source 2 with target -1 stops
        // here.
        if (context.sourceFieldIndex < 0 || context.targetFieldIndex < 0) {
            Say("No Key Fields Selected");
            return;
        }
        const auto editor = host::FindEditor(*app);
        if (!editor) {
            Say("Could not find Editor", "");
            return;
        }
        // The target class's own workspace, whether or not the class lies in a feature dataset.
        const auto targetClass =
            std::dynamic_pointer_cast<gdb::FeatureClass>(context.targetFeature->GetTable());
        const auto workspace = context.targetFeature->GetTable()->GetWorkspace();
        // An open edit session on another workspace refuses the command. With no session open the
        // test passes and the run below goes ahead.
        if (editor->GetEditState() == host::EditState::Editing && !editor->IsEditing(*workspace)) {
            Say("Could Not Edit Feature Layer");
            return;
        }
        edit.emplace(*app, workspace, "clsRelateAssignAttribute");

        const auto& source = *context.sourceFeature;
        const auto value = source.Value(context.sourceFieldIndex);
        if (value.IsNull()) {
            Say("ID field in related feature has <Null> value");
        } else {
            // The target row as the edited workspace holds it, so the store joins the session.
            const auto target =
                edit->OpenClass(targetClass ? targetClass->Name()
                                            : context.targetFeature->GetTable()->Name())
                    ->GetRow(context.targetFeature->OID());
            // The flag keeps the flashing out of the inner try: an error while drawing then
            // reaches the outer handler and is not reported as a field type problem.
            bool assigned = false;
            try {
                // The index comes from the context's feature but is applied to the row reopened by
                // class name, so both must have the same field order.
                target->SetValue(context.targetFieldIndex, value);
                target->Store();
                assigned = true;
            } catch (const std::exception&) {
                Say("Could not assign value from " +
                    source.GetFields()[context.sourceFieldIndex].name + " to " +
                    target->GetFields()[context.targetFieldIndex].name + "\r\nCheck field types");
            }
            if (assigned) {
                shell::modUtilsGeneral::FlashGeometry(source.Shape(), *map);
                shell::modUtilsGeneral::FlashGeometry(target->Shape(), *map);
            }
        }
        edit->Commit(kOperation);
    } catch (...) {
        modMapTools::ShowHandlerError(std::current_exception(), ",", kTitle);
        // Nothing of a failed assignment stays: the run's operation and own session go.
        if (edit)
            edit->Discard();
    }
}

} // namespace tools::maptools
