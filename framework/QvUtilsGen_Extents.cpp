/*
 * Works out rectangles for map views and page layouts, and moves a map's view. Zoom2Geometry picks
 * a new rectangle from the current view, the shape or a map scale, centres it on the geometry and
 * applies it, with EnvelopeExpand doing the scaling. GetPlotExtent combines the visible extent
 * with the layout frame named after the map to turn map coordinates into page coordinates.
 * GetMapExtentFull merges the box of the map's spatial reference with those of its layers. Lookups
 * without a result return an empty optional or a null pointer, while Zoom2Geometry throws on an
 * empty shape.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/GraphicsContainer.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/MsgBox.h"

namespace framework
{

namespace
{

namespace geometry = platform::geometry;
namespace host = platform::host;

// Both rectangle types are filled in the order xMin, yMin, xMax, yMax. Merge and GetMapExtentFull
// take xMin, xMax, yMin, yMax instead, so the values cannot be passed across in the same order.
geometry::Envelope ToEnvelope(const host::Extent& extent)
{
    return {extent.xMin, extent.yMin, extent.xMax, extent.yMax};
}

host::Extent ToExtent(const geometry::Envelope& envelope)
{
    return {envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax};
}

// Grows the running box to include another one. The first box overwrites the four numbers, because
// until then they hold whatever the caller left in them. After 100 to 130, a box from 90 to 120
// gives 90 to 130.
void Merge(bool& found, double& xMin, double& xMax, double& yMin, double& yMax,
           const geometry::Envelope& box)
{
    if (!found) {
        xMin = box.xMin;
        xMax = box.xMax;
        yMin = box.yMin;
        yMax = box.yMax;
        found = true;
        return;
    }
    xMin = std::min(xMin, box.xMin);
    yMin = std::min(yMin, box.yMin);
    xMax = std::max(xMax, box.xMax);
    yMax = std::max(yMax, box.yMax);
}

// The box a layer's data can cover: a raster's extent, another layer's XY domain.
std::optional<geometry::Envelope> BoxOfLayer(const host::Layer& layer)
{
    const auto& source = layer.Source();
    if (layer.Kind() == host::LayerKind::Raster) {
        const auto grid =
            platform::raster::RasterWorkspace::Open(platform::gdb::NormalisePath(source.workspace))
                .OpenDataset(source.dataset);
        const auto extent = grid.GetExtent();
        return geometry::Envelope{extent.xMin, extent.yMin, extent.xMax, extent.yMax};
    }
    // A group inside a group ends up here too. GetMapExtentFull catches the error and ends its
    // scan at that layer.
    if (layer.Kind() != host::LayerKind::Feature)
        throw platform::Error(platform::errors::kNotSupported, "QvUtilsGen.GetMapExtentFull",
                              "The layer " + layer.Name() + " holds no dataset.");
    auto featureClass =
        platform::gdb::Workspace::Open(source.workspace)->OpenFeatureClass(source.dataset);
    const auto reference = featureClass->GetSpatialReference();
    // Without a spatial reference there is no domain to report; the layer adds nothing and the
    // scan goes on.
    if (!reference)
        return std::nullopt;
    return reference->Domain();
}

} // namespace

void QvUtilsGen::Zoom2Geometry(const platform::geometry::Geometry& pGeom, platform::host::Map& pMap,
                               double dExpandRatio, double dRatioOfShpExt, bool bRefresh,
                               double ZoomScale) const
{
    // Read before SetMapScale can change the view, since the ratio branches scale the view as it
    // was on entry.
    const geometry::Envelope view = ToEnvelope(pMap.Display().VisibleBounds());
    geometry::Envelope next;
    geometry::Point centre;
    if (pGeom.Type() == geometry::GeometryType::Point) {
        centre = pGeom.AsPoint();
        if (ZoomScale > 0) {
            // The map works out the size that belongs to the scale; reading the bounds back gives
            // a rectangle that only needs centring.
            pMap.SetMapScale(ZoomScale);
            next = ToEnvelope(pMap.Display().VisibleBounds());
        } else {
            next = dExpandRatio > 0 ? EnvelopeExpand(view, dExpandRatio) : view;
        }
    } else {
        // Thrown before the map is touched, so the view stays as it was.
        if (pGeom.IsEmpty())
            throw platform::Error(platform::errors::kInvalidArgument, "QvUtilsGen.Zoom2Geometry",
                                  "The geometry to zoom to is empty.");
        const geometry::Envelope shape = pGeom.GetEnvelope();
        centre = shape.Center();
        // For shapes a scale outranks both ratios. With neither scale nor ratio the view becomes
        // the shape's own envelope.
        if (ZoomScale != 0) {
            pMap.SetMapScale(ZoomScale);
            next = ToEnvelope(pMap.Display().VisibleBounds());
        } else if (dExpandRatio == 0 && dRatioOfShpExt == 0) {
            next = shape;
        } else {
            // A ratio of the shape's extent wins over a ratio of the current view when both are
            // given.
            geometry::Envelope base = dRatioOfShpExt != 0 ? shape : view;
            double ratio = dRatioOfShpExt != 0 ? dRatioOfShpExt : dExpandRatio;
            // A result smaller than the shape in either direction would cut it off, so the shape
            // enlarged by half is used instead. For a shape 10 wide and a shape ratio of 0.5, 5 is
            // less than 10, and the view becomes 15 wide.
            if (base.Height() * ratio < shape.Height() || base.Width() * ratio < shape.Width()) {
                base = shape;
                ratio = 1.5;
            }
            next = EnvelopeExpand(base, ratio);
        }
    }
    // A rectangle derived from the old view still lies where that view was; this moves it onto the
    // geometry and keeps its size.
    next.CenterAt(centre);
    pMap.SetExtent(ToExtent(next));
    if (bRefresh)
        pMap.Refresh();
}

platform::geometry::Envelope QvUtilsGen::EnvelopeExpand(const platform::geometry::Envelope& pEnv,
                                                        double dExpandRatio) const
{
    // A ratio of zero or less means "leave as is", which also keeps a negative ratio from swapping
    // the minimum and maximum sides.
    if (dExpandRatio <= 0 || pEnv.IsEmpty())
        return pEnv;
    const geometry::Point centre = pEnv.Center();
    // Half sizes are measured from the centre so that it stays put. A box from 0 to 10 by 0 to 20
    // with ratio 2 has its centre at (5, 10) and becomes -5 to 15 by -10 to 30.
    const double halfWidth = dExpandRatio * pEnv.Width() / 2;
    const double halfHeight = pEnv.Height() * dExpandRatio / 2;
    return {centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth,
            centre.y + halfHeight};
}

std::optional<platform::geometry::Envelope>
QvUtilsGen::GetMapExtent(const platform::host::Map* pSourceMap) const
{
    try {
        if (!pSourceMap)
            return std::nullopt;
        const host::Extent visible = pSourceMap->Display().VisibleBounds();
        if (visible.IsEmpty())
            return std::nullopt;
        return ToEnvelope(visible);
    } catch (const std::exception&) {
        // Any failure reads the same as a map that shows nothing, so callers have one case to
        // test.
        return std::nullopt;
    }
}

std::optional<platform::geometry::Envelope>
QvUtilsGen::GetMapExtentByName(const platform::host::MapDocument& pQmDoc,
                               std::string_view MapName) const
{
    if (MapName.empty())
        return std::nullopt;
    auto map = GetMapByName(pQmDoc, MapName);
    return map ? GetMapExtent(map.get()) : std::nullopt;
}

// Returns the first element whose name matches, or null. The unnamed flag has no effect on the
// search.
std::shared_ptr<platform::host::GraphicElement>
QvUtilsGen::FindElementByName(const platform::host::GraphicsContainer* pGraphicsContainer,
                              std::string_view sName, bool, bool bCaseSensitive) const
{
    if (!pGraphicsContainer)
        return nullptr;
    // When case does not matter both sides are put in upper case; the wanted name is converted
    // once, ahead of the loop.
    const std::string wanted = bCaseSensitive ? std::string(sName) : modUtils::UCase(sName);
    for (const auto& element : pGraphicsContainer->Elements())
        if (element && (bCaseSensitive ? element->name : modUtils::UCase(element->name)) == wanted)
            return element;
    return nullptr;
}

std::optional<platform::geometry::Envelope>
QvUtilsGen::GetPlotExtent(const platform::host::MapDocument& pQmDoc,
                          const platform::host::Map& pTargetMap,
                          const platform::geometry::Envelope& pSourceExtent) const
{
    try {
        const auto shown = GetMapExtent(&pTargetMap);
        // Both sizes are divisors below, so a view without width or height has to be refused
        // first.
        if (!shown || shown->Width() == 0 || shown->Height() == 0)
            throw platform::Error(11, "QvUtilsGen.GetPlotExtent",
                                  "The map " + pTargetMap.Name() + " shows no area.");
        // The frame is found by the map's name, so the two names have to agree.
        const auto frame = FindElementByName(&pQmDoc.Layout().Graphics(), pTargetMap.Name());
        if (!frame)
            throw platform::Error(platform::errors::kNotFound, "QvUtilsGen.GetPlotExtent",
                                  "The page layout has no frame named " + pTargetMap.Name() + ".");
        const host::Extent& bounds = frame->bounds;
        // Page units per map unit, separately for each axis. A view from 0 to 100 in a frame from
        // 1 to 5 gives 0.04; a source from 0 to 100 then lands on 1 to 0.04 * 100 + 1 = 5.
        const double sx = bounds.Width() / shown->Width();
        const double sy = bounds.Height() / shown->Height();
        geometry::Envelope page;
        page.xMin = (pSourceExtent.xMin - shown->xMin) * sx + bounds.xMin;
        page.xMax = page.xMin + sx * pSourceExtent.Width();
        page.yMin = (pSourceExtent.yMin - shown->yMin) * sy + bounds.yMin;
        page.yMax = page.yMin + sy * pSourceExtent.Height();
        return page;
    } catch (const platform::Error& e) {
        // The errors thrown above end here as a message with number and description, and the
        // caller gets an empty result. Other exceptions carry no number and are shown with 0.
        platform::ui::MsgBox("GetPlotExtend: " + std::to_string(e.Number()) + "," + e.Description(),
                             platform::ui::kOkOnly, "Corelane");
    } catch (const std::exception& e) {
        platform::ui::MsgBox(std::string("GetPlotExtend: 0,") + e.what(), platform::ui::kOkOnly,
                             "Corelane");
    }
    return std::nullopt;
}

// The four numbers are an answer only when the result is true.
bool QvUtilsGen::GetMapExtentFull(const platform::host::Map& pMap, double& xMin, double& xMax,
                                  double& yMin, double& yMax) const
{
    // A map without layers has no full extent, even if it has a spatial reference.
    if (pMap.LayerCount() == 0)
        return false;
    bool found = false;
    try {
        if (!pMap.SpatialReferenceWkt().empty()) {
            const auto reference = geometry::SpatialReference::FromWkt(pMap.SpatialReferenceWkt());
            // When the map's reference yields a domain, it is the starting box and the layers can
            // only widen it.
            found = GetSpatialDomain(&reference, xMin, xMax, yMin, yMax);
        }
        for (const auto& layer : pMap.Layers()) {
            if (!layer)
                continue;
            if (layer->Kind() == host::LayerKind::Group) {
                // Members of a group are measured one level deep.
                for (const auto& member : layer->Members())
                    if (member)
                        if (const auto box = BoxOfLayer(*member))
                            Merge(found, xMin, xMax, yMin, yMax, *box);
                continue;
            }
            if (const auto box = BoxOfLayer(*layer))
                Merge(found, xMin, xMax, yMin, yMax, *box);
        }
    } catch (const std::exception&) {
        // the boxes merged so far are the answer
    }
    return found;
}

} // namespace framework
