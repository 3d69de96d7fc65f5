/*
 * Turns the ids and folder name of a parameter request into the stored watershed's rows, flow
 * direction grid and upstream units, and a failure on the way into a log line and one fixed error
 * reply. NewParamsRequest makes the request, BeginParamsRequest resets what an earlier request
 * left in ServerState and calls FindStoredWatershed, and FailParamsRequest belongs in the catch
 * block around them. They are tied together by ServerState::iStep: the lookup advances it, and the
 * failure text gives it back as LinePosition.
 */
#include "basin/server/StoredWatershed.h"

#include "basin/params/SupportingData.h"
#include "basin/server/ParamsRequests.h"
#include "basin/server/ServerState.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"

namespace basin::server
{

namespace
{

namespace gdb = platform::gdb;

/// The first feature of the class whose object id is oid, by "<OID field>=<oid>".
std::shared_ptr<gdb::Row> FeatureById(gdb::FeatureClass& features, std::int32_t oid,
                                      std::string& where)
{
    where = features.OIDFieldName() + "=" + std::to_string(oid);
    // The clause also goes out through where, so that a caller that gets no row can log what was
    // searched for.
    const auto filter = gdb::QueryFilter::Where(where);
    return features.Search(&filter, false)->NextRow();
}

/// The client names one folder directly below the data path, nothing more.
bool IsPlainFolderName(const std::string& name)
{
    // The name is appended to the data path as it is, so separators, a drive colon, ".." and an
    // embedded null are refused. A harmless "a..b" is refused too. An empty name passes and means
    // the data path itself.
    return name.find_first_of("/\\:") == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

// A missing field, a null and an empty value all give "", so callers cannot tell them apart. An
// empty field name, which WatershedFieldName gives for an unknown tag, ends here too.
std::string TextOf(const gdb::Row& row, const std::string& field)
{
    if (field.empty() || row.GetFields().FindField(field) < 0)
        return {};
    const auto value = row.Value(field);
    return value.IsNull() || value.IsEmpty() ? std::string() : value.ToString();
}

} // namespace

ParamsRequest NewParamsRequest(ServerState& state,
                               const std::function<void(const std::string&)>& log)
{
    ParamsRequest request;
    request.log = log;
    request.statementTrace = state.statementTrace;
    // Borrowed from the state, which must outlive the request; null when no times are kept. The
    // request is counted here, before anything can refuse it, so call this once per request.
    request.times = state.paramsTimes.get();
    if (request.times)
        ++request.times->requests;
    return request;
}

StoredWatershed BeginParamsRequest(ServerState& state, ParamsRequest& request, std::int32_t oid,
                                   std::int32_t moid, const std::string& dataLocation)
{
    // Reset before the first check, so that an error thrown there reports LinePosition=0 and not
    // the last step of an earlier request.
    state.iStep = 0;
    if (!state.progMgr || !state.watershedFields || !state.extractParams)
        throw platform::Error(platform::errors::kNotFound, "DoGetParametersG",
                              "The server has not started.");
    request.iDebug = state.progMgr->iProgDebug();
    state.iDebug = request.iDebug;
    for (const auto& definition : *state.watershedFields)
        definition->SetValue({});
    // Lives until the function is left, so its scope spans the whole lookup, also when that
    // throws.
    const StepTimer lookup(request.times, &ParamsStepTimes::lookup);
    return FindStoredWatershed(state, oid, moid, dataLocation, request.log);
}

bool FailParamsRequest(const ServerState& state, const char* source, const ParamsRequest& request,
                       std::string& reply)
{
    std::string reason;
    // For source "S", number 5, description "text" and step 10 this gives "From S: 5, text
    // LinePosition=10".
    const auto unexpected = [&](std::int32_t number, const std::string& description) {
        return std::string("From ") + source + ": " + std::to_string(number) + ", " + description +
               " LinePosition=" + std::to_string(state.iStep);
    };
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight this would
        // terminate the program. ParamsRefusal is itself a std::exception, so its handler has to
        // stand before that one.
        throw;
    } catch (const ParamsRefusal& e) {
        reason = e.what();
    } catch (const platform::Error& e) {
        reason = unexpected(e.Number(), e.Description());
    } catch (const std::exception& e) {
        reason = unexpected(platform::errors::kGeneric, e.what());
    }
    // A refusal with empty text adds no line here: FindStoredWatershed throws such refusals, in
    // two cases after logging a line of its own.
    if (!reason.empty() && request.log)
        request.log(reason);
    reply = kParamsError;
    return false;
}

std::string WatershedFieldName(const ServerState& state, const std::string& tag)
{
    const auto field =
        state.watershedFields ? state.watershedFields->GetQvFieldByTagName(tag) : nullptr;
    return field ? field->Name() : std::string();
}

StoredWatershed FindStoredWatershed(ServerState& state, std::int32_t oid, std::int32_t moid,
                                    const std::string& dataLocation,
                                    const std::function<void(const std::string&)>& log)
{
    StoredWatershed watershed;
    watershed.oid = oid;
    watershed.moid = moid;
    if (!state.watershedClass)
        throw platform::Error(platform::errors::kNotFound, "DoGetParametersG",
                              "The server has no GlobalWatershed class.");
    state.iStep = 1;
    std::string where;
    watershed.local = FeatureById(*state.watershedClass, oid, where);
    if (!watershed.local) {
        log(where + " returns nothing.");
        throw ParamsRefusal("");
    }

    state.iStep = 2;
    watershed.drainId = TextOf(*watershed.local, WatershedFieldName(state, "DRAINID"));
    if (!IsPlainFolderName(dataLocation))
        throw ParamsRefusal("");
    // No separator is put between the two, so dataPath has to bring its own: "D/" and "Upper" give
    // "D/Upper/". With an empty dataLocation the folder is dataPath unchanged.
    watershed.unitFolder = state.settings.dataPath + dataLocation;
    if (!dataLocation.empty())
        watershed.unitFolder += "/";
    if (state.progMgr && state.progMgr->pUtils())
        watershed.flowDir = state.progMgr->pUtils()->OpenRasterDataset(state.settings.flowDirGrid,
                                                                       watershed.unitFolder);

    state.iStep = 10;
    // Equal ids mean a watershed without upstream units: relatedOids and upstream stay empty and
    // RELATEDHUCSDCOL is not set.
    if (moid != oid) {
        watershed.relatedOids = TextOf(*watershed.local, WatershedFieldName(state, "RELATEDOIDS"));
        auto units = std::make_shared<framework::common::dCollection>();
        if (!watershed.relatedOids.empty() && state.unitClass) {
            std::string clause;
            // Only the building of the clause is guarded. An error of the search below is no
            // refusal and goes on to the caller with its number and description.
            try {
                clause = gdb::Where::InIntegerList(state.unitClass->OIDFieldName(),
                                                   watershed.relatedOids);
            } catch (const platform::Error&) {
                log("RELATEDOIDS " + watershed.relatedOids + " is not a list of object ids.");
                throw ParamsRefusal("");
            }
            const auto filter = gdb::QueryFilter::Where(clause);
            auto cursor = state.unitClass->Search(&filter, false);
            while (auto unit = cursor->NextRow()) {
                watershed.upstream.push_back(unit);
                // Keys count from 1 in the order found: the count is read before the unit is
                // added, so the third unit gets "3".
                units->Add(params::AsVariant(unit), std::to_string(units->Count() + 1));
            }
        }
        watershed.supporting->SetValue(platform::com::Variant(units), "RELATEDHUCSDCOL");
        state.iStep = 11;
        watershed.global = FeatureById(*state.watershedClass, moid, where);
        // Recorded before the fallback below, after which global is no longer null and a MOID that
        // names nothing could not be told from one that does.
        watershed.globalFound = watershed.global != nullptr;
    }
    if (!watershed.global)
        watershed.global = watershed.local;
    return watershed;
}

} // namespace basin::server
