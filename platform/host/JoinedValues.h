#pragma once

#include "platform/com/Variant.h"
#include "platform/host/Symbol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::host
{

class Layer;

/// What a feature of a layer shows for a field: its value (Null when a join finds no row), the
/// class of the layer's class-breaks renderer the value falls in and that class's symbol (none
/// for a Null value, a value outside every class or another kind of renderer).
struct JoinedFeatureValue {
    std::int64_t oid = -1;
    com::Variant value;
    std::optional<int> classIndex;
    std::shared_ptr<Symbol> symbol;
};

/// The value of a field for every feature of a feature layer, in the order of its class: a
/// field "<table>.<field>" is read through the layer's join to that table (a left outer join:
/// Null where no row matches; the first matching row counts), any other field from the layer's
/// own class. Throws platform::Error naming the field when neither has it, or the layer when it
/// is not a feature layer.
std::vector<JoinedFeatureValue> JoinedValues(const Layer& layer, const std::string& field);

} // namespace platform::host
