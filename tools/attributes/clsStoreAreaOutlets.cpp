/*
 * Gives each selected area, or each area when none is selected, the NerinID of its outlet
 * junction, stored in the area's JunctionID field, with -1 where no outlet is found.
 * StoreAreaOutletsWp shows the form, requests the layers the chosen method needs and calls
 * StoreAreaOutletsWk, which still reads the method and tolerances from the form, so m_form has to
 * live until the worker returns. The worker checks layers and fields, reads the areas into memory,
 * runs one of three interchangeable searches per area and then writes the results in one cursor
 * pass. Areas left without an outlet go into a log, and the run then ends with the cancel status
 * although its values were written; m_leftPending tells this apart from a real cancel.
 */
#include "tools/attributes/clsStoreAreaOutlets.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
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
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/JunctionIntersect.h"
#include "tools/attributes/ToolLog.h"
#include "tools/attributes/frmStoreAreaOutlets.h"
#include "tools/network/EditWorkspaces.h"
#include "tools/network/EditorOperation.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/RequestCommand.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modWorker.h"

#include <algorithm>
#include <functional>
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
namespace nu = tools::network::modNetworkUtils;
using platform::com::Variant;
using shell::Quellith9Context;

// Serves as the box title, the title passed to the worker and the name under which the edit
// operation is stopped.
constexpr const char* kTitle = "Store Area Outlets";
// The error source given to Raise, CheckLayers and the edit operation, so failures of the worker
// carry one common origin.
constexpr const char* kSource = "StoreAreaOutletsWk";

/// Runs a step of the next-downstream search: a failure first shows the search's own box, then
/// goes on to the worker with its number and ": " before its text.
template <class Step> auto ByNextDownID(Step&& step)
{
    // Works for steps with or without a result, since the step's return is passed straight
    // through. Other exception types than platform::Error go on unchanged and without the extra
    // box.
    try {
        return step();
    } catch (const platform::Error& e) {
        platform::ui::MsgBox("outletbynextdownid: ", platform::ui::kOkOnly);
        // Number and source are kept because the worker's catch block returns the number as its
        // status; the description alone changes, for example "Bad row" becomes ": Bad row".
        throw platform::Error(e.Number(), e.Source(), ": " + e.Description());
    }
}

// Ends the current step by raising an error. Being noreturn, it lets callers use a pointer or
// index right after the check that calls it, without an else branch.
[[noreturn]] void Fail(const std::string& text,
                       std::int32_t number = shell::modConst::kErrGeneralFailure)
{
    shell::modWorker::Raise(number, kSource, text);
}

void Say(const std::string& text, const std::string& title = kTitle)
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

/// A resolved layer of the request: its definition, map layer and class.
struct RequestLayer {
    // After Resolve has returned, both the definition and its map layer are non-null, so Field and
    // the worker use them without testing again.
    std::shared_ptr<framework::QvLayer> definition;
    std::shared_ptr<gdb::FeatureClass> featureClass;
    std::string name;

    /// The index of the field the first definition of the tag names: missing, "Could not find
    /// <tag> field in <layer>"; not a long integer, the text given.
    int Field(const std::string& tag, const std::string& notInteger,
              std::int32_t notIntegerNumber = shell::modConst::kErrGeneralFailure) const
    {
        // The tag itself is the fallback column name, used when the definition has no field list
        // or no entry for the tag. With several entries the first one wins.
        std::string fieldName = tag;
        if (definition->Fields())
            if (const auto fields = definition->Fields()->GetQvFieldsByTagName(tag);
                !fields.empty())
                fieldName = fields.front()->Name();
        const int index = featureClass->FindField(fieldName);
        // This has to come before the type check, which would otherwise index the field list with
        // a negative number.
        if (index < 0)
            Fail("Could not find " + tag + " field in " + name);
        // Ids are read with ToLong and written back as 32-bit values, so a column of another type
        // is refused here instead of failing halfway through a pass.
        if (featureClass->GetFields()[index].type != gdb::FieldType::Integer)
            Fail(notInteger, notIntegerNumber);
        return index;
    }
};

// Finds the layer by its tag and fails unless it has both a definition and a map layer. The
// missing text ends in a blank because a tag name is appended to it.
RequestLayer Resolve(const platform::host::Application& app, const framework::QvLayers& layers,
                     const char* tag, const std::string& missing)
{
    RequestLayer layer;
    layer.definition = shell::modWorker::LayerOf(layers, tag);
    // The definition is tested first since pLayer is read through it. The message names the
    // definition's own tag when there is one and the requested tag otherwise.
    if (!layer.definition || !layer.definition->pLayer())
        Fail(missing + (layer.definition ? layer.definition->TagName() : std::string(tag)));
    layer.name = layer.definition->pLayer()->Name();
    layer.featureClass =
        network::EditWorkspaces::FeatureClassOfLayer(&app, *layer.definition->pLayer());
    return layer;
}

// Builds the layer request for the method picked on the form. The filled comma lists run in
// parallel, one entry per layer in the same order, so adding a layer means extending each of them.
// The worker picks its method from the form's b...Method flags instead of these option values, so
// both have to describe the same choice: Resolve fails on a layer that was not requested here.
shell::LayerRequest RequestOf(const frmStoreAreaOutlets& form)
{
    shell::LayerRequest r;
    // Shared by the three requests because each method writes its result to this field of the
    // areas.
    const std::string junctionId = "Area, JunctionID, 0, 1, 4, 0, 1, JunctionID, JunctionID, "
                                   "JunctionID";
    if (form.optIntersect.Value() != 0) {
        r = {"NerinJunction, Area",
             "1,1",
             "0,0",
             "0,0",
             "1,4",
             "",
             "False, False",
             "NerinJunction, Area",
             "Junction Layer, Area Layer",
             "",
             {}};
        r.fieldDefinitions = {junctionId,
                              "NerinJunction, NerinID, 1, 1, 4, 0, 1, NerinID, NerinID, NerinID"};
    } else if (form.optDrainID.Value() != 0) {
        r = {"NerinJunction, Area, DrainagePoint",
             "1,1,1",
             "0,0,0",
             "0,0,0",
             "1,4,1",
             "",
             "False, False, False",
             "NerinJunction, Area, DrainagePoint",
             "Junction Layer, Area Layer, Drainage Layer",
             "",
             {}};
        r.fieldDefinitions = {junctionId, "Area, DrainID, 1, 1, 4, 0, 1, DrainID, DrainID, DrainID",
                              "NerinJunction, NerinID, 1, 1, 4, 0, 1, NerinID, NerinID, NerinID",
                              "DrainagePoint, DrainID, 1, 1, 4, 0, 1, DrainID, DrainID, DrainID"};
    } else {
        // The NextDownID method works on the area layer alone: the links and the outlets already
        // known are both read from the areas, so neither a junction layer nor a network is needed.
        r = {"Area", "1", "0", "0", "4", "", "False", "Area", "Area Layer", "", {}};
        r.fieldDefinitions = {
            junctionId, "Area, NerinID, 1, 3, 8, 0, 1, NerinID, NerinID, NerinID",
            "Area, NextDownID, 1, 3, 8, 0, 1, NextDownID, NextDownID, NextDownID"};
    }
    return r;
}

/// The ids of a list as the report writes them: each followed by one blank.
std::string Listed(const std::vector<std::int64_t>& ids)
{
    std::string text;
    for (std::int64_t id : ids)
        text += std::to_string(id) + " ";
    return text;
}

/// Adds an id to a list once.
void AddOnce(std::vector<std::int64_t>& list, std::int64_t id)
{
    // A linear search keeps the ids in the order they were first met, which is the order the log
    // shows. Duplicates do occur, as several areas can run into the same junction or the same
    // downstream area.
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

} // namespace

clsStoreAreaOutlets::clsStoreAreaOutlets() : AttributeCommand(kInfo) {}
// Defined here, where the include makes frmStoreAreaOutlets a complete type, as destroying an
// owned form requires.
clsStoreAreaOutlets::~clsStoreAreaOutlets() = default;

// Runs the tool from form to final message. With silent set, just the closing success or error box
// is dropped; boxes shown by the worker and the reports to the host still appear.
void clsStoreAreaOutlets::StoreAreaOutletsWp(bool silent)
{
    auto& context = Quellith9Context::Instance();
    try {
        if (!context.pProgWorkMgr) {
            platform::ui::MsgBox(std::string(shell::modConst::kMsgFrameworkNotLoaded));
            return;
        }
        m_form = std::make_unique<frmStoreAreaOutlets>();
        m_form->sHelpFileName = HelpFile();
        m_form->sHelpTopic = sHelpTopic();
        m_form->Show(platform::ui::kModal);
        // Zero is the one result that goes on. Any other value releases the form and leaves
        // without a report to the host.
        if (m_form->Result() != 0) {
            m_form->Unload();
            m_form.reset();
            return;
        }
        const shell::DriverTexts texts{kTitle, "StoreAreaOutlets", "", "",
                                       "Problem with input themes. Operation cancelled!"};
        const auto layers = shell::RequestLayers(*this, RequestOf(*m_form), texts);
        // No layers means there is nothing to run on, so the form is released and the method ends
        // without calling the worker.
        if (!layers) {
            m_form->Unload();
            m_form.reset();
            return;
        }
        // The flag is a member and outlives a run. Without this reset, a run that left areas over
        // would keep a later real cancel from being reported to the host.
        m_leftPending = false;
        const std::int32_t status = StoreAreaOutletsWk(*context.pProgWorkMgr, layers, kTitle);
        // No closing box follows the cancel status: either the user stopped the run, or the worker
        // has already shown where the list of unassigned areas was written.
        if (!silent && status != shell::modConst::kErrCancelled)
            Say(status == 0 ? "Area outlet determination successfully completed!"
                            : "Error occurred while determining area outlets!");
        // The host keeps the run's writes when it ends well, and when areas were only left
        // without an outlet (their -1 and the others' outlets were saved).
        if (status == shell::modConst::kErrCancelled && !m_leftPending)
            platform::host::Application::ReportCancel(
                std::string(shell::modConst::kMsgCancelledByUser));
        else if (status != 0 && status != shell::modConst::kErrCancelled)
            platform::host::Application::ReportFailure("Error occurred while determining area "
                                                       "outlets!");
    } catch (...) {
        // The worker turns failures inside its own try block into a status, so what arrives here
        // comes mainly from the form, the layer request or the reporting around it.
        shell::ReportDriverError(std::current_exception(), kTitle);
    }
    // Placed after the catch block so that the form is also released when an exception ended the
    // run. The early returns above release it themselves.
    if (m_form) {
        m_form->Unload();
        m_form.reset();
    }
}

// Returns 0 when each area of the pass got an outlet, otherwise the number of the error that ended
// the run. Failures inside the try block are shown here and not rethrown, so the caller has just
// the status to go by. Needs m_form to be set, since it is dereferenced without a test.
std::int32_t
clsStoreAreaOutlets::StoreAreaOutletsWk(framework::QvProgWorkMgr& manager,
                                        const std::shared_ptr<framework::QvLayers>& layers,
                                        const std::string& title)
{
    const auto app = Application();
    auto& progressor = app->GetStatusBar().Progressor();
    // Declared outside the try block, like the progressor, because the catch block needs it to
    // decide whether network selections have to be cleared.
    bool networkTaken = false;
    const frmStoreAreaOutlets& form = *m_form;
    try {
        shell::modWorker::CheckLayers(layers, kSource,
                                      "Problem with the input layers. Operation cancelled!",
                                      "Problem with input layers. Operation cancelled!");
        shell::modWorker::ShowDebugListing(manager, *layers, title);
        app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        // The cast gives null both when the extension is not found and when it is of another type,
        // so one check covers the two cases.
        const auto extension = std::dynamic_pointer_cast<net::UtilityNetworkAnalysisExt>(
            app->FindExtensionByName(net::UtilityNetworkAnalysisExt::kProgId));
        if (!extension)
            Fail("Could not find Utility Network Analyst");
        // The results are written through an edit operation, so a missing editor ends the run
        // before any layer is resolved.
        if (!platform::host::FindEditor(*app))
            Fail("Could not find Editor");
        const bool intersect = form.bIntersectMethod, drain = form.bDrainIDMethod,
                   nextDown = form.bNextDownIDMethod;

        const RequestLayer area = Resolve(*app, *layers, "Area", "Area Layer not returned for ");
        const int junctionIdIndex =
            area.Field("JunctionID", "JunctionID Field in Area Layer Must Be of Type Integer");
        // An index of -1 marks a column the chosen method does not use. The area reader below
        // tests for it and stores an empty value instead of reading the row.
        int drainIdIndex = -1, nextDownIndex = -1, areaNerinIndex = -1;
        if (drain)
            drainIdIndex =
                area.Field("DrainID", "DrainID Field in Area Layer Must Be of Type Integer");
        if (nextDown) {
            nextDownIndex =
                area.Field("NextDownID", "NextDownID Field in Area Layer Must Be of Type Integer");
            areaNerinIndex =
                area.Field("NerinID", "NerinID Field in Area Layer Must Be of Type Integer");
        }
        // Filled just for the methods that use them: junctions for the intersect and DrainID
        // methods, points for DrainID alone. Any new access has to sit behind the same method
        // test.
        std::optional<RequestLayer> junctions, points;
        int junctionNerinIndex = -1, pointDrainIndex = -1;
        std::shared_ptr<net::GeometricNetwork> network;
        if (intersect || drain) {
            junctions = Resolve(*app, *layers, "NerinJunction", "Junction Layer not returned for ");
            // The network is not chosen by the user but derived from the junction class: it is the
            // one in that class's workspace which the class belongs to.
            network = net::NetworkWorkspaces::Instance()
                          .Of(junctions->featureClass->GetWorkspace())
                          ->Catalog()
                          .NetworkOfClass(junctions->featureClass->Name());
            const net::NetworkClass* junctionClass =
                network ? network->ClassByName(junctions->featureClass->Name()) : nullptr;
            // A class outside any network and a class that is not of simple junctions end in the
            // same message. Later code relies on this check when it looks up the class id without
            // testing for null.
            if (!junctionClass || junctionClass->featureType != net::FeatureType::SimpleJunction)
                Fail(junctions->name + " is not a junction feature class");
            junctionNerinIndex = junctions->Field(
                "NerinID", "NerinID Field in Outlet Junction Layer Must Be of Type Integer");
        }
        if (drain) {
            points =
                Resolve(*app, *layers, "DrainagePoint", "Drainage Point Layer not returned for ");
            pointDrainIndex = points->Field("DrainID",
                                            "DrainID Field in Drainage Point Layer Must Be of Type "
                                            "Integer",
                                            shell::modConst::kErrIncorrectFieldDefinition);
        }

        // Opened after the layer and field checks, so a wrong request fails before an edit
        // operation exists. The areas are reopened through its workspace so that reads and writes
        // go through the same edit session.
        network::EditorOperation operation(*app, area.featureClass->GetWorkspace(), kSource);
        const auto areas = operation.Workspace()->OpenFeatureClass(area.featureClass->Name());
        // The junctions are read, never written: through the edit session when they share the
        // areas' workspace (so that it sees the session's rows), from their own otherwise.
        const auto junctionClass = [&]() -> std::shared_ptr<gdb::FeatureClass> {
            const auto own = junctions->featureClass;
            if (own->GetWorkspace()->PathName() != operation.Workspace()->PathName())
                return own;
            return operation.Workspace()->OpenFeatureClass(own->Name());
        };
        // An empty selection means all areas, not none; the reader below tests chosen.empty() for
        // this.
        const std::vector<std::int64_t> selection = area.definition->pLayer()->Selection();
        const std::set<std::int64_t> chosen(selection.begin(), selection.end());
        if (intersect || drain) {
            // SetCurrentNetwork is called just when the network is not current yet, and the run
            // stops if that fails.
            if (!nu::IsCurrentNetwork(*network) && !nu::SetCurrentNetwork(network))
                Fail("Could not set network associated with " + junctions->name +
                     " as current network.\r\nPlease do so manually and run the tool again.");
            // Set once the network is known to be current, so an earlier failure leaves the
            // network layers' selections untouched.
            networkTaken = true;
        }

        // The areas, read once: their object ids in cursor order, and what the passes read.
        struct AreaData {
            Variant drainId, nerinId, nextDownId, junctionId;
        };
        // The order of this list is the order of the pass, which matters for the NextDownID
        // method, where an area's result can end the walk of a later one.
        std::vector<std::int64_t> pending;
        std::unordered_map<std::int64_t, AreaData> data;
        {
            auto cursor = areas->Search(nullptr, true);
            while (const auto row = cursor->NextRow())
                if (chosen.empty() || chosen.count(row->OID())) {
                    pending.push_back(row->OID());
                    // The values are kept in memory so that the passes can jump between areas by
                    // object id without querying the class again.
                    data[row->OID()] = {drainIdIndex >= 0 ? row->Value(drainIdIndex) : Variant(),
                                        areaNerinIndex >= 0 ? row->Value(areaNerinIndex)
                                                            : Variant(),
                                        nextDownIndex >= 0 ? row->Value(nextDownIndex) : Variant(),
                                        row->Value(junctionIdIndex)};
                }
        }
        if (pending.empty())
            Fail("No features found in " + area.name);
        auto& cancel = app->GetCancelTracker();
        cancel.Reset();
        progressor.SetMinRange(0);
        progressor.SetMaxRange(std::int32_t(pending.size()));
        progressor.SetStepValue(1);
        progressor.SetPosition(0);
        progressor.SetMessage("Building Collection of Area OIDs");
        progressor.Show();
        for (std::size_t i = 0; i < pending.size(); ++i) {
            // A cancel is raised as an error with its own number, so it takes the same cleanup
            // path as a failure. No area has been written at this point.
            if (!cancel.Continue())
                Fail(std::string(shell::modConst::kMsgCancelledByUser),
                     shell::modConst::kErrCancelled);
            progressor.Step();
            progressor.SetMessage("Building Collection of Area OIDs " + std::to_string(i + 1) +
                                  ".. Hit Esc to Cancel");
        }

        // One list per reason for a missing outlet. Depending on the reason the ids are those of
        // areas or of junctions, as the headers in the report say.
        std::vector<std::int64_t> nullJunctions, nullDrainIds, noDrainagePoint, nullNextDownIds,
            noDownstreamArea;
        std::map<std::int64_t, std::int32_t> outletOf; // the values written, by area
        const std::size_t passSize = pending.size();
        std::string passText;
        // The contract shared by the three methods: 1 means the outlet argument was set. A
        // negative result means none was found: -1 gives no further reason, while -2, -3 and -4
        // name a cause whose meaning depends on the method and put the object id at fault in the
        // last argument. The loop below sorts these codes into the lists, so a new code needs a
        // branch there.
        std::function<std::int32_t(std::int64_t, std::int32_t&, std::int32_t&)> search;

        // Held outside the branch because the search function refers to it and runs after the
        // branch has ended.
        std::unique_ptr<JunctionIntersect> junctionSearch;
        std::unordered_map<std::int64_t, std::pair<std::int64_t, platform::geometry::Point>>
            pointByDrainId; // DrainID -> first drainage point
        std::unordered_map<std::int64_t, std::int64_t> areaByNerinId; // NerinID -> first area
        if (intersect) {
            passText = "Finding Outlet by Junction Intersect";
            std::vector<std::shared_ptr<gdb::FeatureClass>> edgeClasses;
            const auto& layersOfExtension = extension->Analysis().Layers();
            for (std::size_t i = 0; i < layersOfExtension.size(); ++i) {
                const net::NetworkClass* c = network->ClassById(layersOfExtension[i].classId);
                const auto host = extension->HostLayer(i);
                // Analysis layers whose class is not in this network, or which have no host layer,
                // are passed over, as are junction classes. The same index i addresses both the
                // analysis layer and its host layer.
                if (c && host &&
                    (c->featureType == net::FeatureType::SimpleEdge ||
                     c->featureType == net::FeatureType::ComplexEdge))
                    edgeClasses.push_back(
                        network::EditWorkspaces::FeatureClassOfLayer(app.get(), *host));
            }
            junctionSearch = std::make_unique<JunctionIntersect>(
                network, junctionClass(), junctionNerinIndex, std::move(edgeClasses),
                form.BufferTolerance,
                JunctionIntersect::Requirements{form.ReqUp, form.ReqLengths, form.ReqLDownInArea});
            search = [&](std::int64_t oid, std::int32_t& outlet,
                         std::int32_t& objectId) -> std::int32_t {
                return junctionSearch->Find(*areas->GetFeature(oid), outlet, objectId);
            };
        } else if (drain) {
            passText = "Finding Outlet by DrainID";
            auto cursor = points->featureClass->Search(nullptr, true);
            while (const auto row = cursor->NextRow()) {
                const Variant id = row->Value(pointDrainIndex);
                // Points without a DrainID or a shape cannot lead to a junction and are skipped.
                // As emplace keeps an existing entry, if points 3 and 9 both carry DrainID 7,
                // areas with DrainID 7 use point 3.
                if (!id.IsNull() && !id.IsEmpty() && !row->Shape().IsEmpty())
                    pointByDrainId.emplace(id.ToLong(),
                                           std::make_pair(row->OID(), row->Shape().AsPoint()));
            }
            const auto junctionsRead = junctionClass();
            const std::int32_t classId = network->ClassByName(junctionsRead->Name())->classId;
            // junctionsRead and classId are captured by value because they are locals of this
            // branch and the search runs after it. The remaining captures are references to
            // variables that last for the whole pass.
            search = [&, junctionsRead, classId](std::int64_t oid, std::int32_t& outlet,
                                                 std::int32_t& objectId) -> std::int32_t {
                const Variant drainId = data[oid].drainId;
                // A missing DrainID is reported with the area's own id, and so is a DrainID
                // without a drainage point below.
                if (drainId.IsNull() || drainId.IsEmpty()) {
                    objectId = std::int32_t(oid);
                    return -2;
                }
                const auto point = pointByDrainId.find(drainId.ToLong());
                if (point == pointByDrainId.end()) {
                    objectId = std::int32_t(oid);
                    return -4;
                }
                const auto nearest = network->NearestJunction(
                    {point->second.second.x, point->second.second.y}, form.SearchTolerance);
                // No junction within the form's search tolerance, or an element id of 0, counts as
                // no outlet and adds nothing to the lists.
                if (!nearest || nearest->eid == 0)
                    return -1;
                const auto owner =
                    network->Logical().Owner(net::ElementType::Junction, nearest->eid);
                // The nearest junction may belong to another class of the network. The area then
                // gets no outlet; the search does not go on to the next nearest junction.
                if (owner.classId != classId)
                    return -1;
                const Variant nerinId =
                    junctionsRead->GetFeature(owner.objectId)->Value(junctionNerinIndex);
                // Here the id reported is the junction's, not the area's, so that the log points
                // to the row whose NerinID is empty.
                if (nerinId.IsNull() || nerinId.IsEmpty()) {
                    objectId = owner.objectId;
                    return -3;
                }
                outlet = nerinId.ToLong();
                return 1;
            };
        } else {
            passText = "Finding Outlet by NextDownID";
            // The areas run in cursor order and each walk reads the outlets written before it in
            // the same pass: an area that got one ends the walks of the areas above it.
            // Reading the links is the search's own work: its failures are the search's. The
            // first area of the cursor that carries a NerinID is the one the link names; areas
            // outside the pass (not selected) are walked through too.
            ByNextDownID([&] {
                auto cursor = areas->Search(nullptr, true);
                while (const auto row = cursor->NextRow()) {
                    // Areas of the pass are already in the map and are left alone; this adds the
                    // unselected ones so that a walk can cross them.
                    if (!data.count(row->OID()))
                        data[row->OID()] = {Variant(), row->Value(areaNerinIndex),
                                            row->Value(nextDownIndex), row->Value(junctionIdIndex)};
                    const Variant id = data[row->OID()].nerinId;
                    if (!id.IsNull() && !id.IsEmpty())
                        areaByNerinId.emplace(id.ToLong(), row->OID());
                }
            });
            // Follows NextDownID from area to area until one further down has a usable JunctionID.
            // Say the areas with NerinID 10 and 20 are selected, 10 links to 20, 20 links to 30,
            // and the unselected area 30 has JunctionID 500. Starting at 10, area 20 has no outlet
            // yet, so the walk moves on to 30 and returns 500. The starting area's own JunctionID
            // is not looked at before the first step.
            search = [&](std::int64_t oid, std::int32_t& outlet,
                         std::int32_t& objectId) -> std::int32_t {
                return ByNextDownID([&]() -> std::int32_t {
                    std::set<std::int64_t> visited{oid};
                    std::int64_t current = oid;
                    while (true) {
                        const Variant next = data[current].nextDownId;
                        // The id reported is the area where the chain breaks, which may lie
                        // several links below the starting one. Many walks can end at the same
                        // area, hence AddOnce in the loop.
                        if (next.IsNull() || next.IsEmpty()) {
                            objectId = std::int32_t(current);
                            return -2;
                        }
                        const auto found = areaByNerinId.find(next.ToLong());
                        if (found == areaByNerinId.end()) {
                            objectId = std::int32_t(current);
                            return -3;
                        }
                        // An area whose link leads back to itself is the end of its chain, so the
                        // walk stops without an outlet and without an entry in the lists.
                        if (found->second == current)
                            return -1;
                        const Variant junction = data[found->second].junctionId;
                        // Both -1 and 0 count as no outlet. The -1 matters within a pass, since
                        // that is what an area without a result gets; the walk passes through it
                        // instead of copying it on.
                        if (!junction.IsNull() && !junction.IsEmpty() && junction.ToLong() != -1 &&
                            junction.ToLong() != 0) {
                            outlet = junction.ToLong();
                            return 1;
                        }
                        // A loop of links without an outlet has none.
                        if (!visited.insert(found->second).second)
                            return -1;
                        current = found->second;
                    }
                });
            };
        }

        progressor.SetMinRange(0);
        progressor.SetMaxRange(std::int32_t(passSize));
        progressor.SetStepValue(1);
        progressor.SetPosition(0);
        progressor.SetMessage(passText);
        app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        const std::string stepText = nextDown ? "Finding Outlet By NextDownID" : passText;
        std::set<std::int64_t> found;
        std::size_t done = 0;
        // Runs the search for each area of the pass and holds the results in memory. A cancel here
        // leaves the JunctionID column as it was, since the rows are written after the loop.
        for (std::int64_t oid : pending) {
            if (!cancel.Continue())
                Fail(std::string(shell::modConst::kMsgCancelledByUser),
                     shell::modConst::kErrCancelled);
            std::int32_t outlet = -1, objectId = 0;
            const std::int32_t result = search(oid, outlet, objectId);
            if (intersect && result == -2)
                AddOnce(nullJunctions, objectId);
            if (drain) {
                if (result == -2)
                    nullDrainIds.push_back(objectId);
                else if (result == -3)
                    AddOnce(nullJunctions, objectId);
                else if (result == -4)
                    AddOnce(noDrainagePoint, objectId);
            }
            if (nextDown) {
                if (result == -2)
                    AddOnce(nullNextDownIds, objectId);
                else if (result == -3)
                    AddOnce(noDownstreamArea, objectId);
            }
            // An area without an outlet gets -1 even if it had a JunctionID before, so no value
            // from an earlier run stays behind looking current.
            const std::int32_t value = result == 1 ? outlet : -1;
            outletOf[oid] = value;
            // Makes the result visible to later NextDownID walks, which read this map and not the
            // table. The other two methods do not use it.
            data[oid].junctionId = Variant(value);
            if (result == 1)
                found.insert(oid);
            progressor.Step();
            progressor.SetMessage(stepText + " " + std::to_string(++done) + ".. Hit Esc to Cancel");
        }
        {
            // Writes all results in one cursor pass. Areas outside the pass have no entry in
            // outletOf and keep their value.
            auto cursor = areas->Update(nullptr, false);
            while (const auto row = cursor->NextRow())
                if (const auto value = outletOf.find(row->OID()); value != outletOf.end()) {
                    row->SetValue(junctionIdIndex, Variant(value->second));
                    cursor->UpdateRow(*row);
                }
        }
        // Has to come before the report below, which ends in Fail: the operation is complete by
        // then, so the values written are not dependent on how the run ends.
        operation.Stop(kTitle);

        // Built from pending, so the log lists the areas in the order they were searched.
        std::vector<std::int64_t> left;
        for (std::int64_t oid : pending)
            if (!found.count(oid))
                left.push_back(oid);
        if (!left.empty()) {
            std::string report;
            // A list as long as the pass hints at an unfilled column instead of single bad rows,
            // so these warnings come ahead of the id lists. With 5 areas, 5 entries are needed; 4
            // give just the list.
            if ((intersect || drain) && nullJunctions.size() == passSize)
                report += "Warning: NerinID not populated correctly on the junction class \r\n";
            if (drain && nullDrainIds.size() == passSize)
                report += "Warning: DrainID not populated correctly on area class\r\n";
            if (drain && noDrainagePoint.size() == passSize)
                report += "Warning: No NerinIDs found that correspond to DrainID on area class.  "
                          "NerinIDs may not be populated correctly on area class.\r\n";
            if (nextDown && nullNextDownIds.size() == passSize)
                report += "Warning: NextDownID not populated correctly on area class.\r\n";
            if (nextDown && noDownstreamArea.size() == passSize)
                report += "Warning: No DrainIDs found on drainage point that correspond to DrainID "
                          "on area class.  DrainID may not be populated correctly on area class or "
                          "drainage point class.\r\n";
            report += "\r\nOutlets were not assigned to the following areas (ObjectID given)\r\n" +
                      Listed(left);
            // Pairs each header with a pointer to its list, which avoids copying the ids. A new
            // reason needs a row here to show up in the log.
            const std::pair<const char*, const std::vector<std::int64_t>*> lists[] = {
                {"The following ObjectIDs represent junctions whose NerinIDs were <Null>.",
                 &nullJunctions},
                {"The following ObjectIDs represent areas whose DrainIDs were <Null>.",
                 &nullDrainIds},
                {"The following ObjectIDs represent areas for which drainage points were not "
                 "found.",
                 &noDrainagePoint},
                {"The following ObjectIDs represent areas whose NextDownIDs were <Null>.",
                 &nullNextDownIds},
                {"The following ObjectIDs represent areas for which downstream areas were not "
                 "found.",
                 &noDownstreamArea}};
            for (const auto& [header, ids] : lists)
                if (!ids->empty())
                    report += "\r\n\r\n" + std::string(header) + "\r\n" + Listed(*ids);
            const auto path = WriteToolLog(*app, "StoreAreaOutletErrors.log", report);
            platform::ui::MsgBox("Outlets could not be determined for some areas.  ObjectIDs for "
                                 "these areas have been written to " +
                                 path.string() +
                                 "\r\nThis list will also include any errors (such as "
                                 "unassigned NerinIDs) that the tool encountered.");
            // Has to be set before Fail, which does not return. It tells the caller that this
            // cancel status stands for areas left over and must not be reported to the host as a
            // cancel.
            m_leftPending = true;
            // Leaves through the catch block on purpose, so that selections, map and progress bar
            // are tidied up there as after any other early end.
            Fail(std::string(shell::modConst::kMsgCancelledByUser), shell::modConst::kErrCancelled);
        }
        progressor.Hide();
        // The same cleanup stands in the catch block; a change to one has to be made in the other
        // as well.
        if (networkTaken)
            nu::ClearNetworkLayerSelections();
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
        return 0;
    } catch (...) {
        auto& context = Quellith9Context::Instance();
        std::int32_t status = 0;
        // An error recorded by the framework takes precedence over the exception in flight and
        // gives both text and status. A cancel is returned without a box, as the user already
        // knows of it.
        if (context.lastFrameworkError) {
            status = context.lastFrameworkError->Number();
            if (!context.lastFrameworkError->IsCancel())
                Say(context.lastFrameworkError->toString(), title);
        } else {
            // With no framework error recorded, the active exception itself is turned into a
            // number and a description, shown for example as "13, Type mismatch".
            const auto trapped =
                framework::common::ErrorHandling::TrappedError(std::current_exception());
            status = trapped.Number();
            Say(std::to_string(trapped.Number()) + ", " + trapped.Description(), title);
        }
        // Cleared after use, since the context is shared: a leftover error would be taken for the
        // cause of the next failure.
        context.lastFrameworkError.reset();
        if (networkTaken)
            nu::ClearNetworkLayerSelections();
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
        progressor.Hide();
        return status;
    }
}

} // namespace tools::attributes
