/*
 * Writes into one field of a target feature class a statistic computed, feature by feature, over
 * the rows a relationship class ties to it. Loading lists the layers whose class takes part in a
 * relationship class; choosing a target refills the sources and target fields, and choosing a
 * source refills the value and weight fields. Each step therefore relies on what the one before it
 * left in m_map, m_targetLayer, m_targetClass and m_relations. OK runs Consolidate inside one edit
 * operation; a failure there travels as an exception to cmdOK_Click, which reports it and then
 * unloads the form.
 */
#include "tools/attributes/frmConsolidate.h"

#include "framework/FormHelp.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/StatusBar.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/StatisticOptions.h"
#include "tools/attributes/UpstreamStatistics.h"
#include "tools/network/EditWorkspaces.h"
#include "tools/network/EditorOperation.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modUtilsGeneral.h"

#include <set>

namespace tools::attributes
{

namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;
using shell::Quellith9Context;

constexpr const char* kTitle = "Consolidate Attributes";
// Serves both as the source of the errors raised by Fail and as the name handed to the edit
// operation.
constexpr const char* kSource = "cmdOK_Click";

// Declared noreturn, so callers go on after a failed check without a return; RaiseFrameworkError
// has to throw for that to hold.
[[noreturn]] void Fail(std::int32_t number, const std::string& text)
{
    Quellith9Context::Instance().RaiseFrameworkError(number, kSource, text);
}

// Works only inside a catch block, because std::current_exception is null anywhere else.
void ShowTrapped()
{
    platform::ui::MsgBox(
        framework::common::ErrorHandling::TrappedError(std::current_exception()).Description());
}

/// The class at the other end of a relationship class from the given one.
std::shared_ptr<gdb::Table> OtherEnd(const gdb::RelationshipClass& relation,
                                     const std::string& alias)
{
    const auto origin = relation.OriginClass();
    // The ends are told apart by alias. With origin Basin and destination Gauge, asking from Basin
    // finds the origin's alias equal and yields Gauge, while asking from Gauge yields Basin. A
    // missing origin also yields the destination, which may itself be null, so callers that list
    // the result test it first.
    return origin && origin->AliasName() != alias ? origin : relation.DestinationClass();
}

} // namespace

frmConsolidate::frmConsolidate() : platform::ui::Form("frmConsolidate")
{
    SetCaption(kTitle);
    SetSize(5775, 5700);
    fraTarget.SetCaption("Target for Consolidation");
    lblTargetLayer.SetCaption("Target Feature Layer:");
    lblTargetField.SetCaption("Target Field:");
    chkSelectedFeatures.SetCaption("Use selected features only");
    fraSource.SetCaption("Source for Consolidation");
    lblSourceFC.SetCaption("Source Feature Layer:");
    lblSourceField.SetCaption("Source Field:");
    fraConsolidation.SetCaption("Consolidation Type");
    optSum.SetCaption("Sum");
    optAverage.SetCaption("Average");
    optMin.SetCaption("Min");
    optMax.SetCaption("Max");
    optCount.SetCaption("Count");
    optMedian.SetCaption("Median");
    optMode.SetCaption("Mode");
    optStandardDeviation.SetCaption("Standard Deviation");
    optWeightedAverage.SetCaption("Weighted Average by Field:");
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    // Controls placed in a frame are positioned from that frame's corner: cboSourceFC has top 300
    // although fraSource starts at 1680.
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &lblTargetLayer, &cboTargetLayer, &lblTargetField, &cboTargetField,
             &chkSelectedFeatures})
        c->SetContainer("fraTarget");
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &lblSourceFC, &cboSourceFC, &lblSourceField, &cboSourceField})
        c->SetContainer("fraSource");
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &optSum, &optAverage, &optMin, &optMax, &optCount, &optMedian, &optMode,
             &optStandardDeviation, &optWeightedAverage, &cboWeightedAvgField})
        c->SetContainer("fraConsolidation");
    for (platform::ui::ComboBox* list :
         {&cboTargetLayer, &cboSourceFC, &cboSourceField, &cboWeightedAvgField})
        list->SetStyle(platform::ui::ComboBox::kDropDownList);
    // The target field alone accepts typed text, so that a field not yet in the class can be
    // named; TargetFieldLeft deals with such a name.
    cboTargetField.SetStyle(platform::ui::ComboBox::kDropDownCombo);
    for (platform::ui::Control* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);

    OnLoad = [this] { Form_Load(); };
    // The Click handlers chain the lists together: a new target refills the sources, and a new
    // source refills the two field lists.
    cboTargetLayer.Click = [this] { TargetLayerChosen(); };
    cboSourceFC.Click = [this] { SourceChosen(); };
    cboTargetField.LostFocus = [this] { TargetFieldLeft(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    // The user's Cancel ends the command, and its run, as cancelled.
    cmdCancel.Click = [this] {
        platform::host::Application::ReportCancel("");
        Unload();
    };
    cmdHelp.Click = [this] {
        // Without a help file the topic text itself is shown as the message.
        if (sHelpFileName.empty())
            platform::ui::MsgBox(sHelpTopic, platform::ui::kOkOnly, kTitle);
        else
            framework::ShowFormHelp(sHelpFileName, sHelpTopic);
    };
    // Lets go of the map, layer and classes, so a form object that outlives its window does not
    // keep them open. As pApp goes too, nothing may use it after Unload.
    OnUnload = [this](int&) {
        pApp.reset();
        m_map.reset();
        m_targetLayer.reset();
        m_targetClass.reset();
        m_relations.clear();
    };
}

void frmConsolidate::Form_Load()
{
    try {
        optSum.SetValue(-1);
        // With no application, document or focus map the lists stay empty and the form still
        // opens.
        m_map = pApp && pApp->Document() ? pApp->Document()->FocusMap() : nullptr;
        if (!m_map)
            return;
        // Offers a layer only if it is a feature layer whose class has at least one relationship
        // class, since without one there would be no source to choose.
        auto offer = [&](const std::shared_ptr<platform::host::Layer>& layer) {
            if (layer->Kind() != platform::host::LayerKind::Feature)
                return;
            const auto featureClass =
                network::EditWorkspaces::FeatureClassOfLayer(pApp.get(), *layer);
            if (!featureClass->RelationshipClasses().empty())
                cboTargetLayer.AddItem(layer->Name());
        };
        // Groups are opened one level deep: a group inside a group reaches offer as a non-feature
        // layer and is passed over.
        for (const auto& layer : m_map->Layers()) {
            if (layer->Kind() == platform::host::LayerKind::Group)
                for (const auto& member : layer->Members())
                    offer(member);
            else
                offer(layer);
        }
        // Selecting the first entry comes after the whole list is filled; the dependent lists are
        // filled by the handler of cboTargetLayer, not here.
        if (cboTargetLayer.ListCount() > 0)
            cboTargetLayer.SetListIndex(0);
    } catch (...) {
        ShowTrapped();
    }
}

void frmConsolidate::TargetLayerChosen()
{
    try {
        m_targetLayer = shell::modQuellithFunctions::GetLayerByName(*m_map, cboTargetLayer.Text());
        if (!m_targetLayer)
            return;
        // Has to be set before a source is selected below, because SourceChosen returns at once
        // without a target class.
        m_targetClass = network::EditWorkspaces::FeatureClassOfLayer(pApp.get(), *m_targetLayer);
        // The box is ticked and enabled when the layer has a selection, and cleared and disabled
        // when it has none; Consolidate reads the disabled state as well as the tick.
        const bool selected = !m_targetLayer->Selection().empty();
        chkSelectedFeatures.SetEnabled(selected);
        chkSelectedFeatures.SetValue(selected ? 1 : 0);
        cboSourceFC.Clear();
        // Cleared together with cboSourceFC, as entry i of the list stands for m_relations[i].
        m_relations.clear();
        const std::string alias = m_targetClass->AliasName();
        for (const auto& relation : m_targetClass->RelationshipClasses()) {
            const auto other = OtherEnd(*relation, alias);
            // A relationship class without another end is left out of both the list and
            // m_relations, which keeps their positions equal.
            if (!other)
                continue;
            cboSourceFC.AddItem(other->AliasName());
            m_relations.push_back(relation);
        }
        if (cboSourceFC.ListCount() > 0)
            cboSourceFC.SetListIndex(0);
        cboTargetField.Clear();
        // The result is written as a double, so text, geometry and the object ID are not offered
        // as targets.
        for (const auto& field : m_targetClass->GetFields())
            if (field.type != gdb::FieldType::String && field.type != gdb::FieldType::Geometry &&
                field.type != gdb::FieldType::OID)
                cboTargetField.AddItem(field.name);
        if (cboTargetField.ListCount() > 0)
            cboTargetField.SetListIndex(0);
    } catch (...) {
        ShowTrapped();
    }
}

void frmConsolidate::SourceChosen()
{
    try {
        const int entry = cboSourceFC.ListIndex();
        // An index of -1 means no source is selected; the upper bound guards the lookup in
        // m_relations.
        if (entry < 0 || entry >= int(m_relations.size()) || !m_targetClass)
            return;
        // The related class as the relationship class holds it, whatever its alias.
        const auto source = OtherEnd(*m_relations[std::size_t(entry)], m_targetClass->AliasName());
        // The value list and the weight list get the same fields, each starting on its first. Only
        // geometry is left out, so text fields can be chosen here, unlike in the target list.
        for (platform::ui::ComboBox* list : {&cboSourceField, &cboWeightedAvgField}) {
            list->Clear();
            for (const auto& field : source->GetFields())
                if (field.type != gdb::FieldType::Geometry)
                    list->AddItem(field.name);
            if (list->ListCount() > 0)
                list->SetListIndex(0);
        }
    } catch (...) {
        ShowTrapped();
    }
}

void frmConsolidate::TargetFieldLeft()
{
    try {
        const std::string name = cboTargetField.Text();
        // An empty name or a field the class already has needs no work; a FindField result of 0 or
        // more means the field was found.
        if (!m_targetClass || name.empty() || m_targetClass->FindField(name) >= 0)
            return;
        // A new field is refused while the layer has a selection, and the box goes back to the
        // first existing field.
        if (!m_targetLayer->Selection().empty()) {
            platform::ui::MsgBox("Please select an existing field when the target feature layer "
                                 "contains selection!",
                                 platform::ui::kOkOnly, kTitle);
            if (cboTargetField.ListCount() > 0)
                cboTargetField.SetListIndex(0);
            return;
        }
        // The field is created as soon as the focus leaves the box, before OK, because Consolidate
        // only looks the name up and fails when the class lacks it.
        shell::modQuellithFunctions::AddField(*m_targetClass, name, true, 3, 8, 0, 0);
        cboTargetField.AddItem(name);
    } catch (...) {
        ShowTrapped();
    }
}

std::int32_t frmConsolidate::StatisticCode() const { return ChosenStatistic(*this); }

void frmConsolidate::cmdOK_Click()
{
    try {
        Consolidate();
    } catch (...) {
        namespace handling = framework::common::ErrorHandling;
        auto& context = Quellith9Context::Instance();
        // The framework error recorded in the context is preferred, since it carries the number
        // and source given to Fail; other exceptions are converted from the one being handled.
        const auto error = context.lastFrameworkError
                               ? *context.lastFrameworkError
                               : handling::TrappedError(std::current_exception());
        handling::EndRun(error, error.Description(), "", true);
        // Cleared once reported, or a later failure of another kind would be shown with this
        // error's text.
        context.lastFrameworkError.reset();
    }
    // Runs after success and failure alike, as an exception skips the Hide at the end of
    // Consolidate. It must precede Unload, which resets pApp.
    pApp->GetStatusBar().Progressor().Hide();
    Unload();
}

void frmConsolidate::Consolidate()
{
    auto& app = *pApp;
    if (!platform::host::FindEditor(app))
        Fail(shell::modConst::kErrGeneralFailure, "korvaneEditor.Editor could not be found!");
    const std::int32_t code = StatisticCode();
    if (!m_targetLayer || !m_targetClass)
        Fail(shell::modConst::kErrGeneralFailure, "Could not get the features for tracing!");
    const std::vector<std::int64_t> selection = m_targetLayer->Selection();
    // A disabled box counts as selected only, but it is disabled when the layer had no selection,
    // and an empty set lets every row through. With rows 3 and 7 selected and the box ticked, just
    // those two pass; unticked, all rows do.
    const bool selectedOnly = !chkSelectedFeatures.Enabled() || chkSelectedFeatures.Value() == 1;
    const std::set<std::int64_t> chosen(selection.begin(), selection.end());
    // Counts the rows with the same test the update loop uses, so the progress range matches the
    // number of steps and an empty target fails before any edit begins.
    std::int64_t count = 0;
    {
        auto cursor = m_targetClass->Search(nullptr, true);
        while (const auto row = cursor->NextRow())
            count += !selectedOnly || chosen.empty() || chosen.count(row->OID());
    }
    if (count == 0)
        Fail(shell::modConst::kErrGeneralFailure, "Could not get the features for tracing!");
    const std::string targetField = cboTargetField.Text();
    if (m_targetClass->FindField(targetField) < 0)
        Fail(shell::modConst::kErrGeneralFailure, targetField + " field is not found!");
    const int entry = cboSourceFC.ListIndex();
    if (entry < 0 || entry >= int(m_relations.size()))
        Fail(shell::modConst::kErrGeneralFailure,
             "No relationship class relates " + m_targetLayer->Name() + " to a source.");
    // The name is kept because the relationship class has to be found again in the workspace being
    // edited.
    const std::string relationName = m_relations[std::size_t(entry)]->Name();

    // Opened after the checks on the form's input. Leaving by an exception before Stop keeps none
    // of the values written so far.
    network::EditorOperation operation(app, m_targetClass->GetWorkspace(), kSource);
    const auto target = operation.Workspace()->OpenFeatureClass(m_targetClass->Name());
    // The chosen relationship class as the edited workspace holds it.
    std::shared_ptr<gdb::RelationshipClass> relation;
    for (const auto& candidate : target->RelationshipClasses())
        if (candidate->Name() == relationName)
            relation = candidate;
    if (!relation)
        Fail(shell::modConst::kErrGeneralFailure,
             "The relationship class " + relationName + " could not be opened.");
    auto& progressor = app.GetStatusBar().Progressor();
    app.GetMouseCursor().SetCursor(platform::host::kCursorBusy);
    progressor.SetMinRange(0);
    // The progress bar takes a 32-bit maximum, so a larger count is capped at INT32_MAX.
    progressor.SetMaxRange(std::int32_t(std::min<std::int64_t>(count, INT32_MAX)));
    progressor.SetStepValue(1);
    progressor.SetPosition(0);
    progressor.SetMessage("Consolidating values..");
    progressor.Show();
    auto& cancel = app.GetCancelTracker();
    // Clears an earlier cancel before the loop begins to poll the tracker.
    cancel.Reset();

    // Looked up again on the reopened class, whose rows are the ones written.
    const int index = target->FindField(targetField);
    std::int64_t done = 0;
    auto cursor = target->Update(nullptr, false);
    while (const auto row = cursor->NextRow()) {
        if (selectedOnly && !chosen.empty() && !chosen.count(row->OID()))
            continue;
        // Asked once for each row that is to be written, before its value is computed; rows
        // outside the selection are skipped without asking.
        if (!cancel.Continue())
            Fail(shell::modConst::kErrCancelled, "Operation cancelled by the user!");
        // A feature with no related rows keeps this 0.0, so it is written as zero and not as null.
        double value = 0.0;
        const auto related = relation->RelatedObjects(*row);
        if (!related.empty()) {
            // The weighted average needs a second field and so has its own function; the other
            // statistics share one that is told which to compute by the code.
            const std::int32_t status =
                code == UpstreamStatistics::kWeightedAverage
                    ? shell::modQuellithFunctions::GetRowSetWeightedAverage(
                          related, cboSourceField.Text(), cboWeightedAvgField.Text(), value)
                    : shell::modQuellithFunctions::GetRowSetStatistic(code, related,
                                                                      cboSourceField.Text(), value);
            // A status other than 0 becomes the error's number and ends the whole run, not just
            // this row.
            if (status != 0)
                Fail(status, "Could not accumulate upstream values!");
        }
        if (index > 0) {
            row->SetValue(index, Variant(value));
            cursor->UpdateRow(*row);
        }
        progressor.Step();
        // The count is raised before it is shown, so the first row reads 1 and the last of thirty
        // reads 30.
        progressor.SetMessage("Consolidating values " + std::to_string(++done) +
                              ".. Hit Esc to Cancel");
    }
    progressor.Hide();
    // Reached only when every row went through; this ends the operation under the form's title.
    operation.Stop(kTitle);
}

} // namespace tools::attributes
