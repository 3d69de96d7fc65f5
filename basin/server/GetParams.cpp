/*
 * Answers a parameter request for one stored watershed with an XML reply, handling peak flows and
 * then low flows. For each flow type it measures the regions the watershed touches, computes the
 * parameters the regressions need, runs them and appends the resulting lines. The field
 * definitions in the server state carry values between these steps: they are read back from the
 * global feature before the regression document is composed, and the flows are written to them
 * afterwards. Each flow type that computes parameters has its own edit session, ended only after
 * its flows are stored. Any exception leads to one common failure path.
 */
#include "basin/params/Basinkit9Context.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modUtilsGeneral.h"
#include "basin/server/ParamTexts.h"
#include "basin/server/ParamsReply.h"
#include "basin/server/ParamsRequest.h"
#include "basin/server/ParamsRequests.h"
#include "basin/server/QrfProjectDocument.h"
#include "basin/server/RegressionDatabase.h"
#include "basin/server/RegressionFlows.h"
#include "basin/server/ServerState.h"
#include "basin/server/StoredWatershed.h"
#include "basin/server/WatershedParameters.h"
#include "basin/server/WatershedRegions.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/outside/QrfProject.h"
#include "platform/raster/RasterDataset.h"

#include <cmath>
#include <optional>

namespace basin::server
{

namespace
{

namespace texts = ParamTexts;
using platform::com::Variant;

/// Writes a whole-watershed flow into its field definition and the global feature: a field the
/// class lacks is added first, and a field of a width (other than 0) too narrow for the value
/// keeps what it held, after a log line.
void StoreFlow(ServerState& state, StoredWatershed& watershed, const std::string& fieldName,
               float rounded, const ParamsRequest& request)
{
    // A reference to the shared list: a definition added here stays in the server state after the
    // call.
    framework::QvFields& definitions = *state.watershedFields;
    auto definition = definitions.GetQvFieldByName(fieldName);
    if (!definition) {
        definition = framework::QvFields::Create(fieldName, framework::E_CheckOrCreate, 3,
                                                 fieldName, {}, 0, 0);
        definitions.Add(definition, fieldName);
    }
    // Set ahead of the width check, so the definition carries the new figure even when the feature
    // keeps its old one.
    definition->SetValue(Variant(rounded).ToString());
    // Looks the field up by name and then by alias, negative when neither exists. It asks
    // watershed.global anew on each call, because that feature may be replaced between the two
    // calls.
    const auto find = [&] {
        const auto& fields = watershed.global->GetFields();
        const int index = fields.FindField(definition->Name());
        return index >= 0 ? index : fields.FindField(definition->Alias());
    };
    if (find() < 0) {
        // The rows are read again with the new field, what they hold stored first.
        const bool same = watershed.local == watershed.global;
        watershed.global->Store();
        state.watershedClass->AddField(
            platform::gdb::Field::Make(definition->Name(), platform::gdb::FieldType::Double,
                                       definition->FieldWidth(), definition->Decimals()));
        watershed.global = state.watershedClass->GetFeature(watershed.global->OID());
        watershed.local =
            same ? watershed.global : state.watershedClass->GetFeature(watershed.local->OID());
        // Operations read the features from the supporting data.
        auto& data = *watershed.supporting;
        // Only entries that already hold a feature are renewed, since they would otherwise keep
        // pointing to the object read before the field was added; empty entries stay empty.
        if (!data.GetValue("LOCALFEATURE").IsNothing())
            data.SetValue(params::AsVariant(watershed.local), "LOCALFEATURE");
        if (!data.GetValue("MFEATURE").IsNothing())
            data.SetValue(params::AsVariant(watershed.global), "MFEATURE");
    }
    auto& global = *watershed.global;
    // The earlier position cannot be reused: the field may have been added just now and the
    // feature read again.
    const int index = find();
    if (index < 0)
        return;
    const int width = definition->FieldWidth();
    // With width 5 and 2 decimals the limit is 10 to the power 4, so 12000 is logged and not
    // stored while 9500 passes. Definitions created above have width 0 and skip the check.
    if (width != 0 && std::pow(10.0, width - definition->Decimals() + 1) < rounded) {
        request.log(definition->Name() + "= " + definition->Value() +
                    " exceeds the width of the field.");
        return;
    }
    // The figure the reply shows, not its single-precision neighbour (69.8, not 69.80000305).
    global.SetValue(index, Variant(texts::Number(definition->Value())));
}

/// The FLOW lines of one run, in list order (low flows in calendar order).
void AppendFlows(ReplyLines& lines, const FlowResults& results,
                 const std::vector<std::int32_t>& order, const std::vector<std::string>& statistics,
                 bool hasIntervals, bool outOfRange,
                 const std::function<void(const std::string&, float)>& store)
{
    for (std::size_t p = 0; p < results.flows.size(); ++p) {
        // The entries of order are 1-based positions: {3, 1, 2} prints the third flow first. Where
        // order is empty or too short, the flow keeps its own place.
        const std::size_t j = p < order.size() ? std::size_t(order[p] - 1) : p;
        // A position without both a flow and a statistic name is passed over, so neither list is
        // read past its end.
        if (j >= results.flows.size() || j >= statistics.size())
            continue;
        std::string name, field;
        StatisticNames(statistics[j], name, field);
        // Three significant digits, so 1234.5 becomes 1230. The same rounded figure is stored and
        // shown, which keeps the record and the reply in step.
        const float rounded =
            params::modQuellithFunctions::RoundToSignificantDigits(results.flows[j], 3);
        // The single-region lists pass no store function, so their figures appear in the reply
        // without replacing the whole-watershed flows on the feature.
        if (store)
            store(field, rounded);
        lines.push_back(
            FlowLine(name, Variant(rounded).ToString(), results, j, hasIntervals, outOfRange));
    }
}

} // namespace

// Fills reply and returns true on success; on any exception the reply and the result come from
// FailParamsRequest. The two unnamed text arguments are not used.
bool DoGetParametersG(ServerState& state, std::int32_t OID, std::int32_t MOID, const std::string&,
                      const std::string&, const std::string& DATALOCATION, std::string& reply,
                      const LogLine& log)
{
    // Created outside the try block because the catch block needs it too.
    ParamsRequest request = NewParamsRequest(state, log);
    const StepTimer whole(request.times, &ParamsStepTimes::total);
    try {
        StoredWatershed watershed = BeginParamsRequest(state, request, OID, MOID, DATALOCATION);
        framework::QvFields& definitions = *state.watershedFields;

        // The step number is set ahead of each stage, so the state still tells which stage was
        // reached when the catch block takes over.
        state.iStep = 4;
        // The order of insertion is the order of the STREAMFLOW elements: peak flows come before
        // low flows, and a type without a region grid is left out.
        std::vector<std::pair<std::string, platform::raster::RasterDataset>> flowTypes;
        if (state.peakRegions)
            flowTypes.emplace_back("PEAKFLOWS", *state.peakRegions);
        if (state.lowRegions)
            flowTypes.emplace_back("LOWFLOWS", *state.lowRegions);
        if (flowTypes.empty())
            throw ParamsRefusal("No regions selected.");

        ReplyLines lines;
        bool headerWritten = false;
        // Lives outside the loop, so both flow types work on the same pass and the second one
        // finds what the first left in it.
        ParameterPass pass;
        std::string config = state.configName;
        const QrfDocumentSources sources{
            state.qrfProject.get(),
            AccessConnectionText(framework::modUtils::PathInFolder(
                frmSocket::GetAppFolder(), state.progMgr->GetSchemaDatabaseLocation(config))),
            state.settings.undefinedRegionId};
        for (auto& [flowType, regionGrid] : flowTypes) {
            state.iStep = 20;
            const std::string table =
                flowType == "PEAKFLOWS" ? "HUCPeakFlowRegions" : "HUCLowFlowRegions";
            // The request object is shared by the flow types and handed to the helpers, so both
            // flags are set again for each type instead of carrying over from the one before.
            request.bRunRegression = true;
            request.bHasPredInt = true;
            std::string warnings;
            double unitFactor = 1.0;
            FlowRegions regions;
            {
                // The inner block ends this timer as soon as the areas are found, so later work is
                // not counted as zonal time.
                const StepTimer timer(request.times, &ParamsStepTimes::zonal);
                FindRegionAreas(state, watershed, regionGrid, table, flowType, regions, request);
            }
            // A type that meets no region adds nothing to the reply and the other may still
            // succeed. If none meets any, the header is never written and the request is refused
            // after the loop.
            if (regions.areas->Count() == 0) {
                log("No Areas intersected with ID regions");
                continue;
            }
            std::vector<RegionArea> converted;
            // Stays empty when the watershed lies wholly in the undefined region: nothing is
            // computed for the feature then, and the save step at the end of the loop is skipped.
            std::optional<WatershedEdit> edit;
            if (!regions.wholeUndefined) {
                state.iStep = 22;
                {
                    const StepTimer timer(request.times, &ParamsStepTimes::database);
                    FindStateAndParameters(state, regions, request);
                }
                const StepTimer extraction(request.times, &ParamsStepTimes::extraction);
                std::vector<std::string> needed;
                for (const auto& [tag, id] : regions.needed)
                    needed.push_back(tag);
                state.iStep = 25;
                auto parameters =
                    SetUpParameters(state, watershed, needed, request, pass, true, true);
                // Without this tag neither the units nor the areas below can be worked out. The
                // refusal comes before the edit session of this flow type is opened.
                if (request.sAreaParamTag.empty())
                    throw ParamsRefusal("Please set the parameter(s) used to compute the "
                                        "watershed area in the XML.");
                state.iStep = 40;
                const auto area = definitions.GetQvFieldByTagName(request.sAreaParamTag);
                // A missing definition gives empty units, not a failure.
                const std::string units =
                    area ? area->GetAdditionalParams()->GetValueString("UNITS") : std::string();
                std::string message;
                params::ExtractParams::GetDatasetLinearUnitConv(regionGrid, units, unitFactor,
                                                                nullptr, &message);
                // A failed conversion does not stop the request: the text goes both to the log
                // and, as a WARNING element, into the document composed later.
                if (!message.empty()) {
                    const std::string text = "No unit conversion was performed for the parameter " +
                                             request.sAreaParamTag + ". " + message;
                    log(text);
                    warnings += "\r\n<WARNING msg=\"" + texts::Xml(text) + "\"/>";
                }
                // The factor is for lengths, so areas take it twice: with 0.000621371 miles to the
                // metre, 2,589,988 square metres become about 1.0 square mile. Values that are not
                // numbers are left out of the list.
                for (const auto& key : regions.areas->ReturnKeys()) {
                    const std::string value = regions.areas->GetValueString(key);
                    if (texts::IsNumber(value))
                        converted.push_back(
                            {key, texts::Total(texts::Number(value) * unitFactor * unitFactor)});
                }
                state.iStep = 45;
                // Opened before the first step that works on the feature's values, and ended with
                // End(true) only when the whole flow type has gone through without an exception.
                edit.emplace(state, state.watershedClass->GetWorkspace());
                state.iStep = 50;
                ExtractParameters(state, watershed, *parameters, request);
                if (request.iDebug == 4)
                    log("OID,MOID=" + std::to_string(OID) + "," + std::to_string(MOID));
                state.iStep = 51;
                AggregateParameters(state, watershed, needed, request, pass);
                state.iStep = 62;
                // Must follow extraction and aggregation and come before ComposeXMLString, which
                // takes its parameter values from the definitions and not from the feature.
                ReadBackValues(definitions, *watershed.global);
            }

            state.iStep = 70;
            std::string document;
            NamedDocuments singleDocuments;
            FlowResults results;
            bool ran = false;
            if (!regions.wholeUndefined) {
                const StepTimer timer(request.times, &ParamsStepTimes::database);
                document = ComposeXMLString(definitions, converted, regions.stateText, warnings,
                                            singleDocuments, request, sources);
                if (request.iDebug == 1)
                    log("sXMLString: " + document);
                // The flag is tested after the document is composed, so a run switched off by an
                // earlier step still leaves a document to show. Both a skipped and a failed run
                // end in the no-result body.
                ran = request.bRunRegression &&
                      CalculateFlows(document, state.qrfProject.get(), results, request);
            }
            // Written once, with the first flow type that has areas, because the state name and
            // the pass are not filled before that point.
            if (!headerWritten) {
                AppendReplyHeader(lines, OID, MOID, watershed.drainId, pass.hasOutput,
                                  regions.stateName);
                headerWritten = true;
            }
            state.iStep = 80;
            lines.push_back("<STREAMFLOW name=\"" + flowType + "\">");
            if (!document.empty())
                lines.push_back(document);
            if (regions.wholeUndefined) {
                // The undefined region has no regression, so only the area is reported, taken from
                // the shape itself and scaled by the square of the length factor. A shape that is
                // not a polygon counts as 0.
                double toMiles = 1.0;
                params::ExtractParams::GetDatasetLinearUnitConv(regionGrid, "Mi", toMiles);
                const auto& shape = watershed.global->Shape();
                const double shapeArea =
                    shape.Type() == platform::geometry::GeometryType::Polygon ? shape.Area() : 0.0;
                AppendUndefinedBody(lines, texts::ThreeDigits(shapeArea * toMiles * toMiles));
            } else if (!ran) {
                AppendNoResultBody(lines, document, request.sAreaParamCode, regions.foldWarning,
                                   warnings);
            } else {
                std::string undefinedArea;
                // Region ids are compared without regard to case or outer blanks. The text stays
                // empty when no converted area belongs to the undefined region.
                for (const auto& entry : converted)
                    if (framework::modUtils::UCase(framework::modUtils::Trim(entry.id)) ==
                        framework::modUtils::UCase(
                            framework::modUtils::Trim(state.settings.undefinedRegionId))) {
                        const auto areaField =
                            definitions.GetQvFieldByTagName(request.sAreaParamTag);
                        undefinedArea = areaField ? texts::ParameterValue(*areaField, entry.area)
                                                  : texts::ThreeDigits(texts::Number(entry.area));
                    }
                const auto regionOut =
                    AppendResultRegions(lines, request, regions.regionUndefined, undefinedArea);
                // One region out of range is enough to mark the area-averaged flows.
                bool outOfRange = false;
                for (const bool out : regionOut)
                    outOfRange = outOfRange || out;
                std::vector<std::string> statistics;
                // The names come from the first region of the scenario and are matched to the
                // flows by position, here and in the single-region lists.
                for (const auto& depVar : request.pQrfScenario->Regions()[0].region->depVars)
                    statistics.push_back(depVar.name);
                // Left empty for peak flows, which AppendFlows takes as list order.
                std::vector<std::int32_t> order;
                if (flowType == "LOWFLOWS")
                    order = MonthOrder(statistics);
                lines.push_back("<FLOWS>");
                // With two or more areas the averaged list is followed by one list for each single
                // document. With one area there is just one unnamed list, as a second would only
                // repeat it.
                const bool several = regions.areas->Count() >= 2;
                if (!regions.regionUndefined) {
                    lines.push_back(several ? "<FLOWTYPE name=\"Area-Averaged\" errortype=\"" +
                                                  results.errorKind + "\" > "
                                            : "<FLOWTYPE name=\"\" errortype=\"" +
                                                  results.errorKind + "\">");
                    AppendFlows(lines, results, order, statistics, request.bHasPredInt, outOfRange,
                                [&](const std::string& field, float rounded) {
                                    request.sFlowName = field;
                                    StoreFlow(state, watershed, field, rounded, request);
                                });
                    lines.push_back("</FLOWTYPE>");
                }
                // The whole run's regions decide each single-region list's range.
                std::vector<std::string> regionNames;
                // Copied out now, because the single runs below are given the same request and its
                // scenario need not stay that of the whole run.
                for (const auto& entry : request.pQrfScenario->Regions())
                    regionNames.push_back(entry.region->name);
                if (several)
                    for (const auto& [name, single] : singleDocuments) {
                        FlowResults one;
                        const StepTimer timer(request.times, &ParamsStepTimes::database);
                        const bool done =
                            CalculateFlows(single, state.qrfProject.get(), one, request);
                        bool singleOut = false;
                        // Regions are matched by name, and their range flags by position. A name
                        // that is not found counts as within range.
                        for (std::size_t r = 0; r < regionNames.size() && r < regionOut.size(); ++r)
                            if (regionNames[r] == name)
                                singleOut = regionOut[r];
                        lines.push_back("<FLOWTYPE name=\"" + texts::Xml(name) + "\" errortype=\"" +
                                        one.errorKind + "\">");
                        // A run that failed shows no figures of an earlier one.
                        if (done)
                            AppendFlows(lines, one, order, statistics, request.bHasPredInt,
                                        singleOut, nullptr);
                        lines.push_back("</FLOWTYPE>");
                    }
                lines.push_back("</FLOWS>");
                AppendResultWarnings(lines, regions.regionUndefined, regions.foldWarning,
                                     outOfRange);
            }
            lines.push_back("</STREAMFLOW>");
            state.iStep = 90;
            if (edit) {
                const StepTimer save(request.times, &ParamsStepTimes::save);
                // StoreFlow may have replaced the feature, so the current one is stored, and this
                // happens before the session ends so that the flows are saved with it. Parameters
                // are kept even when no regression ran.
                watershed.global->Store();
                edit->End(true);
            }
        }
        if (!headerWritten)
            throw ParamsRefusal("No Areas intersected with ID regions of any flow type.");
        // These elements span all flow types, so they are closed once, after the loop.
        lines.push_back("</STREAMFLOWS>");
        lines.push_back("</Quiverel>");
        std::string text;
        // Line breaks go between the lines only, with none after the last.
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\r\n" : "") + lines[i];
        reply = ReplaceReplyCharacters(std::move(text));
        if (request.iDebug == 100)
            log("End of DoGetParametersG: " + reply);
        // The desktop's map tool waits for this request: its user reads the document.
        auto& context = params::Basinkit9Context::Instance();
        if (context.bDesktopRequest) {
            state.progMgr->ShowMsgBox(reply, "Parameters", 1);
            // Cleared after one use, so the next request does not open a message box unless the
            // flag is set again.
            context.bDesktopRequest = false;
        }
        return true;
    } catch (...) {
        return FailParamsRequest(state, "DoGetParametersG", request, reply);
    }
}

} // namespace basin::server
