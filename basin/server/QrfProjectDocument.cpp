/*
 * Builds the QRFproject document that describes a watershed to the regression, one line per region
 * with the region's parameters as attributes. Each region entry is looked up in the project, its
 * parameter codes are led through the schema database to the field definitions, and the values
 * found there become the attributes. Along the way the request receives the values, the region
 * areas and the area parameter's code, and its regression flag is cleared when a value or the
 * total area is missing. A watershed with several region entries also gets a document of its own
 * for each region found.
 */
#include "basin/server/QrfProjectDocument.h"

#include "basin/server/ParamTexts.h"
#include "basin/server/RegressionDatabase.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/db/Connection.h"
#include "platform/outside/QrfProject.h"

namespace basin::server
{

namespace
{

using framework::modUtils::Trim;
using framework::modUtils::UCase;
namespace texts = ParamTexts;

/// The GIS parameter (a definition's TagName) of a regression parameter; "" when it has none.
std::string GisParameter(platform::db::Connection& schema, std::int32_t id)
{
    // The identifier is bound as a query argument; if several rows share it, the first one counts.
    auto rows =
        schema.Query("SELECT * FROM GISParameters WHERE ID = ?", {platform::com::Variant(id)});
    if (rows->IsEOF())
        return {};
    const auto value = rows->Value("GISParameter");
    return value.IsNull() || value.IsEmpty() ? std::string() : value.ToString();
}

// The leading space lets attributes be joined by plain concatenation. Only the value is escaped;
// the code goes in as it stands.
std::string Attribute(const std::string& code, const std::string& value)
{
    return " " + code + "=\"" + texts::Xml(value) + "\"";
}

// The attributes must come ready from Attribute, since they are not escaped again here.
std::string RegionLine(const std::string& name, const std::string& attributes)
{
    return "<QRFRegion name=\"" + texts::Xml(name) + "\"" + attributes + "/>";
}

} // namespace

// Finds a region by its number or name within a state and lists its parameters as id and code. The
// region returned points into the project, so it is valid only as long as the project is. True
// means the region was found, even if it has no parameters.
bool GetRegionParameters(const std::string& stateText, const std::string& regionId,
                         const platform::outside::QrfProject* project,
                         std::vector<std::pair<std::int32_t, std::string>>& codes,
                         const platform::outside::QrfRegion*& region)
{
    // Cleared first so that a false return never leaves the results of an earlier call.
    codes.clear();
    region = nullptr;
    if (!project)
        return false;
    const auto state = project->State(Trim(stateText));
    // An identifier that is no number matches no region.
    if (!state || !texts::IsNumber(regionId))
        return false;
    const double number = texts::Number(regionId);
    for (const auto& candidate : state->regions) {
        // The number is compared by value and the name as exact text; since the identifier has to
        // be numeric to get here, only a name that is itself a number can match. The first match
        // wins.
        if (number != candidate->id && regionId != candidate->name)
            continue;
        region = candidate.get();
        for (const auto& parameter : candidate->parameters)
            codes.emplace_back(parameter.id, parameter.code);
        return true;
    }
    return false;
}

std::string ComposeXMLString(framework::QvFields& paramFields,
                             const std::vector<RegionArea>& regions, const std::string& stateText,
                             std::string& warnings, NamedDocuments& regionDocuments,
                             ParamsRequest& request, const QrfDocumentSources& sources)
{
    // Fresh collections rather than emptied ones: a holder of the previous pointers keeps the
    // earlier contents. They are renewed before anything can fail, so an error cannot leave old
    // values in the request.
    request.dParamValues = std::make_shared<framework::common::dCollection>();
    request.dRegionAreas = std::make_shared<framework::common::dCollection>();
    try {
        std::string document = "<QRFproject state=\"" + texts::Xml(stateText) + "\">";

        std::string areaFormat;
        if (const auto area = paramFields.GetQvFieldByTagName(request.sAreaParamTag))
            areaFormat = texts::FormatOf(*area);
        // The area text of an entry; "" for one that is no number.
        const auto areaText = [&](const std::string& value) {
            if (!areaFormat.empty())
                return texts::Formatted(value, areaFormat);
            return texts::IsNumber(value) ? texts::ThreeDigits(texts::Number(value))
                                          : std::string();
        };
        // The total adds the areas as formatted texts, not the raw values, and covers every entry,
        // including the undefined region and regions the project does not hold, which get no line
        // below. Without a format, an area that is no number is left out; with one, it raises an
        // error.
        std::string total = "0";
        for (const auto& entry : regions) {
            const std::string text = areaText(entry.area);
            if (!areaFormat.empty() && !texts::IsNumber(text))
                throw platform::Error(platform::errors::kTypeMismatch, "ComposeXMLString",
                                      "Type mismatch: the area " + text + " is not a number");
            if (texts::IsNumber(text))
                total = texts::Total(texts::Number(total) + texts::Number(text));
        }
        document += "\r\n<QRFScenario area=\"" + texts::Xml(total) + "\">";
        // Kept as the common opening of the single-region documents, before any region line is
        // added.
        const std::string head = document;

        const auto schema = platform::db::Connection::Open(sources.schemaDatabase);
        // Declared after the connection, so it is destroyed before the connection is released.
        const StatementTrace trace(schema.get(), request.statementTrace);
        const std::string undefined = UCase(Trim(sources.undefinedRegionId));
        for (const auto& entry : regions) {
            if (UCase(Trim(entry.id)) == undefined)
                continue;
            const std::string regionArea = areaText(entry.area);
            std::vector<std::pair<std::int32_t, std::string>> codes;
            const platform::outside::QrfRegion* region = nullptr;
            if (!GetRegionParameters(stateText, entry.id, sources.project, codes, region))
                continue;
            // The two lists differ in the area parameter: full carries the region's own area,
            // single the whole watershed's. With areas of 10 and 35, the first region's line says
            // 10 in the main document and 45 in its own.
            std::string full, single;
            for (const auto& [id, code] : codes) {
                const std::string gisName = GisParameter(*schema, id);
                // A parameter without a GIS counterpart stays as an empty attribute in the main
                // document only; it causes no warning and does not stop the regression.
                if (gisName.empty()) {
                    full += Attribute(code, "");
                    continue;
                }
                std::string value;
                const bool isArea = gisName == request.sAreaParamTag;
                if (isArea) {
                    value = regionArea;
                    request.sAreaParamCode = code;
                } else if (const auto definition = paramFields.GetQvFieldByTagName(gisName)) {
                    value = texts::ParameterValue(*definition, definition->Value());
                }
                full += Attribute(code, value);
                single += Attribute(code, isArea ? total : value);
                request.dParamValues->Add(platform::com::Variant(value), code);
                // One empty value in one region stops the regression for the whole request, but
                // the document is still completed. A GIS name without a definition ends here too.
                if (value.empty()) {
                    request.bRunRegression = false;
                    warnings += "\r\n<WARNING msg=\"Parameter " + texts::Xml(code) +
                                " could not be computed.\"/>";
                }
            }
            // The project's name is used only when the entry is exactly the region's number as
            // text; otherwise the entry's own text stays.
            const std::string name =
                region && std::to_string(region->id) == entry.id ? region->name : entry.id;
            request.dRegionAreas->Add(platform::com::Variant(regionArea), name);
            document += "\r\n" + RegionLine(name, full);
            // Entries are counted, not lines written: one region plus the undefined one makes two,
            // so that region still gets its own document, with the total area.
            if (regions.size() > 1) {
                const bool known =
                    std::any_of(regionDocuments.begin(), regionDocuments.end(),
                                [&](const auto& kept) { return kept.first == name; });
                if (!known)
                    regionDocuments.emplace_back(name, head + "\r\n" + RegionLine(name, single) +
                                                           "\r\n</QRFScenario>\r\n</QRFproject>");
            }
        }
        document += "\r\n</QRFScenario>\r\n</QRFproject>";
        if ((request.iDebug == 1 || request.iDebug == 100) && request.log)
            request.log("ComposeXMLString Returns: " + document);
        // Also true when no entry had a numeric area, because the total starts at "0".
        if (texts::Number(total) == 0)
            request.bRunRegression = false;
        return document;
    } catch (const platform::Error& e) {
        // An error is logged and ends in an empty text. Warnings, region documents and request
        // values added before it stay in place.
        if (request.log)
            request.log("Error in ComposeXMLString: " + e.Description());
    } catch (const std::exception& e) {
        if (request.log)
            request.log(std::string("Error in ComposeXMLString: ") + e.what());
    }
    return {};
}

} // namespace basin::server
