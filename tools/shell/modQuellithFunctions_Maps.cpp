// Map, layer and field procedures, and the statistics over selections and related features.
#include "framework/QvUtilsGen.h"
#include "framework/clsFilterShpWs.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/GraphicsContainer.h"
#include "platform/host/Map.h"
#include "platform/host/Symbol.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/ui/Control.h"
#include "platform/ui/DialogRequests.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modUtilsGeneral.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <set>

namespace tools::shell::modQuellithFunctions
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using framework::common::dCollection;
using platform::com::Variant;

namespace
{

// The detour through unsigned char is needed because toupper is undefined for negative values,
// which a plain char can hold for non-ASCII bytes. The text is converted byte by byte.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Strips qualifiers in front of the last dot, so that names compare equal with or without them:
// "main.hydro.Streams" and "streams" both give "STREAMS".
std::string BaseName(const std::string& name)
{
    const auto dot = name.rfind('.');
    return Upper(dot == std::string::npos ? name : name.substr(dot + 1));
}

std::string Description(std::exception_ptr error)
{
    return framework::common::ErrorHandling::TrappedError(error).Description();
}

bool IsFeatureLayer(const host::Layer& layer) { return layer.Kind() == host::LayerKind::Feature; }

// A layer whose data cannot be opened gives an empty alias instead of an exception, so one broken
// layer does not stop the search through the map.
std::string AliasOf(const host::Layer& layer)
{
    try {
        return Upper(FeatureClassOfLayer(layer)->AliasName());
    } catch (const std::exception&) {
        return {};
    }
}

/// The feature layers of the map: group members first, then the top-level layer itself.
template <class Visit> void ForEachFeatureLayer(const host::Map& map, Visit&& visit)
{
    // Groups are opened one level deep: a group inside a group is not a feature layer and is
    // passed over together with its members.
    for (const auto& layer : map.Layers()) {
        if (layer->Kind() == host::LayerKind::Group)
            for (const auto& member : layer->Members())
                if (IsFeatureLayer(*member))
                    visit(*member);
        if (IsFeatureLayer(*layer))
            visit(*layer);
    }
}

// Skips a name already present and numbers the others from "1" upwards in order of arrival.
// KeepCommonFieldNames depends on these keys.
void AddName(dCollection& names, const std::string& name)
{
    if (!names.bValueExist(name, false))
        names.Add(Variant(name), std::to_string(names.Count() + 1));
}

/// The values (and weights) of a field over a row sequence, Null ones left out.
struct Gathered {
    // Starts with one empty entry at index 0, so the gathered values count from 1. Statistic
    // relies on that placeholder and subtracts it from the size.
    std::vector<Variant> values{Variant()};
    double products = 0.0;
    double weights = 0.0;
};

// Works in two ways: without a weight field the value is appended to the list, with one only the
// two sums grow. A row where either the value or its weight is Null adds to neither sum, so the
// average is not pulled towards zero.
void Gather(const gdb::Row& row, const std::string& field, const std::string* weightField,
            Gathered& gathered)
{
    const Variant value = row.Value(field);
    if (!weightField) {
        if (!value.IsNull())
            gathered.values.push_back(value);
        return;
    }
    const Variant weight = row.Value(*weightField);
    if (value.IsNull() || weight.IsNull())
        return;
    gathered.products += value.ToDouble() * weight.ToDouble();
    gathered.weights += weight.ToDouble();
}

std::vector<std::shared_ptr<gdb::Row>> SelectedFeatures(const host::Layer& layer)
{
    std::vector<std::shared_ptr<gdb::Row>> rows;
    // Returns before the class is opened, which also keeps an empty id list out of the In filter
    // below.
    if (layer.Selection().empty())
        return rows;
    auto featureClass = FeatureClassOfLayer(layer);
    std::vector<Variant> ids;
    for (std::int64_t oid : layer.Selection())
        ids.emplace_back(static_cast<double>(oid));
    // Rows come back in cursor order, not in the order of the selection, and selected ids that no
    // longer exist are simply absent.
    const auto filter = gdb::QueryFilter::Where(gdb::Where::In(featureClass->OIDFieldName(), ids));
    auto cursor = featureClass->Search(&filter, false);
    while (auto row = cursor->NextRow())
        rows.push_back(row);
    return rows;
}

// The count passed on leaves out the placeholder: the values 4 and 6 make a vector of three
// entries and a count of 2. With nothing gathered the count is 0, and GetArrayStatistic decides
// the result.
double Statistic(Gathered& gathered, std::int32_t code)
{
    return modUtilsGeneral::GetArrayStatistic(
        gathered.values, static_cast<std::int32_t>(gathered.values.size() - 1), code);
}

} // namespace

void DeleteNamedElements(host::GraphicsContainer& pContainer, const std::string& sName)
{
    try {
        pContainer.DeleteElementsNamed(sName);
    } catch (...) {
        platform::ui::MsgBox("error" + Description(std::current_exception()));
    }
}

void NameGraphicElement(host::GraphicElement& pElement, const std::string& sName)
{
    pElement.name = sName;
}

// Accepts a plain name or "group:layer". Names are compared without case, and layer names also
// without their qualifiers. Returns null when nothing matches, and also after a failure, which is
// shown in a message box.
std::shared_ptr<host::Layer> GetLayerByName(const host::Map& pMap, const std::string& sName)
{
    try {
        const auto colon = sName.find(':');
        std::shared_ptr<host::Layer> remembered;
        if (colon == std::string::npos) {
            const std::string wanted = BaseName(sName);
            for (const auto& layer : pMap.Layers()) {
                if (layer->Kind() == host::LayerKind::Group) {
                    // A group is matched by its full name, dots included, and is returned at once,
                    // ahead of a top-level layer of the same name.
                    if (Upper(layer->Name()) == Upper(sName))
                        return layer;
                    for (const auto& member : layer->Members())
                        if (BaseName(member->Name()) == wanted) {
                            // Leaves the loop over this group alone; the search goes on, so a
                            // match in a later group replaces this one. Within one group the first
                            // match counts.
                            remembered = member;
                            break;
                        }
                }
            }
            // A top-level layer takes precedence over a member of a group, so the remembered
            // member is returned only after this loop finds nothing.
            for (const auto& layer : pMap.Layers())
                if (BaseName(layer->Name()) == wanted)
                    return layer;
            return remembered;
        }
        const std::string group = Upper(sName.substr(0, colon));
        std::string rest = sName.substr(colon + 1);
        // Anything after a second colon is dropped: "Hydro:main.Streams:x" is searched as layer
        // "STREAMS" in group "HYDRO".
        rest = rest.substr(0, rest.find(':'));
        const std::string wanted = BaseName(rest);
        for (const auto& layer : pMap.Layers()) {
            // Several groups may bear the wanted name. All of them are searched, and the last one
            // with a match provides the result.
            if (layer->Kind() != host::LayerKind::Group || Upper(layer->Name()) != group)
                continue;
            for (const auto& member : layer->Members())
                if (BaseName(member->Name()) == wanted) {
                    remembered = member;
                    break;
                }
        }
        return remembered;
    } catch (...) {
        platform::ui::MsgBox(Description(std::current_exception()));
        return nullptr;
    }
}

// Finds a layer by the alias of the class it shows, whatever the layer itself is called. The class
// of each candidate has to be opened for this, so a search costs up to one open per feature layer.
// A top-level layer ends the search at once, while a group member is kept as second choice.
std::shared_ptr<host::Layer> GetFeatureLayerByClassName(const host::Map& pMap,
                                                        const std::string& sClassName)
{
    try {
        const std::string wanted = Upper(sClassName);
        std::shared_ptr<host::Layer> remembered;
        for (const auto& layer : pMap.Layers()) {
            if (layer->Kind() == host::LayerKind::Group) {
                for (const auto& member : layer->Members())
                    if (IsFeatureLayer(*member) && AliasOf(*member) == wanted) {
                        remembered = member;
                        break;
                    }
            }
            if (IsFeatureLayer(*layer) && AliasOf(*layer) == wanted)
                return layer;
        }
        return remembered;
    } catch (...) {
        platform::ui::MsgBox(Description(std::current_exception()));
        return nullptr;
    }
}

// Records the present setting under the layer's name and then makes the layer selectable.
// RestoreLayerSelectability looks the setting up by the same name, so layers must not be renamed
// between the two calls.
void SaveLayerSelectability(const host::Map& pMap, dCollection& dRecord)
{
    ForEachFeatureLayer(pMap, [&](host::Layer& layer) {
        dRecord.Add(Variant(layer.Selectable()), layer.Name());
        layer.SetSelectable(true);
    });
}

void RestoreLayerSelectability(const host::Map& pMap, const dCollection& dRecord)
{
    ForEachFeatureLayer(pMap, [&](host::Layer& layer) {
        const Variant recorded = dRecord.GetValue(layer.Name());
        // A layer without a recorded value, such as one added to the map since, keeps its present
        // setting.
        if (!recorded.IsEmpty() && !recorded.IsNull())
            layer.SetSelectable(recorded.ToBoolean());
    });
}

std::int32_t GetNumericFieldNames(const gdb::Table& pTable, dCollection& dNames)
{
    try {
        for (const auto& field : pTable.GetFields()) {
            const int type = static_cast<int>(field.type);
            // The types are compared by number, so this test depends on the order of the field
            // type enumeration. Fields with a domain are left out, as their numbers stand for
            // coded or restricted values.
            if (type >= 0 && type <= 3 && field.domainName.empty())
                AddName(dNames, field.name);
        }
    } catch (const std::exception&) {
        // Stops at the first failure with what was gathered.
    }
    return 0;
}

std::int32_t GetIntegerFieldNames(const gdb::Table& pTable, dCollection& dNames)
{
    try {
        for (const auto& field : pTable.GetFields()) {
            const int type = static_cast<int>(field.type);
            // Unlike in GetNumericFieldNames, fields with a domain are accepted here.
            if (type == 0 || type == 1)
                AddName(dNames, field.name);
        }
    } catch (const std::exception&) {
        // Stops at the first failure with what was gathered.
    }
    return 0;
}

// Removes the names that at least one of the tables lacks; with no tables all names stay. The
// collection must be keyed "1", "2" and so on, as the two procedures above fill it.
std::int32_t KeepCommonFieldNames(const std::vector<std::shared_ptr<gdb::Table>>& dTables,
                                  dCollection& dNames)
{
    try {
        // Read once before the loop, since removals lower the count while the later keys still
        // have to be visited.
        const std::int32_t count = dNames.Count();
        for (std::int32_t i = 1; i <= count; ++i) {
            const std::string key = std::to_string(i);
            const std::string name = dNames.GetValueString(key);
            if (name.empty())
                continue;
            for (const auto& table : dTables)
                if (table->FindField(name) < 0) {
                    dNames.RemoveByKey(key);
                    // One table without the field settles the matter; going on could try to remove
                    // the same key again.
                    break;
                }
        }
    } catch (const std::exception&) {
        // Stops at the first failure with what was kept.
    }
    return 0;
}

// Computes the statistic over the selected features alone. An empty selection is not an error here
// but a statistic over zero values. dResult is left untouched when the procedure fails.
std::int32_t GetSelectionStatistic(std::int32_t lStatCode, const host::Layer& pLayer,
                                   const std::string& sField, double& dResult)
{
    try {
        Gathered gathered;
        for (const auto& row : SelectedFeatures(pLayer))
            Gather(*row, sField, nullptr, gathered);
        dResult = Statistic(gathered, lStatCode);
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

std::int32_t GetSelectionWeightedAverage(const host::Layer& pLayer, const std::string& sField,
                                         const std::string& sWeightField, double& dResult)
{
    try {
        Gathered gathered;
        for (const auto& row : SelectedFeatures(pLayer))
            Gather(*row, sField, &sWeightField, gathered);
        // The values 10 and 20 with weights 1 and 3 give 70 / 4 = 17.5. With no usable rows, or
        // weights that add up to zero, dResult keeps the caller's value and the result is still 0,
        // so the caller should set it beforehand.
        if (gathered.weights != 0.0)
            dResult = gathered.products / gathered.weights;
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

namespace
{

/// Visits every object related to each feature through the relationship classes of which one
/// end's map layer is named relatedLayer (both ends must have a layer in the map).
template <class Visit>
void ForEachRelated(const host::Map& map, const std::vector<std::shared_ptr<gdb::Row>>& features,
                    const std::string& relatedLayer, Visit&& visit)
{
    // The wanted name is compared with layer names, while the layers themselves are found through
    // the class aliases of the relationship.
    const std::string wanted = Upper(relatedLayer);
    for (const auto& feature : features) {
        for (const auto& relationship : feature->GetTable()->RelationshipClasses()) {
            const auto origin =
                GetFeatureLayerByClassName(map, relationship->OriginClass()->AliasName());
            const auto destination =
                GetFeatureLayerByClassName(map, relationship->DestinationClass()->AliasName());
            // A relationship with one end missing from the map is passed over, even if the other
            // end is the wanted layer.
            if (!origin || !destination)
                continue;
            if (Upper(origin->Name()) != wanted && Upper(destination->Name()) != wanted)
                continue;
            // Objects are not checked for repeats: one related to two of the features is visited
            // twice and counts twice in a statistic.
            for (const auto& related : relationship->RelatedObjects(*feature))
                visit(*related);
        }
    }
}

} // namespace

// Starts from the selected features of pLayer but takes the field from the objects related to
// them, so sField has to exist in the related class.
std::int32_t GetRelatedStatistic(const host::Map& pMap, std::int32_t lStatCode,
                                 const host::Layer& pLayer, const std::string& sRelatedLayer,
                                 const std::string& sField, double& dResult)
{
    try {
        Gathered gathered;
        ForEachRelated(pMap, SelectedFeatures(pLayer), sRelatedLayer, [&](const gdb::Row& related) {
            Gather(related, sField, nullptr, gathered);
        });
        dResult = Statistic(gathered, lStatCode);
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

// Both the value and the weight are read from the related objects, not from the selected features.
// As with the selection, a weight sum of zero leaves dResult as it was.
std::int32_t GetRelatedWeightedAverage(const host::Map& pMap, const host::Layer& pLayer,
                                       const std::string& sRelatedLayer, const std::string& sField,
                                       const std::string& sWeightField, double& dResult)
{
    try {
        Gathered gathered;
        ForEachRelated(pMap, SelectedFeatures(pLayer), sRelatedLayer, [&](const gdb::Row& related) {
            Gather(related, sField, &sWeightField, gathered);
        });
        if (gathered.weights != 0.0)
            dResult = gathered.products / gathered.weights;
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

// Writes the same value into one field of all related objects. Each row is stored by itself and no
// edit scope is opened here, so a caller that wants a single operation has to open one around the
// call.
std::int32_t SetRelatedFeaturesValue(const host::Map& pMap, gdb::Row& pFeature,
                                     const std::string& sRelatedLayer, std::int16_t lFieldIndex,
                                     double dValue)
{
    try {
        // An index of zero or below counts as "no field": nothing is written and the call
        // succeeds.
        if (lFieldIndex <= 0)
            return 0;
        // ForEachRelated works on shared rows and the caller gave a plain reference, so the
        // feature is fetched again by its id.
        auto feature = pFeature.GetTable()->GetRow(pFeature.OID());
        ForEachRelated(pMap, {feature}, sRelatedLayer, [&](const gdb::Row& related) {
            // The visitor receives a read-only row; a second one is fetched to be changed and
            // stored.
            auto row = related.GetTable()->GetRow(related.OID());
            row->SetValue(lFieldIndex, Variant(dValue));
            row->Store();
        });
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

// Builds the element and returns it by value; adding it to a container is left to the caller. A
// failure, including a geometry of another type, is shown in a message box and gives an empty
// optional.
std::optional<host::GraphicElement>
CreatePolygonElement(const platform::geometry::Geometry& pPolygon, std::int32_t lOutLineStyle,
                     double lOutLineWidth, std::int32_t pColorOutLine, std::int32_t lFillStyle,
                     std::int32_t pColorFill)
{
    try {
        if (pPolygon.Type() != platform::geometry::GeometryType::Polygon)
            throw platform::Error(platform::errors::kInvalidArgument, "CreatePolygonElement",
                                  "The geometry is not a polygon.");
        auto outline = std::make_shared<host::Symbol>();
        outline->kind = host::SymbolKind::Line;
        outline->style = lOutLineStyle;
        outline->width = lOutLineWidth;
        outline->color = host::Color::FromRgb(pColorOutLine);
        auto fill = std::make_shared<host::Symbol>();
        fill->kind = host::SymbolKind::Fill;
        fill->style = lFillStyle;
        fill->color = host::Color::FromRgb(pColorFill);
        // The outline hangs on the fill symbol, which shares ownership of it, so the element
        // carries the one symbol.
        fill->outline = outline;
        host::GraphicElement element;
        element.kind = host::ElementKind::Polygon;
        element.symbol = fill;
        std::vector<std::vector<host::MapPoint>> rings;
        for (const auto& ring : pPolygon.Parts()) {
            // The reference stays valid only until the next ring is added, because the outer
            // vector may then move its entries; it is taken anew for each ring.
            auto& points = rings.emplace_back();
            for (const auto& point : ring)
                points.push_back({point.x, point.y});
        }
        host::SetParts(element, rings);
        return element;
    } catch (...) {
        platform::ui::MsgBox("Failed in calling CreatePolygonElement:" +
                             Description(std::current_exception()));
        return std::nullopt;
    }
}

// Lets the user pick a data folder. sLocation is both the starting folder and, after a choice, the
// folder around the chosen object; sPath and pWorkspace describe the choice itself.
std::int32_t BrowseForDataPath(std::intptr_t hParentHwnd, std::string& sLocation,
                               std::string& sPath, const std::string& sTitle,
                               std::shared_ptr<gdb::Workspace>& pWorkspace)
{
    try {
        platform::ui::BrowseRequest request;
        request.title = sTitle;
        request.startLocation = sLocation;
        request.owner = hParentHwnd;
        request.filters.push_back(std::make_shared<framework::clsFilterShpWs>());
        const auto picked = platform::ui::ActiveDriver().Browse(request);
        // Cancelling returns 0 like a success and changes none of the output arguments, so the
        // caller cannot tell the two apart by the number.
        if (!picked || picked->objects.empty() || picked->objects.front().fullName.empty())
            return 0;
        const auto& object = picked->objects.front();
        sPath = object.name;
        const auto at = object.fullName.find(object.name);
        // Cuts the name off the full path: with "/data/hydro" and "hydro" the position is 6 and
        // the location becomes "/data/". A name that does not occur in the path gives an empty
        // location.
        sLocation = at == std::string::npos ? std::string() : object.fullName.substr(0, at);
        pWorkspace = Quellith9Context::Instance().Utils().SetFeatureShapeWorkspace(object.fullName);
        if (!pWorkspace)
            throw platform::Error(platform::errors::kNotFound, "BrowseForDataPath",
                                  "The folder " + object.fullName + " is not a data folder.");
        // The path of the opened workspace replaces the object's name. A separator is added if it
        // is missing, so callers can append a file name directly.
        sPath = pWorkspace->PathName();
        if (sPath.empty() || (sPath.back() != '/' && sPath.back() != '\\'))
            sPath += '/';
        return 0;
    } catch (...) {
        // After a failure the caller finds no path and no workspace, not a half-filled pair;
        // sLocation may already hold the new folder.
        sPath.clear();
        pWorkspace.reset();
        return TrappedNumber(std::current_exception());
    }
}

namespace
{

/// The alias of a class of the network, which knows its classes by name only: read from a
/// feature layer of the map on a class of that name in the network's feature dataset; the name
/// itself when no layer shows it.
std::string NetworkClassAlias(const platform::network::GeometricNetwork& network,
                              const host::Map& map, const std::string& className)
{
    std::string alias;
    ForEachFeatureLayer(map, [&](host::Layer& layer) {
        // The walk over the layers cannot be stopped from inside, so once an alias is found the
        // remaining layers are skipped without opening their data.
        if (!alias.empty())
            return;
        try {
            const auto featureClass = FeatureClassOfLayer(layer);
            // The class name alone is not enough, since another dataset may hold a class of the
            // same name; the feature dataset has to match as well.
            if (featureClass && BaseName(featureClass->Name()) == BaseName(className) &&
                Upper(featureClass->FeatureDatasetName()) == Upper(network.FeatureDatasetName()))
                alias = featureClass->AliasName();
        } catch (const std::exception&) {
            // a layer whose data cannot be opened shows no class
        }
    });
    // Falls back to the class name, which still works as an alias where the two are the same.
    return alias.empty() ? className : alias;
}

} // namespace

// Adds the layers of the network classes of one feature type to the list, by layer name and not by
// class name. Classes without a layer are left out. The list is not emptied first, and exceptions
// reach the caller, as nothing is trapped here.
std::int32_t FillNetworkLayerList(const platform::network::GeometricNetwork& pNetwork,
                                  const host::Map& pMap, std::int32_t lFeatureType,
                                  platform::ui::Control& lstLayers)
{
    for (const auto& networkClass : pNetwork.Classes()) {
        if (static_cast<std::int32_t>(networkClass.featureType) != lFeatureType)
            continue;
        const std::string alias = NetworkClassAlias(pNetwork, pMap, networkClass.name);
        if (auto layer = GetFeatureLayerByClassName(pMap, alias))
            lstLayers.AddItem(layer->Name());
    }
    return 0;
}

std::int32_t GetRowSetStatistic(std::int32_t lStatCode,
                                const std::vector<std::shared_ptr<gdb::Row>>& pRows,
                                const std::string& sField, double& dResult)
{
    try {
        // An empty set is an error here, unlike an empty selection in GetSelectionStatistic. A set
        // whose values are all Null passes this check and yields a statistic over zero values.
        if (pRows.empty())
            throw platform::Error(platform::errors::kInvalidArgument, "GetRowSetStatistic",
                                  "The set of rows is empty.");
        Gathered gathered;
        for (const auto& row : pRows)
            Gather(*row, sField, nullptr, gathered);
        dResult = Statistic(gathered, lStatCode);
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

std::int32_t GetRowSetWeightedAverage(const std::vector<std::shared_ptr<gdb::Row>>& pRows,
                                      const std::string& sField, const std::string& sWeightField,
                                      double& dResult)
{
    try {
        // Refuses an empty set, but rows whose weights add up to zero still return 0 and leave
        // dResult unchanged.
        if (pRows.empty())
            throw platform::Error(platform::errors::kInvalidArgument, "GetRowSetWeightedAverage",
                                  "The set of rows is empty.");
        Gathered gathered;
        for (const auto& row : pRows)
            Gather(*row, sField, &sWeightField, gathered);
        if (gathered.weights != 0.0)
            dResult = gathered.products / gathered.weights;
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

// Follows the links between features breadth first and selects all it reaches, the start included.
// Take features with id 1, 2 and 3, where 1 and 2 have 3 as their next one down: going upstream
// from 3 selects all three, going downstream from 1 selects 1 and 3. Without a start feature the
// selection stays as it is and the result is 0.
std::int32_t SelectUpstreamByNextDownID(host::Layer& pLayer,
                                        const std::shared_ptr<gdb::Row>& pStartFeature,
                                        std::int32_t lIdField, std::int32_t lNextDownField,
                                        bool bUpstream, std::shared_ptr<dCollection>& dNullFeatures)
{
    try {
        if (!pStartFeature)
            return 0;
        // A collection passed in is kept and added to; a new one is made only if the caller has
        // none.
        if (!dNullFeatures)
            dNullFeatures = std::make_shared<dCollection>();
        auto table = pStartFeature->GetTable();
        // The direction lies in which field is read and which is searched. Upstream, the id of the
        // current row is looked for in the next-down field of the others; downstream, its
        // next-down value is looked for among the ids.
        const int queryIndex = bUpstream ? lNextDownField : lIdField;
        const int followIndex = bUpstream ? lIdField : lNextDownField;
        const std::string queryField = table->GetFields()[queryIndex].name;
        std::deque<std::int64_t> queue{pStartFeature->OID()};
        std::set<std::int64_t> processed;
        std::vector<std::int64_t> found;
        while (!queue.empty()) {
            const std::int64_t oid = queue.front();
            queue.pop_front();
            // A feature may be queued several times, by joining branches or by a loop in the
            // links. The set lets it be followed once, so the search also ends on circular data.
            if (!processed.insert(oid).second)
                continue;
            const auto row = table->GetRow(oid);
            const Variant followed = row->Value(followIndex);
            // With a Null value there is nothing to follow: the feature is recorded for the caller
            // and its branch ends here. It stays part of the selection if it was reached from
            // another one.
            if (followed.IsNull()) {
                dNullFeatures->Add(Variant(static_cast<double>(oid)), std::to_string(oid));
                continue;
            }
            const auto filter = gdb::QueryFilter::Where(gdb::Where::Equals(queryField, followed));
            for (std::int64_t next : table->SelectOids(&filter)) {
                found.push_back(next);
                queue.push_back(next);
            }
        }
        // Added by hand because the loop records only what a query returns, and the start need not
        // be among that.
        found.push_back(pStartFeature->OID());
        // unique removes neighbouring repeats only, so the ids must be sorted first.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        pLayer.SetSelection(found);
        // The layer does not know its map: the focus map of the running host raises the event.
        if (const auto app = host::Application::Running())
            if (const auto document = app->Document())
                if (const auto map = document->FocusMap())
                    map->SelectionChanged();
        return 0;
    } catch (...) {
        return TrappedNumber(std::current_exception());
    }
}

} // namespace tools::shell::modQuellithFunctions
