/*
 * Fills the keys and area shares of an intersection layer from two polygon layers. Run asks for
 * the three layers, lets the modal frmKeyFields dialog choose the key fields, checks the inputs
 * and then leaves the work to RunIdTransfer inside one edit session. The dialog answers through
 * CallBack, which stores the choice in members that Run reads once the dialog has closed. The
 * session is saved only after a complete pass; a cancel or an exception discards it.
 */
#include "timeseries/TSIdTrans.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/MouseCursor.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/Chronel9Context.h"
#include "timeseries/IdTransfer.h"
#include "timeseries/LayerRequests.h"
#include "timeseries/TransferInputs.h"

namespace timeseries
{

namespace
{

constexpr std::int32_t kPolygon = 4, kSimple = 1, kDouble = 3;

/// The library runs from a build's "bin" folder: the busy cursor shows there.
bool UsesBusyCursor()
{
    // A plain substring test with either separator, so "C:\app\bin" and "/app/bin" match and
    // "/app/lib" does not.
    const std::string& folder = Chronel9Context::Instance().LibraryFolder;
    return folder.find("\\bin") != std::string::npos || folder.find("/bin") != std::string::npos;
}

} // namespace

// Called by the dialog while Run waits in Show. A refusal only clears m_ok and leaves the key
// names of an earlier choice alone, so the names count only when m_ok is true.
void TSIdTrans::CallBack(bool& bOk, std::shared_ptr<framework::common::dCollection>& dMsgs)
{
    m_ok = bOk;
    if (bOk && dMsgs) {
        m_fromKeyField = dMsgs->GetValueString("FROMKEYFIELD");
        m_toKeyField = dMsgs->GetValueString("TOKEYFIELD");
    }
}

void TSIdTrans::Run(framework::QvProgWorkMgr& progMgr)
{
    const bool busyCursor = UsesBusyCursor();
    // Declared outside the try so that the catch can discard it. It stays null until all inputs
    // are checked, and an earlier failure therefore has no edits to undo.
    std::unique_ptr<platform::gdb::EditSession> session;
    bool cursorSet = false;
    try {
        framework::QvLayers request;
        for (const char* tag : {"TSFROM", "TSTO", "TSINT"}) {
            std::shared_ptr<framework::QvFields> fields;
            // Only the intersection layer is written, so only it asks for fields: the keys with 0
            // decimals, the shares with 5. The other two tags pass a null field list.
            if (std::string(tag) == "TSINT") {
                fields = std::make_shared<framework::QvFields>();
                for (const auto& [name, decimals] :
                     {std::pair{"KEYFROM", 0}, {"KEYTO", 0}, {"PCTFROM", 5}, {"PCTTO", 5}})
                    fields->Add(framework::QvFields::Create(name, framework::E_CheckOrCreate,
                                                            kDouble, name, name, 10,
                                                            static_cast<std::int16_t>(decimals)),
                                name);
            }
            request.Add(framework::QvLayers::Create(tag, true, framework::FeatureLayer,
                                                    framework::E_CanNotCreate, fields, kPolygon,
                                                    kSimple, false),
                        tag);
        }
        std::string helpTopic, errorText;
        auto layers = RequestLayers(progMgr, m_document.get(), request, Caption(), "TSIdTransfer",
                                    1, helpTopic, errorText);
        if (!layers || layers->Count() == 0)
            return;
        auto from = FeatureClassOf(progMgr, layers->GetQvLayerByTagName("TSFROM").get());
        auto to = FeatureClassOf(progMgr, layers->GetQvLayerByTagName("TSTO").get());
        auto pieces = FeatureClassOf(progMgr, layers->GetQvLayerByTagName("TSINT").get());
        if (!from || !to || !pieces) {
            const std::string text = "TSFROM, TSTO or TSINT: a chosen layer has no feature class.";
            platform::ui::MsgBox(text);
            platform::host::Application::ReportFailure(text);
            return;
        }
        auto form = Chronel9Context::Instance().forms.Default<frmKeyFields>();
        if (!form->Init(from, to, "NERINID")) {
            platform::host::Application::ReportFailure("The key fields of " + from->Name() +
                                                       " and " + to->Name() + " cannot be chosen.");
            return;
        }
        // The command object keeps its members between runs. Without this reset, a dialog closed
        // with no answer would inherit the yes of the previous run.
        m_ok = false;
        // The form holds the command only while it is open; the host owns the command.
        form->Register(std::shared_ptr<IDialogHolder>(std::shared_ptr<IDialogHolder>(), this));
        // Being modal, Show returns only after the dialog has closed, so m_ok and both key names
        // are final on the next line.
        form->Show(platform::ui::kModal);
        if (!m_ok) {
            platform::host::Application::ReportCancel(""); // the key fields were not chosen
            return;
        }
        const int fromKey = TransferInputs::RequireField(*from, m_fromKeyField, "From Layer");
        const int toKey = TransferInputs::RequireField(*to, m_toKeyField, "To Layer");
        // The returned indexes are dropped: the call is made for its check alone, before the edit
        // session begins.
        for (const char* field : {"KEYFROM", "KEYTO", "PCTFROM", "PCTTO"})
            TransferInputs::RequireField(*pieces, field, "TSINT");
        // The pieces are written while the From and To classes are read, so the three must be
        // different classes. The comparison goes by class name, and the error is told by the catch
        // below.
        if (pieces->Name() == from->Name() || pieces->Name() == to->Name())
            throw platform::Error(platform::errors::kInvalidArgument, "TSIdTrans",
                                  "TSINT: the intersection class " + pieces->Name() +
                                      " is one of the area classes it is written from");
        // One session spans all pieces, which makes the transfer all or nothing.
        session = std::make_unique<platform::gdb::EditSession>(pieces->GetWorkspace());
        if (busyCursor) {
            m_app->GetMouseCursor().SetCursor(2);
            cursorSet = true;
        }
        auto& cancel = m_app->GetCancelTracker();
        // Clears a cancel left over from earlier work, which would otherwise stop this transfer at
        // once.
        cancel.Reset();
        bool cancelled = false;
        // Filled by the progress callback with the total. If the callback never ran it is still 0,
        // and the cancel text takes the class's feature count instead. A stop at 40 of 200 reads
        // "Cancelled on processing 40 of 200 features."
        std::int64_t count = 0;
        const std::int32_t taken =
            RunIdTransfer(*from, fromKey, *to, toKey, *pieces, cancel, cancelled,
                          [&](std::int32_t i, std::int64_t n) {
                              count = n;
                              ShowMsg("processing " + std::to_string(i) + " of " +
                                      std::to_string(n) + " features.");
                          });
        if (cancelled) {
            session->Discard();
            const std::string text = "Cancelled on processing " + std::to_string(taken) + " of " +
                                     std::to_string(count > 0 ? count : pieces->FeatureCount()) +
                                     " features.";
            ShowMsg(text);
            platform::host::Application::ReportCancel(text);
        } else {
            session->Save();
        }
    } catch (const std::exception& error) {
        // Also reached when Save itself throws. The edits are dropped before the message box
        // opens, so they are not held while it waits for the user.
        if (session)
            session->Discard();
        platform::host::Application::ReportFailure(ErrorText(error));
        platform::ui::MsgBox(ErrorText(error));
    }
    // Stands after the try so that success, cancel and failure all restore the cursor; the early
    // returns above leave before it is changed.
    if (cursorSet)
        m_app->GetMouseCursor().SetCursor(0);
}

} // namespace timeseries
