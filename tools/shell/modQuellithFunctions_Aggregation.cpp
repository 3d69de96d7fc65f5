// Global watershed aggregation.
#include "basin/common/GlobalAggregation.h"
#include "basin/params/IWshParamOp.h"
#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/WhereClause.h"
#include "platform/xml/XmlNode.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modUtilsGeneral.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace tools::shell::modQuellithFunctions
{

namespace gdb = platform::gdb;
using basin::params::AsVariant;
using basin::params::FeatureOf;
using basin::params::IWshParamOp;
using basin::params::Trim;
using basin::params::Upper;
using framework::common::dCollection;
using platform::com::Variant;

namespace
{

// The line break goes before the text, not after it, so messages from successive calls stay apart
// and the first one also starts with a break.
void AddMessage(std::string& strMsg, const std::string& message) { strMsg += "\r\n" + message; }

/// The object ids of a comma list; nothing when an item is not a whole number.
std::optional<std::vector<std::int64_t>> ParseOids(const std::string& list)
{
    // Stays empty for a list that holds nothing but blanks and commas. That differs from the
    // nullopt given for a bad item.
    std::vector<std::int64_t> oids;
    std::size_t start = 0;
    // The test is <= so that the text after the last comma is still read. For "1, 2" (size 4) the
    // passes start at 0 and 2, and the next start of 5 ends the loop.
    while (start <= list.size()) {
        // When no comma is left, find gives npos. The min turns that into the end of the list,
        // which keeps the substr length right and lets start pass the end.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = Trim(std::string_view(list).substr(start, comma - start));
        if (!item.empty()) {
            std::int64_t value = 0;
            const auto [end, error] =
                std::from_chars(item.data(), item.data() + item.size(), value);
            // Both tests are needed: the error code catches text without digits and values beyond
            // 64 bits, while the end pointer catches trailing characters. "12a" parses as 12 but
            // stops before the "a", so the whole list is refused.
            if (error != std::errc() || end != item.data() + item.size())
                return std::nullopt;
            oids.push_back(value);
        }
        start = comma + 1;
    }
    return oids;
}

// Turns the keyed collection back into plain rows. It expects the keys "1" to Count() without
// gaps, as AggregateGlobalParameters assigns them, and drops entries from which FeatureOf yields
// no row.
std::vector<std::shared_ptr<gdb::Row>> UnitsOf(const dCollection& units)
{
    std::vector<std::shared_ptr<gdb::Row>> rows;
    for (std::int32_t i = 1; i <= units.Count(); ++i)
        if (auto row = FeatureOf(units.GetValue(std::to_string(i))))
            rows.push_back(row);
    return rows;
}

// Separates an absent attribute from an empty one: both return an empty string, but present is
// true just for the latter. Each call overwrites present, so a caller has to use it before reading
// the next attribute.
std::string Attribute(const platform::xml::XmlNode& node, std::string_view name, bool& present)
{
    const auto value = node.GetAttribute(name);
    present = value.has_value();
    return value.value_or(std::string());
}

} // namespace

// Gives null for a blank name and also when creation throws a standard exception, so the caller
// has one "not found" case to handle and a bad name in one rule does not end the whole
// aggregation.
platform::com::ObjectPtr CreateObjectByProgID(const std::string& sProgID)
{
    try {
        if (Trim(sProgID).empty())
            return nullptr;
        return platform::com::CreateObject(Trim(sProgID));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Unpacks the units and hands the work on. The local watershed's share of the range is not passed
// as a row here; the parameter definitions in cQvFields go along instead.
std::int16_t AggregateRangeParameter(const dCollection& dUnits, gdb::Row& pGlobalFeature,
                                     framework::QvFields& cQvFields,
                                     const std::string& sInputField1,
                                     const std::string& sInputField2,
                                     const std::string& sOutputField)
{
    return basin::common::GlobalAggregation::AggregateRangeParameter(
        UnitsOf(dUnits), pGlobalFeature, cQvFields, sInputField1, sInputField2, sOutputField);
}

// Here the local feature goes in beside the units, because its own value counts in the statistic.
// With no units the result rests on the local value alone.
std::int16_t AggregateStatisticParameter(const dCollection& dUnits, gdb::Row& pLocalFeature,
                                         gdb::Row& pGlobalFeature, const std::string& sInputField,
                                         const std::string& sOutputField,
                                         const std::string& sWeightedField,
                                         const std::string& sOperation)
{
    return basin::common::GlobalAggregation::AggregateStatisticParameter(
        UnitsOf(dUnits), pLocalFeature, pGlobalFeature, sInputField, sOutputField, sWeightedField,
        sOperation);
}

// Fills the supporting data with the upstream units, then applies each configured rule to the
// global feature. A return of 1 means the run was stopped; 0 can still come with messages about
// single parameters, so callers need to read strMsg as well.
std::int16_t AggregateGlobalParameters(framework::QvFields& cQvFields,
                                       std::shared_ptr<gdb::Row> pGlobalFeature,
                                       std::shared_ptr<gdb::Row> pLocalFeature,
                                       const std::string& sOIDs, gdb::FeatureClass& pUnitClass,
                                       framework::QvLayer& pGlobalLayer,
                                       framework::QvLayer& pUnitLayer, std::string& strMsg,
                                       dCollection& dSupportingData)
{
    try {
        // Stays empty when sOIDs is blank. The rules are then still applied, and RELATEDHUCSDCOL
        // is not set in the supporting data.
        auto units = std::make_shared<dCollection>();
        if (!Trim(sOIDs).empty()) {
            const auto oids = ParseOids(sOIDs);
            if (!oids) {
                AddMessage(strMsg, "Global computation was not performed for global watershed " +
                                       std::to_string(pGlobalFeature ? pGlobalFeature->OID() : -1) +
                                       ". The upstream HUCs " + sOIDs +
                                       " are not a list of object ids.");
                // Stopping here means that text which is not a list of numbers does not get as far
                // as the query.
                return 1;
            }
            std::vector<Variant> ids;
            for (std::int64_t oid : *oids)
                ids.emplace_back(static_cast<double>(oid));
            const auto filter =
                gdb::QueryFilter::Where(gdb::Where::In(pUnitClass.OIDFieldName(), ids));
            auto cursor = pUnitClass.Search(&filter, false);
            // The counter supplies the 1-based keys that UnitsOf walks through and also shows
            // whether the query matched anything.
            std::int32_t count = 0;
            while (auto unit = cursor->NextRow())
                units->Add(AsVariant(unit), std::to_string(++count));
            if (count == 0) {
                AddMessage(strMsg, "Global computation was not performed for global watershed " +
                                       std::to_string(pGlobalFeature ? pGlobalFeature->OID() : -1) +
                                       ". No upstreams HUCs found in layer " + pUnitLayer.Alias() +
                                       " with OIDs in " + sOIDs + ".");
                return 1;
            }
            // Set before the feature checks below, so a caller that passes no global feature still
            // gets the related units back, with a return of 0. Custom operations receive this same
            // collection later.
            dSupportingData.SetValue(Variant(units), "RELATEDHUCSDCOL");
        }
        if (!pGlobalFeature)
            return 0;
        // The throw is caught at the end of this function, so a missing local feature reaches the
        // caller as a return of 1.
        if (!pLocalFeature)
            throw platform::Error(platform::errors::kInvalidArgument, "AggregateGlobalParameters",
                                  "The local watershed feature is missing.");

        auto& context = Quellith9Context::Instance();
        // Remains an empty node when there is no work manager, so that case and a configuration
        // without the GlobalParameter node end in the same message.
        platform::xml::XmlNode definitions;
        if (context.pProgWorkMgr) {
            std::string config = context.sConfigName;
            definitions = context.pProgWorkMgr->GetFunctionParamNode(
                config, "GlobalPointDelineation", "GlobalParameter", "");
        }
        if (!definitions) {
            AddMessage(strMsg, "GlobalParameter not defined for GlobalPointDelineation.");
            return 1;
        }

        // Upper-cased tags of the required parameters that some rule addresses. The pass after the
        // loop compares against it to find parameters without a rule.
        std::set<std::string> defined;
        for (auto child = definitions.FirstChild(); child; child = child.NextSibling()) {
            // Comments and text between the rules are nodes too, and carry no attributes to read.
            if (child.NodeType() != platform::xml::XmlNodeType::Element)
                continue;
            bool present = false;
            const std::string inputField = Attribute(child, "InputField", present);
            // An input counts as missing when the rule names it and the unit layer lacks it. A
            // rule that leaves the attribute out passes, as a RANGE rule does, which names
            // InputField1 and InputField2 instead.
            const bool inputMissing = present && pUnitClass.FindField(inputField) < 0;
            const std::string inputField1 = Attribute(child, "InputField1", present);
            const std::string inputField2 = Attribute(child, "InputField2", present);
            const bool input2Missing = present && pUnitClass.FindField(inputField2) < 0;
            const std::string weightedField = Attribute(child, "WeightedField", present);
            const bool weightMissing = present && pUnitClass.FindField(weightedField) < 0;
            const std::string outputAttribute = Attribute(child, "OutputField", present);
            const std::string operationText = Attribute(child, "Operation", present);
            const std::string customName = Attribute(child, "CUSTOPNAME", present);

            // The rule's text is first taken as a tag of the global layer and replaced by that
            // field's real name. If the layer has no such tag, the text itself serves as the field
            // name.
            std::string outputField = outputAttribute;
            if (auto field = pGlobalLayer.Fields()
                                 ? pGlobalLayer.Fields()->GetQvFieldByTagName(outputAttribute)
                                 : nullptr)
                outputField = field->Name();
            else if (cQvFields.GetQvFieldByName(outputAttribute))
                AddMessage(strMsg, "OutputField " + outputAttribute + " not found in layer " +
                                       pGlobalLayer.Name() + ".");

            const auto parameter = cQvFields.GetQvFieldByTagName(outputField);
            // Rules for parameters that were not asked for are passed over without a message, so
            // one configuration can serve different selections.
            if (!parameter || !parameter->Required())
                continue;
            // Recorded before the checks and the computation. A rule that fails further down thus
            // gets its own message and is not reported again as undefined.
            defined.insert(Upper(parameter->TagName()));

            const std::string operation = Upper(Trim(operationText));
            // EQUAL reads its input from the local feature and CUSTTYPE does not use InputField,
            // so for these two a field absent from the unit layer is no obstacle.
            if (inputMissing && operation != "EQUAL" && operation != "CUSTTYPE") {
                AddMessage(strMsg, "InputField " + inputField + " not found in layer " +
                                       pUnitLayer.Name() + ".");
                continue;
            }
            if (input2Missing) {
                AddMessage(strMsg, "InputField2 " + inputField2 + " not found in layer " +
                                       pUnitLayer.Name() + ".");
                continue;
            }
            if (weightMissing) {
                AddMessage(strMsg, "WeightedField " + weightedField + " not found in layer " +
                                       pUnitLayer.Name() + ".");
                continue;
            }

            // Starts as a failure, so a branch that cannot compute just leaves it alone and the
            // general failure message follows, in addition to any specific one.
            std::int16_t result = -1;
            if (operation == "RANGE") {
                result = AggregateRangeParameter(*units, *pGlobalFeature, cQvFields, inputField1,
                                                 inputField2, outputField);
            } else if (operation == "EQUAL") {
                // The positions are looked up in each row's own field list, since the two rows
                // need not share a layout. If either field is absent, result stays -1.
                const int out = pGlobalFeature->GetFields().FindField(outputField);
                const int in = pLocalFeature->GetFields().FindField(inputField);
                if (out >= 0 && in >= 0) {
                    pGlobalFeature->SetValue(out, pLocalFeature->Value(in));
                    result = 0;
                }
            } else if (operation == "CUSTTYPE") {
                const int out = pGlobalFeature->GetFields().FindField(outputField);
                if (out >= 0) {
                    if (Trim(customName).empty()) {
                        AddMessage(strMsg, "Custom operation CUSTOPNAME not defined in the XML for "
                                           "the parameter " +
                                               outputField +
                                               ". This parameter will not be computed.");
                    } else if (auto object = CreateObjectByProgID(customName); !object) {
                        AddMessage(strMsg, "Custom operation " + customName +
                                               " used to compute parameter " + outputField +
                                               " not found. This parameter will not be computed.");
                    } else {
                        auto custom = std::dynamic_pointer_cast<IWshParamOp>(object);
                        // An object that exists but lacks the interface ends the whole run with 1,
                        // unlike a name that cannot be created, which costs just this parameter.
                        // Values stored by earlier rules remain.
                        if (!custom)
                            throw platform::Error(platform::errors::kTypeMismatch,
                                                  "AggregateGlobalParameters",
                                                  "The custom operation " + customName +
                                                      " is not a watershed-parameter operation.");
                        // The operation gets its inputs through the supporting data and leaves its
                        // answer in the parameter's Value. A success with a blank value counts as
                        // computed but leaves the output field as it was.
                        result = custom->GetGlobalParameter(*parameter, nullptr, nullptr, nullptr,
                                                            dSupportingData);
                        // A failed operation's value may be stale: only a success is written.
                        if (result == 0 && !Trim(parameter->Value()).empty())
                            pGlobalFeature->SetValue(out, Variant(parameter->Value()));
                    }
                }
            } else if (operation == "WEIGHTEDAVERAGE" ||
                       modUtilsGeneral::StatisticCodeOf(operation)) {
                // The operation name has already been trimmed and upper-cased, so " average " in
                // the configuration arrives as AVERAGE. WEIGHTEDAVERAGE is tested by name, next to
                // the names StatisticCodeOf knows.
                result =
                    AggregateStatisticParameter(*units, *pLocalFeature, *pGlobalFeature, inputField,
                                                outputField, weightedField, operation);
            } else {
                AddMessage(strMsg, "Operation " + operationText + " for OutputField " +
                                       outputAttribute + " is not recognised.");
                // Skips the general failure text below, whose advice about fields and weights
                // would not fit an unknown operation.
                continue;
            }
            if (result != 0) {
                AddMessage(strMsg,
                           "Computation of parameter " + outputField +
                               " failed during the global aggregation. Check that all the fields "
                               "used for the aggregation exist and are populated.\r\nNote: If you "
                               "are performing a weighted average, you need to also select the "
                               "parameter used as weight (e.g. AREA2MI).");
            } else {
                // Stored after each successful rule, so a later rule that throws does not undo the
                // values already computed.
                pGlobalFeature->Store();
            }
        }
        for (const auto& field : cQvFields) {
            // Both sides are upper-cased, so a tag that differs just in case still counts as
            // defined.
            if (field->Required() && !defined.contains(Upper(field->TagName())))
                AddMessage(strMsg, "Parameter " + field->TagName() +
                                       " not defined in XML for aggregation.");
        }
        return 0;
    } catch (const std::exception&) {
        // The exception's text is dropped; strMsg keeps what was added before the throw.
        return 1;
    }
}

} // namespace tools::shell::modQuellithFunctions
