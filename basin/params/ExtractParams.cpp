#include "basin/params/ExtractParams.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/common/ErrorParts.h"
#include "basin/params/SupportingData.h"
#include "basin/params/WshParam.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/com/Error.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/Symbol.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/ui/MsgBox.h"

#include <array>
#include <cmath>
#include <filesystem>

namespace basin::params
{

namespace
{

constexpr std::int32_t kGeneralFailure = -2147467259;

std::int16_t DebugLevel(framework::QvProgWorkMgr* manager)
{
    return manager ? manager->iProgDebug() : std::int16_t(0);
}

framework::QvUtilsGen& UtilsOf(framework::QvProgWorkMgr* manager)
{
    if (manager && manager->pUtils())
        return *manager->pUtils();
    return Basinkit9Context::Instance().Utils();
}

// Restores the previous default analysis environment when the call that made one ends.
class EnvironmentScope
{
  public:
    void Made() { ++m_made; }
    ~EnvironmentScope()
    {
        for (; m_made > 0; --m_made) {
            try {
                platform::analysis::AnalysisContext::Instance().RestorePreviousDefault();
            } catch (const std::exception&) {
            }
        }
    }

  private:
    int m_made = 0;
};

// A zone raster written to the private temporary folder for one call, removed when it ends.
class TemporaryRaster
{
  public:
    TemporaryRaster(const platform::raster::AnyGrid& grid, const std::string& wkt)
    {
        const std::int64_t n = ++Basinkit9Context::Instance().zoneCounter;
        m_path = std::filesystem::path(platform::sys::TempPath()) /
                 ("bkzone" + std::to_string(n) + ".tif");
        platform::sys::RegisterTemporary(m_path.string());
        m_raster = platform::raster::RasterDataset::Create(m_path, grid, wkt);
    }
    ~TemporaryRaster()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
        try {
            platform::sys::ForgetTemporary(m_path.string());
        } catch (const std::exception&) {
        }
    }
    TemporaryRaster(const TemporaryRaster&) = delete;
    TemporaryRaster& operator=(const TemporaryRaster&) = delete;
    const platform::raster::RasterDataset& Raster() const { return *m_raster; }

  private:
    std::filesystem::path m_path;
    std::optional<platform::raster::RasterDataset> m_raster;
};

// The analysis environment of one watershed: the template raster's lattice (its cells, so the
// zone raster lies on them) over the polygon's envelope snapped outward to that lattice, made
// the default. The GIS helper's environment sets no snap raster, which would shift the zone
// cells off the template's cells.
bool MakeAlignedEnvironment(const platform::raster::RasterDataset& raster,
                            const platform::geometry::Envelope& envelope)
{
    try {
        auto environment = platform::analysis::AnalysisEnvironment::FromGrid(
            raster.Geometry(), raster.GetSpatialReference().wkt,
            platform::raster::Extent{envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax});
        environment.outputWorkspace = platform::sys::TempPath();
        platform::analysis::AnalysisContext::Instance().MakeDefault(std::move(environment));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A polygon graphic: outline of that style, width and colour, fill of that style and colour.
std::shared_ptr<platform::host::GraphicElement>
CreatePolygonElement(const std::vector<platform::host::MapPoint>& ring, std::int32_t lOutlineStyle,
                     double dOutlineWidth, const platform::host::Color& pOutlineColor,
                     std::int32_t lFillStyle, const platform::host::Color& pFillColor)
{
    try {
        auto outline =
            platform::host::Symbol::SimpleLine(pOutlineColor, dOutlineWidth, lOutlineStyle);
        auto element = std::make_shared<platform::host::GraphicElement>();
        element->kind = platform::host::ElementKind::Polygon;
        element->symbol = platform::host::Symbol::SimpleFill(pFillColor, lFillStyle, outline);
        element->points = ring;
        return element;
    } catch (const std::exception& e) {
        try {
            platform::ui::MsgBox(std::string("Failed in calling CreatePolygonElement:") + e.what());
        } catch (const std::exception&) {
        }
        return nullptr;
    }
}

void SetWaitCursor()
{
    if (const auto app = platform::host::Application::Running())
        app->GetMouseCursor().SetCursor(2);
}

} // namespace

// Hands the focus map's view events to the engine while it subscribes.
class ExtractParams::ViewEvents final : public platform::host::IActiveViewEvents
{
  public:
    explicit ViewEvents(ExtractParams& owner) : m_owner(owner) {}
    void ContentsChanged() override { m_owner.OnContentsChanged(); }

  private:
    ExtractParams& m_owner;
};

ExtractParams::ExtractParams() = default;

ExtractParams::~ExtractParams() { TerminateEvents(); }

std::string ExtractParams::GetConst(std::int32_t E_Value)
{
    static constexpr std::array<const char*, 26> kTexts = {
        "AREA2MI",      "RELIEFFT",      "SLPPCT",       "ELEVFT",   "ELEVMAXFT",    "ELEVMINFT",
        "SLPPCT30",     "SLPPCT30N",     "DrainageArea", "RawDEM",   "WshSlope",     "WSHASPECT",
        "WshSlopeGE30", "WshSlopeGE30N", "RELATEDOIDS",  "LESSTHAN", "GREATERTHAN",  "SLOPEVALUE",
        "WSHLANDCOVER", "WSHRAINFALL",   "LANDCOVER",    "RAINFALL", "IGNORENODATA", "SLOPETYPE",
        "ZFACTOR",      "UNIT2MILES"};
    if (E_Value < 0 || E_Value >= std::int32_t(kTexts.size()))
        return {};
    return kTexts[std::size_t(E_Value)];
}

bool ExtractParams::FieldRequired(const framework::QvFields* cQvFields, const std::string& sTagname)
{
    if (!cQvFields)
        return true;
    const auto field = cQvFields->GetQvFieldByTagName(sTagname);
    return field && field->Required();
}

bool ExtractParams::GetGridProp(const platform::raster::AnyGrid* pGeoGrid, double& dCellSize,
                                platform::raster::Extent& pExt, GridStatistics& pRasterStats)
{
    if (!pGeoGrid)
        return true;
    try {
        const auto& geometry = platform::raster::GeometryOf(*pGeoGrid);
        dCellSize = geometry.cellWidth;
        pExt = platform::analysis::ExtentOf(geometry);
        GridStatistics stats;
        std::visit(
            [&](const auto& grid) {
                double sum = 0, sumSquares = 0;
                std::int64_t count = 0;
                for (std::int64_t i = 0; i < grid.CellCount(); ++i) {
                    if (grid.IsNoData(i))
                        continue;
                    const double v = double(grid[i]);
                    if (count == 0 || v < stats.minimum)
                        stats.minimum = v;
                    if (count == 0 || v > stats.maximum)
                        stats.maximum = v;
                    sum += v;
                    sumSquares += v * v;
                    ++count;
                }
                if (count > 0) {
                    stats.valid = true;
                    stats.mean = sum / double(count);
                    stats.std = std::sqrt(
                        std::max(0.0, sumSquares / double(count) - stats.mean * stats.mean));
                }
            },
            *pGeoGrid);
        pRasterStats = stats;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ExtractParams::bIsDefaultField(std::string sName,
                                    const std::vector<std::string>* cFields) const
{
    const std::vector<std::string>& list = cFields ? *cFields : m_defaultFields;
    const std::string upper = Upper(sName);
    for (const std::string& entry : list)
        if (entry == upper)
            return true;
    return false;
}

std::optional<platform::raster::RasterDataset>
ExtractParams::GetRaster(const platform::host::Layer& pRasterLayer)
{
    return RasterOfLayer(pRasterLayer);
}

bool ExtractParams::GetZonalDataset(const platform::raster::RasterDataset& pRaster,
                                    const platform::geometry::Geometry& pPolygon,
                                    std::optional<platform::raster::AnyGrid>& pZonalDataset)
{
    try {
        auto extracted =
            Basinkit9Context::Instance().Utils().extractByPolygon(pRaster.Read(), pPolygon);
        if (!extracted)
            return false;
        pZonalDataset = std::move(extracted);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ExtractParams::InitEvents(platform::host::MapDocument* pDoc)
{
    try {
        if (!pDoc)
            return;
        TerminateEvents();
        auto map = pDoc->FocusMap();
        if (!map)
            return;
        map->SetVerboseEvents(true);
        m_viewEvents = std::make_shared<ViewEvents>(*this);
        map->Connect(m_viewEvents);
        m_activeView = std::move(map);
        const auto& utils = Basinkit9Context::Instance().Utils();
        auto outline = platform::host::Symbol::SimpleLine(utils.GetRGBColor(250, 0, 0), 2.0, 0);
        m_fillSymbol = platform::host::Symbol::SimpleFill({}, 6, outline);
    } catch (const std::exception&) {
    }
}

void ExtractParams::TerminateEvents()
{
    if (m_activeView && m_viewEvents)
        m_activeView->Disconnect(m_viewEvents);
    m_viewEvents.reset();
    m_activeView.reset();
    m_polygons.clear();
}

void ExtractParams::DrawPoly(const platform::geometry::Geometry& ppoly)
{
    if (!m_activeView || !m_fillSymbol || ppoly.IsEmpty())
        return;
    try {
        std::vector<std::vector<platform::host::MapPoint>> rings;
        for (const auto& part : ppoly.Parts()) {
            auto& ring = rings.emplace_back();
            for (const auto& point : part)
                ring.push_back({point.x, point.y});
        }
        auto& screen = m_activeView->Screen();
        const bool started = !screen.IsDrawing();
        if (started)
            screen.StartDrawing(0, -1);
        screen.SetSymbol(m_fillSymbol);
        screen.DrawPolygon(rings);
        if (started)
            screen.FinishDrawing();
    } catch (const std::exception&) {
    }
}

void ExtractParams::OnContentsChanged()
{
    if (!bDrawPolys)
        return;
    for (const auto& polygon : m_polygons)
        DrawPoly(polygon);
}

void ExtractParams::DrawEnvelope(const platform::geometry::Envelope& envelope,
                                 platform::host::Map* pMap, bool bRefresh)
{
    if (!pMap)
        return;
    pMap->SetVerboseEvents(true);
    if (envelope.IsEmpty())
        return;
    const auto& utils = Basinkit9Context::Instance().Utils();
    auto element = CreatePolygonElement({{envelope.xMin, envelope.yMin},
                                         {envelope.xMin, envelope.yMax},
                                         {envelope.xMax, envelope.yMax},
                                         {envelope.xMax, envelope.yMin},
                                         {envelope.xMin, envelope.yMin}},
                                        0, 2.0, utils.GetRGBColor(255, 0, 0), 1,
                                        utils.GetRGBColor(250, 30, 30));
    if (!element)
        return;
    pMap->Graphics().AddElement(element, 0);
    if (bRefresh)
        pMap->Refresh();
}

bool ExtractParams::ExtParametersByPolyG(framework::QvProgWorkMgr* pProgmgr,
                                         platform::geometry::Geometry* ppoly,
                                         const platform::raster::RasterDataset* pZonalRaster,
                                         framework::QvFields& cQvFields, std::string& strMsg,
                                         framework::common::dCollection* dWshParams,
                                         framework::common::dCollection* dSupportingData)
{
    EnvironmentScope environments;
    try {
        if (DebugLevel(pProgmgr) == 0)
            SetWaitCursor();
        if (!ppoly || ppoly->IsEmpty())
            return false;
        for (const auto& field : cQvFields)
            field->SetValue({});
        // Kept so that the view shows the watersheds computed while it is asked to.
        if (bDrawPolys)
            m_polygons.push_back(*ppoly);

        std::optional<TemporaryRaster> zone;
        const platform::geometry::Envelope envelope = ppoly->GetEnvelope();
        framework::QvUtilsGen& utils = UtilsOf(pProgmgr);
        if (pZonalRaster) {
            if (!MakeAlignedEnvironment(*pZonalRaster, envelope))
                throw platform::Error(platform::errors::kGeneric, "ExtParametersByPolyG",
                                      "The analysis environment could not be set from " +
                                          pZonalRaster->Name() + ".");
            environments.Made();
            if (DebugLevel(pProgmgr) == 100) {
                const auto extent = platform::analysis::DefaultEnvironment().extent;
                if (extent)
                    DrawEnvelope(platform::geometry::Envelope::Of(extent->xMin, extent->yMin,
                                                                  extent->xMax, extent->yMax),
                                 pProgmgr->pMap().get(), true);
            }
            if (!m_template || m_templatePath != pZonalRaster->Path().string()) {
                m_template =
                    std::make_shared<const platform::raster::AnyGrid>(pZonalRaster->Read());
                m_templatePath = pZonalRaster->Path().string();
            }
            const auto extracted = utils.extractByPolygon(*m_template, *ppoly, 6, 0);
            if (extracted) {
                namespace analysis = platform::analysis;
                const auto zoneGrid =
                    analysis::SetNull(analysis::IsNull(*extracted), analysis::Constant(1.0, true));
                zone.emplace(zoneGrid, pZonalRaster->GetSpatialReference().wkt);
            }
        }
        if (!dWshParams)
            return true;
        for (const auto& field : cQvFields) {
            if (!field->Required() || bIsDefaultField(field->TagName()))
                continue;
            const std::string name = field->Name();
            auto par = ObjectOf<WshParam>(*dWshParams, name);
            if (pProgmgr)
                pProgmgr->SetMsg("FieldName=" + name +
                                 " AdditionalParams=" + field->AdditionalParams());
            if (DebugLevel(pProgmgr) == 1)
                Diagnose(*pProgmgr,
                         "pQvFld.name=" + name +
                             ", (pWshParam Is Nothing)=" + framework::FlagText(!par) +
                             ", (pZoneDataset Is Nothing)=" + framework::FlagText(!zone) +
                             ", (pPoly Is Nothing)=False",
                         "");
            if (!par)
                continue;
            if (pZonalRaster) {
                // An operation may have changed the environment.
                if (MakeAlignedEnvironment(*pZonalRaster, envelope))
                    environments.Made();
            }
            m_lastResult = par->Evaluate(zone ? &zone->Raster() : nullptr, cQvFields, bIgnoreNoData,
                                         {}, dSupportingData, ppoly);
        }
        return true;
    } catch (const std::exception& e) {
        const std::int32_t number = ErrorNumberOf(e);
        if (number == kGeneralFailure)
            strMsg += "|err2147467259=Please make sure the zone raster is not read only.";
        else
            strMsg +=
                "|ExtParametersByPolyG=" + std::to_string(number) + "," + ErrorDescriptionOf(e);
        if (DebugLevel(pProgmgr) == 1)
            Diagnose(*pProgmgr,
                     "ExtParametersByPoly: " + std::to_string(number) + "," +
                         ErrorDescriptionOf(e) + "\r\n" + strMsg,
                     "");
        return false;
    }
}

bool ExtractParams::ExtParametersByFeatureG(framework::QvProgWorkMgr* pProgmgr,
                                            platform::gdb::Row& pFeature,
                                            const platform::raster::RasterDataset* pZonalRaster,
                                            framework::QvFields& cQvFields, std::string& strMsg,
                                            framework::common::dCollection* dWshParams,
                                            framework::common::dCollection* dSupportingData)
{
    platform::geometry::Geometry ppoly = pFeature.Shape();
    if (ppoly.IsEmpty())
        return false;
    if (ppoly.Type() != platform::geometry::GeometryType::Polygon)
        throw platform::Error(platform::errors::kTypeMismatch, "ExtParametersByFeatureG",
                              "The shape of feature " + std::to_string(pFeature.OID()) +
                                  " is not a polygon.");
    if (!dWshParams) {
        strMsg += "|dWshParams is needed.";
        return false;
    }
    const bool ok = ExtParametersByPolyG(pProgmgr, &ppoly, pZonalRaster, cQvFields, strMsg,
                                         dWshParams, dSupportingData);
    if (!ok)
        return false;
    if (DebugLevel(pProgmgr) == 1)
        Diagnose(*pProgmgr, cQvFields.toString(),
                 std::to_string(cQvFields.Count()) + " in ExtParametersByFeatureG");
    bool store = false;
    for (const auto& field : cQvFields) {
        if (!field->Required())
            continue;
        if (field->index() < 0)
            field->Setindex(pFeature.GetFields().FindField(field->Name()));
        if (field->index() > 0) {
            if (!Trim(field->Value()).empty())
                pFeature.SetValue(field->index(), platform::com::Variant(field->Value()));
            store = true;
        }
    }
    if (store)
        pFeature.Store();
    return ok;
}

} // namespace basin::params
