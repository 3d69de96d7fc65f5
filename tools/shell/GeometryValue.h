#pragma once

#include "platform/com/Object.h"
#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"

#include <memory>
#include <optional>

namespace tools::shell
{

/// An in-memory geometry as an object, so that keyed collections (whose values are variants)
/// can hand geometries back, as the delineation results do.
class GeometryValue final : public platform::com::Object
{
  public:
    explicit GeometryValue(platform::geometry::Geometry shape) : geometry(std::move(shape)) {}
    platform::geometry::Geometry geometry;
};

/// A variant holding the geometry.
inline platform::com::Variant AsVariant(platform::geometry::Geometry shape)
{
    return platform::com::Variant(std::make_shared<GeometryValue>(std::move(shape)));
}

/// The geometry a variant holds; nothing when it holds none.
inline std::optional<platform::geometry::Geometry> GeometryOf(const platform::com::Variant& value)
{
    if (value.Type() != platform::com::VariantType::Object)
        return std::nullopt;
    if (auto held = std::dynamic_pointer_cast<GeometryValue>(value.ToObject()))
        return held->geometry;
    return std::nullopt;
}

} // namespace tools::shell
