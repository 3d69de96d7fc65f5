#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class Row;
class Table;
} // namespace platform::gdb
namespace platform::host
{
class Application;
class Layer;
class Map;
} // namespace platform::host

/// Basinkit9's shared module: the framework binding and messages of every command, and the
/// feature, selection and identifier procedures.
namespace basin::params::modConst
{

inline constexpr std::string_view kLibraryName = "Basinkit9";
inline constexpr const char* kConfigurationFile = "QuellithTools.xml";
inline constexpr const char* kFrameworkProgId = "Corelane9.QvProgWorkMgr";

/// Loads the library's configuration into the framework extension of the host and keeps the
/// configuration name and help file in the library's context. "Corelane is not loaded." and
/// false without the extension; false without a message when no configuration name came back.
/// The library always loads "QuellithTools.xml" from its own folder, whatever sXmlName says.
bool BindFramework(const platform::host::Application& pApp, std::string_view sXmlName);

/// "From: " + sSource (+ sDetail), and unless bNoError a line with the error's number and
/// description, in a message box with an OK button and no title.
void ShowErrorMessage(std::string_view sSource, std::string_view sDetail, bool bNoError,
                      const std::exception* error = nullptr);

/// sText + "<BR>" + sMore, also when sText is empty.
void AppendWithBreak(std::string& sText, std::string_view sMore);

/// Sets the running host's mouse cursor; always 0.
std::int16_t SetMouseCursor(std::int16_t iShape);

/// The upper bound of an array; -1 for an empty array or a value that is none.
std::int32_t GetUpperBound(const platform::com::Variant& array);

/// Records every feature layer's selectable flag (top level and one group level deep) under
/// its name, the first of a name kept, and makes it selectable. False when an error stopped
/// the walk.
bool SaveLayerSelectability(platform::host::Map& pMap, framework::common::dCollection& dSelectable);

/// Adds the feature to the layer's selection; with a map and bRefresh the map's selection
/// change is raised and the view refreshed.
void SelectFeature(platform::host::Layer* pLayer, const platform::gdb::Row& pFeature,
                   platform::host::Map* pMap, bool bRefresh);

/// The field's value rounded to a whole number (halves to even); -9 for a missing field or a
/// value that is not a number, -9999 on any other error. An empty name becomes "NERINID".
std::int32_t GetIntegerFieldValue(const platform::gdb::Row& pRow, std::string& sFieldName);

/// A new unique identifier for the row from the outside identifier manager, written into the
/// field and stored; with bNewId false a numeric value already there is returned unchanged.
/// 0 when the field or the manager is missing, -9999 on any other error. An empty name becomes
/// "NERINID".
std::int32_t AssignUniqueId(platform::gdb::Row& pRow, std::shared_ptr<platform::gdb::Table>& pTable,
                            const platform::host::Application* pApp, std::string& sFieldName,
                            bool bNewId);

} // namespace basin::params::modConst
