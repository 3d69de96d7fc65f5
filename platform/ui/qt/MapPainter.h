#pragma once

#include "platform/host/DataSource.h"
#include "platform/host/ScreenDisplay.h"
#include "platform/host/Symbol.h"

#include <QTransform>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace platform::gdb
{
class Workspace;
}

namespace platform::host
{
class Layer;
class Map;
struct Renderer;
} // namespace platform::host

namespace platform::ui::qt
{

class FeatureSource;
class RasterSource;

/// The device transformation of a display: map units to pixels (y down).
QTransform DeviceTransform(const host::DisplayTransformation& display);

/// Draws what a screen display draws (a tool's feedback, a graphic) with its symbol, on a
/// painter in device pixels.
void PaintDrawCall(QPainter& painter, const host::DisplayTransformation& display,
                   const host::DrawCall& call);

/// Draws a map as its view shows it, on a painter of the display's frame: its visible layers
/// bottom first (groups descended), rasters read at the display's resolution on all cores at
/// once, feature layers with their renderers, selections highlighted, labels, then the map's
/// graphics. A layer that cannot be drawn is passed over and its reason kept; the others draw.
/// Opened grids and read features are kept for the next drawings until Forget.
class MapPainter
{
  public:
    MapPainter();
    ~MapPainter();

    void Paint(QPainter& painter, host::Map& map);
    /// Why a layer was not drawn by the last Paint ("" when it was, or was not asked to be).
    std::string Problem(const host::Layer& layer) const;
    /// Drops what was read, so the next drawing reads the data again (it changed).
    void Forget();
    /// The raster cells read so far, over every grid.
    std::int64_t RasterCellsRead() const;
    /// The extent of a layer's data, read from the data itself (empty when it cannot be read).
    host::Extent DataExtent(const host::Layer& layer);
    /// The symbol a feature layer is drawn with when its renderer gives none (it has no
    /// renderer, or a simple one without a symbol); none for other layers or data that cannot
    /// be opened.
    std::optional<host::Symbol> DefaultSymbolOf(const host::Layer& layer);

  private:
    std::shared_ptr<RasterSource> Raster(const host::Layer& layer);
    std::shared_ptr<FeatureSource> Features(const host::Layer& layer);
    void PaintLabels(QPainter& painter, const host::Layer& layer, const host::Map& map);

    std::map<std::string, std::shared_ptr<RasterSource>> m_rasters;
    std::map<std::string, std::shared_ptr<gdb::Workspace>> m_workspaces;
    std::map<std::string, std::shared_ptr<FeatureSource>> m_features;
    std::map<std::string, host::SymbolKind> m_shapeKinds; // by feature class
    std::map<const host::Layer*, std::string> m_problems;
    std::int64_t m_forgottenCells = 0;
};

/// Draws a feature layer's features with its renderer (its own default symbol without one),
/// then the selected ones over them in the selection colour. Safe on any thread: it reads only
/// what it is given.
void PaintFeatures(QPainter& painter, const FeatureSource& source, const host::Renderer* renderer,
                   const std::string& layerName, const std::vector<std::int64_t>& selection,
                   const host::DisplayTransformation& display);

/// The file of a raster layer's grid: the dataset in its workspace folder (".tif" added when
/// the name has no extension).
std::filesystem::path RasterPath(const host::DataSource& source);

} // namespace platform::ui::qt
