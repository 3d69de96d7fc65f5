/*
 * Builds the lines of the GETPARAMS reply as elements appended to a shared list. The header comes
 * first and leaves Quiverel and STREAMFLOWS open; the caller closes them and writes the STREAMFLOW
 * tags around each body. The body depends on the outcome: an undefined region, a document without
 * a regression result, or a full result, for which the regions come first because their range
 * flags decide the warnings.
 */
#include "basin/server/ParamsReply.h"

#include "basin/server/ParamTexts.h"
#include "platform/com/Variant.h"
#include "platform/outside/QrfProject.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace basin::server
{

namespace
{

namespace texts = ParamTexts;

// Values are escaped here, so callers pass plain text; escaping it beforehand would show the
// entities to the reader.
std::string Quoted(const std::string& text) { return "\"" + texts::Xml(text) + "\""; }

std::string Warning(const std::string& text) { return "<WARNING msg=" + Quoted(text) + "/>"; }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Looks only at direct children and gives an empty node when the parent is empty or nothing
// matches, so calls can be chained without a check.
platform::xml::XmlNode FirstElement(const platform::xml::XmlNode& parent, const std::string& name)
{
    for (auto child = parent ? parent.FirstChild() : platform::xml::XmlNode(); child;
         child = child.NextSibling())
        if (child.NodeType() == platform::xml::XmlNodeType::Element && child.NodeName() == name)
            return child;
    return {};
}

/// The warning lines a document's composition collected, one CR LF before each.
void AppendWarningLines(ReplyLines& lines, const std::string& warnings)
{
    std::size_t start = 0;
    while (start < warnings.size()) {
        auto end = warnings.find("\r\n", start);
        if (end == std::string::npos)
            end = warnings.size();
        // Empty pieces are skipped, so the line break before the first warning adds no blank line:
        // a break, A, a break and B give the two lines A and B.
        if (end > start)
            lines.push_back(warnings.substr(start, end - start));
        start = end + 2;
    }
}

} // namespace

void AppendReplyHeader(ReplyLines& lines, std::int32_t oid, std::int32_t moid,
                       const std::string& drainId, std::int16_t hasOutput,
                       const std::string& stateName)
{
    lines.push_back("<?xml version=\"1.0\"?>");
    lines.push_back("<Quiverel>");
    lines.push_back("<OID>" + std::to_string(oid) + "</OID>");
    lines.push_back("<MOID>" + std::to_string(moid) + "</MOID>");
    lines.push_back("<NERINID>" + texts::Xml(drainId) + "</NERINID>");
    lines.push_back("<HASOUTPUT>" + std::to_string(hasOutput) + "</HASOUTPUT>");
    lines.push_back("<STATE>" + texts::Xml(stateName) + "</STATE>");
    lines.push_back("<STREAMFLOWS>");
}

void AppendUndefinedBody(ReplyLines& lines, const std::string& areaText)
{
    lines.push_back("<REGIONS>");
    lines.push_back("<REGION name=\"Undefined Region\" area=" + Quoted(areaText) + "/>");
    lines.push_back("</REGIONS>");
    lines.push_back("<WARNINGS>");
    lines.push_back(Warning("The selected watershed is entirely in an area for which flow "
                            "equations were not defined."));
    lines.push_back("</WARNINGS>");
}

// Rebuilds the regions from the document made for the regression. If it cannot be parsed or has no
// region, nothing is appended at all, not even an empty REGIONS element.
void AppendNoResultBody(ReplyLines& lines, const std::string& document,
                        const std::string& areaParamCode, const std::string& foldWarning,
                        const std::string& warnings)
{
    auto xml = platform::xml::XmlDocument::Create();
    // The XML declaration is added here, so the document must come without one. The characters are
    // replaced before parsing because parameter codes serve as attribute names, where a percent
    // sign or a comma is not allowed.
    if (!xml->LoadXml("<?xml version=\"1.0\"?>\r\n" + ReplaceReplyCharacters(document)))
        return;
    const auto scenario = FirstElement(xml->DocumentElement(), "QRFScenario");
    std::vector<platform::xml::XmlNode> regions;
    for (auto child = scenario ? scenario.FirstChild() : platform::xml::XmlNode(); child;
         child = child.NextSibling())
        if (child.NodeType() == platform::xml::XmlNodeType::Element &&
            child.NodeName() == "QRFRegion")
            regions.push_back(child);
    if (regions.empty())
        return;
    // The total is taken from the scenario's first attribute by position, whatever its name; in
    // area="102" it is 102.
    const auto scenarioAttributes = scenario.Attributes();
    const std::string total =
        scenarioAttributes.Length() > 0 ? scenarioAttributes.Item(0).NodeValue() : std::string();
    lines.push_back("<REGIONS>");
    for (const auto& region : regions) {
        lines.push_back("<REGION name=" + Quoted(region.GetAttribute("name").value_or("")) +
                        " area=" + Quoted(region.GetAttribute(areaParamCode).value_or("")) + ">");
        lines.push_back("<PARAMETERS>");
        const auto attributes = region.Attributes();
        for (std::int32_t i = 0; i < attributes.Length(); ++i) {
            const auto attribute = attributes.Item(i);
            const std::string name = attribute.NodeName();
            if (name == "name")
                continue;
            // The region's own area stands in its area attribute, while the area parameter shows
            // the scenario's total, since the equations are applied to the whole watershed.
            // Regions of 14.5 and 39.5 would both show 54 here.
            const std::string value = name == areaParamCode ? total : attribute.NodeValue();
            lines.push_back("<PARAMETER name= " + Quoted(name) + " value=" + Quoted(value) + "/>");
        }
        lines.push_back("</PARAMETERS>");
        lines.push_back("</REGION>");
    }
    lines.push_back("</REGIONS>");
    lines.push_back("<WARNINGS>");
    // The fold warning gets the prefix "Warning: " here; the collected lines are already complete
    // elements and go in as they are.
    if (!foldWarning.empty())
        lines.push_back(Warning("Warning: " + foldWarning));
    AppendWarningLines(lines, warnings);
    lines.push_back("</WARNINGS>");
}

// Returns one flag for each region of the scenario, in its order, true when a parameter lies
// outside its limits. The undefined region adds a line but no flag. The request's scenario must be
// set, as it is dereferenced at once.
std::vector<bool> AppendResultRegions(ReplyLines& lines, const ParamsRequest& request,
                                      bool regionUndefined, const std::string& undefinedArea)
{
    std::vector<bool> outOfRange;
    const auto& scenario = *request.pQrfScenario;
    lines.push_back("<REGIONS>");
    for (const auto& entry : scenario.Regions()) {
        const auto& region = *entry.region;
        lines.push_back("<REGION name=" + Quoted(region.name) +
                        " area=" + Quoted(request.dRegionAreas->GetValueString(region.name)) + ">");
        lines.push_back("<PARAMETERS>");
        bool regionOut = false;
        for (const auto& parameter : region.parameters) {
            const std::string value = parameter.label == request.sAreaParamCode
                                          ? platform::com::FormatDouble(scenario.Area())
                                          : request.dParamValues->GetValueString(parameter.label);
            const std::string minimum = platform::com::FormatDouble(parameter.minimum);
            const std::string maximum = platform::com::FormatDouble(parameter.maximum);
            std::string warning;
            // The limits themselves are within the range, and a value that is no number gets no
            // warning. A PREC of 5 with a minimum of 10 gives "below min value 10".
            if (texts::IsNumber(value)) {
                if (texts::Number(value) > parameter.maximum)
                    warning = "above max value " + maximum;
                else if (texts::Number(value) < parameter.minimum)
                    warning = "below min value " + minimum;
            }
            regionOut = regionOut || !warning.empty();
            lines.push_back("<PARAMETER name= " + Quoted(parameter.label) +
                            " value=" + Quoted(value) + " units=" + Quoted(parameter.units) +
                            " min=" + Quoted(minimum) + " max=" + Quoted(maximum) +
                            " warning=" + Quoted(warning) + "/>");
        }
        outOfRange.push_back(regionOut);
        lines.push_back("</PARAMETERS>");
        lines.push_back("</REGION>");
    }
    if (regionUndefined) {
        // The name ends in a blank here, unlike the one in AppendUndefinedBody, so a reader that
        // compares names has to expect both forms.
        lines.push_back("<REGION name=\"Undefined Region \" area=" + Quoted(undefinedArea) + ">");
        lines.push_back("</REGION>");
    }
    lines.push_back("</REGIONS>");
    return outOfRange;
}

void AppendResultWarnings(ReplyLines& lines, bool regionUndefined, const std::string& foldWarning,
                          bool outOfRange)
{
    // A partly undefined watershed takes precedence: its text replaces the fold warning, which is
    // then not written.
    const std::string undefined =
        regionUndefined
            ? "The selected watershed is partly in an area for which flow equations were not "
              "defined. Whole-watershed flow estimates have been provided using the regional "
              "equations that are available for other parts of the watershed.  Weighted flows "
              "were not calculated. Users should be careful to evaluate the applicability of the "
              "provided estimates."
            : foldWarning;
    const std::string range = outOfRange ? "Some parameters are outside the suggested range. "
                                           "Estimates will be extrapolations with unknown errors."
                                         : "";
    lines.push_back("<WARNINGS>");
    // The prefix goes to the first warning only. The range text carries it when it stands alone
    // and goes without it when it follows another.
    if (!undefined.empty()) {
        lines.push_back(Warning("Warning: " + undefined));
        lines.push_back(Warning(range));
    } else if (!range.empty()) {
        lines.push_back(Warning("Warning: " + range));
    }
    lines.push_back("</WARNINGS>");
}

std::string ReplaceReplyCharacters(std::string text)
{
    // The order of the four steps matters. Replacing the percent sign first can create ",_", which
    // the third step shortens before the last one turns the remaining commas into underscores:
    // "A,%" becomes "A_Percent" and not "A__Percent". The second step turns "ft/mi" into
    // "ft_Per_mi".
    text = ReplaceAll(std::move(text), "%", "_Percent");
    text = ReplaceAll(std::move(text), "ft/", "ft_Per_");
    text = ReplaceAll(std::move(text), ",_", "_");
    return ReplaceAll(std::move(text), ",", "_");
}

} // namespace basin::server
