#pragma once

#include "basin/server/ParamsRequest.h"
#include "framework/common/dCollection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework
{
class QvFields;
}
namespace platform::gdb
{
class Row;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Editor;
}

namespace basin::server
{

class ServerState;
struct StoredWatershed;

/// What the parameter steps of one request keep from one flow type to the next: a parameter
/// is set up, computed and aggregated once per request.
struct ParameterPass {
    std::vector<std::string> processed;
    std::vector<std::string> aggregated;
    bool supportingFilled = false;
    /// 1 once an output class was made for a custom operation.
    std::int16_t hasOutput = 0;
};

/// True when the list holds the tag (without regard to case).
bool HasTag(const std::vector<std::string>& tags, const std::string& tag);

/// Selection and set-up: every definition of the needed TagNames becomes Required and, unless
/// processed already, gets its parameter object with its grid (DATASET in the unit's folder, a
/// map layer of that dataset, DATASET in the data path; QVLAYER's raster layer; its one nested
/// raster layer) or its custom operation; every other definition is not Required. A parameter
/// that cannot be set up is logged, dropped and clears bRunRegression. With markArea the
/// definition marked ISWATERSHEDAREA=1 becomes request.sAreaParamTag. Returns the flow type's
/// parameter objects by their keys.
std::shared_ptr<framework::common::dCollection>
SetUpParameters(ServerState& state, StoredWatershed& watershed,
                const std::vector<std::string>& needed, ParamsRequest& request, ParameterPass& pass,
                bool markArea, bool withUnitLayer);

/// Lets the engine compute the Required parameters over the local part (its values stored in
/// it). Returns the supporting data's "MSG" (logged and then cleared), "" when none.
std::string ExtractParameters(ServerState& state, StoredWatershed& watershed,
                              framework::common::dCollection& parameters, ParamsRequest& request);

/// The whole watershed's values of the needed parameters from the local part and the upstream
/// units, by the children of GlobalPointDelineation's GlobalParameter (only when MOID names a
/// feature of its own), each once per request; a failure is logged and clears bRunRegression.
/// Then each needed parameter no child aggregated is logged.
void AggregateParameters(ServerState& state, StoredWatershed& watershed,
                         const std::vector<std::string>& needed, ParamsRequest& request,
                         ParameterPass& pass);

/// Every definition's Value from the feature (its Name's field, else its Alias's; "" for Null).
void ReadBackValues(framework::QvFields& definitions, const platform::gdb::Row& feature);

/// The edit of the watershed class's workspace a request's writes happen in, inside the
/// request's run (the workspace takes part in it), which commits what was kept before the
/// reply. A request that ends by End(true) keeps its writes; any other end (a failure, a
/// refusal) discards them. On a
/// multi-user database the host's editor holds the session (its operation stopped as "editor
/// stopped" when saved, "editing cancelled" when not), and a host that is editing refuses the
/// request; any other workspace edits itself, and one someone else already edits is left to
/// them.
class WatershedEdit
{
  public:
    WatershedEdit(const ServerState& state, std::shared_ptr<platform::gdb::Workspace> workspace);
    ~WatershedEdit();
    WatershedEdit(const WatershedEdit&) = delete;
    WatershedEdit& operator=(const WatershedEdit&) = delete;
    void End(bool save);

  private:
    std::shared_ptr<platform::gdb::Workspace> m_workspace;
    std::shared_ptr<platform::host::Editor> m_editor; ///< multi-user databases only
    bool m_started = false;
};

} // namespace basin::server
