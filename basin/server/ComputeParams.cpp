/*
 * Answers one COMPUTEPARAMS request: PARAMS becomes a list of names, their values are computed
 * into the stored watershed inside one edit, and the reply is an XML document. Values reach the
 * reply through the shared definitions in state.watershedFields, which ReadBackValues fills from
 * the global watershed before ReplyDocument reads them. The order matters: set up, open the edit,
 * extract, aggregate, read back, build the reply, save. state.iStep is advanced on the way, and
 * the log line of a failure reports it as LinePosition.
 */
#include "basin/server/ParamTexts.h"
#include "basin/server/ParamsRequest.h"
#include "basin/server/ParamsRequests.h"
#include "basin/server/ServerState.h"
#include "basin/server/StoredWatershed.h"
#include "basin/server/WatershedParameters.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"

#include <optional>

namespace basin::server
{

namespace
{

using framework::modUtils::Trim;
namespace texts = ParamTexts;

/// The requested names: PARAMS split at every comma, trimmed, each once (the first spelling).
std::vector<std::string> RequestedNames(const std::string& params)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = params.find(',', start);
        // The last name has no comma after it and takes the rest of the text. "p2, P9" gives
        // substr(0, 2) = "p2", then " P9", trimmed to "P9".
        const std::string name = Trim(
            params.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!HasTag(names, name))
            names.push_back(name);
        // Tested after the push so that the text behind the last comma counts too; empty PARAMS
        // therefore yields one empty name, not an empty list.
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

// Walks the definitions, so the parameters come in definition order whatever order PARAMS had, and
// a name without a definition yields no element.
std::string ReplyDocument(ServerState& state, const StoredWatershed& watershed,
                          const std::vector<std::string>& requested, bool areaRequested,
                          const std::string& areaTag, const std::string& warning,
                          std::int16_t hasOutput)
{
    std::string reply =
        "<?xml version=\"1.0\"?>\r\n<Quiverel>\r\n<OID>" + std::to_string(watershed.oid) +
        "</OID>\r\n<MOID>" + std::to_string(watershed.moid) + "</MOID>\r\n<NERINID>" +
        texts::Xml(watershed.drainId) + "</NERINID>\r\n<HASOUTPUT>" + std::to_string(hasOutput) +
        "</HASOUTPUT>\r\n<WARNING>" + texts::Xml(warning) + "</WARNING>\r\n<PARAMETERS>";
    for (const auto& definition : *state.watershedFields) {
        const std::string tag = definition->TagName();
        if (!HasTag(requested, tag) || (!areaRequested && tag == areaTag))
            continue;
        const std::string name = definition->Desc().empty() ? tag : definition->Desc();
        reply += "\r\n<PARAMETER name=\"" + texts::Xml(name) + "\" value=\"" +
                 texts::Xml(texts::ParameterValue(*definition, definition->Value())) + "\"/>";
    }
    return reply + "\r\n</PARAMETERS>\r\n</Quiverel>";
}

} // namespace

bool DoComputeParametersG(ServerState& state, std::int32_t OID, std::int32_t MOID,
                          const std::string&, const std::string&, const std::string& DATALOCATION,
                          const std::string& PARAMS, std::string& reply, const LogLine& log)
{
    // Declared outside the try block because the catch block needs it, and before the timer, which
    // is thus destroyed while request.times still exists.
    ParamsRequest request = NewParamsRequest(state, log);
    const StepTimer whole(request.times, &ParamsStepTimes::total);
    try {
        StoredWatershed watershed = BeginParamsRequest(state, request, OID, MOID, DATALOCATION);
        framework::QvFields& definitions = *state.watershedFields;

        std::string warning;
        const auto warn = [&](const std::string& text) {
            log(text);
            warning += (warning.empty() ? "" : " ") + text;
        };
        std::vector<std::string> requested = RequestedNames(PARAMS);
        // An undefined name is a warning, not a failure, and stays in the list.
        for (const auto& name : requested)
            if (!definitions.GetQvFieldByTagName(name))
                warn("Parameter " + name + " not defined in the XML.");

        state.iStep = 24;
        bool areaRequested = true;
        for (const auto& definition : definitions)
            if (Trim(definition->GetAdditionalParams()->GetValueString("ISWATERSHEDAREA")) == "1") {
                request.sAreaParamTag = definition->TagName();
                // The area is computed even when PARAMS leaves it out: PARAMS=p2 also computes P1,
                // and areaRequested = false keeps P1 out of the reply.
                if (!HasTag(requested, request.sAreaParamTag)) {
                    areaRequested = false;
                    requested.push_back(request.sAreaParamTag);
                }
            }
        ParameterPass pass;
        std::optional<StepTimer> extraction;
        extraction.emplace(request.times, &ParamsStepTimes::extraction);
        auto parameters = SetUpParameters(state, watershed, requested, request, pass, false, false);

        state.iStep = 40;
        // A watershed that differs from its local part needs the area parameter; with MOID equal
        // to OID the request goes on without one.
        if (MOID != OID && request.sAreaParamTag.empty())
            throw ParamsRefusal(
                "Please set the parameter(s) used to compute the watershed area in the XML.");

        state.iStep = 45;
        // Opened before the first value is written. When a later step throws, unwinding destroys
        // the edit before the catch block runs, so End(true) is never reached.
        WatershedEdit edit(state, state.watershedClass->GetWorkspace());
        state.iStep = 50;
        if (const std::string message = ExtractParameters(state, watershed, *parameters, request);
            !message.empty())
            warning += (warning.empty() ? "" : " ") + message;
        state.iStep = 51;
        AggregateParameters(state, watershed, requested, request, pass);
        state.iStep = 62;
        ReadBackValues(definitions, *watershed.global);
        // Ends the extraction time here, before the reply is built, instead of at the end of the
        // block.
        extraction.reset();
        state.iStep = 65;
        reply = ReplyDocument(state, watershed, requested, areaRequested, request.sAreaParamTag,
                              warning, pass.hasOutput);
        state.iStep = 110;
        const StepTimer save(request.times, &ParamsStepTimes::save);
        // Comes after the reply is built, so an error while building it still prevents the save.
        edit.End(true);
        return true;
    } catch (...) {
        return FailParamsRequest(state, "DoComputeParametersG", request, reply);
    }
}

} // namespace basin::server
