/*
 * Lets the user pick a trace layer, a source field, a statistic and a target field, then writes to
 * each traced feature's target the statistic of the source values found upstream of it. The lists
 * depend on one another: the trace layer decides which sources are offered, the source which
 * targets, and the target which fields, so a change has to run down that chain. OK builds an
 * upstream structure from the network or from NextDownID links and turns both into the same
 * numbered nodes, so the later steps need not know which was used. The application, and the
 * network if there is one, must be set before the form loads, and both the application and the map
 * are let go when it unloads. Failures inside the run travel as exceptions to the OK handler,
 * which reports them and closes the form.
 */
#include "tools/attributes/frmAccumulate.h"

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
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/StatusBar.h"
#include "platform/network/FlowOrder.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/TraceFlowSolver.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/StatisticOptions.h"
#include "tools/attributes/UpstreamStatistics.h"
#include "tools/network/EditWorkspaces.h"
#include "tools/network/EditorOperation.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modUtilsGeneral.h"

#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace tools::attributes
{

namespace
{

namespace gdb = platform::gdb;
namespace net = platform::network;
using platform::com::Variant;
using shell::Quellith9Context;

constexpr const char* kTitle = "Accumulate Attributes";
// Names the source of the form's own errors and is also handed to the editor operation.
constexpr const char* kSource = "cmdOK_Click";
/// The object-error base the form's own failures are shown with.
constexpr std::int64_t kObjectErrorBase = 0x80040000;

// Does not return. The failure it raises stays in lastFrameworkError, and that is how the handlers
// further down tell the form's own failures from foreign exceptions.
[[noreturn]] void Fail(std::int32_t number, const std::string& text)
{
    Quellith9Context::Instance().RaiseFrameworkError(number, kSource, text);
}

// Refills the list from scratch and picks the first entry, so a field chosen before is not kept
// when the layer changes.
void FillFields(platform::ui::ComboBox& list, const gdb::Table& table)
{
    list.Clear();
    // Geometry columns are the one type left out; text and date fields stay in the list, so being
    // listed does not mean that a field is numeric.
    for (const auto& field : table.GetFields())
        if (field.type != gdb::FieldType::Geometry)
            list.AddItem(field.name);
    if (list.ListCount() > 0)
        list.SetListIndex(0);
}

/// The key a NerinID or NextDownID value is matched by; nothing for Null.
std::optional<std::string> LinkKey(const Variant& value)
{
    // A blank must yield no key instead of an empty text, or features with a blank NextDownID
    // would be linked to features with a blank NerinID.
    if (value.IsNull() || value.IsEmpty())
        return std::nullopt;
    // Keys are compared as text, so the two fields may differ in type as long as their values read
    // the same, as 101 and "101" do.
    return value.ToString();
}

/// The upstream structure of the trace layer: its flow order, which node each feature owns
/// (its values count there) and which node each feature's trace starts from.
struct Upstream {
    // Works in parts, each of which may hold several nodes; a node outside the order has a
    // negative part.
    std::unique_ptr<net::FlowOrder> order;
    // A feature without an entry contributes no value to any trace.
    std::unordered_map<std::int64_t, std::int32_t> ownerNode; // feature -> node its values sit at
    // Can differ from the owner node: on a network the start is found by position, the owner by
    // flow. A feature without an entry gets 0 as its result.
    std::unordered_map<std::int64_t, std::int32_t> startNode; // feature -> node traced from
    // Indexed directly by node, so it must be sized for the highest node number before anything is
    // added.
    std::vector<std::vector<std::int64_t>> featuresAt;        // node -> features owned
};

} // namespace

// Sets captions and containers and wires the events; the layer lists stay empty until loading,
// when the application and the map can be reached.
frmAccumulate::frmAccumulate() : platform::ui::Form("frmAccumulate")
{
    SetCaption(kTitle);
    SetSize(5775, 7320);
    fraTrace.SetCaption("Trace Type");
    optNetworkFC.SetCaption("Network Layer:");
    optNextDownID.SetCaption("Feature Layer with NextDownID:");
    lblNextDownField.SetCaption("Next Down ID Field:");
    chkSelectedFeatures.SetCaption("Use selected features only");
    fraSource.SetCaption("Source for Accumulation");
    lblSourceFC.SetCaption("Source Feature Layer:");
    lblSourceField.SetCaption("Source Field:");
    fraAccumulation.SetCaption("Accumulation Type");
    optSum.SetCaption("Sum");
    optAverage.SetCaption("Average");
    optMin.SetCaption("Min");
    optMax.SetCaption("Max");
    optCount.SetCaption("Count");
    optMedian.SetCaption("Median");
    optMode.SetCaption("Mode");
    optStandardDeviation.SetCaption("Standard Deviation");
    optWeightedAverage.SetCaption("Weighted Average by Field:");
    fraTarget.SetCaption("Target for Accumulation");
    lblTargetFC.SetCaption("Target Feature Layer:");
    lblTargetField.SetCaption("Target Field:");
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &optNetworkFC, &cboNetworkFC, &optNextDownID, &cboNextDownFC, &lblNextDownField,
             &cboNextDownField, &chkSelectedFeatures})
        c->SetContainer("fraTrace");
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &lblSourceFC, &cboSourceFC, &lblSourceField, &cboSourceField})
        c->SetContainer("fraSource");
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &optSum, &optAverage, &optMin, &optMax, &optCount, &optMedian, &optMode,
             &optStandardDeviation, &optWeightedAverage, &cboWeightedAvgField})
        c->SetContainer("fraAccumulation");
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &lblTargetFC, &cboTargetFC, &lblTargetField, &cboTargetField})
        c->SetContainer("fraTarget");
    for (platform::ui::ComboBox* list :
         {&cboNetworkFC, &cboNextDownFC, &cboNextDownField, &cboSourceFC, &cboSourceField,
          &cboWeightedAvgField, &cboTargetFC})
        list->SetStyle(platform::ui::ComboBox::kDropDownList);
    // The one list that accepts typed text, so that a new field can be named; TargetFieldLeft
    // creates it.
    cboTargetField.SetStyle(platform::ui::ComboBox::kDropDownCombo);
    for (platform::ui::Control* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);

    OnLoad = [this] { Form_Load(); };
    optNetworkFC.Click = [this] { ChooseTraceType(true); };
    optNextDownID.Click = [this] { ChooseTraceType(false); };
    // Each of the two trace lists acts only while its own option is on; otherwise filling the idle
    // list would reset the source and target choices made for the other.
    cboNetworkFC.Click = [this] {
        if (optNetworkFC.Value() != 0)
            TraceLayerChosen();
    };
    cboNextDownFC.Click = [this] {
        if (optNextDownID.Value() != 0)
            TraceLayerChosen();
    };
    cboSourceFC.Click = [this] { SourceLayerChosen(); };
    cboTargetFC.Click = [this] { TargetLayerChosen(); };
    cboTargetField.LostFocus = [this] { TargetFieldLeft(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    // The user's Cancel ends the command, and its run, as cancelled.
    cmdCancel.Click = [this] {
        platform::host::Application::ReportCancel("");
        Unload();
    };
    cmdHelp.Click = [this] {
        if (sHelpFileName.empty())
            Say(sHelpTopic);
        else
            framework::ShowFormHelp(sHelpFileName, sHelpTopic);
    };
    // Nothing may use the application or the map through the form after this. The OK handler
    // therefore takes its reference first and unloads last.
    OnUnload = [this](int&) {
        pApp.reset();
        m_map.reset();
    };
}

void frmAccumulate::Say(const std::string& text) const
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, kTitle);
}

// Gives null for a missing map or an empty name, so callers need one test only.
std::shared_ptr<platform::host::Layer> frmAccumulate::LayerNamed(const std::string& name) const
{
    return m_map && !name.empty() ? shell::modQuellithFunctions::GetLayerByName(*m_map, name)
                                  : nullptr;
}

void frmAccumulate::SetHasNetwork(bool hasNetwork)
{
    // Loading comes first because Form_Load fills the lists and sets the enabled states that the
    // choice of trace type then relies on and changes.
    Load();
    m_hasNetwork = hasNetwork;
    // The flag alone is not enough: without a network object the form falls back to NextDownID
    // links.
    ChooseTraceType(hasNetwork && pGN);
}

void frmAccumulate::Form_Load()
{
    try {
        // Without an application or a document there is no map, and the form then stays empty
        // without a message.
        m_map = pApp && pApp->Document() ? pApp->Document()->FocusMap() : nullptr;
        if (!m_map)
            return;
        optSum.SetValue(-1);
        // Looks one level into groups: feature layers directly inside a group are offered, those
        // in a group within a group are not.
        for (const auto& layer : m_map->Layers()) {
            if (layer->Kind() == platform::host::LayerKind::Feature)
                cboNextDownFC.AddItem(layer->Name());
            else if (layer->Kind() == platform::host::LayerKind::Group)
                for (const auto& member : layer->Members())
                    if (member->Kind() == platform::host::LayerKind::Feature)
                        cboNextDownFC.AddItem(member->Name());
        }
        if (cboNextDownFC.ListCount() > 0)
            cboNextDownFC.SetListIndex(0);
        // Without a network the NextDownID option is the only one left enabled, and its lists must
        // not be disabled by the lines that follow.
        if (!pGN) {
            cboNetworkFC.SetEnabled(false);
            optNetworkFC.SetEnabled(false);
            optNextDownID.SetEnabled(true);
            return;
        }
        // Simple junction classes are listed before complex edge classes, so a junction layer
        // becomes the default when one is on the map. Other feature types, orphan junction classes
        // and classes without a layer on the map are not offered.
        for (const auto type : {net::FeatureType::SimpleJunction, net::FeatureType::ComplexEdge})
            for (const net::NetworkClass& c : pGN->Classes())
                if (c.featureType == type && !c.orphanJunctions)
                    if (const auto layer =
                            shell::modQuellithFunctions::GetFeatureLayerByClassName(*m_map, c.name))
                        cboNetworkFC.AddItem(layer->Name());
        if (cboNetworkFC.ListCount() > 0)
            cboNetworkFC.SetListIndex(0);
        cboNextDownFC.SetEnabled(false);
        cboNextDownField.SetEnabled(false);
    } catch (...) {
        // Errors end here as a message, so the form still opens with whatever was filled so far.
        platform::ui::MsgBox(
            framework::common::ErrorHandling::TrappedError(std::current_exception()).Description());
    }
}

// Turns one option on, enables only the lists that belong to it, and then reloads everything that
// depends on the trace layer, since the two options may name different layers.
void frmAccumulate::ChooseTraceType(bool network)
{
    (network ? optNetworkFC : optNextDownID).SetValue(-1);
    cboNetworkFC.SetEnabled(network);
    cboNextDownFC.SetEnabled(!network);
    cboNextDownField.SetEnabled(!network);
    TraceLayerChosen();
}

void frmAccumulate::TraceLayerChosen()
{
    try {
        const bool network = optNetworkFC.Value() != 0;
        const auto layer = LayerNamed((network ? cboNetworkFC : cboNextDownFC).Text());
        if (!layer)
            return;
        // The box is enabled and ticked exactly when the layer has a selection at this moment;
        // Accumulate reads a disabled box together with an empty selection as "all features".
        const bool selected = !layer->Selection().empty();
        chkSelectedFeatures.SetEnabled(selected);
        chkSelectedFeatures.SetValue(selected ? 1 : 0);
        const auto featureClass = network::EditWorkspaces::FeatureClassOfLayer(pApp.get(), *layer);
        // The link field matters only without a network, so its list is left alone otherwise.
        if (!network)
            FillFields(cboNextDownField, *featureClass);
        FillRelatedLayers(cboSourceFC, layer->Name());
    } catch (...) {
        platform::ui::MsgBox(
            framework::common::ErrorHandling::TrappedError(std::current_exception()).Description());
    }
}

// Fills the list with the layer itself and the layers of the classes related to it. The layer
// comes first and is selected, so by default a layer is accumulated from and into itself.
void frmAccumulate::FillRelatedLayers(platform::ui::ComboBox& list, const std::string& layerName)
{
    list.Clear();
    list.AddItem(layerName);
    const auto layer = LayerNamed(layerName);
    if (layer) {
        const auto featureClass = network::EditWorkspaces::FeatureClassOfLayer(pApp.get(), *layer);
        const std::string alias = featureClass->AliasName();
        // The class may be the origin or the destination of a relationship, so both ends are
        // looked at and the end that carries its own alias is dropped. A class related to itself
        // adds nothing.
        for (const auto& relation : featureClass->RelationshipClasses())
            for (const auto& end : {relation->OriginClass(), relation->DestinationClass()})
                if (end && end->AliasName() != alias)
                    if (const auto other = shell::modQuellithFunctions::GetFeatureLayerByClassName(
                            *m_map, end->AliasName()))
                        list.AddItem(other->Name());
    }
    list.SetListIndex(0);
}

void frmAccumulate::SourceLayerChosen()
{
    try {
        const auto layer = LayerNamed(cboSourceFC.Text());
        if (!layer)
            return;
        const auto featureClass = network::EditWorkspaces::FeatureClassOfLayer(pApp.get(), *layer);
        FillFields(cboSourceField, *featureClass);
        // Weights are read from the same row as the value, so the weight field must come from the
        // source layer.
        FillFields(cboWeightedAvgField, *featureClass);
        // Targets are those related to the source layer, not to the trace layer.
        FillRelatedLayers(cboTargetFC, layer->Name());
    } catch (...) {
        platform::ui::MsgBox(
            framework::common::ErrorHandling::TrappedError(std::current_exception()).Description());
    }
}

void frmAccumulate::TargetLayerChosen()
{
    try {
        if (const auto layer = LayerNamed(cboTargetFC.Text()))
            FillFields(cboTargetField,
                       *network::EditWorkspaces::FeatureClassOfLayer(pApp.get(), *layer));
    } catch (...) {
        platform::ui::MsgBox(
            framework::common::ErrorHandling::TrappedError(std::current_exception()).Description());
    }
}

// Checks a typed field name when the focus leaves the list. A known name passes, an unknown one is
// added to the class, so that Accumulate, which fails on a missing field, finds it.
void frmAccumulate::TargetFieldLeft()
{
    try {
        const auto layer = LayerNamed(cboTargetFC.Text());
        const std::string name = cboTargetField.Text();
        if (!layer || name.empty())
            return;
        const auto featureClass = network::EditWorkspaces::FeatureClassOfLayer(pApp.get(), *layer);
        if (featureClass->FindField(name) >= 0)
            return;
        // No field is added while the target layer has a selection; the user is told so and the
        // choice goes back to the first field.
        if (!layer->Selection().empty()) {
            Say("Please select an existing field when the trace feature layer contains "
                "selection!");
            if (cboTargetField.ListCount() > 0)
                cboTargetField.SetListIndex(0);
            return;
        }
        // This changes the table at once, before OK is pressed, and the Cancel button does not
        // take the field away again.
        shell::modQuellithFunctions::AddField(*featureClass, name, true, 3, 8, 0, 0);
        cboTargetField.AddItem(name);
    } catch (...) {
        platform::ui::MsgBox(
            framework::common::ErrorHandling::TrappedError(std::current_exception()).Description());
    }
}

std::int32_t frmAccumulate::StatisticCode() const { return ChosenStatistic(*this); }

// Runs the accumulation and reports whatever goes wrong. The form closes after a failure too, so
// another attempt starts with a new load.
void frmAccumulate::cmdOK_Click()
{
    auto& app = *pApp;
    auto& progressor = app.GetStatusBar().Progressor();
    try {
        Accumulate();
    } catch (...) {
        namespace handling = framework::common::ErrorHandling;
        auto& context = Quellith9Context::Instance();
        // Adding the base and narrowing to 32 bits gives the negative numbers users know from
        // object errors: number 5 becomes 0x80040005 and is shown as -2147221499. Foreign
        // exceptions are shown with their number unchanged.
        if (const auto pending = context.lastFrameworkError) {
            // The form's own failures carry the object-error base, the cancel too.
            const std::int64_t shown = std::int64_t(pending->Number()) + kObjectErrorBase;
            const std::string text =
                std::to_string(std::int32_t(std::uint32_t(shown))) + ", " + pending->Description();
            handling::EndRun(*pending, text, "", true);
        } else {
            const auto trapped = handling::TrappedError(std::current_exception());
            handling::EndRun(trapped,
                             std::to_string(trapped.Number()) + ", " + trapped.Description());
        }
        // Must be cleared, or a foreign exception in a later run would be taken for this old
        // failure.
        context.lastFrameworkError.reset();
    }
    // Accumulate hides the bar only when it succeeds; this covers the runs that end in an
    // exception.
    progressor.Hide();
    Unload();
}

// Checks the choices, reads the trace layer once into an upstream structure, computes a value for
// each traced feature and writes it. Checks come before the editor operation starts, so a wrong
// choice is reported without one.
void frmAccumulate::Accumulate()
{
    auto& app = *pApp;
    const std::int32_t code = StatisticCode();
    // The option being on is not enough: it must also be enabled and a network present, else the
    // NextDownID layer is used.
    const bool byNetwork = optNetworkFC.Value() != 0 && optNetworkFC.Enabled() && pGN;
    const auto traceLayer = LayerNamed((byNetwork ? cboNetworkFC : cboNextDownFC).Text());
    if (!traceLayer)
        Fail(shell::modConst::kErrGeneralFailure, "Could not get the features for tracing!");
    const auto traceClass = network::EditWorkspaces::FeatureClassOfLayer(&app, *traceLayer);

    // The features to trace: the selection, unless the user asked for all of them.
    const std::vector<std::int64_t> selection = traceLayer->Selection();
    // With features 3 and 7 selected and the box ticked, only these two are traced; unticked, all
    // are. With nothing selected the box is disabled, this is true, and the empty set below lets
    // every feature through.
    const bool selectedOnly = !chkSelectedFeatures.Enabled() || chkSelectedFeatures.Value() == 1;
    std::vector<std::int64_t> traced;
    {
        const std::set<std::int64_t> chosen(selection.begin(), selection.end());
        // Going through the cursor rather than the selection gives the order of the table and
        // drops selected IDs that have no row.
        auto cursor = traceClass->Search(nullptr, true);
        while (const auto row = cursor->NextRow())
            if (!selectedOnly || chosen.empty() || chosen.count(row->OID()))
                traced.push_back(row->OID());
    }
    if (traced.empty())
        Fail(shell::modConst::kErrGeneralFailure, "Could not get the features for tracing!");

    const auto targetLayer = LayerNamed(cboTargetFC.Text());
    const std::string targetField = cboTargetField.Text();
    const auto targetClass =
        targetLayer ? network::EditWorkspaces::FeatureClassOfLayer(&app, *targetLayer) : nullptr;
    if (!targetClass || targetClass->FindField(targetField) < 0)
        Fail(shell::modConst::kErrGeneralFailure, targetField + " field is not found!");
    // Decides how values are gathered: a source that is the trace layer is read along with it,
    // while another layer has to be reached through its relationship for each feature.
    const bool sourceIsTrace = cboSourceFC.Text() == traceLayer->Name();
    const bool targetIsTrace = cboTargetFC.Text() == traceLayer->Name();

    // The operation belongs to the target's workspace, and the trace class is reopened by name
    // from the operation's workspace, so both must be found there. Later reads and writes of the
    // trace layer go through that reopened class.
    network::EditorOperation operation(app, targetClass->GetWorkspace(), kSource);
    const auto traceData = operation.Workspace()->OpenFeatureClass(traceClass->Name());
    auto& progressor = app.GetStatusBar().Progressor();
    app.GetMouseCursor().SetCursor(platform::host::kCursorBusy);
    progressor.SetMinRange(0);
    progressor.SetMaxRange(std::int32_t(traced.size()));
    progressor.SetStepValue(1);
    progressor.SetPosition(0);
    progressor.SetMessage("Accumulating values..");
    progressor.Show();
    auto& cancel = app.GetCancelTracker();
    // Drops a cancel request left from earlier, which would otherwise stop the loop at its first
    // feature.
    cancel.Reset();

    // One read of the trace layer: the links or the network elements of its features, and the
    // values to accumulate when it is the source too.
    Upstream up;
    // Holds only features whose source value is not blank. Blanks are left out rather than taken
    // as 0, which would distort a count, a minimum or an average.
    std::unordered_map<std::int64_t, UpstreamStatistics::Item> values;
    // Stays -1 when the source is another layer, and no values are collected then.
    const int sourceIndex = sourceIsTrace ? traceData->FindField(cboSourceField.Text()) : -1;
    const int weightIndex = code == UpstreamStatistics::kWeightedAverage && sourceIsTrace
                                ? traceData->FindField(cboWeightedAvgField.Text())
                                : -1;
    try {
        if (byNetwork) {
            const net::LogicalNetwork& logical = pGN->Logical();
            const net::TraceFlowSolver solver(logical);
            up.order = std::make_unique<net::FlowOrder>(solver);
            const net::NetworkClass* networkClass = pGN->ClassByName(traceData->Name());
            // Junction numbers are used as indexes directly, hence one more place than the highest
            // number.
            up.featuresAt.resize(std::size_t(logical.MaxEid(net::ElementType::Junction)) + 1);
            // Reads the whole layer even when only a selection is traced, because unselected
            // features upstream still contribute their values.
            auto cursor = traceData->Search(nullptr, true);
            while (const auto row = cursor->NextRow()) {
                const std::int64_t oid = row->OID();
                const auto shape = row->Shape();
                std::optional<platform::geometry::Point> at;
                if (shape.Type() == platform::geometry::GeometryType::Point)
                    at = shape.AsPoint();
                else if (shape.Type() == platform::geometry::GeometryType::Polyline &&
                         !shape.IsEmpty())
                    at = shape.FirstPoint();
                // The trace starts at the junction on the point, or on the first vertex of a line.
                // A line digitized with the flow from junction 4 to junction 5 starts at 4 but
                // keeps its value at 5, so without a loop its own value is not part of its result.
                if (at)
                    if (const auto junction = pGN->NearestJunction({at->x, at->y}, 1e-6))
                        up.startNode[oid] = junction->eid;
                if (!networkClass)
                    continue;
                // A junction feature counts at its junction; an edge feature at the junction
                // its most upstream piece flows into, which every trace reaching one of its
                // pieces reaches.
                std::int32_t home = -1;
                const bool junctionClass =
                    networkClass->featureType == net::FeatureType::SimpleJunction ||
                    networkClass->featureType == net::FeatureType::ComplexJunction;
                for (net::Eid e : logical.ElementsOfFeature(
                         junctionClass ? net::ElementType::Junction : net::ElementType::Edge,
                         networkClass->classId, std::int32_t(oid))) {
                    net::Eid node = e;
                    if (!junctionClass) {
                        // The downstream end depends on how the line was drawn relative to the
                        // flow. An edge with neither direction yields 0 in place of a junction.
                        const auto flow = logical.GetFlowDirection(e);
                        node = flow == net::FlowDirection::WithDigitized ? logical.ToJunction(e)
                               : flow == net::FlowDirection::AgainstDigitized
                                   ? logical.FromJunction(e)
                                   : 0;
                    }
                    // Lower parts lie further upstream. For pieces flowing into parts 6, 2 and 4
                    // the home moves from 6 to 2 and stays there. Nodes outside the flow order are
                    // skipped.
                    const std::int32_t part = up.order->PartOf(node);
                    if (part >= 0 && (home < 0 || part < up.order->PartOf(home)))
                        home = node;
                }
                if (home >= 0) {
                    // One home for each feature, however many pieces it has, so that its value is
                    // counted once.
                    up.ownerNode[oid] = home;
                    up.featuresAt[std::size_t(home)].push_back(oid);
                }
                if (sourceIndex >= 0) {
                    const Variant v = row->Value(sourceIndex);
                    if (!v.IsNull() && !v.IsEmpty()) {
                        UpstreamStatistics::Item item{v.ToDouble(), std::nullopt};
                        if (weightIndex >= 0) {
                            const Variant w = row->Value(weightIndex);
                            // A blank weight leaves the item without one instead of giving it
                            // weight 0.
                            if (!w.IsNull() && !w.IsEmpty())
                                item.weight = w.ToDouble();
                        }
                        values[oid] = item;
                    }
                }
            }
        } else {
            const int nerinIndex = traceData->FindField("NerinID");
            if (nerinIndex < 0)
                Fail(shell::modConst::kErrGeneralFailure, "NerinID field not found!");
            // If the field is missing no feature has a link, and each one then accumulates only
            // itself.
            const int nextIndex = traceData->FindField(cboNextDownField.Text());
            // The three lists run in parallel; a feature's position in them is its node number
            // from here on.
            std::vector<std::int64_t> oids;
            std::vector<std::optional<std::string>> ids, nexts;
            auto cursor = traceData->Search(nullptr, true);
            while (const auto row = cursor->NextRow()) {
                oids.push_back(row->OID());
                ids.push_back(LinkKey(row->Value(nerinIndex)));
                nexts.push_back(nextIndex >= 0 ? LinkKey(row->Value(nextIndex)) : std::nullopt);
                if (sourceIndex >= 0) {
                    const Variant v = row->Value(sourceIndex);
                    if (!v.IsNull() && !v.IsEmpty()) {
                        UpstreamStatistics::Item item{v.ToDouble(), std::nullopt};
                        if (weightIndex >= 0) {
                            const Variant w = row->Value(weightIndex);
                            if (!w.IsNull() && !w.IsEmpty())
                                item.weight = w.ToDouble();
                        }
                        values[row->OID()] = item;
                    }
                }
            }
            // A feature flows into every feature whose NerinID is its NextDownID.
            std::unordered_map<std::string, std::vector<std::int32_t>> byId;
            // Several features may share a NerinID, so each key keeps a list of positions rather
            // than one.
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i])
                    byId[*ids[i]].push_back(std::int32_t(i));
            std::vector<std::vector<std::int32_t>> downstream(oids.size());
            // For NerinIDs 101, 102, 103 with NextDownIDs 102, 103, -1 this gives 0 to 1, 1 to 2
            // and nothing for 2, as no feature has the ID -1. A feature that names itself gets no
            // link to itself.
            for (std::size_t i = 0; i < oids.size(); ++i)
                if (nexts[i])
                    if (const auto found = byId.find(*nexts[i]); found != byId.end())
                        for (std::int32_t j : found->second)
                            if (j != std::int32_t(i))
                                downstream[i].push_back(j);
            up.order = std::make_unique<net::FlowOrder>(downstream);
            up.featuresAt.resize(oids.size());
            // Each feature is its own node, so start and owner coincide and its own value is part
            // of its result.
            for (std::size_t i = 0; i < oids.size(); ++i) {
                up.ownerNode[oids[i]] = std::int32_t(i);
                up.startNode[oids[i]] = std::int32_t(i);
                up.featuresAt[i].push_back(oids[i]);
            }
        }
    } catch (...) {
        // The form's own failures go on as they were raised.
        if (Quellith9Context::Instance().lastFrameworkError)
            throw;
        // Anything else keeps its number but is reported with one common text.
        Fail(shell::TrappedNumber(std::current_exception()),
             "Could not select the upstream features!");
    }

    std::unique_ptr<UpstreamStatistics> statistics;
    if (sourceIsTrace) {
        // Groups the values by the node that owns them, in the numbering the flow order uses.
        // Nodes without values keep an empty list.
        std::vector<std::vector<UpstreamStatistics::Item>> items(up.featuresAt.size());
        for (std::size_t node = 0; node < up.featuresAt.size(); ++node)
            for (std::int64_t oid : up.featuresAt[node])
                if (const auto found = values.find(oid); found != values.end())
                    items[node].push_back(found->second);
        statistics = std::make_unique<UpstreamStatistics>(*up.order, items, code);
    }
    // The features upstream of a node, for a source of another layer.
    auto upstreamOf = [&](std::int32_t node) {
        // Walks up from the node's part and gathers the features owned there, those at the start
        // included. A node outside the flow order gives an empty list.
        std::vector<std::int64_t> found;
        const std::int32_t start = up.order->PartOf(node);
        if (start < 0)
            return found;
        std::vector<char> seen(std::size_t(up.order->PartCount()), 0);
        std::vector<std::int32_t> stack{start};
        seen[std::size_t(start)] = 1;
        while (!stack.empty()) {
            const std::int32_t part = stack.back();
            stack.pop_back();
            for (std::int32_t n : up.order->Nodes(part))
                if (std::size_t(n) < up.featuresAt.size())
                    found.insert(found.end(), up.featuresAt[std::size_t(n)].begin(),
                                 up.featuresAt[std::size_t(n)].end());
            for (std::int32_t above : up.order->Upstream(part))
                if (!seen[std::size_t(above)]) {
                    // Marked when pushed, not when visited, so a part reached by two branches is
                    // stacked once. With 3 and 4 above 5 and 1 above both, the walk goes 5, 4, 1,
                    // 3 and no feature is gathered twice.
                    seen[std::size_t(above)] = 1;
                    stack.push_back(above);
                }
        }
        return found;
    };

    std::unordered_map<std::int64_t, double> results;
    std::int64_t done = 0;
    for (std::int64_t oid : traced) {
        // Asked once for each feature, before its work starts; a cancel leaves through the same
        // path as an error.
        if (!cancel.Continue())
            Fail(shell::modConst::kErrCancelled, "Operation cancelled by the user!");
        // Zero is what gets written for a feature without a start node, and also when the
        // statistic has no result.
        double value = 0.0;
        const auto start = up.startNode.find(oid);
        if (start != up.startNode.end()) {
            if (statistics) {
                value = statistics->OfNode(start->second).value_or(0.0);
            } else {
                // The related-layer functions receive the layer and not a list, so the upstream
                // features are passed to them as its selection. This overwrites the user's
                // selection, which is put back at the end.
                traceLayer->SetSelection(upstreamOf(start->second));
                const std::int32_t status =
                    code == UpstreamStatistics::kWeightedAverage
                        ? shell::modQuellithFunctions::GetRelatedWeightedAverage(
                              *m_map, *traceLayer, cboSourceFC.Text(), cboSourceField.Text(),
                              cboWeightedAvgField.Text(), value)
                        : shell::modQuellithFunctions::GetRelatedStatistic(
                              *m_map, code, *traceLayer, cboSourceFC.Text(), cboSourceField.Text(),
                              value);
                if (status != 0)
                    Fail(status, "Could not accumulate upstream values!");
            }
        }
        if (targetIsTrace) {
            // Held back until all values are known, so a cancel in this loop leaves the trace
            // layer's field unwritten. Values for a related target are assigned feature by feature
            // instead.
            results[oid] = value;
        } else {
            const auto feature = traceData->GetFeature(oid);
            const std::int32_t status = shell::modQuellithFunctions::SetRelatedFeaturesValue(
                *m_map, *feature, cboTargetFC.Text(),
                std::int16_t(targetClass->FindField(targetField)), value);
            if (status != 0)
                Fail(status, "Could not assign the accumulated values to related features!");
        }
        progressor.Step();
        progressor.SetMessage("Accumulating values " + std::to_string(++done) +
                              ".. Hit Esc to Cancel");
    }
    if (targetIsTrace) {
        // The first field of the class is never written.
        const int index = traceData->FindField(targetField);
        if (index > 0) {
            // Goes over all rows in one pass and updates only those that were traced; the others
            // keep their value.
            auto cursor = traceData->Update(nullptr, false);
            while (const auto row = cursor->NextRow())
                if (const auto found = results.find(row->OID()); found != results.end()) {
                    row->SetValue(index, Variant(found->second));
                    cursor->UpdateRow(*row);
                }
        }
    }
    progressor.Hide();
    // Comes after the last write, so that all assigned values belong to the one operation, named
    // by the form's title.
    operation.Stop(kTitle);
    // Restores the selection taken before the run, which the upstream sets may have replaced; the
    // map is refreshed after it to show both the values and the selection.
    traceLayer->SetSelection(selection);
    m_map->Refresh();
}

} // namespace tools::attributes
