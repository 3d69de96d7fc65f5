// The export and import step commands.
#include "exchange/Commands.h"
#include "exchange/ExchangeTypes.h"
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/frmBrowseLocation.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"

namespace exchange
{

namespace host = platform::host;
using platform::com::Variant;

const CommandTexts ExportFCR::kTexts = {"Export Feature Classes",
                                        "Export Feature Classes",
                                        "FCExport",
                                        "Export Feature Classes.",
                                        0,
                                        "FCExport",
                                        "Export FeatureClasses",
                                        "ExportFCR",
                                        false,
                                        true,
                                        false};
const CommandTexts ImportFCR::kTexts = {"Import Feature Classes",
                                        "Import Feature Classes",
                                        "FCImport",
                                        "Import Feature Classes.",
                                        0,
                                        "FCImport",
                                        "Import FeatureClasses",
                                        "ImportFCR",
                                        false,
                                        true,
                                        false};

ExportFCR::ExportFCR() : ExchangeCommand(kTexts) {}
ImportFCR::ImportFCR() : ExchangeCommand(kTexts) {}

namespace
{

// Holds everything in which the two directions differ, so that RunCopy is one body for both. A new
// difference belongs here as a field, or must be tied to import, and needs a value in both tables
// below.
struct Direction {
    const char* function;
    const char* dialogTitle;
    // The value Add2Map has in the request before GetIEParams runs. RunCopy reads the entry back
    // afterwards, so what the request holds at that point is what counts.
    std::int16_t requestAdd2Map;
    // The ISDONE state handed to CopyData: 1 (ExportNew) for an export, 16 (ImportNew) for an
    // import.
    std::int32_t isDone;
    const char* successTitle;
    const char* successText;
    // Starts with a blank because RunCopy puts the count directly in front of it, as in "3
    // record(s) with a null identifier not exported."
    const char* nullLine;
    const char* errorSource;
    // When set, RemoveRecs 1 is refused, and fixed modes (1 for the source, 2 for the target)
    // replace Add2Map when the layers are set.
    bool import;
};

constexpr Direction kExport = {"FCExport",
                               "Select Workspaces for Feature Classes Export",
                               3,
                               ExportNew,
                               "Export Feature Classes",
                               "Export Feature Classes operation successfully completed.",
                               " record(s) with a null identifier not exported.",
                               "From ExportFCR.ExportFCR(): ",
                               false};
constexpr Direction kImport = {"FCImport",
                               "Select Workspaces for Feature Classes Import",
                               0,
                               ImportNew,
                               "Import Feature Classes",
                               "Import Feature Classes operation successfully completed.",
                               " record(s) with a null identifier not imported.",
                               "From ImportFCR.onclick: ",
                               true};

// Goes through the text of the entry, so a number and its text form are read alike. Text that is
// not numeric gives 0 and no error: for REMOVERECS that means append, for CopyUniqueID it means
// that identifiers are not copied.
std::int16_t SmallNumber(const framework::common::dCollection& values, std::string_view key)
{
    const std::string text = values.GetValueString(key);
    return modConst::IsNumeric(text) ? static_cast<std::int16_t>(modConst::RoundedNumber(text))
                                     : std::int16_t(0);
}

// The host editor's session on the target for the whole run: the new datasets, fields, removals,
// identifier tables and rows are saved together, or not at all.
class TargetSession
{
  public:
    // Without an application, a workspace or the host's editor no session is opened: m_editor
    // stays null and both Save and the destructor do nothing.
    TargetSession(const std::shared_ptr<host::Application>& app,
                  const std::shared_ptr<platform::gdb::Workspace>& workspace)
    {
        if (!app || !workspace)
            return;
        // The cast gives null both when the extension is not there and when it is of another type,
        // so the one test below covers both.
        m_editor = std::dynamic_pointer_cast<host::Editor>(
            app->FindExtensionByCLSID(platform::com::ClassId::FromProgId(host::Editor::kProgId)));
        if (!m_editor)
            return;
        m_editor->StartEditing(workspace);
    }
    // Covers every way out of RunCopy once the session is open. After an early return or an
    // exception m_save is still false, so the edits are dropped; after Save the editor is normally
    // no longer editing and nothing is left to do.
    ~TargetSession()
    {
        // An exception leaving a destructor ends the process, and this one may run while another
        // exception is already on its way to RunCopy's handler.
        try {
            if (m_editor && m_editor->GetEditState() != host::EditState::NotEditing)
                m_editor->StopEditing(m_save);
        } catch (const std::exception&) {
            // the run's own end discards what is left
        }
    }
    // A copy would share the editor, and its destructor would end the session while the other
    // object still relies on it.
    TargetSession(const TargetSession&) = delete;
    TargetSession& operator=(const TargetSession&) = delete;
    void Save()
    {
        // Set before the editor is stopped, so that the destructor also stops with saving if it
        // still finds the editor editing.
        m_save = true;
        if (m_editor && m_editor->GetEditState() != host::EditState::NotEditing)
            m_editor->StopEditing(true);
    }

  private:
    std::shared_ptr<host::Editor> m_editor;
    bool m_save = false;
};

// Every stop before a successful copy: the batch does not go on, and the host's run keeps
// nothing of what was written.
void Stop(bool cancelled, const std::string& why)
{
    // Cleared for a cancellation as well as for a failure; the two differ only in what the host is
    // told.
    Shuttleway9Context::Instance().m_bStepOk = false;
    if (cancelled)
        host::Application::ReportCancel(why);
    else
        host::Application::ReportFailure(why);
}

// A multi-user database raises its identifier counters on a connection of its own, which sees
// only committed tables and waits for tables this run's transaction holds: identifier tables the
// target lacks are made outside the run, before the run opens the target. They are all that stays
// of a run that fails.
void PrepareIdentifierTables(const char* function)
{
    // The path comes from the function's configuration, since the request's TOWKS entry is still
    // empty when this runs.
    const std::string path = modConst::FunctionParam(function, "ToWorkspace");
    if (platform::gdb::WorkspaceKindOfPath(path) != platform::gdb::WorkspaceKind::MultiUserDatabase)
        return;
    try {
        // Must outlive the opening and the creation of the tables. As it is declared before the
        // target, the workspace is released first and this object last.
        const platform::sys::OutsideRun setUp;
        auto target = platform::gdb::Workspace::Open(path);
        // One missing table is enough for the call; when both exist the target is left as it is.
        if (!target->Exists("NERINIDTABLE") || !target->Exists("LAYERKEYTABLE"))
            Shuttleway9Context::Instance().m_pProgWorkMgr->CreateUniqueIdTables(
                target, "", "", "LAYERKEY", "NERINID", "LAYERNAME");
    } catch (const std::exception&) {
        // a target that does not open is reported by the run's own checks
    }
}

// The order is fixed: dialog, identifier tables, parameters, layers, edit session, copy, save.
// Each stop before Save returns through Stop, and the session's destructor then discards what was
// written. The step number is a reference to the command's own member, so the handler at the end
// can tell how far the run came.
void RunCopy(const Direction& direction, const std::shared_ptr<host::Application>& app,
             const std::shared_ptr<host::Map>& map, const std::string& helpTopic,
             std::int32_t& step)
{
    auto& context = Shuttleway9Context::Instance();
    step = 1;
    try {
        step = 10;
        Shuttleway engine;
        if (!engine.init(context.m_pProgWorkMgr, map))
            return Stop(false, "The exchange engine could not start.");
        // Carries values both ways: it is filled with defaults here, passed to GetIEParams, and
        // then read back for the layers, the workspaces and the modes. The keys used below must
        // match those added here.
        framework::common::dCollection request;
        request.Add(Variant(direction.function), "FUNCTIONTYPE");
        request.Add(Variant::Nothing(), "TrnLayerS");
        request.Add(Variant::Nothing(), "FROMWKS");
        request.Add(Variant::Nothing(), "TOWKS");
        request.Add(Variant::Nothing(), "EXCFLDS");
        request.Add(Variant(std::int16_t(0)), "REMOVERECS");
        request.Add(Variant(direction.requestAdd2Map), "Add2Map");
        request.Add(Variant(std::int16_t(0)), "CopyUniqueID");
        if (!context.m_bBatchMode) {
            framework::common::dCollection dialog;
            dialog.Add(Variant(direction.function), "FunctionName");
            dialog.Add(Variant(direction.dialogTitle), "Title");
            dialog.Add(Variant(helpTopic), "HelpTopic");
            dialog.Add(Variant(modConst::FunctionParam(direction.function, "FromWorkspace")),
                       "FromWorkspace");
            dialog.Add(Variant(modConst::FunctionParam(direction.function, "ToWorkspace")),
                       "ToWorkspace");
            auto form = context.forms.Default<frmBrowseLocation>();
            form->init(dialog, context.m_pProgWorkMgr.get());
            form->Show(platform::ui::kModal, app ? app->hWnd() : 0);
            // Closing the dialog without OK counts as a cancellation with no text, not as a
            // failure.
            if (!form->bOk)
                return Stop(true, "");
        }
        PrepareIdentifierTables(direction.function);
        if (!engine.GetIEParams(request))
            return Stop(false, "The exchange parameters could not be read.");
        auto layers = request.GetValue("TrnLayerS").As<TrnLayers>();
        auto from = request.GetValue("FROMWKS").As<platform::gdb::Workspace>();
        auto to = request.GetValue("TOWKS").As<platform::gdb::Workspace>();
        const std::int16_t removeRecs = SmallNumber(request, "REMOVERECS");
        const std::int16_t copyUniqueId = SmallNumber(request, "CopyUniqueID");
        const std::int16_t add2Map = SmallNumber(request, "Add2Map");
        // Mode 1 is RemoveExistingAndAppend. It is refused before any layer is set and before the
        // session opens, so the target's rows are untouched when the message appears.
        if (direction.import && removeRecs == 1) {
            const std::string text =
                "Removing all existing records is not allowed for the import function "
                "(RemoveRecs=1)." +
                std::string(modConst::kCrLf) +
                "Please set the parameter RemoveRecs to a different value: " + modConst::kCrLf +
                "0=append, 2=update existing records, 3=keep original records.";
            modConst::Message(text);
            return Stop(false, text);
        }
        const bool copyNerinId = copyUniqueId != 0;
        step = 20;
        std::string message;
        // An import passes 1 here and 2 for the target layers whatever Add2Map says; an export
        // passes the same Add2Map value to both calls.
        if (!engine.SetInputLayers(layers, map, from, direction.import ? 1 : add2Map, &message))
            return Stop(false, "The source layers could not be set.");
        // The pending edits are the user's to decide about before the run's own session opens.
        if (!engine.pUtils()->ChkEditState(app.get()))
            return Stop(true, "");
        // Lives inside the try block, so on an exception its destructor has already ended the
        // session when the handler shows its message. It must come after ChkEditState, which would
        // otherwise meet the run's own session instead of the user's edits.
        TargetSession session(app, to);
        step = 21;
        if (!engine.SetOutputLayers(layers, to, removeRecs, direction.import ? 2 : add2Map))
            return Stop(false, "The target layers could not be set.");
        step = 22;
        engine.bAdditionalFieldsOk(layers);
        step = 24;
        std::int32_t nullCount = 0;
        // Zero means success. The text for any other result ends up in m_sCopyMsg, and nullCount
        // is filled through a reference.
        const std::int32_t result =
            engine.CopyData(layers, context.m_pProgWorkMgr, to, direction.isDone, copyNerinId,
                            removeRecs, context.m_sCopyMsg, false, nullCount);
        step = 25;
        context.m_lNullIDCnt = nullCount;
        if (result != 0)
            return Stop(engine.Cancelled(), context.m_sCopyMsg);
        // Saved before the message box: the session does not stay open while the user reads, and
        // an exception from saving reaches the handler before success has been announced.
        session.Save();
        if (!context.m_bBatchMode) {
            std::string text = direction.successText;
            if (context.m_lNullIDCnt != 0)
                text += modConst::kCrLf + std::to_string(context.m_lNullIDCnt) + direction.nullLine;
            modConst::Message(text, platform::ui::kOkOnly, direction.successTitle);
        }
        step = 30;
    } catch (...) {
        // The step narrows down where the exception came from: a throw in bAdditionalFieldsOk
        // gives a text ending in " lnumber= 22", one in CopyData or before its result is back
        // gives 24. The handler takes every exception type, so none leaves the command.
        const std::string text = direction.errorSource +
                                 modConst::ErrorText(std::current_exception()) +
                                 " lnumber= " + std::to_string(step);
        modConst::Message(text);
        Stop(false, text);
    }
}

} // namespace

void ExportFCR::Worker() { RunCopy(kExport, m_app, m_map, m_helpTopic, m_step); }
void ImportFCR::Worker() { RunCopy(kImport, m_app, m_map, m_helpTopic, m_step); }

} // namespace exchange
