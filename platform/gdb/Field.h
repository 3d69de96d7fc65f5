#pragma once

#include "platform/com/Variant.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{

/// Field type codes as the system stores them.
enum class FieldType {
    SmallInteger = 0,
    Integer = 1,
    Single = 2,
    Double = 3,
    String = 4,
    Date = 5,
    OID = 6,
    Geometry = 7,
    Blob = 8,
    Raster = 9,
    GUID = 10,
    GlobalID = 11,
};

/// The geometry definition of a shape field.
struct GeometryDef {
    geometry::GeometryType geometryType = geometry::GeometryType::Point;
    bool hasZ = false;
    bool hasM = false;
    std::shared_ptr<const geometry::SpatialReference> spatialReference;
    double gridSize = 0.0;
};

/// A field of a table or feature class.
struct Field {
    std::string name;
    std::string aliasName; ///< the name itself when empty
    FieldType type = FieldType::String;
    int length = 0;    ///< characters of a String field (0: the format's default)
    int precision = 0; ///< total digits of numbers (0: the format's default)
    int scale = 0;     ///< digits after the decimal point
    bool nullable = true;
    bool editable = true;
    bool required = false;
    platform::com::Variant defaultValue;    ///< Empty when none
    std::string domainName;                 ///< "" when none
    std::optional<GeometryDef> geometryDef; ///< set for Geometry fields

    const std::string& Alias() const noexcept { return aliasName.empty() ? name : aliasName; }

    static Field Make(std::string name, FieldType type, int length = 0, int precision = 0,
                      int scale = 0);
    static Field MakeOid(std::string name = "OBJECTID");
    static Field MakeShape(geometry::GeometryType type, bool hasZ, bool hasM,
                           std::shared_ptr<const geometry::SpatialReference> sr,
                           std::string name = "Shape");
};

/// An ordered field collection; look-ups ignore case, as callers mix "NerinID" and "NERINID".
class Fields
{
  public:
    Fields() = default;
    Fields(std::vector<Field> fields) : m_fields(std::move(fields)) {}

    int Count() const noexcept { return static_cast<int>(m_fields.size()); }
    const Field& operator[](int index) const;
    Field& operator[](int index);
    /// Index of the field, -1 when missing (name compared ignoring case, trimmed).
    int FindField(std::string_view name) const noexcept;
    int FindFieldByAliasName(std::string_view alias) const noexcept;
    /// Throws platform::Error when a field of that name (ignoring case) exists.
    void Add(Field field);
    /// Throws platform::Error when there is no such field.
    void Delete(std::string_view name);

    auto begin() const noexcept { return m_fields.begin(); }
    auto end() const noexcept { return m_fields.end(); }

  private:
    std::vector<Field> m_fields;
};

} // namespace platform::gdb
