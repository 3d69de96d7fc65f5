/*
 * Cuts drainage areas into elevation slices and stores the cumulative area and volume at each
 * plane. CalcElevationVolumeWp hands the dialog, the layer request and several callbacks to
 * RunCharacterisation; one callback runs CalcElevationVolumeWk, which leaves its closing text in
 * m_completion or m_failure for two others to fetch. The worker opens its data through one
 * RunEdits, gets the planes from AreaSlices and measures them through the AreaTerrain interface,
 * on a TIN or a DEM. The edits of the whole run are committed together at the end, and an
 * exception on the way discards them.
 */
#include "morphology/clsDrainageArea.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "morphology/AreaSlices.h"
#include "morphology/DemTerrain.h"
#include "morphology/Dralith9Context.h"
#include "morphology/MiscUtil.h"
#include "morphology/MorphologyLayers.h"
#include "morphology/TinTerrain.h"
#include "morphology/frmElevAreaVol.h"
#include "morphology/modConst.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modWatershed.h"

#include <exception>

namespace morphology
{
namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;

constexpr const char* kTitle = "Drainage Area Characterization";
constexpr const char* kSource = "CalcElevationVolumeWk";

// Filled by position, so the order has to follow CommandFace. The shell test holds the same texts
// and the help context 122, and a change here needs one there.
const CommandFace kFace = {"DrainageAreaCharacterization",
                           kTitle,
                           kTitle,
                           "Calculate elevation, area, and volume for selected drainage areas",
                           122,
                           "DrainageAreaCharacterization",
                           false,
                           CommandFace::OnFailure::Show};

// The entries within a list go by position, and the terrain stands second. That is where the
// variants differ in substance: its tag, and 4 for a TIN against 1 for a DEM in the fourth list.
// The worker later looks the layers up by these same tags.
std::vector<std::string> RequestLists(bool tin)
{
    const std::string tags = tin ? "DrainageArea,TerrainTin,ExclusionArea,DrainEAV"
                                 : "DrainageArea,TerrainDEM,ExclusionArea,DrainEAV";
    return {tags,
            "1,1,1,0",
            "0,0,0,2",
            tin ? "0,4,0,10" : "0,1,0,10",
            "4,7,4,7",
            "",
            tin ? "False,False,True,False" : "False,False,True, False",
            tags,
            tin ? "DrainageArea , Terrain Tin, ExclusionArea,Drainage EAV,"
                : "Drainage Area, Terrain DEM, ExclusionArea,Drainage EAV",
            tags};
}

// MinElev and MaxElev allow Null: an area without an elevation range carries Null there.
const std::vector<std::string> kFieldDefinitions = {
    "DrainageArea, NerinID, 1, 1, 8, 0, 0, NerinID, NerinID, NerinID",
    "DrainageArea, MinElev, 0, 3, 8, 3, 1, MinElev, MinElev, Minimum Elevation",
    "DrainageArea, MaxElev, 0, 3, 8, 3, 1, MaxElev, MaxElev, Maximum Elevation",
    "DrainageArea, IsPitted, 0, 0, 1, 0, 0, IsPitted, IsPitted, IsPitted",
    "DrainageArea, IsDone, 0, 0, 1, 0, 0, IsDone, IsDone, IsDone",
    "DrainEAV, FeatureID, 0, 1, 8, 0, 0, FeatureID, FeatureID, FeatureID",
    "DrainEAV, BottomElev, 0, 3, 8, 3, 0, BottomElev, BottomElev, BottomElev",
    "DrainEAV, TopElev, 0, 3, 8, 3, 0, TopElev, TopElev, TopElev",
    "DrainEAV, SlcElev, 0, 3, 8, 3, 0, SlcElev, SlcElev, SlcElev",
    "DrainEAV, CumArea, 0, 3, 11, 1, 0, CumArea, CumArea,CumArea",
    "DrainEAV, CumVolume, 0, 3, 11, 1, 0, CumVolume, CumVolume,CumVolume",
};

// Does not return, so code after a check may rely on what was checked, such as a pointer that is
// not null.
[[noreturn]] void Fail(const std::string& text)
{
    Dralith9Context::Instance().RaiseFrameworkError(20001, kSource, text);
}

} // namespace

clsDrainageArea::clsDrainageArea() : MorphologyCommand(kFace) {}

std::shared_ptr<frmElevAreaVol> clsDrainageArea::Form()
{
    return Dralith9Context::Instance().forms.Default<frmElevAreaVol>();
}

std::int32_t
clsDrainageArea::CalcElevationVolumeWp(std::int16_t isilent,
                                       const std::shared_ptr<platform::host::Application>& pApp)
{
    // RequestLists goes in as a function because its answer depends on the terrain flag. The last
    // two callbacks read the members when they are called, and so return the texts the worker has
    // set by then.
    return RunCharacterisation(isilent, pApp,
                               {kTitle,
                                MiscUtil::kFunctionArea,
                                RequestLists,
                                kFieldDefinitions,
                                Form(),
                                {},
                                [this](framework::QvProgWorkMgr& manager,
                                       const std::shared_ptr<framework::QvLayers>& layers) {
                                    return CalcElevationVolumeWk(manager, layers, kTitle);
                                },
                                [this] { return m_completion; },
                                [this] { return m_failure; }});
}

std::int32_t
clsDrainageArea::CalcElevationVolumeWk(framework::QvProgWorkMgr& pQvProgMgr,
                                       const std::shared_ptr<framework::QvLayers>& cQvLayers,
                                       const std::string& sTitle)
{
    auto& context = Dralith9Context::Instance();
    // Cleared first, because the catch block below and ReportWrapperFailure take a recorded error
    // for one of the current run.
    context.lastFrameworkError.reset();
    m_failure.clear();
    // Comes before the RasterRun, which is given m_app.
    AttachApplication(pQvProgMgr.pApp());
    auto& utils = *pQvProgMgr.pUtils();
    tools::shell::modWorker::RasterRun run(m_app.get());
    run.Busy();
    // This and the next few variables are declared outside the try, so that the catch block can
    // discard the edits, restore the selection and name the area at fault.
    std::optional<tools::watershed::modWatershed::RunEdits> edits;
    std::shared_ptr<platform::host::Layer> areaLayer;
    std::vector<std::int64_t> savedSelection;
    std::optional<std::int64_t> currentOid;
    auto* progress = m_app ? &m_app->GetStatusBar().Progressor() : nullptr;
    try {
        if (!cQvLayers)
            Fail("Problem with the input layers,Operation cancelled!");
        if (cQvLayers->Count() == 0)
            Fail("Problem with input layers,Operation cancelled!");
        if (pQvProgMgr.iProgDebug() > 0)
            platform::ui::MsgBox(MorphologyLayers::Listing(*cQvLayers), platform::ui::kOkOnly,
                                 sTitle);
        const auto& settings = context.settings;
        MorphologyLayers::CheckSliceSettings(settings.IsDefinedBySliceCount, settings.SliceCount,
                                             settings.SliceIncrement, Fail);

        const auto areaDef = tools::shell::modWorker::LayerOf(*cQvLayers, "DrainageArea");
        const auto eavDef = tools::shell::modWorker::LayerOf(*cQvLayers, "DrainEAV");
        if (!areaDef || !areaDef->pLayer() || !areaDef->pLayer()->Valid())
            Fail("River layer is invalid.");
        areaLayer = areaDef->pLayer();
        // Serves twice: it names the areas to process, and it is put back on the layer when the
        // run is over.
        savedSelection = areaLayer->Selection();
        edits.emplace(*m_app);
        const auto areas = edits->Writable(*areaLayer);
        if (areas->FeatureCount() == 0)
            Fail("No features found in drainage area layer.");
        // Stays null when no exclusion layer was given, and the areas are then measured whole.
        std::shared_ptr<gdb::FeatureClass> exclusions;
        if (const auto exclusionDef = tools::shell::modWorker::LayerOf(*cQvLayers, "ExclusionArea");
            exclusionDef && exclusionDef->pLayer())
            exclusions = edits->Readable(*exclusionDef->pLayer());

        const auto nerinField =
            areaDef->Fields() ? areaDef->Fields()->GetQvFieldByTagName("NerinID") : nullptr;
        // Without a definition of NerinID the field index passed is -1.
        const auto nullId = AreaSlices::FindNullNerinID(
            *areas, nerinField ? areas->FindField(nerinField->Name()) : -1);
        // Has to be tested before the oid: a search that could not be made also finds no null, and
        // would look like a good result.
        if (!nullId.searched)
            Fail("NerinID for drainage area features are invalid.");
        if (nullId.oid)
            Fail("NerinID for drainage area feature OID " + std::to_string(*nullId.oid) +
                 " is null.");

        if (!eavDef)
            Fail("Problem with input layers,Operation cancelled!");
        const auto eav = MorphologyLayers::WritableTable(*edits, *eavDef);

        const bool tin = settings.IsTerrainTIN;
        // Stays 1 for a TIN; a DEM brings its own factor for elevations.
        double f = 1.0;
        std::unique_ptr<AreaSlices::AreaTerrain> terrain;
        const auto terrainDef =
            tools::shell::modWorker::LayerOf(*cQvLayers, tin ? "TerrainTin" : "TerrainDEM");
        if (!terrainDef || !terrainDef->pLayer())
            Fail("Problem with input layers,Operation cancelled!");
        if (tin) {
            terrain = std::make_unique<TinTerrain>(TinTerrain::OfLayer(*terrainDef->pLayer()));
        } else {
            auto dem = tools::shell::modWorker::RasterOfLayer(*terrainDef->pLayer());
            // The environment and the factor are both taken from the DEM here, before it is moved
            // into the terrain object.
            run.SetEnvironment(pQvProgMgr, dem);
            f = GetZUnitFactor(dem);
            terrain = std::make_unique<DemTerrain>(utils, std::move(dem), f);
        }
        AreaSlices::PlaneRule rule;
        rule.byCount = settings.IsDefinedBySliceCount;
        rule.count = settings.SliceCount;
        // Increment and extrusion are heights and are scaled by the factor; the count is not. An
        // increment of 10 with a factor of 0.5 becomes 5.
        rule.increment = settings.SliceIncrement * f;
        rule.extrusion = settings.Extrusion * f;

        using tools::watershed::modWatershed::FieldName;
        // The fields in the data may be named differently from their tags, so the names are looked
        // up once and used for the rows below.
        const std::string nerinName = FieldName(*areaDef, *areas, "NerinID", kSource);
        const std::string minName = FieldName(*areaDef, *areas, "MinElev", kSource);
        const std::string maxName = FieldName(*areaDef, *areas, "MaxElev", kSource);
        const std::string doneName = FieldName(*areaDef, *areas, "IsDone", kSource);
        const std::string featureIdName = FieldName(*eavDef, *eav, "FeatureID", kSource);
        const std::string bottomName = FieldName(*eavDef, *eav, "BottomElev", kSource);
        const std::string topName = FieldName(*eavDef, *eav, "TopElev", kSource);
        const std::string slcName = FieldName(*eavDef, *eav, "SlcElev", kSource);
        const std::string volumeName = FieldName(*eavDef, *eav, "CumVolume", kSource);
        const std::string areaName = FieldName(*eavDef, *eav, "CumArea", kSource);

        std::vector<std::int64_t> oids = savedSelection;
        // Without a selection the whole layer is processed. The ids are gathered first and the
        // cursor ends with this block, so the updates below do not run under an open search.
        if (oids.empty()) {
            auto cursor = areas->Search(nullptr, true);
            while (auto row = cursor->NextRow())
                oids.push_back(row->OID());
        }
        if (progress) {
            progress->Show();
            progress->SetMinRange(0);
            progress->SetMaxRange(int(oids.size()));
            progress->SetStepValue(1);
            progress->SetPosition(0);
            progress->SetMessage("Calculating Elevation Range for Drainage Area... ");
            m_app->GetStatusBar().SetMessage(0, "Calculating Elevation Range for Drainage Area...");
        }
        utils.Try2RegisterAsVersioned(areas.get(), true);
        auto& cancel = m_app->GetCancelTracker();
        // Clears a cancel left from before, which would otherwise end the loop at its first area.
        cancel.Reset();

        std::size_t k = 0;
        std::size_t failures = 0;
        std::string unmeasured; // a line of the closing text for each area that failed
        for (const std::int64_t oid : oids) {
            // Checked once per area. A cancel is raised as an error and so discards the areas
            // already finished as well.
            if (!cancel.Continue())
                Fail("Operation cancelled by the user!");
            ++k;
            // Set before the feature is read, so that a failure in reading it is also reported
            // with its OID.
            currentOid = oid;
            auto feature = areas->GetRow(oid);
            std::optional<platform::geometry::Geometry> reduced = feature->Shape();
            if (exclusions) {
                reduced = AreaSlices::SubtractExclusionAreas(feature->Shape(), *exclusions);
                // No result means that the cutting failed, and the run ends. An empty shape is a
                // valid result, an area wholly covered by exclusions, and is dealt with below.
                if (!reduced)
                    throw platform::Error(91, kSource,
                                          "The exclusion areas could not be cut out of the "
                                          "drainage area.");
            }
            if (progress) {
                progress->Step();
                progress->SetMessage("Calculating Elevation-Volume data for drainage area (OID = " +
                                     std::to_string(oid) + "), now processing " +
                                     std::to_string(k) + " ... Hit Esc to Cancel");
            }
            // NerinID is written to the slice rows as their FeatureID; without it they could not
            // be traced back to the area.
            const Variant nerinId = feature->Value(nerinName);
            if (nerinId.IsNull())
                Fail("\r\nNerinID attribute is not defined\r\nfor drainage Area OID = " +
                     std::to_string(oid));
            // Removing the rows of an earlier run first lets a repeated run replace its slices
            // instead of adding to them. Finding none to remove is fine; only a negative result is
            // a failure. An area that turns out to have no range is thus left without old rows.
            if (utils.Try2RemoveRecords(eav, gdb::Where::Equals(featureIdName, nerinId)) < 0)
                throw platform::Error(91, kSource,
                                      "The earlier rows of the drainage area could not be "
                                      "removed.");
            double low = 0.0, high = 0.0;
            bool measured = false;
            // The terrain is not asked about an empty shape. That case and a terrain without a
            // range both leave measured false.
            if (!reduced->IsEmpty())
                if (const auto range = terrain->Range(*reduced)) {
                    low = range->first;
                    high = range->second;
                    measured = true;
                }
            // Null replaces the range of an earlier run, where leaving the field alone would keep
            // an outdated elevation.
            feature->SetValue(minName, measured ? Variant(low) : Variant::Null());
            feature->SetValue(maxName, measured ? Variant(high) : Variant::Null());
            feature->Store();
            if (!measured) {
                // IsDone holds -1 for an area without an elevation range and 1 for one whose
                // slices were written.
                feature->SetValue(doneName, Variant(std::int16_t(-1)));
                feature->Store();
                ++failures;
                unmeasured += "\r\nThe drainage area " + nerinId.ToString() +
                              (reduced->IsEmpty() ? " lies within the exclusion areas only"
                               : tin              ? " lies off the TIN"
                                                  : " lies on NoData cells or off the DEM only") +
                              " and has no elevation range or slices.";
                // An area without a range does not end the run. Nothing was measured for it, so
                // there is nothing to release.
                continue;
            }
            const auto planes = AreaSlices::PlaneElevations(low, high, rule);
            const auto measures = terrain->Measure(planes);
            // The lower edge of the slice to be written; it moves up to the plane each time a row
            // is stored.
            double bottom = low;
            double previousArea = 0.0;
            for (std::size_t i = 0; i < planes.size(); ++i) {
                double a = measures[i].area;
                double v = measures[i].volume;
                // The corrections in this block apply to a TIN only; measures from a DEM are
                // stored as they come.
                if (tin) {
                    if (i == 0)
                        v = 0;
                    // Flat terrain has no volume. Its first plane takes the area of the shape
                    // itself and the later ones start from 0.
                    if (!(high > low)) {
                        a = i == 0 ? reduced->Area() : 0.0;
                        v = 0;
                    }
                    // An extruded top plane with no area of its own takes over the area of the
                    // plane before. For flat terrain at 100 with a shape of 500 and planes at 100
                    // and 105, the first plane gets 500, and the second goes from 0 to 500 with
                    // volume 0.
                    if (rule.extrusion > 0 && i + 1 == planes.size() && a == 0)
                        a = previousArea;
                }
                // The first slice of flat terrain has no height and gets no row; bottom then stays
                // at the low elevation for the next slice.
                if (!(i == 0 && low == high)) {
                    auto row = eav->CreateRow();
                    row->SetValue(featureIdName, nerinId);
                    row->SetValue(bottomName, Variant(bottom));
                    row->SetValue(topName, Variant(planes[i]));
                    // The middle of the slice: a bottom of 110 and a plane at 120 give 115. Area
                    // and volume, in contrast, are cumulative up to the plane.
                    row->SetValue(slcName, Variant((planes[i] + bottom) / 2));
                    row->SetValue(volumeName, Variant(v));
                    row->SetValue(areaName, Variant(a));
                    row->Store();
                    bottom = planes[i];
                }
                // Stands outside the condition above, so that a first plane without a row still
                // hands its area on to an extruded top.
                previousArea = a;
            }
            // Without this the triangles selected for this area would still be selected when the
            // next one begins.
            terrain->Release();
            // Marked as done only after the slice rows are written; both belong to the same edits
            // and are committed together.
            feature->SetValue(doneName, Variant(std::int16_t(1)));
            feature->Store();
        }
        // Cleared so that a failure in the commit is not put down to the last area of the loop.
        currentOid.reset();
        edits->Commit("");
        edits.reset();
        MiscUtil::RestoreLayerSelection(savedSelection, areaLayer.get(), m_document.get());
        if (progress)
            progress->Hide();
        // Areas without a range count as failed: of five areas with one off the terrain, the text
        // says 4 processed and 1 failed, followed by a line for that one.
        m_completion = "Drainage Area Characterization successfully completed!\r\n" +
                       std::to_string(k - failures) + " drainage area(s) successfully processed, " +
                       std::to_string(failures) + " failed." + unmeasured;
        return 0;
    } catch (...) {
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception());
        edits.reset(); // discards every edit of the run
        if (m_editor && m_editor->GetEditState() == platform::host::EditState::Editing)
            m_editor->StopEditing(false);
        if (progress)
            progress->Hide();
        const std::string text = std::to_string(error.Number()) + ", " + error.Description();
        // A recorded framework error supplies the text by itself, and a cancel leaves m_failure
        // empty, as it was cleared at the start. Otherwise the text is the number and description
        // of the trapped error, headed by the OID when the failure came while an area was being
        // processed.
        if (context.lastFrameworkError) {
            if (!context.lastFrameworkError->IsCancel())
                m_failure = context.lastFrameworkError->toString();
        } else {
            MiscUtil::RestoreLayerSelection(savedSelection, areaLayer.get(), m_document.get());
            m_failure = currentOid ? "Problem with drainage area feature OID: " +
                                         std::to_string(*currentOid) + "\n" + text
                                   : text;
        }
        // The caller tells the outcome by this number; a completed run returns 0.
        return error.Number();
    }
}

} // namespace morphology
