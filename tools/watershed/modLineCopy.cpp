/*
 * Copies lines from one layer into another, giving each copy a shape computed by a callback and a
 * link back to its source line. Worker resolves both layers, calls the optional preparation, adds
 * missing columns and reads the lines into memory, and only then opens the edit session.
 * CopiedColumns pairs the columns once, and the loop reuses those pairs for each line. Deletions
 * and new features go through one RunEdits object, so they last only if Commit is reached.
 */
#include "tools/watershed/modLineCopy.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modWatershed.h"

#include <vector>

namespace tools::watershed::modLineCopy
{

namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;
using shell::modConst::kErrGeneralFailure;

constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// The output columns that take the value of the input's column of the same name: not the link,
// not the shape or object identifier, not the area or length of the shape, not NERINID.
std::vector<std::pair<int, int>> CopiedColumns(const gdb::FeatureClass& input,
                                               const gdb::FeatureClass& output,
                                               const std::string& link)
{
    // An output class that names no area field falls back to SHAPE_AREA, and the length below
    // works the same way. Names are compared in upper case, so Shape_Area matches too; a changed
    // fallback must stay in upper case.
    const std::string area = output.AreaFieldName().empty()
                                 ? "SHAPE_AREA"
                                 : framework::modUtils::UCase(output.AreaFieldName());
    const std::string length = output.LengthFieldName().empty()
                                   ? "SHAPE_LENGTH"
                                   : framework::modUtils::UCase(output.LengthFieldName());
    // Each pair holds the input index first and the output index second: a field at 3 in the input
    // and at 5 in the output gives (3, 5).
    std::vector<std::pair<int, int>> copied;
    const gdb::Fields& fields = output.GetFields();
    for (int i = 0; i < fields.Count(); ++i) {
        const gdb::Field& field = fields[i];
        const std::string name = framework::modUtils::UCase(field.name);
        // The link column is filled separately by Worker, so a pair for it would overwrite the
        // link with the input's own column of that name. Copying NERINID would give the new
        // feature the identifier of its source line.
        if (name == framework::modUtils::UCase(link) || field.type == gdb::FieldType::Geometry ||
            field.type == gdb::FieldType::OID || name == area || name == length ||
            name == "NERINID")
            continue;
        // An output column that the input lacks gets no pair, and the copy loop leaves it alone.
        if (const int from = input.FindField(field.name); from >= 0)
            copied.emplace_back(from, i);
    }
    return copied;
}

} // namespace

std::int32_t Worker(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                    const std::shared_ptr<framework::QvLayers>& layers, const std::string& title,
                    const LineCopyWork& work)
{
    const std::string& source = work.source;
    std::int32_t status = 0;
    try {
        shell::modWorker::OpenVectorWorker(app, manager, layers, title, source);
        app.GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        auto& inputLayer = modWatershed::DefinitionOf(*layers, work.inputTag, source, kBadLayers);
        auto& outputLayer = modWatershed::DefinitionOf(*layers, work.outputTag, source, kBadLayers);
        const auto input = modWatershed::FeatureClassOf(inputLayer);
        const auto outputRead = modWatershed::FeatureClassOf(outputLayer);
        // This callback may be left empty, but shape may not: the loop calls it unchecked, and an
        // empty std::function throws std::bad_function_call, which ends the run through the catch
        // below.
        if (work.prepare)
            work.prepare(*layers);

        // The output takes the input's attribute fields it lacks, before any edit (a schema
        // change has no place in an edit session).
        shell::modQuellithFunctions::AddMissingAttributeFields(*outputRead, input->GetFields());
        const std::string idColumn = modWatershed::FieldName(inputLayer, *input, "NERINID", source);
        const std::string linkColumn =
            modWatershed::FieldName(outputLayer, *outputRead, work.linkTag, source);
        const int idIndex = input->FindField(idColumn);

        // The lines are read first, so that no cursor stays open on a store the run writes.
        std::unique_ptr<gdb::Cursor> cursor;
        std::int32_t count = 0;
        std::vector<std::int64_t> selection;
        if (shell::modQuellithFunctions::GetSelectionOrAllCursor(*inputLayer.pLayer(), cursor,
                                                                 count, selection) != 0)
            shell::modWorker::Raise(kErrGeneralFailure, source,
                                    "Could not get the selection set for " + inputLayer.Name() +
                                        ",Operation cancelled!");
        std::vector<std::shared_ptr<gdb::Row>> lines;
        while (auto row = cursor->NextRow())
            lines.push_back(std::move(row));
        cursor.reset();

        shell::Quellith9Context::Instance().Utils().Try2RegisterAsVersioned(outputRead.get(), true);
        // The object lives inside the try block, so an exception raised before Commit destroys it
        // during unwinding, before the error is reported.
        modWatershed::RunEdits edits(app);
        const auto output = edits.Writable(*outputLayer.pLayer());
        // Pairing comes after the missing fields were added, so those new columns are copied too.
        // The second index of each pair is a position in this writable class, the one the features
        // are created in.
        const auto copied = CopiedColumns(*input, *output, linkColumn);
        app.DoEvents();

        shell::modWorker::Progress progress(app);
        // A single line shows no progress bar. The Step call in the loop tests the same condition,
        // and the two must stay in agreement.
        if (lines.size() > 1)
            progress.Range(std::int64_t(lines.size()), work.rangeText);
        app.GetStatusBar().SetMessage(0, work.statusText);
        auto& cancel = app.GetCancelTracker();
        cancel.Reset();
        std::string notes;
        std::int64_t done = 0;
        for (const auto& line : lines) {
            if (!cancel.Continue())
                shell::modWorker::Raise(20000, source,
                                        std::string(shell::modConst::kMsgCancelledByUser));
            const Variant id = line->Value(idIndex);
            // Null and Empty both count as having no identifier. Such a line cannot be matched to
            // an earlier copy, so nothing is deleted for it and its link is stored as Null.
            const bool identified = !id.IsNull() && !id.IsEmpty();
            if (identified) {
                // The earlier copy goes before the new shape is known, so a line for which the
                // callback returns nothing ends up with no copy at all. Identifiers are expected
                // to be unique in the input: a second line with the same one would match the copy
                // just stored for the first.
                const auto filter = gdb::QueryFilter::Where(gdb::Where::Equals(linkColumn, id));
                output->DeleteRows(&filter);
            }
            std::string note;
            const auto shape = work.shape(line->Shape(), note);
            if (shape) {
                auto feature = output->CreateFeature();
                feature->SetValue(linkColumn, identified ? id : Variant::Null());
                for (const auto& [from, to] : copied)
                    feature->SetValue(to, line->Value(from));
                // A shape that cannot be set does not stop the run. The feature is left unstored,
                // the reason replaces any note from the callback, and the loop goes on with the
                // next line.
                std::string shapeNote;
                if (shell::modQuellithFunctions::SetFeatureShape(*feature, *shape, shapeNote))
                    feature->Store();
                else
                    note = shapeNote;
            }
            if (!note.empty())
                notes += (notes.empty() ? "" : "\r\n") + std::string("NerinID ") +
                         (identified ? id.ToString() : std::string()) + " " + note;
            ++done;
            if (lines.size() > 1)
                progress.Step(work.stepText + " " + std::to_string(done) + ".. Hit Esc to Cancel");
        }
        edits.Commit(work.operationName);
        // The selection is put back only after a successful commit; a stopped run jumps past this
        // to the catch.
        inputLayer.pLayer()->SetSelection(selection);
        if (const auto document = app.Document())
            if (const auto map = document->FocusMap()) {
                map->SelectionChanged();
                map->Refresh();
            }
        if (!notes.empty())
            platform::ui::MsgBox(notes, platform::ui::kOkOnly, title);
    } catch (...) {
        // A stopped run keeps nothing: the run's edits, deletions included, go with it.
        status = shell::modWorker::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::watershed::modLineCopy
