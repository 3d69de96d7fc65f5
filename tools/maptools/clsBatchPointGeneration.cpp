/*
 * Adds one point to the BatchPoint layer for each accepted left click. The mouse handler resolves
 * the layer, checks that the click lies within the data, marks the spot on the map and starts the
 * worker, which asks for the attributes in a modal form and stores the feature in an edit run.
 * m_layers and m_point carry the result of the first steps to the worker, so the order matters. A
 * failure in the worker is reported there, and an edit run already begun is discarded.
 */
#include "tools/maptools/clsBatchPointGeneration.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"

#include <optional>

namespace tools::maptools
{

namespace
{

namespace geo = platform::geometry;
namespace host = platform::host;
using modMapTools::Fail;
using modMapTools::FieldName;
using platform::com::Variant;

constexpr const char* kTitle = "Batch Point Generation";
constexpr const char* kWrapperSource = "BatchPointGenerationWp";
constexpr const char* kSource = "BatchPointGenerationWk";

void Show(const std::string& text, const std::string& title = {})
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

} // namespace

void clsBatchPointGeneration::OnClick() { ActivateWithSaveReminder(kTitle); }

void clsBatchPointGeneration::OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    SetCursor(host::kCursorCrosshair);
}

// Only button 1 acts. Errors raised before the worker's own handling are shown here, so none
// leaves the handler.
void clsBatchPointGeneration::OnMouseDown(std::int32_t button, std::int32_t, std::int32_t x,
                                          std::int32_t y)
{
    if (button != 1)
        return;
    try {
        BatchPointGenerationWp();
        // Without a resolved layer there is nowhere to store a point, so the click ends before
        // anything is drawn.
        if (m_unresolved)
            return;
        const auto point = DataPointAt(x, y, kTitle);
        if (!point)
            return;
        // Kept in a member because the worker takes no point argument and reads it when it builds
        // the shape.
        m_point = *point;
        const auto map = FocusMap();
        modMapTools::DrawPointMarker(*map, m_point, "DelineationPnt");
        map->Refresh();
        // Lets the host handle pending drawing, so that the marker can show before the modal form
        // opens.
        Application()->DoEvents();
        BatchPointGenerationWk(*shell::Quellith9Context::Instance().pProgWorkMgr, m_layers, kTitle);
    } catch (...) {
        modMapTools::ShowHandlerError(std::current_exception());
    }
}

// Asks for the target layer. The tag "BatchPoint" and the second item of each field definition,
// such as SNAPON, are the keys the worker looks up again through LayerOf and FieldName, so a
// change has to be made in both places.
void clsBatchPointGeneration::BatchPointGenerationWp()
{
    shell::LayerRequest request;
    request.tags = "BatchPoint";
    request.inputs = "0";
    request.creation = "2";
    request.layerTypes = "0";
    request.shapeTypes = "1";
    request.featureTypes = "1";
    request.names = "BatchPoint";
    request.descriptions = "BatchPoint";
    request.aliases = "BatchPoint";
    // The switches are two digits wide: the batch delineation writes -1 for a point it failed.
    request.fieldDefinitions = {
        "BatchPoint, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
        "BatchPoint, BATCHDONE, 0, 0, 2, 0, 1, BatchDone, BatchDone, BatchDone",
        "BatchPoint, SNAPON, 0, 0, 2, 0, 1, SnapOn, SnapOn, SnapOn",
        "BatchPoint, DESCRIPTION, 0, 4, 25, 0, 1, Descript, Descript, Description"};
    // When the request gives no layers, m_layers keeps its earlier value; the caller goes by
    // m_unresolved.
    if (auto layers = modMapTools::RequestLayersWp(*Application(), request, kTitle, kWrapperSource,
                                                   sHelpTopic(), m_unresolved))
        m_layers = std::move(layers);
}

// Checks, asks, then writes: nothing is edited until the layer, its fields and the user's answers
// are in hand. Returns 0 on success and otherwise the result of ReportRunError.
std::int32_t
clsBatchPointGeneration::BatchPointGenerationWk(framework::QvProgWorkMgr& manager,
                                                const std::shared_ptr<framework::QvLayers>& layers,
                                                const std::string& title)
{
    auto& app = *Application();
    auto& context = shell::Quellith9Context::Instance();
    // Declared outside the try block so that the handler below can tell whether an edit run was
    // begun and has to be discarded.
    std::optional<modMapTools::EditRun> edit;
    std::int32_t result = 0;
    try {
        if (!shell::modWorker::UniqueIdManagerRuns(app))
            Fail(20003, kSource, std::string(shell::modConst::kMsgTallyholdNotFound));
        if (!context.pProgWorkMgr) {
            Show(std::string(shell::modConst::kMsgFrameworkNotLoaded));
            return 0;
        }
        shell::modWorker::CheckLayers(layers, kSource,
                                      "Problem with the input layers,Operation cancelled!",
                                      "Problem with input layers,Operation cancelled!");
        shell::modWorker::ShowDebugListing(manager, *layers, title);

        const auto layer = modMapTools::LayerOf(*layers, "BatchPoint");
        const auto points = modMapTools::ClassOfLayer(layer ? layer->pLayer().get() : nullptr);
        if (!points)
            Fail(20003, kSource,
                 "Could not create the BatchPoint feature class in the target dataset.");
        const std::string nameField = FieldName(*layer, "NAME");
        const std::string batchDoneField = FieldName(*layer, "BATCHDONE");
        const std::string snapOnField = FieldName(*layer, "SNAPON");
        const std::string descriptionField = FieldName(*layer, "DESCRIPTION");
        // All four fields are checked before the form opens, so the user does not fill in values
        // that could not be stored.
        for (const auto& field : {nameField, batchDoneField, snapOnField, descriptionField})
            if (points->FindField(field) < 0)
                Fail(20003, kSource,
                     "The field " + field + " is missing in " + points->AliasName() + ".");

        const auto map = FocusMap();
        m_form.Show(platform::ui::kModal);
        // Cancelling removes the marker and then leaves through Fail, so it takes the same path as
        // an error. No edit run exists yet, and there is nothing to discard.
        if (m_form.bCancelled) {
            shell::modQuellithFunctions::DeleteNamedElements(map->Graphics(), "DelineationPnt");
            map->Refresh();
            Fail(20000, kSource, "Operation cancelled!");
        }
        // The answers are copied out now because the form is unloaded before the commit.
        const std::string name = m_form.txtName.Text();
        const std::string description = m_form.txtDescription.Text();
        const std::string batchDone = m_form.cboBatchDone.Text();
        const std::string snapOn = m_form.cboSnapOn.Text();

        // Done before the edit run opens, since it concerns the class as a whole and not the
        // single feature.
        context.Utils().Try2RegisterAsVersioned(points.get(), true);
        edit.emplace(app, points->GetWorkspace(), kSource);
        // The feature is created on the class opened through the edit run, not on points, so that
        // the insert belongs to the run and can be discarded with it.
        const auto target = edit->OpenClass(points->Name());
        auto feature = target->CreateFeature();
        auto shape = geo::Geometry::MakePoint(m_point);
        shape.SetSpatialReference(target->GetSpatialReference());
        feature->SetShape(shape);
        // An answer left empty writes nothing, and the field keeps whatever the new feature starts
        // with.
        if (!name.empty())
            feature->SetValue(nameField, Variant(name));
        if (!description.empty())
            feature->SetValue(descriptionField, Variant(description));
        // The lists hold "0" and "1" only: stored as the short integers they name.
        if (!batchDone.empty())
            feature->SetValue(batchDoneField, Variant(std::int16_t(batchDone == "1")));
        // "1" is stored as 1 and "0" as 0, while an empty choice skips the field.
        if (!snapOn.empty())
            feature->SetValue(snapOnField, Variant(std::int16_t(snapOn == "1")));
        feature->Store();

        shell::modQuellithFunctions::DeleteNamedElements(map->Graphics(), "DelineationPnt");
        app.DoEvents();
        map->Refresh();
        m_form.Unload();
        // If the commit throws, edit is still set and the handler discards the run. Once it
        // succeeds, the reset leaves nothing to discard.
        edit->Commit("Batch Point");
        edit.reset();
    } catch (...) {
        result = modMapTools::ReportRunError(std::current_exception(), title);
        // The form can still be loaded here, for example after a cancel, so it is unloaded on this
        // path as well; the next click then starts with a fresh form.
        m_form.Unload();
        // Nothing of a failed store stays: the operation goes, and the session the run began.
        if (edit)
            edit->Discard();
    }
    return result;
}

} // namespace tools::maptools
