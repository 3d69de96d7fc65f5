/*
 * Numbers the end nodes of line features and writes the two numbers into fields of each line.
 * LineRequest describes the layer input that a line tool asks for, and GenerateFromToNodes does
 * the work on the layers handed back. It checks the layers, resolves the class and both fields,
 * then walks one update cursor inside one edit scope, and a single NodeNumbering object carries
 * the nodes from line to line. Failures and a cancel by the user leave through the same catch
 * block, which turns them into the returned status.
 */
#include "tools/attributes/LineNodes.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
#include "tools/attributes/LayerClass.h"
#include "tools/attributes/NodeNumbering.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modWorker.h"

namespace tools::attributes
{

namespace
{

using platform::com::Variant;

constexpr const char* kSource = "GenerateFNodeTNodeWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// The typical length of the lines, for the index's cells while the tolerance is 0.
double MeanLength(platform::gdb::FeatureClass& lines)
{
    double total = 0.0;
    std::int64_t count = 0;
    auto cursor = lines.Search();
    while (const auto row = cursor->NextRow()) {
        total += row->Shape().Length();
        ++count;
    }
    // A class without rows gives 1.0, which avoids dividing by zero.
    return count > 0 ? total / double(count) : 1.0;
}

} // namespace

shell::LayerRequest LineRequest(std::vector<std::string> fieldDefinitions)
{
    shell::LayerRequest request;
    request.tags = "Line";
    request.inputs = "1";
    request.creation = "0";
    request.layerTypes = "0";
    request.shapeTypes = "3";
    request.names = request.descriptions = request.aliases = "Line";
    // The definitions come in by value, so they can be moved into the request without another
    // copy.
    request.fieldDefinitions = std::move(fieldDefinitions);
    return request;
}

std::int32_t GenerateFromToNodes(platform::host::Application& app,
                                 framework::QvProgWorkMgr& manager,
                                 const std::shared_ptr<framework::QvLayers>& layers,
                                 const std::string& title, bool cancellable)
{
    namespace modWorker = shell::modWorker;
    // Taken outside the try block because the handler needs it to hide the progress bar.
    auto& progressor = app.GetStatusBar().Progressor();
    try {
        modWorker::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modWorker::ShowDebugListing(manager, *layers, title);
        const LayerClass lines(&app, *layers, std::string(shell::modConst::kTagLine),
                               platform::geometry::GeometryType::Polyline, kSource, kBadLayers);
        // Both fields are resolved before the edit scope exists, so an exception from either
        // lookup reaches the handler with no edit begun here.
        const int fromIndex = lines.FieldIndex(std::string(shell::modConst::kFldFROMNODE),
                                               FieldUse::WholeNumbers, true);
        const int toIndex = lines.FieldIndex(std::string(shell::modConst::kFldTONODE),
                                             FieldUse::WholeNumbers, true);
        auto& featureClass = *lines.Class();

        shell::WorkspaceEditScope edit(featureClass.GetWorkspace());
        auto cursor = featureClass.Update();
        app.GetMouseCursor().SetCursor(2);
        shell::Quellith9Context::Instance().Utils().SetMsg(
            "Generating fromNode and toNode fields ..");
        progressor.Show();
        // An empty class skips the range setup, so the bar is never given a range from 0 to 0.
        if (const std::int64_t count = featureClass.RowCount(); count > 0) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(static_cast<int>(count));
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
        }
        progressor.SetMessage("Generating FromNode and TNode for  " + featureClass.AliasName());

        const double tolerance = app.Document() ? app.Document()->SearchTolerance() : 0.0;
        // The first argument stays the true tolerance, even when it is 0; only the second falls
        // back to the mean length, at the cost of an extra read of the whole class. A tolerance of
        // 0.5 gives 0.5 and 0.5; a tolerance of 0 with lines of 10, 20 and 60 gives 0 and 30.
        NodeNumbering nodes(tolerance, tolerance > 0.0 ? tolerance : MeanLength(featureClass));
        auto& cancel = app.GetCancelTracker();
        cancel.Reset();
        std::int32_t counter = 1;
        while (const auto line = cursor->NextRow()) {
            ++counter;
            // Without cancellable the tracker is not asked at all. Raising here unwinds past the
            // edit scope before its Commit.
            if (cancellable && !cancel.Continue())
                modWorker::Raise(shell::modConst::kErrCancelled, kSource,
                                 std::string(shell::modConst::kMsgCancelledByUser));
            const auto& shape = line->Shape();
            // Shorter shapes lack two separate end vertices; they are not updated but still
            // advance the progress below.
            if (shape.PointCount() >= 2) {
                const auto [from, to] =
                    nodes.Number(shape.FirstPoint(), shape.LastPoint(), shape.Length());
                line->SetValue(fromIndex, Variant(from));
                line->SetValue(toIndex, Variant(to));
                cursor->UpdateRow(*line);
            }
            progressor.Step();
            progressor.SetMessage("Generating FromNode and ToNode " + std::to_string(counter) +
                                  (cancellable ? ".. Hit Esc to Cancel" : ""));
        }
        // The update cursor is released before the commit, so it does not outlive the edit
        // operation it wrote in.
        cursor.reset();
        edit.Commit("FNODE/TNODE");
        progressor.Hide();
        return 0;
    } catch (...) {
        // By now unwinding has destroyed the cursor and the edit scope, so the error is reported
        // after the edit has ended.
        const std::int32_t status =
            modWorker::ReportWorkerError(std::current_exception(), title, 0);
        progressor.Hide();
        return status;
    }
}

} // namespace tools::attributes
