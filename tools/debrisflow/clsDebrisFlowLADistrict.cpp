/*
 * Computes one debris flow per drainage area from values held in several layers that share a
 * DrainID. Worker first reads the linked layers into maps keyed by DrainID, then walks the basins
 * and gathers a BasinResult for each, and writes them all at the end. A basin that lacks something
 * gets a text in its Comment field and the run goes on, while a missing layer or field, or a
 * cancel, raises an error before the first row is written. The form supplies the layers and field
 * names that the request does not cover, and its list shows some of the failures.
 */
#include "tools/debrisflow/clsDebrisFlowLADistrict.h"

#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/debrisflow/DebrisFlowEquations.h"
#include "tools/debrisflow/LibraryForm.h"
#include "tools/debrisflow/frmDebrisFlowLADistrict.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"
#include "tools/terrain/modTerrain.h"

#include <map>
#include <optional>
#include <set>

namespace tools::debrisflow
{
namespace
{

namespace gdb = platform::gdb;
namespace modWorker = shell::modWorker;
using platform::com::Variant;

constexpr const char* kSource = "DebriFlowWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kCancelled = "Operation cancelled by the user!";

// The name of a field of a definition by its tag; the tag itself when the definition has none.
std::string FieldName(framework::QvLayer& definition, std::string_view tag)
{
    // Tag and name can differ, as with the tag DRAINID and the name DrainID in the request's
    // definitions. A definition without a field list is allowed and gives the tag.
    const auto field =
        definition.Fields() ? definition.Fields()->GetQvFieldByTagName(tag) : nullptr;
    return field ? field->Name() : std::string(tag);
}

int RequiredField(gdb::Table& table, const std::string& name, const std::string& layerName)
{
    // FindField answers with a negative index for an unknown name. Raising here means that callers
    // can use the index without a check, and that a wrong field name stops the run before rows are
    // read by it.
    const int index = table.FindField(name);
    if (index < 0)
        modWorker::Raise(20002, kSource,
                         "The layer " + layerName + " has no field " + name +
                             ",Operation cancelled!");
    return index;
}

// The value of a field of each DrainID of a class, read once: the first row of each DrainID.
struct ValuesByDrainId {
    // Filled only when a value field was asked for; oids holds each DrainID found, so it is the
    // map to ask whether a DrainID exists.
    std::map<std::int64_t, Variant> values;
    std::map<std::int64_t, std::int64_t> oids;
};

// A negative valueIndex asks for the object ids alone. When rows 4 and 9 both carry DrainID 7, row
// 4 is kept if the cursor gives it first, even if its value is Null, and row 9 is passed over.
ValuesByDrainId ReadByDrainId(gdb::Table& table, int drainIdIndex, int valueIndex)
{
    ValuesByDrainId result;
    auto cursor = table.Search();
    while (const auto row = cursor->NextRow()) {
        const Variant id = row->Value(drainIdIndex);
        if (id.IsNull() || id.IsEmpty())
            continue;
        const std::int64_t key = id.ToLong();
        if (result.oids.count(key))
            continue;
        result.oids[key] = row->OID();
        if (valueIndex >= 0)
            result.values[key] = row->Value(valueIndex);
    }
    return result;
}

// A value as its text gives it: none for Null or an empty text.
std::optional<double> NumberOf(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        return std::nullopt;
    // Reading through the text lets numeric and text fields be handled alike. A missing number
    // comes back as none and not as 0, which the checks in Worker depend on.
    const std::string text = value.ToString();
    if (text.empty())
        return std::nullopt;
    return Variant(text).ToDouble();
}

// What a basin's run writes: its status text, and its debris flow (none: Null, or untouched).
struct BasinResult {
    std::int64_t oid = 0;
    std::string comment;
    std::optional<double> debrisFlow;
    // With debrisFlow this makes three cases: false leaves the stored value alone, true without a
    // value writes Null, and true with a value writes it.
    bool writeDebrisFlow = false;
    std::int64_t outputOid = -1;
};

} // namespace

std::shared_ptr<frmDebrisFlowLADistrict> clsDebrisFlowLADistrict::Form()
{
    return LibraryForm<frmDebrisFlowLADistrict>(
        shell::Quellith9Context::Instance().debrisFlowLADistrictForm);
}

void clsDebrisFlowLADistrict::OnCreated() { HandHelpTo(*Form(), HelpFile(), sHelpTopic()); }

platform::com::ObjectPtr clsDebrisFlowLADistrict::UserForm()
{
    const auto form = Form();
    // The form outlives a run, so the messages of the last one are removed before it is shown
    // again.
    form->lstStatus.Clear();
    return form;
}

shell::LayerRequest clsDebrisFlowLADistrict::Request() const
{
    shell::LayerRequest request;
    // The lists here run in step: the third entry of each belongs to BatchPoint, and a layer added
    // to one list has to be added to all.
    request.tags = "DrainageArea,LongestFlowPath,BatchPoint";
    request.inputs = "1,1,1";
    request.creation = "0,0,0";
    request.layerTypes = "0,0,0";
    request.shapeTypes = "4,3,1";
    request.featureTypes = "1,1,1";
    request.names = "DrainageArea,LongestFlowPath,BatchPoint";
    request.descriptions = "DrainageArea,Longest Flowpath,BatchPoint";
    request.aliases = "DrainageArea,LongestFlowPath,BatchPoint";
    request.fieldDefinitions = {
        "BatchPoint, DRAINID, 1, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "DrainageArea, DESCRIPTION, 0, 4, 50, 0, 1, Description, Description, Description",
        "DrainageArea, DRAINID, 1, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "LongestFlowPath, SlpFtMi, 0, 3, 12, 2, 1, SlpFtMi, SlpFtMi, SlpFtMi",
        "LongestFlowPath, DRAINID, 1, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        // The status of each basin, created when the drainage areas lack it.
        "DrainageArea, Comment, 0, 4, 50, 0, 1, Comment, Comment, Comment"};
    return request;
}

shell::DriverTexts clsDebrisFlowLADistrict::Texts() const
{
    return {"Debris Flow Computation (LA District)", "DebrisFlowWp",
            "Debris flow computation successfully completed!",
            "Error occurred while computing debris flow!"};
}

std::int32_t clsDebrisFlowLADistrict::Worker(framework::QvProgWorkMgr& manager,
                                             const std::shared_ptr<framework::QvLayers>& layers,
                                             const std::string& title)
{
    namespace fns = shell::modQuellithFunctions;
    const auto app = Application();
    std::int32_t status = 0;
    auto& progressor = app->GetStatusBar().Progressor();
    const auto form = Form();
    try {
        modWorker::OpenVectorWorker(*app, manager, layers, title, kSource);
        const auto areaDefinition = modWorker::LayerOf(*layers, "DrainageArea");
        const auto pathDefinition = modWorker::LayerOf(*layers, "LongestFlowPath");
        const auto outletDefinition = modWorker::LayerOf(*layers, "BatchPoint");
        for (const auto& definition : {areaDefinition, pathDefinition, outletDefinition})
            if (!definition || !definition->pLayer())
                modWorker::Raise(20003, kSource, kBadLayers);
        const auto areas = fns::FeatureClassOfLayer(*areaDefinition->pLayer());
        const auto paths = fns::FeatureClassOfLayer(*pathDefinition->pLayer());
        const auto outlets = fns::FeatureClassOfLayer(*outletDefinition->pLayer());

        // Filled by GetLinearUnitFactor and needed below to turn the area of a shape into acres.
        double f = 0;
        const auto reference = areas->GetSpatialReference();
        if (!reference || !fns::GetLinearUnitFactor(*reference, f))
            modWorker::Raise(20003, kSource,
                             "Problem with Drainage Area layer's spatial reference!");
        // Only the drainage areas have missing fields added, which is how Comment comes into
        // being; a field missing from the other layers raises an error in RequiredField. This has
        // to precede the lookups of the indexes.
        if (areaDefinition->Fields())
            shell::Quellith9Context::Instance().Utils().AddMissingFields(*areas,
                                                                         *areaDefinition->Fields());

        const std::string areaName = areaDefinition->pLayer()->Name();
        const int areaDrainId =
            RequiredField(*areas, FieldName(*areaDefinition, "DRAINID"), areaName);
        const int commentIndex =
            RequiredField(*areas, FieldName(*areaDefinition, "Comment"), areaName);

        // Each layer read once, by DrainID: the configured name of the layer the form's choice
        // stands for (the drainage areas or the outlets), DRAINID for any other.
        auto drainIdOf = [&](const platform::host::Layer& layer) {
            // Layers are told apart by address, so a second layer over the same data counts as any
            // other and uses DRAINID.
            if (&layer == areaDefinition->pLayer().get())
                return FieldName(*areaDefinition, "DRAINID");
            if (&layer == outletDefinition->pLayer().get())
                return FieldName(*outletDefinition, "DRAINID");
            return std::string("DRAINID");
        };
        auto readChoice = [&](const std::shared_ptr<platform::host::Layer>& layer,
                              const std::string& field) {
            auto table = fns::FeatureClassOfLayer(*layer);
            return ReadByDrainId(*table, RequiredField(*table, drainIdOf(*layer), layer->Name()),
                                 RequiredField(*table, field, layer->Name()));
        };
        // Rainfall is not tested here because a run may go without it.
        if (!form->m_pFLayerPeakFlow || !form->m_pFLayerFireFactor || !form->m_pFLayerDebrisFlow)
            modWorker::Raise(20003, kSource, kBadLayers);
        const auto outletIds =
            ReadByDrainId(*outlets,
                          RequiredField(*outlets, FieldName(*outletDefinition, "DRAINID"),
                                        outletDefinition->pLayer()->Name()),
                          -1);
        const auto reliefRatios =
            ReadByDrainId(*paths,
                          RequiredField(*paths, FieldName(*pathDefinition, "DRAINID"),
                                        pathDefinition->pLayer()->Name()),
                          RequiredField(*paths, FieldName(*pathDefinition, "SlpFtMi"),
                                        pathDefinition->pLayer()->Name()));
        const auto peakFlows = readChoice(form->m_pFLayerPeakFlow, form->m_sFieldnamePeakFlow);
        // None means that no rainfall layer was chosen, which is allowed; a chosen layer without a
        // row for a basin is a failure of that basin.
        std::optional<ValuesByDrainId> rainfalls;
        if (form->m_pFLayerRainfall)
            rainfalls = readChoice(form->m_pFLayerRainfall, form->m_sFieldnameRainfall);
        const auto fireFactors =
            readChoice(form->m_pFLayerFireFactor, form->m_sFieldnameFireFactor);
        const auto output = fns::FeatureClassOfLayer(*form->m_pFLayerDebrisFlow);
        const int outputIndex =
            RequiredField(*output, form->m_sFieldnameDebrisFlow, form->m_pFLayerDebrisFlow->Name());
        const auto outputRows =
            ReadByDrainId(*output,
                          RequiredField(*output, drainIdOf(*form->m_pFLayerDebrisFlow),
                                        form->m_pFLayerDebrisFlow->Name()),
                          -1);

        const auto& selection = areaDefinition->pLayer()->Selection();
        const std::set<std::int64_t> selected(selection.begin(), selection.end());
        progressor.Show();
        progressor.SetMessage("Computing debris flow ...");
        terrain::modTerrain::ShowStatus(app.get(), "Computing debris flow ...");
        auto& cancel = app->GetCancelTracker();

        // Results wait here until the loop is over, so a cancel halfway writes no row at all.
        std::vector<BasinResult> results;
        std::int64_t number = 0;
        auto cursor = areas->Search();
        while (const auto basin = cursor->NextRow()) {
            if (!selected.empty() && !selected.count(basin->OID()))
                continue;
            if (!cancel.Continue())
                modWorker::Raise(20000, kSource, kCancelled);
            progressor.Step();
            progressor.SetMessage("Computing debris flow in watershed " + std::to_string(++number));

            BasinResult result;
            result.oid = basin->OID();
            bool failed = false;
            // Later checks still run after a failure and the last text stays: a basin that lacks
            // just its outlet and its fire factor ends up with the fire factor's text.
            auto fail = [&](const std::string& text) {
                failed = true;
                result.comment = text;
            };
            const Variant drainId = basin->Value(areaDrainId);
            if (drainId.IsNull() || drainId.IsEmpty()) {
                result.comment = "Failed. DrainID missing.";
                results.push_back(result);
                continue;
            }
            const std::int64_t id = drainId.ToLong();
            if (!outletIds.oids.count(id))
                fail("Failed. Basin outlet missing.");
            // Acres go into Evaluate; square miles decide the limit of 3, the class and the final
            // result: 1920 acres are 3 square miles.
            const double acres = AcresOfArea(basin->Shape().Area(), f);
            const double miles = SquareMilesOfAcres(acres);

            std::optional<double> rainfall;
            if (rainfalls) {
                const auto it = rainfalls->values.find(id);
                if (it == rainfalls->values.end())
                    fail("Error with rainfall validation.");
                else
                    rainfall = NumberOf(it->second);
            }
            std::optional<double> peakFlow;
            // Above 3 square miles the peak flow is required; up to 3 the rainfall can stand in
            // for it. Without a peak flow, a basin of 5 square miles fails even with rainfall, and
            // one of 2 passes if it has rainfall. The row itself must exist in both cases.
            if (const auto it = peakFlows.values.find(id); it == peakFlows.values.end()) {
                fail("Error with PeakFlow validation.");
            } else {
                peakFlow = NumberOf(it->second);
                if (!peakFlow && miles > 3)
                    fail("Failed. PeakFlow missing.");
                else if (!peakFlow && !rainfall)
                    fail("Failed. Rainfall and PeakFlow missing.");
            }
            std::optional<double> fireFactor;
            if (const auto it = fireFactors.values.find(id); it != fireFactors.values.end())
                fireFactor = NumberOf(it->second);
            if (!fireFactor)
                fail("Error with fire factor validation.");
            std::optional<double> relief;
            // The condition of the second branch assigns and then asks whether there is a value,
            // so a ratio of 0 counts as present. Both failures also go to the form's list.
            if (const auto it = reliefRatios.values.find(id); it == reliefRatios.values.end()) {
                fail("Failed. Longest flowpath missing.");
                form->lstStatus.AddItem("Failed. Longest flowpath missing.");
            } else if (!(relief = NumberOf(it->second))) {
                fail("Failed. Relief Ratio missing.");
                form->lstStatus.AddItem("Failed. Relief Ratio missing.");
            }
            if (const auto it = outputRows.oids.find(id); it == outputRows.oids.end())
                fail("Error with debris flow field validation.");
            else
                result.outputOid = it->second;

            // A failed basin skips all this with writeDebrisFlow still false, so its stored debris
            // flow stays and only Comment changes.
            if (!failed) {
                const auto areaClass = AreaClass(miles);
                // Set before the class is looked at, so that a basin outside the range has an
                // earlier value replaced by Null.
                result.writeDebrisFlow = true;
                if (!areaClass) {
                    // No equation holds there: no value, rather than a value of 0.
                    result.comment = "Failed. Area outside 0.1 to 200 square miles.";
                } else {
                    const auto equation = EquationOfClass(*areaClass, rainfall.has_value());
                    // By the checks above a basin without rainfall has a peak flow, and so has any
                    // basin over 3 square miles. A smaller one may have rainfall alone, so reading
                    // *peakFlow relies on EquationOfClass choosing ByRainfall there.
                    const double x1 =
                        equation == LaDistrictEquation::ByRainfall ? *rainfall : *peakFlow;
                    const auto v = Evaluate(equation, x1, *relief, acres, *fireFactor);
                    if (!v) {
                        result.writeDebrisFlow = false;
                        result.comment = "Failed";
                        form->lstStatus.AddItem(
                            "Debris flow computation failed for watershed OID " +
                            std::to_string(result.oid));
                    } else {
                        result.debrisFlow = LaDistrictResult(*v, miles);
                        result.comment = "Pass";
                    }
                }
            }
            results.push_back(result);
        }
        // The read cursor on the drainage areas is let go before they are edited.
        cursor.reset();

        {
            shell::WorkspaceEditScope edit(areas->GetWorkspace());
            std::unique_ptr<shell::WorkspaceEditScope> outputEdit;
            // A second scope is opened only for another workspace; otherwise the first covers both
            // classes.
            if (output->GetWorkspace() != areas->GetWorkspace())
                outputEdit = std::make_unique<shell::WorkspaceEditScope>(output->GetWorkspace());
            // Compared by workspace and name, so that two objects for one class are recognised as
            // the same.
            const bool sameClass =
                output->GetWorkspace() == areas->GetWorkspace() && output->Name() == areas->Name();
            for (const BasinResult& result : results) {
                const auto row = areas->GetRow(result.oid);
                row->SetValue(commentIndex, Variant(result.comment));
                if (result.writeDebrisFlow) {
                    const Variant value =
                        result.debrisFlow ? Variant(*result.debrisFlow) : Variant::Null();
                    // The result goes into the row already in hand. Fetched a second time, it
                    // would be stored first and could then be overwritten by the older copy when
                    // row is stored below.
                    if (sameClass && result.outputOid == result.oid) {
                        row->SetValue(outputIndex, value);
                    } else {
                        const auto outputRow = output->GetRow(result.outputOid);
                        outputRow->SetValue(outputIndex, value);
                        outputRow->Store();
                    }
                }
                row->Store();
            }
            // Both commits come after the last row, so an error while storing reaches neither.
            if (outputEdit)
                outputEdit->Commit("Debris Flow Computation (LA District)");
            edit.Commit("Debris Flow Computation (LA District)");
        }
        progressor.Hide();
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        progressor.Hide();
        status = modWorker::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::debrisflow
