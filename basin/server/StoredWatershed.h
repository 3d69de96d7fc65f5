#pragma once

#include "basin/server/ParamsRequest.h"
#include "framework/common/dCollection.h"
#include "platform/raster/RasterDataset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::gdb
{
class Row;
}

namespace basin::server
{

class ServerState;

/// A request the parameter handlers refuse: its text goes to the log, the client receives the
/// error text.
class ParamsRefusal : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

/// A watershed an earlier delineation stored: its local part (OID), the whole watershed (MOID,
/// the local part when it has no upstream units or MOID names nothing), the upstream units and
/// the grids of its unit's data folder.
struct StoredWatershed {
    std::int32_t oid = 0, moid = 0;
    std::shared_ptr<platform::gdb::Row> local, global;
    /// True when MOID differs from OID and names a feature: the parameters are aggregated.
    bool globalFound = false;
    /// The local part's DRAINID value ("" without the field).
    std::string drainId;
    /// DataPath followed by DATALOCATION, with a trailing separator.
    std::string unitFolder;
    std::optional<platform::raster::RasterDataset> flowDir;
    /// The local part's RELATEDOIDS as stored, and the units they name in the order found.
    std::string relatedOids;
    std::vector<std::shared_ptr<platform::gdb::Row>> upstream;
    /// The parameter operations' supporting data ("RELATEDHUCSDCOL" holds the upstream units).
    std::shared_ptr<framework::common::dCollection> supporting =
        std::make_shared<framework::common::dCollection>();
};

/// Finds the stored watershed of a request. Throws ParamsRefusal for an OID that names no
/// feature (logging the where clause and " returns nothing."), a DATALOCATION that is not a
/// plain folder name, and a RELATEDOIDS that is not a list of integers. The step marker follows
/// the request's steps.
StoredWatershed FindStoredWatershed(ServerState& state, std::int32_t oid, std::int32_t moid,
                                    const std::string& dataLocation,
                                    const std::function<void(const std::string&)>& log);

/// A parameter request with the server's log, statement trace and step times (counted).
ParamsRequest NewParamsRequest(ServerState& state,
                               const std::function<void(const std::string&)>& log);

/// The start of a parameter request: its debug level read anew, the definitions' values of an
/// earlier request cleared (they never answer this one), and the stored watershed.
StoredWatershed BeginParamsRequest(ServerState& state, ParamsRequest& request, std::int32_t oid,
                                   std::int32_t moid, const std::string& dataLocation);

/// Called in a catch block: logs why the request failed (a refusal's own text; for an
/// unexpected error "From <source>: ", its number, description and " LinePosition=" with the
/// step marker) and puts the one error text into the reply. Always false.
bool FailParamsRequest(const ServerState& state, const char* source, const ParamsRequest& request,
                       std::string& reply);

/// The field of the watershed class's definition of that TagName ("" when there is none).
std::string WatershedFieldName(const ServerState& state, const std::string& tag);

} // namespace basin::server
