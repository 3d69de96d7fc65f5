/*
 * Builds graphic elements and symbols, places them on a map, redraws areas where shapes were
 * drawn, and finds where a segment meets a line layer. The Add methods share one path: fill in
 * default colours, create the element through the matching Create method, then name it and put it
 * in the map's graphics container. The Erase methods do not touch that container; they ask for a
 * partial redraw around a shape and then empty the caller's variable. Most failures end as a null
 * element or false, some of them with a message box.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/GraphicsContainer.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/ui/MsgBox.h"

#include <cmath>

namespace framework
{

namespace
{

namespace geometry = platform::geometry;
namespace host = platform::host;

constexpr int kGeographyPhase = 2;

// Copies the coordinates into host points, so the element does not depend on the geometry after
// this returns. All three element kinds are made here and differ only in kind and symbol.
QvUtilsGen::ElementPtr MakeElement(host::ElementKind kind, const geometry::Geometry& shape,
                                   QvUtilsGen::SymbolPtr symbol)
{
    auto element = std::make_shared<host::GraphicElement>();
    element->kind = kind;
    std::vector<std::vector<host::MapPoint>> parts;
    for (const auto& part : shape.Parts()) {
        // The reference is used only until the next part is appended, since growing the outer
        // vector may move its contents.
        auto& points = parts.emplace_back();
        for (const auto& point : part)
            points.push_back({point.x, point.y});
    }
    // A polygon with holes or islands keeps where each ring starts, so it is drawn as it is.
    host::SetParts(*element, parts);
    element->symbol = std::move(symbol);
    return element;
}

host::Color Red() { return {255, 0, 0, true}; }

// The colour is an in-out argument. A null pointer means red with nothing reported back, an empty
// optional is filled with red so that the caller learns the colour used, and a set one is used
// unchanged.
host::Color ColourOrRed(std::optional<host::Color>* colour)
{
    if (!colour)
        return Red();
    if (!*colour)
        *colour = Red();
    return **colour;
}

// Shared last step of the AddGraphic methods. A negative z-order becomes 0, and onlyOne has no
// effect without a name, as there is nothing to match older elements by.
void Place(const QvUtilsGen& utils, host::Map& map, const QvUtilsGen::ElementPtr& element,
           std::string_view name, bool onlyOne, std::int32_t zOrder, bool refresh)
{
    // Older elements of this name go before the new one is added; the other way round the new
    // element, carrying the same name, would be removed with them.
    if (!name.empty() && onlyOne)
        utils.RemoveElementsByName(map, name);
    element->name = std::string(name);
    map.Graphics().AddElement(element, zOrder < 0 ? 0 : zOrder);
    if (refresh)
        map.Refresh();
}

// Converts a margin in pixels to map units, so the redrawn area fits the current scale: 5 pixels
// at 2 map units each grow the envelope by 10. A point's envelope has no size of its own, so
// without the margin its marker would not be covered.
void RedrawAround(const QvUtilsGen& utils, host::Map& map, const geometry::Geometry& shape,
                  std::int16_t pixels)
{
    const double grow = pixels * utils.GetSizeOfOnePixel(map);
    geometry::Envelope area = shape.GetEnvelope();
    area.Expand(grow, grow);
    map.PartialRefresh(kGeographyPhase, {area.xMin, area.yMin, area.xMax, area.yMax});
}

} // namespace

// A failure is shown to the user and returned as null, so AddGraphicLine checks the result before
// placing it.
QvUtilsGen::ElementPtr QvUtilsGen::CreateLineElement(const platform::geometry::Geometry& pLine,
                                                     std::int32_t lLineStyle,
                                                     const platform::host::Color& pColor,
                                                     double lLineWidth) const
{
    try {
        return MakeElement(host::ElementKind::Line, pLine,
                           host::Symbol::SimpleLine(pColor, lLineWidth, lLineStyle));
    } catch (const std::exception& e) {
        platform::ui::MsgBox(std::string("Failed in calling CreateLineElement:") + e.what(),
                             platform::ui::kOkOnly, "Corelane");
        return nullptr;
    }
}

// Unlike the line and polygon versions this one catches nothing; an exception reaches the caller.
// AddGraphicPoint handles it in its own try block.
QvUtilsGen::ElementPtr QvUtilsGen::CreateMarkerElement(const platform::geometry::Geometry& pPnt,
                                                       const platform::host::Color& pClr,
                                                       std::int32_t lSize,
                                                       std::int32_t korvaneSMS) const
{
    return MakeElement(host::ElementKind::Marker, pPnt,
                       host::Symbol::SimpleMarker(pClr, lSize, korvaneSMS));
}

QvUtilsGen::ElementPtr
QvUtilsGen::CreateMarkerElement2(const platform::geometry::Geometry& pPnt,
                                 const platform::host::Color& pClr, std::int32_t lSize,
                                 std::int16_t intKorvaneSimpleMarkerStyle) const
{
    return CreateMarkerElement(pPnt, pClr, lSize, intKorvaneSimpleMarkerStyle);
}

// Fails silently with null, where CreateLineElement shows a message box.
QvUtilsGen::ElementPtr QvUtilsGen::CreatePolygonElement(
    const platform::geometry::Geometry& pPolygon, std::int32_t lOutLineStyle, double lOutLineWidth,
    const platform::host::Color& pColorOutLine, std::int32_t lFillStyle,
    const platform::host::Color& pColorFill) const
{
    try {
        // The outline is a line symbol of its own and must exist before the fill symbol that takes
        // it.
        auto outline = host::Symbol::SimpleLine(pColorOutLine, lOutLineWidth, lOutLineStyle);
        return MakeElement(host::ElementKind::Polygon, pPolygon,
                           host::Symbol::SimpleFill(pColorFill, lFillStyle, outline));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Starts from a marker of size 8 with a default colour and overrides only the properties that were
// passed. An absent argument keeps the default, while an explicit 0 is applied, which is why the
// arguments are optionals and not plain numbers.
QvUtilsGen::SymbolPtr QvUtilsGen::CreateSimpleMarkerSymbol(
    std::optional<platform::host::Color> yourColor, std::optional<double> yourAngle,
    std::optional<double> yourSize, std::optional<std::int32_t> yourStyle,
    std::optional<double> yourXoffset, std::optional<double> yourYOffset) const
{
    auto symbol = host::Symbol::SimpleMarker({}, 8);
    if (yourAngle)
        symbol->angle = *yourAngle;
    if (yourColor)
        symbol->color = *yourColor;
    if (yourSize)
        symbol->size = *yourSize;
    if (yourStyle)
        symbol->style = *yourStyle;
    if (yourXoffset)
        symbol->xOffset = *yourXoffset;
    if (yourYOffset)
        symbol->yOffset = *yourYOffset;
    return symbol;
}

QvUtilsGen::SymbolPtr
QvUtilsGen::CreateSimpleLineSymbol(std::optional<platform::host::Color> yourColor,
                                   std::optional<std::int32_t> yourStyle,
                                   std::optional<double> yourWidth) const
{
    // The width is 1 unless the caller passes one; colour and style likewise keep the symbol's
    // defaults.
    auto symbol = host::Symbol::SimpleLine({}, 1);
    if (yourColor)
        symbol->color = *yourColor;
    if (yourStyle)
        symbol->style = *yourStyle;
    if (yourWidth)
        symbol->width = *yourWidth;
    return symbol;
}

QvUtilsGen::SymbolPtr
QvUtilsGen::CreateSimpleFillSymbol(std::optional<platform::host::Color> yourColor,
                                   SymbolPtr yourOutLine,
                                   std::optional<std::int32_t> yourStyle) const
{
    auto symbol = host::Symbol::SimpleFill({});
    if (yourColor)
        symbol->color = *yourColor;
    if (yourStyle)
        symbol->style = *yourStyle;
    // A null outline means "not given" and leaves the fill symbol's own outline setting in place.
    // A given one is shared with the caller, not copied, so later changes to it show in this
    // symbol too.
    if (yourOutLine)
        symbol->outline = std::move(yourOutLine);
    return symbol;
}

platform::host::Color QvUtilsGen::GetRGBColor(std::int32_t yourRed, std::int32_t yourGreen,
                                              std::int32_t yourBlue) const
{
    return {yourRed, yourGreen, yourBlue, true};
}

QvUtilsGen::ElementPtr QvUtilsGen::AddGraphicPoint(const platform::geometry::Geometry* pPoint,
                                                   platform::host::Map& pMap, std::int32_t size,
                                                   std::optional<platform::host::Color>* pColor,
                                                   std::int16_t style, std::string_view sName,
                                                   bool bOnlyOne, std::int32_t zOrder,
                                                   bool bRefresh) const
{
    if (!pPoint)
        return nullptr;
    try {
        // Out-of-range values are replaced, not refused: size 0 becomes 6, and a style outside 0
        // to 4 becomes 0. A call with size 0 and style 7 therefore draws size 6 in style 0.
        auto element = CreateMarkerElement2(*pPoint, ColourOrRed(pColor), size <= 0 ? 6 : size,
                                            style < 0 || style > 4 ? 0 : style);
        Place(*this, pMap, element, sName, bOnlyOne, zOrder, bRefresh);
        return element;
    } catch (const std::exception&) {
        return nullptr;
    }
}

QvUtilsGen::ElementPtr QvUtilsGen::AddGraphicLine(const platform::geometry::Geometry* pCurve,
                                                  platform::host::Map& pMap, std::int16_t size,
                                                  std::optional<platform::host::Color>* pColor,
                                                  std::int16_t style, std::string_view sName,
                                                  bool bOnlyOne, std::int32_t zOrder,
                                                  bool bRefresh) const
{
    if (!pCurve)
        return nullptr;
    try {
        // Styles 0 to 5 are accepted here, one more than for markers, and a size of 0 or less
        // gives a width of 2.
        auto element = CreateLineElement(*pCurve, style < 0 || style > 5 ? 0 : style,
                                         ColourOrRed(pColor), size <= 0 ? 2.0 : double(size));
        if (!element)
            return nullptr;
        Place(*this, pMap, element, sName, bOnlyOne, zOrder, bRefresh);
        return element;
    } catch (const std::exception&) {
        return nullptr;
    }
}

QvUtilsGen::ElementPtr QvUtilsGen::AddGraphicPolygon(
    const platform::geometry::Geometry* pPolygon, platform::host::Map& pMap,
    std::int32_t lOutLineStyle, std::int16_t lOutLineWidth,
    std::optional<platform::host::Color>* pColorOutLine, std::int32_t lFillStyle,
    std::optional<platform::host::Color>* pColorFill, std::string_view sName, bool bOnlyOne,
    std::int32_t zOrder, bool bRefresh) const
{
    if (!pPolygon)
        return nullptr;
    try {
        // Outline and fill styles and the outline width go through as given, without the
        // replacements made for points and lines. Both colours are settled before the element is
        // created, so the caller's optionals are filled even if creation fails.
        auto element =
            CreatePolygonElement(*pPolygon, lOutLineStyle, lOutLineWidth,
                                 ColourOrRed(pColorOutLine), lFillStyle, ColourOrRed(pColorFill));
        if (!element)
            return nullptr;
        Place(*this, pMap, element, sName, bOnlyOne, zOrder, bRefresh);
        return element;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Draws an extent as a red rectangle under a name that later calls can use to replace it. A null
// or empty extent draws nothing and leaves an earlier rectangle in place.
void QvUtilsGen::DrawExtent(const platform::geometry::Envelope* pEnv, platform::host::Map& pMap,
                            bool bRefresh, std::string* sName, bool bOnlyOne) const
{
    try {
        pMap.SetVerboseEvents(true);
        std::string name = sName ? *sName : std::string();
        if (name.empty())
            name = "ExtentRect";
        // Written back before the extent is tested, so the caller gets the name in use,
        // "ExtentRect" by default, even when nothing is drawn.
        if (sName)
            *sName = name;
        if (!pEnv || pEnv->IsEmpty())
            return;
        // The first corner is repeated to close the ring. An extent from (0, 0) to (10, 5) gives
        // (0, 0), (0, 5), (10, 5), (10, 0), (0, 0).
        const auto rectangle = geometry::Geometry::MakePolygon({{{pEnv->xMin, pEnv->yMin},
                                                                 {pEnv->xMin, pEnv->yMax},
                                                                 {pEnv->xMax, pEnv->yMax},
                                                                 {pEnv->xMax, pEnv->yMin},
                                                                 {pEnv->xMin, pEnv->yMin}}});
        auto element = CreatePolygonElement(rectangle, 0, 2, GetRGBColor(255, 0, 0), 1,
                                            GetRGBColor(250, 30, 30));
        if (!element)
            return;
        // Here the element is added before the old ones are removed. That works because it gets
        // its name only afterwards, so the removal does not match it; naming it earlier would
        // delete it as well.
        pMap.Graphics().AddElement(element, 0);
        if (bOnlyOne)
            RemoveElementsByName(pMap, name);
        element->name = name;
        if (bRefresh)
            pMap.Refresh();
    } catch (const std::exception&) {
        // silent by design: the extent rectangle is a convenience
    }
}

void QvUtilsGen::ErasePoint(platform::host::Map& pMap,
                            std::optional<platform::geometry::Geometry>& pPoint,
                            std::int16_t nPixels) const
{
    GetSizeOfOnePixel(pMap);
    if (!pPoint)
        return;
    // The redraw needs the shape's envelope, so it comes before the reset. If it throws, the
    // exception reaches the caller and the shape is kept.
    RedrawAround(*this, pMap, *pPoint, nPixels);
    pPoint.reset();
}

void QvUtilsGen::ErasePolygon(platform::host::Map& pMap,
                              std::optional<platform::geometry::Geometry>& pPolygon,
                              std::int16_t nPixels) const
{
    // Only the envelope of the shape matters for the redraw, so polygons and polylines can share
    // the point version.
    ErasePoint(pMap, pPolygon, nPixels);
}

void QvUtilsGen::ErasePolyline(platform::host::Map& pMap,
                               std::optional<platform::geometry::Geometry>& pPolyline,
                               std::int16_t nPixels) const
{
    ErasePoint(pMap, pPolyline, nPixels);
}

void QvUtilsGen::ErasePoints(platform::host::Map& pMap,
                             std::optional<std::vector<platform::geometry::Point>>& pPoints,
                             std::int16_t nPixels) const
{
    GetSizeOfOnePixel(pMap);
    if (!pPoints)
        return;
    try {
        // Each point gets its own small redraw area instead of one envelope around them all, so
        // distant points do not cause a large redraw. The first failure ends the loop and the
        // remaining points are not redrawn.
        for (const auto& point : *pPoints)
            RedrawAround(*this, pMap, geometry::Geometry::MakePoint(point), nPixels);
    } catch (const std::exception&) {
        // the collection is emptied all the same
    }
    pPoints.reset();
}

double QvUtilsGen::GetPointDistance(const platform::geometry::Point* pPointA,
                                    const platform::geometry::Point* pPointB) const
{
    // A real distance is never negative, so -9999 can stand for a missing point. Callers must test
    // for it before using the result. For (0, 0) and (3, 4) the method returns 5.
    if (!pPointA || !pPointB)
        return -9999;
    return std::sqrt((pPointA->x - pPointB->x) * (pPointA->x - pPointB->x) +
                     (pPointA->y - pPointB->y) * (pPointA->y - pPointB->y));
}

// Returns true with the points found, or false with the collection reset. Points the caller
// already had are kept and added to when a feature is hit, but are lost when none is hit or an
// error occurs.
bool QvUtilsGen::GetIntersectPoints(
    const platform::host::Layer& pInLayer, const platform::geometry::Geometry& pInLine,
    std::optional<std::vector<platform::geometry::Point>>& pPoints) const
{
    try {
        auto featureClass = platform::gdb::Workspace::Open(pInLayer.Source().workspace)
                                ->OpenFeatureClass(pInLayer.Source().dataset);
        // Only the two end points of the input line count. A line through (0, 0), (5, 5) and (10,
        // 0) is tested as the straight segment from (0, 0) to (10, 0).
        const auto segment =
            geometry::Geometry::MakePolyline({{pInLine.FirstPoint(), pInLine.LastPoint()}});
        auto cursor =
            SpatialQuery(*featureClass, segment, platform::gdb::SpatialRelation::Intersects);
        bool any = false;
        while (auto feature = cursor->NextRow()) {
            const geometry::Geometry& shape = feature->Shape();
            // The type is checked on each feature the query returns, so a layer of another type
            // goes unnoticed if nothing in it meets the segment. The error thrown is caught below
            // and shown to the user.
            if (shape.Type() != geometry::GeometryType::Polyline)
                throw platform::Error(13, "QvUtilsGen.GetIntersectPoints",
                                      "The layer " + pInLayer.Name() + " does not hold lines.");
            // A collection is created only when the first feature turns up and the caller brought
            // none.
            if (!any && !pPoints)
                pPoints.emplace();
            any = true;
            for (const auto& point :
                 segment.Intersection(shape, geometry::Dimension::Points).Points())
                pPoints->push_back(point);
        }
        // A segment that crosses nothing answers nothing, whatever the collection held.
        if (any && pPoints && !pPoints->empty())
            return true;
        pPoints.reset();
        return false;
    } catch (const platform::Error& e) {
        platform::ui::MsgBox("From GetIntersectPoint " + std::to_string(e.Number()) + ", " +
                                 e.Description(),
                             platform::ui::kOkOnly, "Corelane");
    } catch (const std::exception& e) {
        platform::ui::MsgBox(std::string("From GetIntersectPoint 0, ") + e.what(),
                             platform::ui::kOkOnly, "Corelane");
    }
    // Both handlers end up here, so points gathered before the failure are not handed out as a
    // partial result.
    pPoints.reset();
    return false;
}

} // namespace framework
