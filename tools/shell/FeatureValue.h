#pragma once

#include "platform/com/Object.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Row.h"

#include <memory>

namespace tools::shell
{

/// A feature (or row) as an object, so that keyed collections can hold features: the upstream
/// units of a global watershed, the watershed features of the supporting data.
class FeatureValue final : public platform::com::Object
{
  public:
    explicit FeatureValue(std::shared_ptr<platform::gdb::Row> feature) : row(std::move(feature)) {}
    std::shared_ptr<platform::gdb::Row> row;
};

inline platform::com::Variant AsVariant(std::shared_ptr<platform::gdb::Row> feature)
{
    return platform::com::Variant(std::make_shared<FeatureValue>(std::move(feature)));
}

/// The feature a variant holds; nothing when it holds none.
inline std::shared_ptr<platform::gdb::Row> FeatureOf(const platform::com::Variant& value)
{
    if (value.Type() != platform::com::VariantType::Object)
        return nullptr;
    auto held = std::dynamic_pointer_cast<FeatureValue>(value.ToObject());
    return held ? held->row : nullptr;
}

} // namespace tools::shell
