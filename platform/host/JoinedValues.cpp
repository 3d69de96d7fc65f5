/*
 * Works out what each feature of a layer shows for a field, which may come from the feature class
 * or from a joined table. JoinedValues opens the layer's data, builds one JoinedField, then walks
 * the features and asks it for each value. JoinedField reads the joined table into a map once, so
 * a feature costs one lookup instead of a search. For a class-breaks renderer the value also picks
 * the class and its symbol.
 */
#include "platform/host/JoinedValues.h"

#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Renderer.h"

#include <algorithm>
#include <cctype>

namespace platform::host
{

namespace
{

// Ignores case. The sizes are compared first because this form of std::equal reads as many
// characters of b as a has.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Both sides of a join go through this function, the table's keys when the map is built and the
// feature's key at lookup; a change made for one side alone would stop keys from matching. A
// fraction such as 5.5 keeps the text of ToString.
std::string KeyText(const com::Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        return {};
    // Keys compare as numbers where they are numbers: 5 and 5.0 are one key.
    if (value.Type() == com::VariantType::Double || value.Type() == com::VariantType::Single) {
        const double number = value.ToDouble();
        if (number == static_cast<double>(static_cast<long long>(number)))
            return std::to_string(static_cast<long long>(number));
    }
    return value.ToString();
}

} // namespace

JoinedField::JoinedField(const std::vector<LayerJoin>& joins, const std::string& layerWorkspace,
                         const std::shared_ptr<gdb::Workspace>& workspace,
                         const gdb::FeatureClass& features, const std::string& field)
{
    // A field of a joined table, when its prefix names one of the layer's joins.
    const LayerJoin* join = nullptr;
    std::string joinedField;
    if (const auto dot = field.rfind('.'); dot != std::string::npos) {
        // The last dot splits the name: "db.Roads.NAME" means field NAME of table db.Roads. A join
        // matches by its full dataset name or by the part after its last dot, so "Roads.NAME"
        // finds db.Roads too. Without a dot in the dataset, npos + 1 wraps to 0 and the whole name
        // is compared.
        const std::string table = field.substr(0, dot);
        for (const auto& candidate : joins)
            if (SameName(candidate.table.dataset, table) ||
                SameName(candidate.table.dataset.substr(candidate.table.dataset.rfind('.') + 1),
                         table)) {
                join = &candidate;
                joinedField = field.substr(dot + 1);
            }
    }
    // A dotted name that matches no join is looked up whole in the class; if it is not there,
    // m_own stays negative and Found is false.
    if (!join) {
        m_own = features.FindField(field);
        return;
    }
    // A table in the layer's own workspace is read through the workspace already open.
    auto tableWorkspace = join->table.workspace == layerWorkspace
                              ? workspace
                              : gdb::Workspace::Open(join->table.workspace);
    auto table = tableWorkspace->OpenTable(join->table.dataset);
    const int valueIndex = table->FindField(joinedField);
    const int toIndex = table->FindField(join->toField);
    const int key = features.FindField(join->fromField);
    // Leaves m_key at -1, so a missing value or key field shows up as Found() being false and not
    // as an exception.
    if (valueIndex < 0 || toIndex < 0 || key < 0)
        return;
    auto rows = table->Search();
    // try_emplace keeps the first row of a key: with rows (5, "a") and (5, "b"), a feature with
    // key 5 gets "a".
    while (auto row = rows->NextRow())
        m_joined.try_emplace(KeyText(row->Value(toIndex)), row->Value(valueIndex));
    m_key = key;
}

com::Variant JoinedField::ValueOf(const gdb::Row& feature) const
{
    if (m_own >= 0)
        return feature.Value(m_own);
    if (m_key >= 0) {
        const auto found = m_joined.find(KeyText(feature.Value(m_key)));
        if (found != m_joined.end())
            return found->second;
    }
    return com::Variant::Null();
}

std::vector<JoinedFeatureValue> JoinedValues(const Layer& layer, const std::string& field)
{
    if (layer.Kind() != LayerKind::Feature)
        throw Error(errors::kInvalidArgument, "JoinedValues",
                    "the layer " + layer.Name() + " is not a feature layer");
    auto workspace = gdb::Workspace::Open(layer.Source().workspace);
    auto features = workspace->OpenFeatureClass(layer.Source().dataset);
    const JoinedField joined(layer.Joins(), layer.Source().workspace, workspace, *features, field);
    // Has to come before the loop: ValueOf returns Null for an unresolved field, which would look
    // like a join without matches.
    if (!joined.Found())
        throw Error(errors::kNotFound, "JoinedValues",
                    "the layer " + layer.Name() + " has no field " + field);

    const auto& renderer = layer.GetRenderer();
    std::vector<JoinedFeatureValue> values;
    auto cursor = features->Search();
    while (auto feature = cursor->NextRow()) {
        JoinedFeatureValue entry;
        entry.oid = feature->OID();
        entry.value = joined.ValueOf(*feature);
        if (renderer && renderer->kind == RendererKind::ClassBreaks && !entry.value.IsNull() &&
            !entry.value.IsEmpty()) {
            entry.classIndex = renderer->ClassOf(entry.value.ToDouble());
            if (entry.classIndex)
                entry.symbol = renderer->breaks[static_cast<std::size_t>(*entry.classIndex)].symbol;
        }
        values.push_back(std::move(entry));
    }
    return values;
}

} // namespace platform::host
