/*
 * Builds a geometric network from drainage lines, catchments and drainage points. The request
 * describes the layers; the worker receives them resolved, makes the output classes that have
 * none, checks that all lie in one workspace, relates junctions to catchments and asks for a
 * network name and snap tolerance. It then creates the network, fills it in one edit operation,
 * sets flow directions in a second and makes it the current network. Failures are raised as
 * framework errors and end in one catch, which reports them and drops the open operation.
 */
#include "tools/network/clsNerinNetworkGen.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/ClassId.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/StatusBar.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/MsgBox.h"
#include "tools/network/EdgeJunctionBuild.h"
#include "tools/network/EditWorkspaces.h"
#include "tools/network/EditorOperation.h"
#include "tools/network/frmNerinNetwork.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/terrain/modTerrain.h"

#include <cfenv>
#include <cmath>

namespace tools::network
{

namespace
{

namespace gdb = platform::gdb;
namespace net = platform::network;
using platform::com::Variant;
using shell::Quellith9Context;
namespace modConst = shell::modConst;

// Source name carried by the errors raised here, by the layer checks and by both edit operations.
constexpr const char* kSource = "NerinNetworkGenerationWk";

// Being noreturn, this lets callers use a value right after its check, as FieldName does with
// field.
[[noreturn]] void Raise(std::int32_t number, const std::string& text)
{
    Quellith9Context::Instance().RaiseFrameworkError(number, kSource, text);
}

/// The name of a layer's field of that tag (from its definition).
std::string FieldName(const framework::QvLayer& layer, std::string_view tag)
{
    // A layer without a field set is treated like one that lacks the tag. The result is the
    // field's actual name, which may differ from the tag, so code that touches a class must use it
    // and not the tag.
    const auto field = layer.Fields() ? layer.Fields()->GetQvFieldByTagName(tag) : nullptr;
    if (!field)
        Raise(modConst::kErrIncorrectFieldDefinition, "The field " + std::string(tag) + " of " +
                                                          layer.TagName() +
                                                          " is not defined,Operation cancelled!");
    return field->Name();
}

/// The first relationship class the class takes part in whose origin or destination class has
/// the alias (compared exactly; the origin first).
std::shared_ptr<gdb::RelationshipClass> FindRelClassByAlias(const gdb::Table& table,
                                                            const std::string& alias)
{
    for (const auto& relationship : table.RelationshipClasses()) {
        // Either end may be null and is then passed over; the other end is still tried.
        if (const auto origin = relationship->OriginClass(); origin && origin->AliasName() == alias)
            return relationship;
        if (const auto destination = relationship->DestinationClass();
            destination && destination->AliasName() == alias)
            return relationship;
    }
    // Null is the normal answer on a first run and makes the worker create the relationship class.
    return nullptr;
}

// Compares without regard to case, so "Quellith" and "QUELLITH" are the same name. The sizes are
// compared first because std::equal would otherwise read past the end of a shorter b. The casts
// are needed because std::tolower is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

/// Whether the feature dataset holds a network of the name.
bool NetworkExists(net::NetworkWorkspace& networks, const std::string& featureDataset,
                   const std::string& name)
{
    // Only the given feature dataset is searched, so a network of the same name in another dataset
    // does not count here.
    for (const auto& network : networks.Catalog().Networks(featureDataset))
        if (SameText(network->Name(), name))
            return true;
    return false;
}

/// The smallest snap tolerance the form takes: the loader's smallest, to six decimals (a half
/// to the even digit), and a millionth more.
double MinimumSnapTolerance(double loaderMinimum)
{
    // std::nearbyint follows the thread's current rounding mode, so the mode is set for this one
    // call and then put back for the rest of the process.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(loaderMinimum * 1e6) / 1e6;
    std::fesetround(mode);
    // Rounding can land below the loader's minimum, by at most half a millionth, and the added
    // millionth lifts the result above it again. A minimum of 0.0020004 rounds to 0.002 and
    // returns 0.002001.
    return rounded + 0.000001;
}

/// Makes a layer visible and selectable for the time of the pass, as the original's selections
/// needed it, and puts it back.
class LayerShown
{
  public:
    // Both flags are read in the initialiser list, before the body changes them. The object keeps
    // references only, so the application and the layer must outlive it.
    LayerShown(platform::host::Application& app, platform::host::Layer& layer)
        : m_app(app), m_layer(layer), m_visible(layer.Visible()), m_selectable(layer.Selectable())
    {
        // The map is redrawn only when visibility really changes; selectability alone doesn't need
        // it.
        if (!m_visible) {
            layer.SetVisible(true);
            Refresh();
        }
        layer.SetSelectable(true);
    }
    // Runs during stack unwinding as well, so the layer gets its old state back when the build
    // throws.
    ~LayerShown()
    {
        m_layer.SetSelectable(m_selectable);
        if (!m_visible) {
            m_layer.SetVisible(false);
            Refresh();
        }
    }
    // A copy would restore the layer a second time, perhaps after someone else had changed it.
    LayerShown(const LayerShown&) = delete;
    LayerShown& operator=(const LayerShown&) = delete;

  private:
    void Refresh()
    {
        if (m_app.Document() && m_app.Document()->FocusMap())
            m_app.Document()->FocusMap()->Refresh();
    }
    platform::host::Application& m_app;
    platform::host::Layer& m_layer;
    bool m_visible, m_selectable;
};

void Busy(platform::host::Application& app)
{
    app.GetMouseCursor().SetCursor(platform::host::kCursorBusy);
}

} // namespace

clsNerinNetworkGen::clsNerinNetworkGen() = default;
// Defined here, where frmNerinNetwork is a complete type, because the unique_ptr that holds the
// form needs one to delete it.
clsNerinNetworkGen::~clsNerinNetworkGen() = default;

void clsNerinNetworkGen::OnCreated() { Quellith9Context::Instance().pHostApp = Application(); }

shell::LayerRequest clsNerinNetworkGen::Request() const
{
    shell::LayerRequest request;
    // The comma lists below are matched to these five tags by position, so a tag added or moved
    // here must be added or moved in each of them. NerinEdge, the fourth tag, has the entries 0,
    // 3, 0, 3 and 1 from inputs down to featureTypes.
    request.tags = "DrainageLine,Catchment,DrainagePoint,NerinEdge,NerinJunction";
    request.inputs = "1,1,1,0,0";
    request.creation = "0,0,0,3,3";
    request.layerTypes = "0,0,0,0,0";
    request.shapeTypes = "3,4,1,3,1";
    request.featureTypes = "1,1,1,1,1";
    // One string serves all three, so by default each class is named, described and aliased by its
    // tag.
    request.names = request.descriptions = request.aliases = request.tags;
    // Each entry starts with the layer's tag and the field's tag. The worker finds fields by that
    // pair through FieldName, which raises an error when a definition is absent, so an entry the
    // worker uses can't be dropped here alone.
    request.fieldDefinitions = {
        "DrainageLine, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "DrainageLine, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainageLine, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "DrainageLine, NEXTDOWNID, 1, 3, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "Catchment, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "Catchment, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "Catchment, JUNCTIONID, 0, 1, 8, 0, 1, JunctionID, JunctionID, JunctionID",
        "Catchment, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "DrainagePoint, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainagePoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "DrainagePoint, JUNCTIONID, 0, 1, 8, 0, 1, JunctionID, JunctionID, JunctionID",
        "NerinEdge, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "NerinEdge, REACHCODE, 0, 4, 30, 0, 1, ReachCode, ReachCode, ReachCode",
        "NerinEdge, FTYPE, 0, 4, 30, 0, 1, FType, FType, FType",
        "NerinEdge, FLOWDIR, 0, 1, 4, 0, 1, FlowDir, FlowDir, FlowDir",
        "NerinEdge, EDGETYPE, 0, 0, 4, 0, 1, EdgeType, EdgeType, EdgeType",
        "NerinEdge, ENABLED, 0, 0, 2, 0, 1, Enabled, Enabled, Enabled",
        "NerinJunction, NERINID, 0, 1, 8, 0, 1, NERINID, NERINID, NERINID",
        "NerinJunction, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "NerinJunction, FTYPE, 0, 4, 30, 0, 1, FType, FType, FType",
        "NerinJunction, SCHEMAROLE, 0, 0, 1, 0, 1, SchemaRole, SchemaRole, SchemaRole",
        "NerinJunction, ANCILLARYROLE, 0, 0, 4, 0, 1, AncillaryRole, AncillaryRole, "
        "AncillaryRole",
        "NerinJunction, ENABLED, 0, 0, 2, 0, 1, Enabled, Enabled, Enabled"};
    return request;
}

shell::DriverTexts clsNerinNetworkGen::Texts() const
{
    return {"Nerin Network Generation", "NerinNetworkGenerationWp",
            "Nerin Network Generation successfully completed!",
            "Error occurred while Nerin Network Generation!"};
}

// Returns 0 on success, -1 when it has shown its own message and stopped early, and otherwise the
// number that ReportWorkerError gives. Output classes, the relationship class and the network are
// created outside the edit operations, so a later failure leaves them in place; only the operation
// still open is undone.
std::int32_t
clsNerinNetworkGen::NerinNetworkGenerationWk(framework::QvProgWorkMgr& manager,
                                             const std::shared_ptr<framework::QvLayers>& layers,
                                             const std::string& title)
{
    auto& context = Quellith9Context::Instance();
    const auto app = Application();
    auto& progressor = app->GetStatusBar().Progressor();
    auto& utils = context.Utils();
    const auto say = [&](const std::string& text) {
        platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
    };
    // Declared outside the try block so that the catch can drop it once the error has been
    // reported.
    std::unique_ptr<EditorOperation> operation;
    std::int32_t status = 0;
    // The form lets go of the workspace when the run does: a workspace object closed while a
    // later run writes to the same file would wait for that run's lock.
    struct FormRelease {
        // Refers to the pointer and not to the form, because on a first run the form is made only
        // later. The destructor therefore tests it, and it runs on every way out, including the
        // early returns.
        std::unique_ptr<frmNerinNetwork>& form;
        ~FormRelease()
        {
            if (form)
                form->pWorkspace.reset();
        }
    } formRelease{m_form};
    try {
        app->DoEvents();
        Busy(*app);
        const auto editor = platform::host::FindEditor(*app);
        // Checked before anything is created, so a host without the editor or this extension ends
        // the run with the data unchanged.
        if (!editor || !editor->FindExtension(platform::com::ClassId::FromProgId(
                           std::string(modConst::kUniqueIdMgrProgId))))
            Raise(modConst::kErrGeneralFailure, std::string(modConst::kMsgTallyholdNotFound));
        terrain::modTerrain::CheckLayers(layers, kSource,
                                         "Problem with the input layers,Operation cancelled!",
                                         "Problem with input layers,Operation cancelled!");
        terrain::modTerrain::ShowDebugListing(manager, *layers, title);

        const auto lineDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagDrainageLine);
        const auto catchmentDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagCatchment);
        const auto pointDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagDrainagePoint);
        const auto edgeDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagNerinEdge);
        const auto junctionDef = terrain::modTerrain::LayerOf(*layers, modConst::kTagNerinJunction);
        // These exits show their own message and return without throwing, so ReportWorkerError is
        // not involved.
        if (!edgeDef || !junctionDef) {
            say(!edgeDef ? "NerinEdge is not defined." : "NerinJunction is not defined.");
            return -1;
        }
        if (!lineDef || !catchmentDef || !pointDef || !lineDef->pLayer() ||
            !catchmentDef->pLayer() || !pointDef->pLayer())
            Raise(modConst::kErrGeneralFailure, "Problem with input layers,Operation cancelled!");

        // Outputs the request left without a class are made here.
        if (!edgeDef->pLayer() || !junctionDef->pLayer()) {
            const auto map = app->Document()->FocusMap();
            const std::string frame = manager.GetElementName(map.get());
            // The map may be null here, in which case an empty map name is passed.
            const std::string location =
                manager.GetVectorLocation(context.sConfigName, map ? map->Name() : "");
            for (const auto& definition : {edgeDef, junctionDef}) {
                if (definition->pLayer())
                    continue;
                // Only empty targets are filled in; a location or dataset that the request already
                // settled is kept. The dataset set below is the one looked up again when the
                // network's feature dataset is sought.
                if (definition->TargetLocation().empty())
                    definition->SetTargetLocation(location);
                if (definition->TargetDatasets().empty())
                    definition->SetTargetDatasets(frame);
                std::shared_ptr<gdb::Workspace> created;
                manager.pUtils()->CreateFeatureLayerFromQvLayer(definition.get(), created,
                                                                "OBJECTID", "SHAPE");
            }
            // Success is judged by whether each definition now has a layer, not by what the
            // creating call returned.
            if (!edgeDef->pLayer() || !junctionDef->pLayer())
                Raise(modConst::kErrGeneralFailure,
                      "The class of " +
                          std::string(!edgeDef->pLayer() ? "NerinEdge" : "NerinJunction") +
                          " could not be created,Operation cancelled!");
        }

        // Where the network is built: a geodatabase that holds every class the run writes.
        const auto edgeWorkspace = EditWorkspaces::WorkspaceOfLayer(app.get(), *edgeDef->pLayer());
        // The edge layer's workspace is the yardstick for the rest of the run: the other four
        // layers must lie in it, and the network is created there.
        if (edgeWorkspace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
            Raise(modConst::kErrGeneralFailure,
                  "The layer " + edgeDef->Alias() +
                      " used as NerinEdge lies in the shapefile "
                      "folder " +
                      edgeWorkspace->PathName() +
                      "; a geometric network needs a personal geodatabase or a multi-user "
                      "database,Operation cancelled!");
        progressor.Show();
        for (const auto& definition : {lineDef, catchmentDef, pointDef, junctionDef}) {
            // Identities are compared instead of pointers or paths, since a layer's source names
            // its workspace while edgeWorkspace is an open object.
            if (platform::host::WorkspaceIdentity(definition->pLayer()->Source().workspace) ==
                platform::host::WorkspaceIdentity(*edgeWorkspace))
                continue;
            say("The layer " + definition->Alias() + " used as " + definition->TagName() +
                " must be located in the target vector workspace " + edgeWorkspace->PathName() +
                ".");
            // This return bypasses the catch, so the progress bar has to be hidden here.
            progressor.Hide();
            return -1;
        }
        // The classes are opened by dataset name alone, which is valid only because the loop above
        // has shown that they share this workspace.
        auto edgeClass = edgeWorkspace->OpenFeatureClass(edgeDef->pLayer()->Source().dataset);
        auto junctionClass =
            edgeWorkspace->OpenFeatureClass(junctionDef->pLayer()->Source().dataset);
        auto catchmentClass =
            edgeWorkspace->OpenFeatureClass(catchmentDef->pLayer()->Source().dataset);
        const auto lineCount =
            edgeWorkspace->OpenFeatureClass(lineDef->pLayer()->Source().dataset)->FeatureCount();
        // The count serves the progress bar only; with no lines the bar is left as it was and the
        // run goes on.
        if (lineCount > 0) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(int(std::min<std::int64_t>(lineCount, INT32_MAX)));
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
            progressor.SetMessage("Generating NerinNetwork.");
        }
        app->GetStatusBar().SetMessage(0, "Generating NerinEdges..");

        // Junctions are related to the catchments of their lines.
        const std::string junctionKey = FieldName(*junctionDef, modConst::kFldNERINID);
        const std::string catchmentKey = FieldName(*catchmentDef, modConst::kFldJUNCTIONID);
        // A relationship class found by alias is kept as it is, so a run over an existing junction
        // class need not make a second one.
        if (!FindRelClassByAlias(*junctionClass, junctionDef->Alias())) {
            gdb::RelationshipClassDef relation;
            relation.name = junctionDef->Name() + "Has" + catchmentDef->Name();
            relation.originClassName = junctionClass->Name();
            relation.destinationClassName = catchmentClass->Name();
            // The origin is the junction and the foreign key sits in the catchment, so one
            // junction can have many catchments: the junction whose key is 7 is related to each
            // catchment that holds 7 in its JUNCTIONID field. With the default names the class is
            // called NerinJunctionHasCatchment.
            relation.originPrimaryKey = junctionKey;
            relation.originForeignKey = catchmentKey;
            relation.cardinality = gdb::RelCardinality::OneToMany;
            relation.forwardPathLabel = "Catchment";
            relation.backwardPathLabel = "NerinJunction";
            relation.featureDataset = junctionClass->FeatureDatasetName();
            edgeWorkspace->CreateRelationshipClass(relation);
        }

        // The feature dataset of the network and the smallest snap tolerance there.
        const std::string wanted = utils.GetDatasetBaseName(edgeDef->TargetDatasets(), ".");
        std::string featureDataset;
        for (const auto& dataset : edgeWorkspace->Datasets(gdb::DatasetType::FeatureDataset, ""))
            if (featureDataset.empty() && utils.GetDatasetBaseName(dataset.name, ".") == wanted)
                featureDataset = dataset.name;
        // Without a dataset there is neither a spatial reference to take the tolerance from nor a
        // place for the network, so the run ends before the form appears.
        if (featureDataset.empty())
            Raise(modConst::kErrGeneralFailure,
                  "The feature dataset " + edgeDef->TargetDatasets() + " of NerinEdge is not in " +
                      edgeWorkspace->PathName() + ",Operation cancelled!");
        const double minimum = MinimumSnapTolerance(
            edgeWorkspace->FeatureDatasetSpatialReference(featureDataset)->XYTolerance());

        auto networks = net::NetworkWorkspaces::Instance().Of(edgeWorkspace);
        // The form object is kept in m_form and reused by later runs, so its texts, minimum and
        // workspace are set afresh each time.
        if (!m_form)
            m_form = std::make_unique<frmNerinNetwork>();
        frmNerinNetwork& form = *m_form;
        form.Load();
        form.dMinSnapTolerance = minimum;
        form.txtNetworkName.SetText("Quellith");
        form.txtSnapTolerance.SetText(form.MinimumText());
        form.txtSnapTolerance.SetToolTipText("Minimum snap tolerance = " + form.MinimumText());
        form.pWorkspace = edgeWorkspace;
        form.pFeatureDataset = edgeClass->FeatureDatasetName();
        std::string name;
        for (;;) {
            // Set before each showing, so that a form closed in any way that doesn't clear the
            // flag counts as cancelled.
            form.bCancel = true;
            form.Show(platform::ui::kModal);
            if (form.bCancel)
                Raise(modConst::kErrCancelled, std::string(modConst::kMsgCancelledByUser));
            name = form.txtNetworkName.Text();
            // A free name leaves the loop. A name in use brings a message and the same form again,
            // with its texts as the user left them.
            if (!NetworkExists(*networks, junctionClass->FeatureDatasetName(), name))
                break;
            say("A network called " + name +
                " already exists. Please select another name for the network.");
        }

        app->DoEvents();
        Busy(*app);
        app->GetStatusBar().SetMessage(0, "Generating NerinNetwork..");
        const double tolerance = Variant(form.txtSnapTolerance.Text()).ToDouble();
        // Written as a negated comparison so that a NaN is refused as well. With a minimum of
        // 0.002001, the value 0.002001 passes and 0.002 raises the error.
        if (!(tolerance >= minimum))
            Raise(modConst::kErrGeneralFailure,
                  "The snap tolerance " + form.txtSnapTolerance.Text() + " of " + name +
                      " is below the smallest the feature dataset " + featureDataset + " allows, " +
                      form.MinimumText() + ",Operation cancelled!");
        // Both classes are checked before raising, so one message can name the two of them. Only
        // InAnotherNetwork stops the run at this point.
        std::string taken;
        for (const auto& cls : {edgeClass, junctionClass})
            if (networks->CanUseFeatureClass(cls->Name()) == net::ClassCheck::InAnotherNetwork)
                taken += (taken.empty() ? "" : " ") + cls->Name() +
                         " already belongs to another geometric network.";
        if (!taken.empty())
            Raise(modConst::kErrGeneralFailure, taken);
        // The network is created before the features are written, so that the edges and junctions
        // inserted by the build become its elements.
        networks->CreateNetwork(featureDataset, name, tolerance,
                                {{edgeClass->Name(), net::FeatureType::ComplexEdge, true},
                                 {junctionClass->Name(), net::FeatureType::SimpleJunction, true}});

        // The features and identifiers, in the first edit operation.
        app->DoEvents();
        // Called ahead of each of the two edit operations; keep it before the EditorOperation is
        // made.
        utils.Try2RegisterAsVersioned(edgeClass.get(), true);
        operation = std::make_unique<EditorOperation>(*app, edgeWorkspace, kSource);
        // The pass reopens its classes from the operation's workspace, and takes the network
        // workspace from it too, so that the writes belong to the edit session. Class objects
        // opened earlier from edgeWorkspace are not used for writing.
        const auto& edited = operation->Workspace();
        networks = net::NetworkWorkspaces::Instance().Of(edited);
        EdgeJunctionBuildInput input;
        input.lines = edited->OpenFeatureClass(lineDef->pLayer()->Source().dataset);
        input.catchments = edited->OpenFeatureClass(catchmentDef->pLayer()->Source().dataset);
        input.points = edited->OpenFeatureClass(pointDef->pLayer()->Source().dataset);
        input.edges = edited->OpenFeatureClass(edgeDef->pLayer()->Source().dataset);
        input.junctions = edited->OpenFeatureClass(junctionDef->pLayer()->Source().dataset);
        input.lineName = lineDef->Name();
        // These braced lists are positional and hold nothing but strings, so two names swapped by
        // mistake would still compile and send values to the wrong field. Keep them in step with
        // EdgeJunctionBuildInput.
        input.lineFields = {FieldName(*lineDef, modConst::kFldGRIDID),
                            FieldName(*lineDef, modConst::kFldNEXTDOWNID),
                            FieldName(*lineDef, modConst::kFldNERINID),
                            FieldName(*lineDef, modConst::kFldDRAINID)};
        input.catchmentFields = {FieldName(*catchmentDef, modConst::kFldGRIDID),
                                 FieldName(*catchmentDef, modConst::kFldNERINID), catchmentKey,
                                 FieldName(*catchmentDef, modConst::kFldNEXTDOWNID)};
        input.pointFields = {FieldName(*pointDef, modConst::kFldGRIDID),
                             FieldName(*pointDef, modConst::kFldJUNCTIONID),
                             FieldName(*pointDef, modConst::kFldDRAINID)};
        input.edgeFields = {
            FieldName(*edgeDef, modConst::kFldREACHCODE), FieldName(*edgeDef, modConst::kFldFTYPE),
            FieldName(*edgeDef, modConst::kFldFLOWDIR), FieldName(*edgeDef, modConst::kFldEDGETYPE),
            FieldName(*edgeDef, modConst::kFldENABLED)};
        input.junctionFields = {junctionKey,
                                FieldName(*junctionDef, modConst::kFldNEXTDOWNID),
                                FieldName(*junctionDef, modConst::kFldFTYPE),
                                FieldName(*junctionDef, modConst::kFldSCHEMAROLE),
                                FieldName(*junctionDef, modConst::kFldANCILLARYROLE),
                                FieldName(*junctionDef, modConst::kFldENABLED)};
        input.searchTolerance = app->Document()->SearchTolerance();
        {
            // The block bounds the time the line layer is shown: its state returns once the
            // operation has been stopped and released.
            LayerShown shown(*app, *lineDef->pLayer());
            BuildEdgesAndJunctions(*app, input);
            // Stop keeps the edits; resetting without it, as the catch does, abandons them.
            operation->Stop("NerinEdge");
            operation.reset();
        }
        progressor.Hide();

        // The network as its features made it, and the NerinID of its orphan junction class.
        const auto network = networks->Catalog().Network(junctionClass->FeatureDatasetName(), name);
        if (!network)
            Raise(modConst::kErrGeneralFailure, "The network " + name + " cannot be found in " +
                                                    featureDataset + ",Operation cancelled!");
        // The definition points at the junction class named after the network, for example
        // Quellith_Junctions for the name the form proposes.
        const auto orphans = framework::QvLayers::Create("DefaultJunctionFC", true, 0, 0, nullptr,
                                                         1, 1, true, name + "_Junctions");
        orphans->SetFields(std::make_shared<framework::QvFields>());
        // The definition gets this single field, so the field check further down deals with
        // NerinID alone.
        orphans->Fields()->Add(framework::QvFields::Create("NerinID", 3, 1, "", "", 0, 0, "", 1),
                               "NerinID");
        std::string message;
        manager.FindpLayer4QvLayer(orphans.get(), message, edgeDef->TargetLocation());
        std::string fieldsMessage;
        utils.AllFieldsOk(app.get(), *orphans, *orphans->Fields(), nullptr, fieldsMessage);

        // Every edge flows along its digitised direction, in the second edit operation.
        utils.Try2RegisterAsVersioned(edgeClass.get(), true);
        // A second operation, opened after the first has ended, so the edge elements it walks
        // already exist. The network workspace is taken anew, since the previous one belonged to
        // the first operation.
        operation = std::make_unique<EditorOperation>(*app, edgeWorkspace, kSource);
        networks = net::NetworkWorkspaces::Instance().Of(operation->Workspace());
        // Walks the logical network's elements and not the edge features, because one complex edge
        // can consist of several elements and each has its own flow direction.
        for (net::Eid edge : network->Logical().Elements(net::ElementType::Edge))
            networks->SetFlowDirection(*network, edge, net::FlowDirection::WithDigitized);
        operation->Stop("FlowDirection");
        operation.reset();

        form.Unload();
        // The analysis extension is optional: without it the network is still built and the run
        // still succeeds. The network is added before it is made current, and the layers are
        // synchronised last.
        if (const auto extension = std::dynamic_pointer_cast<net::UtilityNetworkAnalysisExt>(
                app->FindExtensionByName(net::UtilityNetworkAnalysisExt::kProgId))) {
            extension->Analysis().AddNetwork(network);
            extension->Analysis().SetCurrentNetwork(network);
            extension->SyncLayers();
        }
        if (app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
        progressor.Hide();
    } catch (...) {
        status = terrain::modTerrain::ReportWorkerError(std::current_exception(), title, status);
        // Cleared after the report so that a later run doesn't take this error for its own.
        context.lastFrameworkError.reset();
        progressor.Hide();
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
        // The run's operation goes; so does a session the run started.
        operation.reset();
    }
    return status;
}

} // namespace tools::network
