#pragma once

#include "platform/com/Variant.h"
#include "platform/host/Symbol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::gdb
{
class FeatureClass;
class Row;
class Workspace;
} // namespace platform::gdb

namespace platform::host
{

class Layer;
struct LayerJoin;

/// What a feature of a layer shows for a field: its value (Null when a join finds no row), the
/// class of the layer's class-breaks renderer the value falls in and that class's symbol (none
/// for a Null value, a value outside every class or another kind of renderer).
struct JoinedFeatureValue {
    std::int64_t oid = -1;
    com::Variant value;
    std::optional<int> classIndex;
    std::shared_ptr<Symbol> symbol;
};

/// A field of a layer's features as a renderer names it: "<table>.<field>" is read through the
/// layer's join to that table (a left outer join: Null where no row matches; the first matching
/// row counts), any other field from the feature class itself. The joined table is read once,
/// when the field is resolved.
class JoinedField
{
  public:
    /// workspace is the layer's own (the feature class's). Found() tells whether the field is
    /// the class's or a joined table's.
    JoinedField(const std::vector<LayerJoin>& joins, const std::string& layerWorkspace,
                const std::shared_ptr<gdb::Workspace>& workspace, const gdb::FeatureClass& features,
                const std::string& field);

    bool Found() const { return m_own >= 0 || m_key >= 0; }
    /// The value for a feature of the class (Null when the join finds no row).
    com::Variant ValueOf(const gdb::Row& feature) const;

  private:
    int m_own = -1;
    int m_key = -1;
    std::unordered_map<std::string, com::Variant> m_joined;
};

/// The value of a field for every feature of a feature layer, in the order of its class (see
/// JoinedField). Throws platform::Error naming the field when neither the class nor a joined
/// table has it, or the layer when it is not a feature layer.
std::vector<JoinedFeatureValue> JoinedValues(const Layer& layer, const std::string& field);

} // namespace platform::host
