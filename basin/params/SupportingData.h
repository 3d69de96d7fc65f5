#pragma once

#include "basin/common/RasterCells.h"
#include "platform/com/Object.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Layer.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/RasterDataset.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace framework::common
{
class dCollection;
}
namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Application;
}

/// What travels in the supporting-data collection of an extraction, and the small adapters the
/// engine needs between map layers and their data.
namespace basin::params
{

/// A feature as an object, so that the supporting data (whose values are variants) can hold
/// the watershed features under "LOCALFEATURE" and "MFEATURE".
class FeatureValue final : public platform::com::Object
{
  public:
    explicit FeatureValue(std::shared_ptr<platform::gdb::Row> feature) : row(std::move(feature)) {}
    std::shared_ptr<platform::gdb::Row> row;
};

/// A geometry as an object ("LONGESTFLOWPATH" and the like).
class GeometryValue final : public platform::com::Object
{
  public:
    explicit GeometryValue(platform::geometry::Geometry shape) : geometry(std::move(shape)) {}
    platform::geometry::Geometry geometry;
};

// The variant adapters are inline so that deliverables filling or reading the supporting data
// need this header only, not the engine's library.
inline platform::com::Variant AsVariant(std::shared_ptr<platform::gdb::Row> feature)
{
    return platform::com::Variant(std::make_shared<FeatureValue>(std::move(feature)));
}
inline platform::com::Variant AsVariant(platform::geometry::Geometry shape)
{
    return platform::com::Variant(std::make_shared<GeometryValue>(std::move(shape)));
}
/// The feature a variant holds; nothing when it holds none.
inline std::shared_ptr<platform::gdb::Row> FeatureOf(const platform::com::Variant& value)
{
    if (value.Type() != platform::com::VariantType::Object)
        return nullptr;
    auto held = std::dynamic_pointer_cast<FeatureValue>(value.ToObject());
    return held ? held->row : nullptr;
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
/// The feature held under the key; nothing when the key is absent or holds no feature.
inline std::shared_ptr<platform::gdb::Row> FeatureOf(const framework::common::dCollection& data,
                                                     std::string_view key);
/// The object held under the key cast to T; nothing otherwise.
template <class T>
std::shared_ptr<T> ObjectOf(const framework::common::dCollection& data, std::string_view key);

/// Appends a line to a message text: after a CR LF when the text is not empty.
void AppendLine(std::string& text, std::string_view line);
/// Appends a line to "MSG" of the supporting data and writes it back.
void AppendToMsg(framework::common::dCollection& data, std::string_view line);

/// The class as the host editor's workspace object opens it while the application's editor edits
/// the class's database, so that writes join the user's session; the class as given otherwise
/// (also without an application).
std::shared_ptr<platform::gdb::FeatureClass>
ThroughEditor(std::shared_ptr<platform::gdb::FeatureClass> features,
              const platform::host::Application* app);
/// The feature class a feature layer shows, through the editor as ThroughEditor when an
/// application is given; nothing for other layers or when it cannot be opened.
std::shared_ptr<platform::gdb::FeatureClass>
FeatureClassOfLayer(const platform::host::Layer& layer,
                    const platform::host::Application* app = nullptr);
/// The raster dataset a raster layer shows ("<folder>/<dataset>.tif"); nothing otherwise.
std::optional<platform::raster::RasterDataset> RasterOfLayer(const platform::host::Layer& layer);

// Moved to the library the tool library links too; the engine keeps its names.
using basin::common::CellUnder;
using basin::common::RasterCellReader;

/// The cell value under a map point as an identify gives it: the value's text, "NoData" on a
/// cell without data, nothing outside the raster.
std::optional<std::string> IdentifyRaster(const platform::raster::RasterDataset& raster, double x,
                                          double y);

/// A diagnostic of the debug levels in the framework's message window, shown modeless: the
/// engine also runs unattended in the watershed server, where a modal window would wait forever.
void Diagnose(framework::QvProgWorkMgr& manager, const std::string& text,
              const std::string& title = {});

/// The text of a double as the system writes values (up to 15 significant digits).
std::string NumberText(double value);
/// The numeric value of a text as the original's IsNumeric and CDbl read it; nothing otherwise.
std::optional<double> NumberOf(std::string_view text);
/// Without the spaces, tabs and line ends at either end (inline, for the tool library too).
inline std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}
inline std::string Upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return result;
}

} // namespace basin::params

#include "framework/common/dCollection.h"

namespace basin::params
{
inline std::shared_ptr<platform::gdb::Row> FeatureOf(const framework::common::dCollection& data,
                                                     std::string_view key)
{
    return FeatureOf(data.GetValue(key));
}
template <class T>
std::shared_ptr<T> ObjectOf(const framework::common::dCollection& data, std::string_view key)
{
    const platform::com::Variant value = data.GetValue(key);
    if (value.Type() != platform::com::VariantType::Object)
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.ToObject());
}
} // namespace basin::params
