#pragma once

#include "platform/geometry/Geometry.h"

#include <optional>
#include <string>

namespace platform::gdb
{

/// How the query geometry of a spatial filter must relate to a feature's shape, with the codes
/// the system stores. "Within" means the query geometry lies within the feature, "Contains"
/// that it contains the feature.
enum class SpatialRelation {
    Undefined = 0,
    Intersects = 1,
    EnvelopeIntersects = 2,
    IndexIntersects = 3,
    Touches = 4,
    Overlaps = 5,
    Crosses = 6,
    Within = 7,
    Contains = 8,
};

/// Which rows a query takes: a where clause (the attribute-query dialect of WhereClause, empty
/// for all rows), optionally a spatial condition, optionally an order, and the fields a search
/// reads.
struct QueryFilter {
    std::string whereClause;
    /// The fields a search or update cursor reads, a comma list of names matched ignoring case
    /// (the shape field's name for the shape); "*" or empty for all. The object id is always read.
    std::string subFields = "*";
    /// The spatial part; a filter with a geometry is a spatial filter.
    std::optional<geometry::Geometry> geometry;
    /// The shape field the relation applies to, matched ignoring case ("SHAPE" finds "Shape");
    /// empty for the class's own shape field.
    std::string geometryField;
    SpatialRelation spatialRel = SpatialRelation::Intersects;
    /// Rows ordered by this field (ascending unless descending), rows of equal values in the
    /// order of their object ids; empty: in object-id order, in every kind of store.
    std::string orderByField;
    bool descending = false;

    static QueryFilter Where(std::string clause)
    {
        QueryFilter filter;
        filter.whereClause = std::move(clause);
        return filter;
    }
    static QueryFilter Spatial(geometry::Geometry shape, SpatialRelation relation,
                               std::string clause = {})
    {
        QueryFilter filter;
        filter.geometry = std::move(shape);
        filter.spatialRel = relation;
        filter.whereClause = std::move(clause);
        return filter;
    }
};

} // namespace platform::gdb
