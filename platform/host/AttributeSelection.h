#pragma once

#include <cstddef>
#include <string>

namespace platform::host
{

class Map;

/// Selects, in the layer or stand-alone table of that name of the map, the rows of its data
/// that the where clause (the geodatabase's attribute-query dialect) takes, within the layer's
/// definition query; what was selected there before is replaced. Returns the number selected
/// and tells the map's listeners. Throws platform::Error when the map has no such layer or
/// table, when it is a layer without rows (a raster, a group), or when the data cannot be read
/// or the clause is not one.
std::size_t SelectByAttributes(Map& map, const std::string& name, const std::string& where);

} // namespace platform::host
