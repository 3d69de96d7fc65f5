/*
 * Fills NEXTDOWNID of one polyline class in two passes over its rows. The first pass puts the
 * lines into a NextDownLines table keyed by from node; the second looks up each line's to node
 * there and writes the identifier found, or -1. Before them the node step runs if a node field is
 * new, because the lookup depends on both node fields holding numbers. Errors and Esc alike are
 * thrown to one handler, which turns them into the status returned.
 */
#include "tools/attributes/NextDownStreamIDSameFC.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "tools/attributes/LayerClass.h"
#include "tools/attributes/LineNodes.h"
#include "tools/attributes/NextDownLines.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modWorker.h"

namespace tools::attributes
{

namespace
{

using platform::com::Variant;
namespace modConst = shell::modConst;
namespace modWorker = shell::modWorker;

// Errors raised here carry this name in front of their number and text, as in
// "FindNextDownstreamIDSameFCWk:20002:Null value found,Operation cancelled! Layer Lines, object id
// 3."
constexpr const char* kSource = "FindNextDownstreamIDSameFCWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kNullNode = "Null value found,Operation cancelled!";

} // namespace

// Of these four fields NERINID must already exist, or the request itself fails; the node fields
// and NEXTDOWNID are added to the class when they are missing.
shell::LayerRequest NextDownStreamIDSameFC::Request() const
{
    return LineRequest({"Line, FROMNODE, 3, 1, 8, 0, 1, FROM_NODE, FROM_NODE, FROM_NODE",
                        "Line, TONODE, 3, 1, 8, 0, 1, TO_NODE, TO_NODE, TO_NODE",
                        "Line, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
                        "Line, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID"});
}

// The third text closes a successful run; the fourth follows the worker's own error message. A run
// cancelled with Esc shows neither.
shell::DriverTexts NextDownStreamIDSameFC::Texts() const
{
    return {"Find Next Downstream Line", "FindNextDownstreamIDSameFC",
            "Finding next downstream operation successfully completed!",
            "Error occurred while Finding next downstream operation!"};
}

std::int32_t
NextDownStreamIDSameFC::GenerateFNodeTNodeWk(framework::QvProgWorkMgr& manager,
                                             const std::shared_ptr<framework::QvLayers>& layers,
                                             const std::string& title)
{
    return GenerateFromToNodes(*Application(), manager, layers, title, false);
}

std::int32_t NextDownStreamIDSameFC::FindNextDownstreamIDSameFCWk(
    framework::QvProgWorkMgr& manager, const std::shared_ptr<framework::QvLayers>& layers,
    const std::string& title)
{
    const auto app = Application();
    // Obtained outside the try because the handler needs it too, to hide the progressor.
    auto& progressor = app->GetStatusBar().Progressor();
    try {
        modWorker::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modWorker::ShowDebugListing(manager, *layers, title);
        {
            // This block ends its LayerClass after the node step, so the field indexes used for
            // the passes come from a second one built afterwards.
            const LayerClass lines(app.get(), *layers, std::string(modConst::kTagLine),
                                   platform::geometry::GeometryType::Polyline, kSource, kBadLayers);
            const auto from = lines.FieldDefinition(std::string(modConst::kFldFROMNODE));
            const auto to = lines.FieldDefinition(std::string(modConst::kFldTONODE));
            if (!from || !to || !lines.FieldDefinition(std::string(modConst::kFldNERINID)) ||
                !lines.FieldDefinition(std::string(modConst::kFldNEXTDOWNID)))
                modWorker::Raise(modConst::kErrIncorrectFieldDefinition, kSource,
                                 "Problem with the field definition,Operation cancelled!");
            // Fields the layer request had to add hold no numbers yet.
            if (!from->FieldExist() || !to->FieldExist())
                GenerateFNodeTNodeWk(manager, layers, title);
        }
        const LayerClass lines(app.get(), *layers, std::string(modConst::kTagLine),
                               platform::geometry::GeometryType::Polyline, kSource, kBadLayers);
        const int fromIndex =
            lines.FieldIndex(std::string(modConst::kFldFROMNODE), FieldUse::WholeNumbers, false);
        const int toIndex =
            lines.FieldIndex(std::string(modConst::kFldTONODE), FieldUse::WholeNumbers, false);
        const int idIndex =
            lines.FieldIndex(std::string(modConst::kFldNERINID), FieldUse::WholeNumbers, false);
        const int nextIndex =
            lines.FieldIndex(std::string(modConst::kFldNEXTDOWNID), FieldUse::WholeNumbers, true);
        auto& featureClass = *lines.Class();

        // Opened before the first write and committed only after the last row, so any throw in
        // between leaves without Commit and keeps no partial result.
        shell::WorkspaceEditScope edit(featureClass.GetWorkspace());
        progressor.Show();
        // An empty class sets no range; both loops then run zero times and the result is still 0.
        if (const std::int64_t count = featureClass.RowCount(); count > 0) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(static_cast<int>(count));
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
        }
        progressor.SetMessage("Finding next downstream for  " + featureClass.AliasName());

        // The lines starting at each node, read once for all lines (every line's nodes must be
        // set before anything is written).
        NextDownLines startsAt;
        {
            // The reader ends with this block, before the update cursor is opened on the same
            // class.
            auto reader = featureClass.Search();
            while (const auto line = reader->NextRow()) {
                const Variant fromNode = line->Value(fromIndex);
                // TO_NODE is tested here although the table does not store it, because the writing
                // loop converts it to a number without another test. NerinID may be Null and is
                // stored as such.
                if (fromNode.IsNull() || line->Value(toIndex).IsNull())
                    modWorker::Raise(modConst::kErrIncorrectFieldDefinition, kSource,
                                     AtFeature(kNullNode, lines.LayerName(), line->OID()));
                startsAt.Add(line->OID(), fromNode.ToDouble(), line->Value(idIndex));
            }
        }

        auto cursor = featureClass.Update();
        app->GetMouseCursor().SetCursor(2);
        shell::Quellith9Context::Instance().Utils().SetMsg("Finding the next downstream ..");
        auto& cancel = app->GetCancelTracker();
        cancel.Reset();
        std::int32_t counter = 0;
        const Variant outlet(std::int32_t(-1));
        // Esc is polled before each row is written, and only in this loop, not in the reading
        // pass.
        while (const auto line = cursor->NextRow()) {
            if (!cancel.Continue())
                modWorker::Raise(modConst::kErrCancelled, kSource,
                                 std::string(modConst::kMsgCancelledByUser));
            const Variant* next = startsAt.NextOf(line->OID(), line->Value(toIndex).ToDouble());
            // A null pointer means that no other line starts there and gives -1; a pointer to a
            // Null identifier writes Null, which tells a next line without a NerinID from an
            // outlet.
            line->SetValue(nextIndex, next ? *next : outlet);
            cursor->UpdateRow(*line);
            progressor.Step();
            progressor.SetMessage("Finding downstream " + std::to_string(++counter) +
                                  ".. Hit Esc to Cancel");
        }
        // The update cursor is released first, so it is no longer open when the edits are
        // committed.
        cursor.reset();
        edit.Commit("NEXTDOWN");
        progressor.Hide();
        return 0;
    } catch (...) {
        // By now unwinding has destroyed the cursor and the edit scope, so the uncommitted edit
        // has ended before the error is reported.
        const std::int32_t status =
            modWorker::ReportWorkerError(std::current_exception(), title, 0);
        progressor.Hide();
        return status;
    }
}

} // namespace tools::attributes
