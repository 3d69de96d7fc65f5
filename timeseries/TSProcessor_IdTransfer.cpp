// The identifier transfer: every piece of the intersection of a From and a To area class gets
// the keys of the From and the To area that hold it and its shares of their areas.
#include "framework/ProgWorkMgr.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/IdTransfer.h"
#include "timeseries/TSProcessor.h"
#include "timeseries/TransferInputs.h"

namespace timeseries
{

using platform::com::Variant;
namespace gdb = platform::gdb;

// Works in stages: the inputs are resolved and checked, the fields of the pieces are prepared, and
// RunIdTransfer fills them inside one edit session. The count returned can be above zero for a
// cancelled run too, or for one whose Save throws, so success is told by m_idTransferComplete,
// which is set here only once Save has returned.
std::int32_t TSProcessor::DoTSIdTransfer(dCollection& dParams)
{
    std::int32_t taken = 0;
    m_idTransferComplete = false;
    // Declared outside the try block so that the handler can discard it. It stays null while the
    // inputs are checked, so a failure there has no session to undo.
    std::unique_ptr<gdb::EditSession> session;
    try {
        const TransferInputs inputs = TransferInputs::From(dParams);
        const std::string fromKeyName =
            dParams.GetValueString(timeseries::GetParamConst(ParameterConst::E_FROMFIELD));
        const std::string toKeyName =
            dParams.GetValueString(timeseries::GetParamConst(ParameterConst::E_TOFIELD));
        const bool debug =
            dParams.GetValueString(timeseries::GetParamConst(ParameterConst::E_Debug)) == "1";
        // Everything is checked before the first write.
        auto from = inputs.FeatureClass(
            dParams, timeseries::GetParamConst(ParameterConst::E_TSFromFeatureClass));
        auto to = inputs.FeatureClass(
            dParams, timeseries::GetParamConst(ParameterConst::E_TSToFeatureClass));
        auto pieces = inputs.FeatureClass(
            dParams, timeseries::GetParamConst(ParameterConst::E_TSIntFeatureClass));
        // The area classes are read while the pieces are written, so one class in both roles would
        // be changed under its own reader.
        if (pieces->Name() == from->Name() || pieces->Name() == to->Name())
            throw platform::Error(platform::errors::kInvalidArgument, "TSProcessor",
                                  "TSIntFeatureClass: the intersection class " + pieces->Name() +
                                      " is one of the area classes it is written from");
        const int fromKey = TransferInputs::RequireField(
            *from, fromKeyName, timeseries::GetParamConst(ParameterConst::E_FROMFIELD));
        const int toKey = TransferInputs::RequireField(
            *to, toKeyName, timeseries::GetParamConst(ParameterConst::E_TOFIELD));
        session = std::make_unique<gdb::EditSession>(inputs.workspace);
        EnsureIntersectionFields(*pieces);
        // Looked up only after EnsureIntersectionFields, because a field it adds has no index
        // before that. A negative index means the field is absent.
        const int keyFrom = pieces->FindField("KEYFROM");
        const int keyTo = pieces->FindField("KEYTO");
        const int pctFrom = pieces->FindField("PCTFROM");
        const int pctTo = pieces->FindField("PCTTO");
        if (keyFrom < 0 || keyTo < 0 || pctFrom < 0 || pctTo < 0) {
            session->Discard();
            const std::string text =
                "One of the following fields not found in " + pieces->AliasName() +
                "\r\nKEYTO, KEYFROM, PCTFROM, PCTTO \r\n" + fromKeyName + ", " + toKeyName;
            if (inputs.progMgr)
                inputs.progMgr->ShowMsgBox(text, "TSProcessor.DoIDTransfer");
            else
                platform::ui::MsgBox(text, platform::ui::kOkOnly, "TSProcessor.DoIDTransfer");
            return 0;
        }
        // Stands in when app is null, and is declared first so that it outlives the reference to
        // it. A given work manager decides alone: if its pApp() is null, the running application
        // is not tried.
        platform::host::CancelTracker ownTracker;
        auto app = inputs.progMgr ? inputs.progMgr->pApp() : platform::host::Application::Running();
        auto& cancel = app ? app->GetCancelTracker() : ownTracker;
        cancel.Reset();
        bool cancelled = false;
        taken = RunIdTransfer(*from, fromKey, *to, toKey, *pieces, cancel, cancelled);
        // All or nothing: a cancelled run discards its edits but still returns how many pieces it
        // had reached, with the completion flag left false.
        if (cancelled) {
            session->Discard();
            if (debug)
                platform::ui::MsgBox("From TSProcessor.DoIDTransfer: " +
                                     std::to_string(platform::errors::kCancelled) +
                                     ", cancelled at piece " + std::to_string(taken));
            return taken;
        }
        session->Save();
        m_idTransferComplete = true;
    } catch (const std::exception& error) {
        if (session)
            session->Discard();
        platform::ui::MsgBox("From TSProcessor.DoIDTransfer: " + ErrorText(error));
    }
    return taken;
}

} // namespace timeseries
