#pragma once

#include "basin/server/ParamsRequest.h"

#include <string>
#include <vector>

namespace framework
{
class QvFields;
}
namespace platform::outside
{
class QrfProject;
struct QrfRegion;
} // namespace platform::outside

namespace basin::server
{

/// What the QRFproject document is made from besides the request's state.
struct QrfDocumentSources {
    /// The regression library (its states, regions and their parameters).
    const platform::outside::QrfProject* project = nullptr;
    /// The schema database with the table GISParameters (ID, GISParameter).
    std::string schemaDatabase;
    std::string undefinedRegionId;
};

/// The QRFproject document of a flow type: the state text, the total area of every region entry
/// (three significant digits each, or the area parameter's FORMAT), one QRFRegion line per
/// region the library knows under the state (the undefined region left out) with one attribute
/// per regression parameter in the library's order; values and names are XML-escaped. It
/// renews request.dParamValues and dRegionAreas, sets sAreaParamCode, appends a WARNING line per
/// mapped parameter without a value (clearing bRunRegression, as a total area of 0 does) and,
/// for more than one region entry, adds a single-region document per written region. On a
/// failure "Error in ComposeXMLString: " and the reason go to the log and the result is "".
std::string ComposeXMLString(framework::QvFields& paramFields,
                             const std::vector<RegionArea>& regions, const std::string& stateText,
                             std::string& warnings, NamedDocuments& regionDocuments,
                             ParamsRequest& request, const QrfDocumentSources& sources);

/// The parameter codes of the region identifier's library region under the state (code by
/// identifier, the library's order), and the region itself; nothing for an unknown state or
/// region, or an identifier that is no number.
bool GetRegionParameters(const std::string& stateText, const std::string& regionId,
                         const platform::outside::QrfProject* project,
                         std::vector<std::pair<std::int32_t, std::string>>& codes,
                         const platform::outside::QrfRegion*& region);

} // namespace basin::server
