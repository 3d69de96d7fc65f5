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
#include <unordered_map>

namespace platform::host
{

namespace
{

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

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

[[noreturn]] void Missing(const Layer& layer, const std::string& field)
{
    throw Error(errors::kNotFound, "JoinedValues",
                "the layer " + layer.Name() + " has no field " + field);
}

} // namespace

std::vector<JoinedFeatureValue> JoinedValues(const Layer& layer, const std::string& field)
{
    if (layer.Kind() != LayerKind::Feature)
        throw Error(errors::kInvalidArgument, "JoinedValues",
                    "the layer " + layer.Name() + " is not a feature layer");
    auto workspace = gdb::Workspace::Open(layer.Source().workspace);
    auto features = workspace->OpenFeatureClass(layer.Source().dataset);

    // A field of a joined table, when its prefix names one of the layer's joins.
    const LayerJoin* join = nullptr;
    std::string joinedField;
    if (const auto dot = field.rfind('.'); dot != std::string::npos) {
        const std::string table = field.substr(0, dot);
        for (const auto& candidate : layer.Joins())
            if (SameName(candidate.table.dataset, table) ||
                SameName(candidate.table.dataset.substr(candidate.table.dataset.rfind('.') + 1),
                         table)) {
                join = &candidate;
                joinedField = field.substr(dot + 1);
            }
    }
    std::unordered_map<std::string, com::Variant> joined;
    int source = -1, key = -1;
    if (join) {
        auto tableWorkspace = join->table.workspace == layer.Source().workspace
                                  ? workspace
                                  : gdb::Workspace::Open(join->table.workspace);
        auto table = tableWorkspace->OpenTable(join->table.dataset);
        const int valueIndex = table->FindField(joinedField);
        const int toIndex = table->FindField(join->toField);
        key = features->FindField(join->fromField);
        if (valueIndex < 0 || toIndex < 0 || key < 0)
            Missing(layer, field);
        auto rows = table->Search();
        while (auto row = rows->NextRow())
            joined.try_emplace(KeyText(row->Value(toIndex)), row->Value(valueIndex));
    } else {
        source = features->FindField(field);
        if (source < 0)
            Missing(layer, field);
    }

    const auto& renderer = layer.GetRenderer();
    std::vector<JoinedFeatureValue> values;
    auto cursor = features->Search();
    while (auto feature = cursor->NextRow()) {
        JoinedFeatureValue entry;
        entry.oid = feature->OID();
        entry.value = com::Variant::Null();
        if (join) {
            const auto found = joined.find(KeyText(feature->Value(key)));
            if (found != joined.end())
                entry.value = found->second;
        } else {
            entry.value = feature->Value(source);
        }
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
