#pragma once

#include "basin/server/ParamsRequest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace basin::server
{

/// The lines of the GETPARAMS reply (joined by CR LF when it is finished).
using ReplyLines = std::vector<std::string>;

/// The declaration, the root, OID, MOID, NERINID, HASOUTPUT, STATE and the opening STREAMFLOWS.
void AppendReplyHeader(ReplyLines& lines, std::int32_t oid, std::int32_t moid,
                       const std::string& drainId, std::int16_t hasOutput,
                       const std::string& stateName);

/// The body of a watershed entirely in the undefined region (its area in square miles).
void AppendUndefinedBody(ReplyLines& lines, const std::string& areaText);

/// The body without regression results: the regions and parameters the QRFproject document
/// holds (its total area for the area parameter), the fold warning and the warning lines; empty
/// when the document has no region.
void AppendNoResultBody(ReplyLines& lines, const std::string& document,
                        const std::string& areaParamCode, const std::string& foldWarning,
                        const std::string& warnings);

/// The REGIONS of a result body from request.pQrfScenario: each region's parameters with their
/// values, units, ranges and range warnings, and the undefined region's line when the watershed
/// is partly in it. Returns, per scenario region, whether a parameter of it is out of range.
std::vector<bool> AppendResultRegions(ReplyLines& lines, const ParamsRequest& request,
                                      bool regionUndefined, const std::string& undefinedArea);

/// The WARNINGS of a result body.
void AppendResultWarnings(ReplyLines& lines, bool regionUndefined, const std::string& foldWarning,
                          bool outOfRange);

/// The replacements the finished reply gets: "%" by "_Percent", "ft/" by "ft_Per_", ",_" by
/// "_" and "," by "_", in this order.
std::string ReplaceReplyCharacters(std::string text);

} // namespace basin::server
