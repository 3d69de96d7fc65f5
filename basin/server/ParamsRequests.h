#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace basin::server
{

class ServerState;

/// The one text of every refusal and error of the parameter requests (the reason goes to the
/// log only).
inline constexpr const char* kParamsError =
    "GETPARAMERROR= The computation failed. Please contact the administrator.";

using LogLine = std::function<void(const std::string&)>;

/// GETPARAMS: the regions, parameters and regression flows of a stored watershed, per flow type,
/// as the Quiverel reply document in reply; true, or false with the error text.
bool DoGetParametersG(ServerState& state, std::int32_t OID, std::int32_t MOID,
                      const std::string& LAYERNAME, const std::string& WORKSPACE,
                      const std::string& DATALOCATION, std::string& reply, const LogLine& log);

/// COMPUTEPARAMS: the named parameters (and the area parameter) of a stored watershed, as the
/// short reply document in reply; true, or false with the error text.
bool DoComputeParametersG(ServerState& state, std::int32_t OID, std::int32_t MOID,
                          const std::string& LAYERNAME, const std::string& WORKSPACE,
                          const std::string& DATALOCATION, const std::string& PARAMS,
                          std::string& reply, const LogLine& log);

} // namespace basin::server
