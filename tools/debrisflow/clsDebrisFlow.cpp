/*
 * Computes the debris flow of four storms for burned basins in two passes over the drainage areas.
 * The first pass reads nine parameters of each basin into memory and raises an error on a gap that
 * matters, before any result is written. The second computes each storm with the intensities from
 * the form and stores the rows inside one edit scope, committed after the last row. Request
 * declares the fields by tag, and Worker turns the tags into indexes. Worker also leaves a count
 * of negative discharges for SuccessText.
 */
#include "tools/debrisflow/clsDebrisFlow.h"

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
#include "tools/debrisflow/DebrisFlowFields.h"
#include "tools/debrisflow/LibraryForm.h"
#include "tools/debrisflow/frmDebrisFlowDischarge.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"
#include "tools/terrain/modTerrain.h"

#include <set>

namespace tools::debrisflow
{
namespace
{

namespace modWorker = shell::modWorker;
using platform::com::Variant;

constexpr const char* kSource = "DebriFlowWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kCancelled = "Operation cancelled by the user!";

// The outputs by storm (25, 10, 5, 2 years): discharge, probability, discharge in cubic feet
// per second, each with its width and decimals.
const std::vector<std::string_view> kOutputTags = {
    "Q25Yr", "Q10Yr", "Q5Yr",      "Q2Yr",      "p25Yr",    "p10Yr",
    "p5Yr",  "p2Yr",  "Q25Yr_cfs", "Q10Yr_cfs", "Q5Yr_cfs", "Q2Yr_cfs"};

// The width and decimals follow from the name: Q2Yr gets 13, 4, p2Yr gets 10, 6 and Q2Yr_cfs gets
// 14, 2. The suffix is tested first, and a tag with neither mark gets the size of a plain
// discharge.
std::string OutputDefinition(std::string_view tag)
{
    const std::string name(tag);
    const char* size = name.ends_with("_cfs") ? "14, 2" : name[0] == 'p' ? "10, 6" : "13, 4";
    return "DrainageArea, " + name + ", 0, 3, " + size + ", 1, " + name + ", " + name + ", " + name;
}

// The names of the parameters as the message about a missing one gives them.
const char* const kParameterNames[] = {"AreaBurnedLow", "AreaBurnedMod", "AreaBurnedHigh",
                                       "Sorting",       "OrganicMatter", "Permeability",
                                       "Drainage",      "SLPPCT",        "SLPPCT30"};

} // namespace

// OnCreated, UserForm and Worker go through this slot of the context, so the intensities Worker
// reads are those typed into the form that was shown.
std::shared_ptr<frmDebrisFlowDischarge> clsDebrisFlow::Form()
{
    return LibraryForm<frmDebrisFlowDischarge>(
        shell::Quellith9Context::Instance().debrisFlowDischargeForm);
}

void clsDebrisFlow::OnCreated() { HandHelpTo(*Form(), HelpFile(), sHelpTopic()); }

platform::com::ObjectPtr clsDebrisFlow::UserForm() { return Form(); }

shell::LayerRequest clsDebrisFlow::Request() const
{
    shell::LayerRequest request;
    request.tags = "DrainageArea";
    request.inputs = "1";
    request.creation = "0";
    // A polygon layer: the form then offers only the layers that can be the drainage areas.
    request.layerTypes = "0";
    request.shapeTypes = "4";
    // The nine inputs and the twelve outputs are both declared here, since Worker looks its
    // indexes up through these definitions.
    request.fieldDefinitions = BasinParameterDefinitions(1);
    for (const auto tag : kOutputTags)
        request.fieldDefinitions.push_back(OutputDefinition(tag));
    return request;
}

shell::DriverTexts clsDebrisFlow::Texts() const
{
    return {"Debris Flow Computation", "DebrisFlowWp",
            "Debris flow computation successfully completed!",
            "Error occurred while debris flow computation!"};
}

// Uses the count the last Worker run left. It counts storms, not basins, so one basin can add up
// to 4; a count of 1 reads "1 peak discharge below 0 was written as 0."
std::string clsDebrisFlow::SuccessText(const shell::DriverTexts& texts) const
{
    if (m_negativeDischarges == 0)
        return texts.success;
    return texts.success + "\r\n" + std::to_string(m_negativeDischarges) +
           (m_negativeDischarges == 1 ? " peak discharge below 0 was"
                                      : " peak discharges below 0 were") +
           " written as 0.";
}

std::int32_t clsDebrisFlow::Worker(framework::QvProgWorkMgr& manager,
                                   const std::shared_ptr<framework::QvLayers>& layers,
                                   const std::string& title)
{
    namespace fns = shell::modQuellithFunctions;
    const auto app = Application();
    std::int32_t status = 0;
    // The count is a member, so without this a second run of the same object would add to the
    // first one's.
    m_negativeDischarges = 0;
    auto& progressor = app->GetStatusBar().Progressor();
    try {
        modWorker::OpenVectorWorker(*app, manager, layers, title, kSource);
        const auto definition = modWorker::LayerOf(*layers, "DrainageArea");
        if (!definition || !definition->pLayer())
            modWorker::Raise(20003, kSource, kBadLayers);
        const auto areas = fns::FeatureClassOfLayer(*definition->pLayer());
        // The call serves as a check that the layer has a linear unit; the areas used below come
        // from the stored fields, not from the shapes.
        double f = 0;
        const auto reference = areas->GetSpatialReference();
        if (!reference || !fns::GetLinearUnitFactor(*reference, f))
            modWorker::Raise(20003, kSource,
                             "Problem with DrainageArea layer's spatial reference!");
        // Missing fields are added before the indexes are looked up, so that the new ones are
        // found too.
        if (definition->Fields())
            shell::Quellith9Context::Instance().Utils().AddMissingFields(*areas,
                                                                         *definition->Fields());
        const auto inputs = FieldIndexes(*definition, *areas, kBasinParameterTags, kSource);
        const auto outputs = FieldIndexes(*definition, *areas, kOutputTags, kSource);
        const auto intensities = Form()->Intensities();
        if (!intensities)
            modWorker::Raise(20003, kSource,
                             "The rainfall intensities are not numbers of 0 or more!");

        // The basins: the layer's selection, else every feature.
        const auto& selection = definition->pLayer()->Selection();
        const std::set<std::int64_t> selected(selection.begin(), selection.end());
        struct Basin {
            std::int64_t oid;
            BurnedBasin parameters;
        };
        std::vector<Basin> basins;
        {
            // The block ends the cursor before the edit scope opens; the second pass works from
            // the copies in basins and the object ids.
            auto cursor = areas->Search();
            while (const auto row = cursor->NextRow()) {
                if (!selected.empty() && !selected.count(row->OID()))
                    continue;
                Basin basin{row->OID(), {}};
                // The order has to match kBasinParameterTags and kParameterNames, since k indexes
                // all three. Slots 0 to 2 must stay the burned areas, because the test k >= 3
                // below tells them from the parameters a burned basin cannot do without.
                double* values[] = {
                    &basin.parameters.areaBurnedLow,  &basin.parameters.areaBurnedMod,
                    &basin.parameters.areaBurnedHigh, &basin.parameters.sorting,
                    &basin.parameters.organicMatter,  &basin.parameters.permeability,
                    &basin.parameters.drainage,       &basin.parameters.slopePercent,
                    &basin.parameters.slopePercent30};
                // Gaps are collected first, as they matter only once the total burned area is
                // known: a basin with 900 square metres burned at low severity and no Sorting, k =
                // 3, stops the run, while an unburned one passes.
                std::vector<std::size_t> missing;
                for (std::size_t k = 0; k < 9; ++k) {
                    const Variant value = row->Value(inputs[k]);
                    if (value.IsNull() || value.IsEmpty())
                        missing.push_back(k);
                    else
                        *values[k] = value.ToDouble();
                }
                // Burned areas without a value are none; a burned basin needs every other one.
                if (TotalBurnedArea(basin.parameters) > 0)
                    for (const std::size_t k : missing)
                        if (k >= 3)
                            modWorker::Raise(20003, kSource,
                                             "The drainage area of object id " +
                                                 std::to_string(row->OID()) + " has no value in " +
                                                 kParameterNames[k] + ": nothing was written.");
                basins.push_back(basin);
            }
        }

        const std::int64_t count = std::int64_t(basins.size());
        progressor.Show();
        if (count > 1) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(int(count));
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
            progressor.SetMessage("Computing debris flow.");
        }
        terrain::modTerrain::ShowStatus(app.get(), "Computing debris flow..");
        auto& cancel = app->GetCancelTracker();
        // Cancelling or failing inside the loop leaves by exception, past the Commit below.
        shell::WorkspaceEditScope edit(areas->GetWorkspace());
        std::int64_t done = 0;
        for (const Basin& basin : basins) {
            if (!cancel.Continue())
                modWorker::Raise(20000, kSource, kCancelled);
            const auto row = areas->GetRow(basin.oid);
            // A burned area that is Null was computed with as 0, and the row is made to say so.
            for (std::size_t k = 0; k < 3; ++k)
                if (row->Value(inputs[k]).IsNull())
                    row->SetValue(inputs[k], Variant(0.0));
            if (TotalBurnedArea(basin.parameters) > 0) {
                // The outputs lie in three blocks of four in the order of kOutputTags, and the
                // intensities follow the same storm order: s = 1, the 10-year storm, fills 1
                // (Q10Yr), 5 (p10Yr) and 9 (Q10Yr_cfs).
                for (std::size_t s = 0; s < 4; ++s) {
                    StormResult storm = ComputeStorm(basin.parameters, (*intensities)[s]);
                    if (storm.discharge < 0) {
                        // Set to 0 before the conversion, so that both discharge fields agree; the
                        // probability stays as computed.
                        storm.discharge = 0;
                        ++m_negativeDischarges;
                    }
                    row->SetValue(outputs[s], Variant(storm.discharge));
                    row->SetValue(outputs[4 + s], Variant(storm.probability));
                    row->SetValue(outputs[8 + s],
                                  Variant(storm.discharge * kCubicFeetPerCubicMetre));
                }
            } else {
                // An unburned basin gets 0 in all twelve fields, which also replaces the results
                // of an earlier run.
                for (const int index : outputs)
                    row->SetValue(index, Variant(0.0));
            }
            row->Store();
            ++done;
            if (count > 1) {
                progressor.Step();
                progressor.SetMessage("Computing debris flow " + std::to_string(done));
            }
        }
        edit.Commit("Debris Flow Computation");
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
