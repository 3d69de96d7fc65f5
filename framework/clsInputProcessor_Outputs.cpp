// The output managers of the input processor: they carry out an output definition's creation
// rule on a table, a feature class in a geodatabase or a shapefile. They always act on the
// dataset they found in the output's own workspace, never on a namesake shown in the map.
#include "framework/clsInputProcessor_Outputs.h"

#include "framework/Corelane9Context.h"
#include "framework/OutputShapes.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/clsInputProcessor.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/StandaloneTable.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
namespace ui = platform::ui;
using TablePtr = std::shared_ptr<gdb::Table>;

// The coordinate system of a request's new feature dataset: that of the data its outputs are
// made from (the first input whose data has one), else the map's. The store keeps coordinates
// as they are given, so a dataset labelled with another system than its features' would put
// them elsewhere on Earth.
platform::geometry::SpatialReference
ReferenceForOutputs(const QvUtilsGen& utils, const QvLayers* inputs, const host::Map* map)
{
    // Inputs are tried in list order and the first known reference wins. With inputs A without a
    // system, B and C, the answer is B's, even if C's differs. Inputs without a layer, such as
    // plain tables, are passed over.
    if (inputs)
        for (const auto& input : *inputs)
            if (input && input->pLayer())
                if (const auto reference = utils.GetLayerSpatialReference(*input->pLayer()))
                    return *reference;
    if (map)
        if (const auto reference = utils.GetMapSpatialReference(*map))
            return *reference;
    // Reached when neither an input nor the map has a system. Callers get a usable object in every
    // case and need no null check.
    return platform::geometry::SpatialReference::Unknown();
}

std::string DisplayName(const QvLayer& layer)
{
    return layer.Alias().empty() ? layer.Name() : layer.Alias();
}

// Describes a table so that a map layer or standalone table can be built on it. A table without a
// workspace gives an empty path and format rather than an error.
host::DataSource SourceOf(const gdb::Table& table)
{
    auto workspace = table.GetWorkspace();
    return {workspace ? workspace->PathName() : std::string(), table.Name(),
            workspace ? gdb::FormatName(workspace->Kind()) : std::string()};
}

std::string WorkspacePathOf(const gdb::Table& table)
{
    auto workspace = table.GetWorkspace();
    return workspace ? workspace->PathName() : std::string();
}

// Empties an output or stops its acceptance: rows the user chose to keep (or that could not be
// removed) must not be handed to the tool as an emptied output.
void RemoveAllRecordsOrStop(const QvUtilsGen& utils, const host::Application* app,
                            const std::shared_ptr<gdb::Table>& table,
                            const QvUtilsGen::WorkspacePtr& workspace)
{
    // RemoveAllRecords reports its reason through this text, and the exception carries it on. When
    // emptying runs at once, Trapped catches the exception in the manager; when it was deferred,
    // it reaches whoever runs the list.
    std::string why;
    if (!utils.RemoveAllRecords(app, table, workspace, &why))
        throw common::QvError(common::E_GeneralFailure, "RemoveAllRecords",
                              QvUtilsGen::RecordsNotRemovedText(table->Name(), why));
}

// Runs a destructive step now, or leaves it for the caller to run once everything is accepted.
void Perform(clsInputProcessor::DeferredActions* deferred, std::function<void()> action)
{
    // With no list given, the action runs here and now, so a manager called on its own deletes or
    // empties before it returns. An action must own what it uses, since with a list it runs after
    // its manager has finished.
    if (deferred)
        deferred->push_back(std::move(action));
    else
        action();
}

// The error a manager ends with: its number (a host number that does not fit a 16-bit status
// becomes the general failure) and its text.
struct ManagerError {
    // Kept apart from the number, because an exception may carry the number 0 and must still count
    // as an error.
    bool pending = false;
    std::int32_t number = 0;
    std::string description;

    void Take(std::int32_t n, std::string text)
    {
        pending = true;
        number = n;
        description = std::move(text);
    }
    std::int16_t Status() const
    {
        // For example, 1004 is returned as it is, while 70000 is too large for 16 bits and a host
        // error such as 0x80004005 is negative as a signed number; both become the general
        // failure. Zero does too, so a trapped error cannot look like success.
        if (number > 0 && number <= std::numeric_limits<std::int16_t>::max())
            return static_cast<std::int16_t>(number);
        return static_cast<std::int16_t>(common::E_GeneralFailure);
    }
};

// An output that is ready has the identifier tables its features are numbered from: its target
// location's, which a shapefile folder's feature datasets share.
void ReadyForIdentifiers(QvProgWorkMgr* manager, const std::string& config,
                         const ManagerError& error, std::int16_t status,
                         const QvUtilsGen::WorkspacePtr& workspace, QvLayer& output)
{
    // The managers call this after Trapped, so an exception thrown here is not turned into a
    // manager error but goes on to the caller. A refused or failed output gets no identifier
    // tables.
    if (manager && !error.pending && status == 0)
        manager->ReadyIdentifierTables(workspace, output, config);
}

// Runs a manager's body and records what it throws. A return inside the body leaves only the body:
// the manager goes on after this call with whatever status the body had set. The two framework
// errors are caught first because they carry a number, which the general handler would lose.
template <class Body> void Trapped(ManagerError& error, Body&& body)
{
    try {
        body();
    } catch (const common::QvError& e) {
        error.Take(e.Number(), e.Description());
    } catch (const platform::Error& e) {
        error.Take(e.Number(), e.Description());
    } catch (const std::exception& e) {
        error.Take(common::E_GeneralFailure, e.what());
    }
}

// Lines are added to what the caller's message already holds, so an earlier text is kept above the
// new one.
void AddLine(std::string& text, const std::string& line)
{
    text = text.empty() ? line : text + "\r\n" + line;
}

// An output the manager will not make: the user is told why, the message keeps it, and the
// manager's status is 1.
std::int16_t Refused(const std::string& why, const std::string& title, std::string& sMsg)
{
    // The box shows only the new reason, while sMsg keeps it together with any earlier lines.
    AddLine(sMsg, why);
    ui::MsgBox(why, ui::kOkOnly, title);
    return 1;
}

std::string CannotDelete(const std::string& name)
{
    return "Cannot delete layer: " + name + "\r\n" +
           "Please exit, use Lorvish to delete the dataset, or select a different Name.";
}

// How a class or shapefile the user lets go is released: only the map layer showing this very
// dataset leaves the map, the definition loses its layer, and the dataset is deleted.
std::function<void()> ReleaseShownDataset(const QvUtilsGen& utils,
                                          const std::shared_ptr<host::Map>& map,
                                          const TablePtr& dataset, QvLayer& definition)
{
    // The layer is looked up now, while dataset and map are as the user was asked about them, and
    // is held until the step runs. The dataset is dereferenced here at once, so the caller must
    // not pass null.
    std::shared_ptr<host::Layer> shown =
        map ? utils.GetpLayerByDatasetName(*map, dataset->Name(), WorkspacePathOf(*dataset))
            : nullptr;
    // The definition is held by plain pointer and must still exist when the step runs. The dataset
    // is deleted last, after the map and the definition have let go of it.
    return [map, shown, dataset, target = &definition] {
        if (map && shown)
            map->DeleteLayer(shown);
        target->SetpLayer(nullptr);
        dataset->Delete();
    };
}

// The union of the map's layer extents: the areas the layers record, their classes' extents and
// their grids' extents.
bool MapExtentFull(const QvUtilsGen& utils, const host::Map& map, host::Extent& extent)
{
    // Returns false for a map without layers and leaves extent untouched. Otherwise extent starts
    // from the map's own full extent and can only grow with each layer joined.
    if (map.LayerCount() == 0)
        return false;
    extent = map.FullExtent();
    const auto join = [&extent](const auto& box) {
        extent = extent.Union(host::Extent{box.xMin, box.yMin, box.xMax, box.yMax});
    };
    for (const auto& layer : map.AllLayers()) {
        if (!layer)
            continue;
        // The trap is inside the loop so that one unreachable layer costs only its own
        // contribution and the rest are still joined.
        try {
            if (layer->Kind() == host::LayerKind::Raster) {
                const auto& source = layer->Source();
                if (const auto grid = utils.OpenRasterDataset(source.dataset, source.workspace))
                    join(grid->GetExtent());
                continue;
            }
            if (layer->Kind() != host::LayerKind::Feature)
                continue;
            // TableOfDefinition works on a definition, so a temporary one is wrapped around the
            // map layer to reach its data. None of the request's definitions is touched.
            QvLayer probe;
            probe.SetpLayer(layer);
            auto featureClass =
                std::dynamic_pointer_cast<gdb::FeatureClass>(utils.TableOfDefinition(probe));
            if (!featureClass)
                continue;
            // An empty envelope has no meaningful corners, and joining them would distort the
            // union.
            if (const auto envelope = featureClass->Extent(); !envelope.IsEmpty())
                join(envelope);
        } catch (const std::exception&) {
            // a layer whose data cannot be reached adds nothing
        }
    }
    return !extent.IsEmpty();
}

// A map whose data is one horizontal or vertical line, or one point, has an extent without
// width or height, which no XY domain can be. The flat side takes the other's length about the
// data's centre; a single point takes the area its coordinate system is meant for, or else a
// square around it (a kilometre, a hundredth of a degree).
host::Extent GrownToHoldAnArea(host::Extent extent,
                               const platform::geometry::SpatialReference& reference)
{
    // An extent with both width and height is returned unchanged; only flat ones are altered.
    const double width = extent.xMax - extent.xMin, height = extent.yMax - extent.yMin;
    if (width > 0 && height > 0)
        return extent;
    if (width > 0 || height > 0) {
        // Take x from 100 to 300 with y fixed at 50. The half length is 100 and the centre is
        // (200, 50), so the result is x 100 to 300 and y -50 to 150. The long side keeps its place
        // and only the flat one grows.
        const double half = std::max(width, height) / 2;
        const double cx = (extent.xMin + extent.xMax) / 2, cy = (extent.yMin + extent.yMax) / 2;
        return {cx - half, cy - half, cx + half, cy + half};
    }
    // The area of use is taken only if the point lies in it. Otherwise the domain would leave out
    // the very data it is made for.
    if (const auto area = reference.AreaOfUse(); area && area->Contains({extent.xMin, extent.yMin}))
        return {area->xMin, area->yMin, area->xMax, area->yMax};
    // Half of the square's side, in the system's own units. With a unit of 0.3048 metres, 500 /
    // 0.3048 gives about 1640 units to each side. A factor of zero or less is replaced by 1, which
    // avoids a division by zero.
    const double half = reference.IsGeographic()
                            ? 0.005
                            : 500.0 / (reference.UnitFactor() > 0 ? reference.UnitFactor() : 1.0);
    return {extent.xMin - half, extent.yMin - half, extent.xMax + half, extent.yMax + half};
}

} // namespace

// ---- The rules every output meets -------------------------------------------------------------

namespace detail
{

// Settles the rules that depend only on whether the dataset exists. A finished outcome means the
// manager stops with the given status, even if that is 0; an unfinished one means the manager must
// find or create the dataset and then apply ApplyRowRule. The functions canDelete and release are
// used only when the dataset exists, so they may rely on it.
RuleOutcome ApplyExistenceRule(std::int16_t rule, const ExistingOutput& found,
                               const std::string& title,
                               clsInputProcessor::DeferredActions* deferred)
{
    const auto say = [&](const std::string& text, bool titled) {
        if (titled)
            ui::MsgBox(text, ui::kOkOnly, title);
        else
            ui::MsgBox(text);
    };
    switch (rule) {
    case E_CanNotCreate:
        // Absence is the good case here: status 0, finished, and the manager creates nothing. The
        // same holds for the next rule, where the output is left for the tool to make.
        if (found.exists)
            say(found.refusal, found.refusalTitled);
        return {true, static_cast<std::int16_t>(found.exists ? found.refusedStatus : 0)};
    case E_CreatedByBIF:
        if (!found.exists)
            return {true, 0};
        // No and Cancel are treated alike: both refuse the output and leave the dataset as it is.
        if (ui::MsgBox(found.question, ui::kYesNoCancel, title) != ui::kYes)
            return {true, found.refusedStatus};
        // Asked only after the user has agreed, and before the release is queued, so that a
        // dataset that cannot be deleted is refused while the form is still open.
        if (!found.canDelete()) {
            say(CannotDelete(found.name), found.cannotDeleteTitled);
            return {true, found.refusedStatus};
        }
        // Released, not deleted: inside the command's run the old dataset goes only when the
        // run ends well, so it stays as it was when the run fails or is cancelled.
        Perform(deferred, found.release);
        return {true, 0};
    case E_CannotExist:
        if (found.exists)
            say(found.differentName, true);
        // This rule has its own fixed status, -10, and does not use refusedStatus.
        return {true, static_cast<std::int16_t>(found.exists ? -10 : 0)};
    default:
        // The remaining rules allow an existing dataset. What happens to its rows is decided in
        // ApplyRowRule.
        return {false, 0};
    }
}

// Decides what happens to the rows of a dataset that is kept or has just been created. Returns 1
// only if the user cancels. The row count is the one at acceptance; when the emptying is deferred,
// the rows are removed later, by the given function.
std::int16_t ApplyRowRule(std::int16_t rule, std::int64_t rows, const std::string& name,
                          const std::function<void()>& empty,
                          clsInputProcessor::DeferredActions* deferred)
{
    if (rule == E_CanCreateAndClear || rule == E_CanCreateAndClearSilent) {
        // A dataset without rows queues nothing, which covers one created a moment ago.
        if (rows > 0)
            Perform(deferred, empty);
        return 0;
    }
    if (rule == E_CanCreateAndClearVerbose || rule == E_CanCreateAndClearVerboseNC) {
        if (rows == 0)
            return 0;
        // Only the first of the two rules asks; the other goes straight to the emptying. For both,
        // an empty dataset has already returned above, so the user is not asked to clear nothing.
        if (rule == E_CanCreateAndClearVerbose &&
            ui::MsgBox("Clear all records in " + name + "?", ui::kOkCancel) != ui::kOk)
            return 1;
        Perform(deferred, empty);
        return 0;
    }
    // The question comes whatever the row count is, so it also appears for an empty or new
    // dataset. Rules not named in this function pass with 0 and leave the rows in place.
    if (rule == E_CanCreateOrAppendVerbose &&
        ui::MsgBox("Append records to " + name + "?", ui::kOkCancel) != ui::kOk)
        return 1;
    return 0;
}

} // namespace detail

// ---- Tables ------------------------------------------------------------------------------------

std::int16_t clsInputProcessor::OutputTableLayerMgr(WorkspacePtr& pWorkspace, QvLayer& pQvLayer,
                                                    const WorkspacePtr& pSchemaWorkspace,
                                                    std::string& sMsg, DeferredActions* deferred)
{
    // Records how far the work has got. It has no influence on the flow and appears only in the
    // error text, as lNumber, so a new step needs a value that can be told apart from its
    // neighbours.
    std::int16_t step = 0;
    std::int16_t status = 0;
    ManagerError error;
    Trapped(error, [&] {
        const auto& app = m_manager->pApp();
        auto map = Map();
        // Asked before anything is looked up or created, so a refusal at this point leaves
        // workspace, map and definition unchanged.
        if (!m_utils->ChkEditState(app.get())) {
            status = 1;
            return;
        }
        step = 1;
        TablePtr table = m_utils->GetpTableInWorkspace(pWorkspace, pQvLayer.Name());
        const std::string display = DisplayName(pQvLayer);
        // An existing table is named as the store spells it, which may differ from what the user
        // typed. Only a missing one is named by the definition.
        const std::string tableName = table ? table->Name() : pQvLayer.Name();
        const std::string exists =
            tableName + " already exists for Layer " + pQvLayer.TagName() + " (" + display + ").";
        const auto rule = pQvLayer.CanCreate();
        // A rule outside 0 to 10 asks for no action: the status stays 0 and the definition gets no
        // table.
        if (rule < 0 || rule > 10)
            return;
        step = 4;
        QvLayer* definition = &pQvLayer;
        std::shared_ptr<host::StandaloneTable> shown =
            table && map ? m_utils->GetpTable(*map, pQvLayer.Name(), 10, WorkspacePathOf(*table))
                         : nullptr;
        detail::ExistingOutput found;
        found.exists = table != nullptr;
        found.name = tableName;
        found.refusal = exists + " Please remove the dataset before continuing.";
        found.question = exists + "\r\nWould you like to overwrite the dataset ?";
        found.differentName = pQvLayer.Name() + " already exists for Layer " + pQvLayer.TagName() +
                              " (" + display + ").\r\n" +
                              "Please select a different name before continuing.";
        // Dereferences the table without a test. That holds because ApplyExistenceRule calls it
        // only when exists is true.
        found.canDelete = [&] { return table->CanDelete(); };
        // Holds copies of the pointers because it may run long after this function has returned.
        // The shown table leaves the map and the definition before the table itself is deleted.
        found.release = [map, shown, table, definition] {
            if (map && shown)
                map->RemoveTable(shown);
            definition->SetpTable(nullptr);
            table->Delete();
        };
        if (const auto outcome = detail::ApplyExistenceRule(rule, found, m_title, deferred);
            outcome.finished) {
            status = outcome.status;
            return;
        }
        step = 10;
        if (!table) {
            step = 11;
            // The table starts without any field list from here. The definition's fields come into
            // play in the field check below.
            table = m_utils->CreatepTable(pWorkspace, pQvLayer.Name(), {});
            if (table && map)
                map->AddTable(
                    std::make_shared<host::StandaloneTable>(table->Name(), SourceOf(*table)));
        } else {
            step = 14;
            // The table is looked for by name and workspace, so it is not added twice, and a
            // namesake from another workspace does not count as already shown.
            if (map && !m_utils->GetpTable(*map, table->Name(), 10, WorkspacePathOf(*table)))
                map->AddTable(
                    std::make_shared<host::StandaloneTable>(table->Name(), SourceOf(*table)));
        }
        // Must come before the field check, which is given the definition and needs to find this
        // table through it.
        pQvLayer.SetpTable(table);
        step = 16;
        if (pQvLayer.Fields() && pQvLayer.Fields()->Count() > 0) {
            if (m_utils->AllFieldsOk(app.get(), pQvLayer, *pQvLayer.Fields(), pSchemaWorkspace,
                                     sMsg) != 0) {
                if (!sMsg.empty())
                    ui::MsgBox(sMsg);
                status = 1;
                return;
            }
        }
        step = 18;
        if (!table)
            return;
        step = 22;
        // The emptying function owns its table and workspace, since with a list it runs after this
        // manager has ended. If the user cancels, the status is 1.
        status = detail::ApplyRowRule(
            rule, table->RowCount(), table->Name(),
            [utils = m_utils, app, table, pWorkspace] {
                RemoveAllRecordsOrStop(*utils, app.get(), table, pWorkspace);
            },
            deferred);
        step = 28;
    });
    ReadyForIdentifiers(m_manager, m_configName, error, status, pWorkspace, pQvLayer);
    if (error.pending) {
        const std::string line = "From OutputTableLayerMgr: " + std::to_string(error.number) +
                                 ", " + error.description + ", lNumber =" + std::to_string(step);
        AddLine(sMsg, line);
        // If the body had already set a status before it threw, that status is kept and no further
        // box is shown. The line is in sMsg either way.
        if (status == 0) {
            ui::MsgBox(line);
            status = error.Status();
        }
    } else {
        // AcceptOutputs passes sErrMsg itself as sMsg, so this also clears a text the field check
        // left there; that text has been shown in a box by then.
        sErrMsg.clear();
    }
    // Every refusal and error comes out as -1, so callers can tell only success from failure. The
    // two managers below return their status as it is.
    return status != 0 ? -1 : 0;
}

// ---- Feature classes in a geodatabase ----------------------------------------------------------

std::int16_t clsInputProcessor::OutputFeatureLayerMgr(WorkspacePtr& pWorkspace, QvLayer& pQvLayer,
                                                      const WorkspacePtr& pSchemaWorkspace,
                                                      std::string& sMsg, DeferredActions* deferred)
{
    std::int16_t step = 0;
    std::int16_t status = 0;
    ManagerError error;
    Trapped(error, [&] {
        const auto& app = m_manager->pApp();
        auto map = Map();
        if (!m_utils->ChkEditState(app.get())) {
            status = 1;
            return;
        }
        // The new feature dataset's domain covers the map's full extent, widened by the
        // configured factor; a map without an extent gives the area the coordinate system is
        // meant for. It is worked out on a copy: the map's own reference stays as it is.
        auto reference = std::make_shared<platform::geometry::SpatialReference>(
            ReferenceForOutputs(*m_utils, cInputLayers().get(), map.get()));
        host::Extent extent;
        bOK = map && MapExtentFull(*m_utils, *map, extent);
        if (bOK) {
            // Has to precede the widening, which multiplies each side: a side of length zero would
            // remain zero whatever the factor.
            extent = GrownToHoldAnArea(extent, *reference);
            std::string config = m_manager->strConfigNodeName();
            const std::string text = m_manager->GetProgramParam(config, "ExpFactor", "");
            // A missing or non-numeric setting counts as 0, which leaves the extent as it is.
            double factor =
                platform::com::IsNumericText(text) ? platform::com::Variant(text).ToDouble() : 0.0;
            // A factor of -1 would shrink the sides to nothing: for 0 to 100, dx is -50 and both
            // edges meet at 50. At -0.9 a strip from 45 to 55 remains, and anything lower is
            // treated as no widening.
            if (factor < -0.9)
                factor = 0;
            // The factor is the total growth of a side, half of it at each end. With 0.2 and x
            // from 0 to 100, dx is 10 and the domain runs from -10 to 110.
            const double dx = factor / 2 * std::abs(extent.xMax - extent.xMin);
            const double dy = factor / 2 * std::abs(extent.yMax - extent.yMin);
            const double xMin = extent.xMin - dx, xMax = extent.xMax + dx;
            const double yMin = extent.yMin - dy, yMax = extent.yMax + dy;
            reference->SetDomain(xMin, xMax, yMin, yMax);
            if (m_manager->iProgDebug() == 2) {
                std::ostringstream text2;
                text2 << "ConfigNodeName=" << config << ", nFactor=" << factor << "\r\n"
                      << "dx=" << dx << ", dy=" << dy << "\r\n"
                      << "before: xmin=" << xMin + dx << ", xmax=" << xMax - dx
                      << ",ymin=" << yMin + dy << ",ymax=" << yMax - dy << "\r\n"
                      << "after : xmin=" << xMin << ", xmax=" << xMax << ",ymin=" << yMin
                      << ",ymax=" << yMax;
                ui::MsgBox(text2.str());
            }
        } else if (const auto area = reference->AreaOfUse()) {
            // Used only when the map gives no extent. If the system has no area of use either, the
            // reference keeps the domain it came with.
            reference->SetDomain(area->xMin, area->xMax, area->yMin, area->yMax);
        }
        const std::string& location = pQvLayer.TargetLocation();
        const std::string& datasets = pQvLayer.TargetDatasets();
        auto featureDataset = m_utils->GetDatasetByName(0, location, "", datasets, 4, pWorkspace);
        step = 1;
        // The feature dataset is made before the creation rule is looked at, so it can be created
        // even if the class is then refused or left for the tool to make.
        if (!featureDataset) {
            auto made = m_utils->CreateDataset(datasets, pWorkspace, reference.get());
            step = 2;
            if (!made) {
                status = 1;
                return;
            }
            m_manager->SetMsg(made->name + " is created.");
        }
        QvUtilsGen::FeatureDatasetRef target{pWorkspace, datasets};
        // The output's own dataset is searched first and the whole workspace only afterwards, so a
        // class in the right place wins over a namesake elsewhere.
        auto featureClass = std::dynamic_pointer_cast<gdb::Table>(
            m_utils->GetDatasetByName(0, location, datasets, pQvLayer.Name(), 5, pWorkspace));
        step = 4;
        if (!featureClass) {
            step = 5;
            featureClass = std::dynamic_pointer_cast<gdb::Table>(
                m_utils->GetDatasetByName(0, location, "*", pQvLayer.Name(), 5, pWorkspace));
        }
        const std::string display = DisplayName(pQvLayer);
        const std::string className = featureClass ? featureClass->Name() : pQvLayer.Name();
        const std::string exists =
            className + " already exists for Layer " + pQvLayer.TagName() + " (" + display + ").";
        const auto rule = pQvLayer.CanCreate();
        if (rule < 0 || rule > 10)
            return;
        step = 12;
        detail::ExistingOutput found;
        found.exists = featureClass != nullptr;
        found.name = className;
        found.refusal = exists + " Please remove the dataset before continuing.";
        found.question = exists + "\r\nWould you like to overwrite the dataset ?";
        found.differentName = exists + "\r\nPlease select a different name before continuing.";
        found.canDelete = [&] { return featureClass->CanDelete(); };
        // Guarded because ReleaseShownDataset reads the dataset's name and path at once. Without a
        // class, release stays empty, which is fine because the rule uses it only for an existing
        // one.
        if (featureClass)
            found.release = ReleaseShownDataset(*m_utils, map, featureClass, pQvLayer);
        if (const auto outcome = detail::ApplyExistenceRule(rule, found, m_title, deferred);
            outcome.finished) {
            status = outcome.status;
            return;
        }
        step = 20;
        // Shared by both branches below. It returns true when there is nothing to check; on
        // failure it sets the status itself, so the caller only has to return. It must run after
        // the definition has received its layer, through which the class is reached.
        const auto fieldCheck = [&] {
            if (!pQvLayer.Fields() || pQvLayer.Fields()->Count() == 0)
                return true;
            if (m_utils->AllFieldsOk(app.get(), pQvLayer, *pQvLayer.Fields(), pSchemaWorkspace,
                                     sMsg) == 0)
                return true;
            if (!sMsg.empty())
                m_manager->ShowMsgBox(sMsg, "", 1);
            status = 1;
            return false;
        };
        if (featureClass) {
            step = 36;
            // A class at the top of the workspace lies in no feature dataset: its name is "".
            const std::string foundIn = m_utils->GetFeatureDatasetName(*featureClass);
            step = 38;
            // The user has to confirm a class that the wider search found elsewhere. With the
            // class at the top level, foundIn is "" and a target such as "Hydro" leads to the
            // question; a class in "HYDRO" does not.
            if (!modUtils::HasSameBaseName(modUtils::UCase(modUtils::Trim(foundIn)),
                                           modUtils::UCase(modUtils::Trim(datasets)))) {
                if (ui::MsgBox("Overwrite " + featureClass->AliasName() + " found in: " + foundIn +
                                   "?\r\nTargetDatasets was set to: " + datasets + " under " +
                                   location,
                               ui::kOkCancel) != ui::kOk) {
                    status = 1;
                    return;
                }
            }
            auto layer = map ? m_utils->GetpLayerByDatasetName(*map, featureClass->Name(),
                                                               WorkspacePathOf(*featureClass))
                             : nullptr;
            step = 40;
            // A layer that already shows this class is reused, so the map does not get a second
            // one. The new layer is also built without a map, because the definition needs it.
            if (!layer) {
                layer = std::make_shared<host::Layer>(host::LayerKind::Feature, display,
                                                      SourceOf(*featureClass));
                if (map)
                    map->AddLayer(layer);
            }
            step = 42;
            pQvLayer.SetpLayer(layer);
            if (!fieldCheck())
                return;
            step = 44;
        } else {
            step = 22;
            // Asked before the creation, so an output with an unsuitable shape leaves no half-made
            // class behind.
            if (const std::string refusal = CreationShapeRefusal(pQvLayer); !refusal.empty()) {
                status = Refused(refusal, m_title, sMsg);
                return;
            }
            std::string name = pQvLayer.Name();
            std::int32_t featureType = pQvLayer.FeatureType();
            std::int32_t geometryType = pQvLayer.ShapeType();
            std::optional<gdb::Fields> noFields;
            std::string classId;
            double gridSize = 0;
            // The class takes the reference prepared above, the same object the feature dataset
            // was created with, so the two agree in system and domain.
            auto created = m_utils->CreateDatasetFeatureClass(
                &target, name, featureType, geometryType, noFields, classId, "OID", "Shape",
                reference, pQvLayer.hasM() != 0, pQvLayer.hasZ() != 0, &gridSize);
            if (!created) {
                status = 1;
                return;
            }
            featureClass = created;
            auto layer = std::make_shared<host::Layer>(host::LayerKind::Feature, display,
                                                       SourceOf(*created));
            // The definition gets the layer now, for the field check, but the map only gets it
            // further down. A new class that fails the check is therefore not shown in the map.
            pQvLayer.SetpLayer(layer);
            if (!fieldCheck())
                return;
            step = 24;
            if (!pQvLayer.SubTypeName().empty() && pSchemaWorkspace) {
                step = 26;
                try {
                    std::vector<std::string> parts;
                    // "Hydro/Rivers" gives the dataset "Hydro" and the class "Rivers". If the
                    // slash does not yield exactly two parts, the backslash is tried, and failing
                    // that the whole text is taken as a class name without a dataset.
                    common::modStringHandler::SplitToArray(pQvLayer.SubTypeName(), "/", parts);
                    if (parts.size() != 2)
                        common::modStringHandler::SplitToArray(pQvLayer.SubTypeName(), "\\", parts);
                    const std::intptr_t window = app ? app->hWnd() : 0;
                    // The look-up takes the workspace by reference, so it works on a copy and the
                    // caller's schema workspace stays as it is.
                    WorkspacePtr schema = pSchemaWorkspace;
                    auto schemaClass = std::dynamic_pointer_cast<gdb::Table>(
                        parts.size() == 2
                            ? m_utils->GetDatasetByName(window, "", parts[0], parts[1], 5, schema)
                            : m_utils->GetDatasetByName(window, "", "", pQvLayer.SubTypeName(), 5,
                                                        schema));
                    step = 28;
                    const std::string subtypeField =
                        schemaClass ? schemaClass->SubtypeFieldName() : std::string();
                    // The class as the field check left it, fields added included.
                    auto current = m_utils->TableOfDefinition(pQvLayer);
                    if (!current)
                        current = created;
                    // Subtypes are codes stored in a field, so they can only be copied if the new
                    // class has that field too. The field is named before any subtype is added.
                    if (!subtypeField.empty() && current->FindField(subtypeField) >= 0) {
                        current->SetSubtypeFieldName(subtypeField);
                        bool first = true;
                        for (const auto& subtype : schemaClass->Subtypes()) {
                            // The copy ends at a subtype without a name, or at a code 0 that is
                            // not the first. Codes 0, 1, 2 are all copied; with 1, 2, 0 the copy
                            // stops after 2.
                            if (subtype.name.empty() || (!first && subtype.code == 0))
                                break;
                            current->AddSubtype(subtype.code, subtype.name);
                            first = false;
                        }
                    }
                    step = 30;
                } catch (const std::exception&) {
                    // from here on the class stands; a subtype copy that fails is passed over
                }
            }
            step = 32;
            if (map)
                map->AddLayer(layer);
            step = 34;
        }
        const auto asClass = std::dynamic_pointer_cast<gdb::FeatureClass>(featureClass);
        step = 45;
        // Reached by existing and new classes alike. A feature class gives its feature count, and
        // any other table its row count.
        status = detail::ApplyRowRule(
            rule, asClass ? asClass->FeatureCount() : featureClass->RowCount(),
            featureClass->AliasName(),
            [utils = m_utils, app, featureClass, pWorkspace] {
                RemoveAllRecordsOrStop(*utils, app.get(), featureClass, pWorkspace);
            },
            deferred);
        step = 52;
    });
    ReadyForIdentifiers(m_manager, m_configName, error, status, pWorkspace, pQvLayer);
    if (error.pending) {
        // The line is added to the message even when a status was already set; the box and the
        // error's own status come only when there was none.
        AddLine(sMsg, "From OutputFeatureLayerMgr: " + std::to_string(error.number) + ", " +
                          error.description + ", lNumber=" + std::to_string(step));
        if (status == 0) {
            status = error.Status();
            ui::MsgBox(sMsg);
        }
    }
    return status;
}

// ---- Shapefiles --------------------------------------------------------------------------------

std::int16_t clsInputProcessor::OutputShapeFileMgr(WorkspacePtr& pWorkspace, QvLayer& pQvLayer,
                                                   std::string& sMsg, DeferredActions* deferred)
{
    std::int16_t step = 0;
    std::int16_t status = 0;
    ManagerError error;
    // The look-up ends in the output's feature dataset, a folder of its own.
    const WorkspacePtr target = pWorkspace;
    Trapped(error, [&] {
        const auto& app = m_manager->pApp();
        auto map = Map();
        if (!m_utils->ChkEditState(app.get())) {
            status = 1;
            return;
        }
        // The dataset name is about to become a folder name, so it is checked before it is used to
        // look for or create anything.
        if (!IsPlainTargetDataset(pQvLayer.TargetDatasets())) {
            ui::MsgBox("WorkSpace: " + pQvLayer.TargetDatasets() + " does not exist.");
            status = 1;
            return;
        }
        if (!pWorkspace) {
            status = 1;
            return;
        }
        // The output's feature dataset is a subfolder, made as the run's other outputs are: a
        // run that fails leaves none behind.
        const std::string& datasets = pQvLayer.TargetDatasets();
        // An empty dataset name means the shapefile lies directly in the workspace folder, and no
        // subfolder is made.
        if (!datasets.empty() && !pWorkspace->Exists(datasets, gdb::DatasetType::FeatureDataset)) {
            const auto reference = ReferenceForOutputs(*m_utils, cInputLayers().get(), map.get());
            if (!m_utils->CreateDataset(datasets, pWorkspace, &reference)) {
                status = 1;
                return;
            }
        }
        // The workspace goes in by reference and from here on stands for the folder the look-up
        // ended in. The creation and the emptying below rely on that, while the identifier tables
        // use the workspace saved in target.
        auto shapefile = std::dynamic_pointer_cast<gdb::Table>(m_utils->GetDatasetByName(
            0, pWorkspace->PathName(), datasets, pQvLayer.Name(), 5, pWorkspace));
        step = 1;
        const std::string display = DisplayName(pQvLayer);
        const std::string fileName = shapefile ? shapefile->Name() : pQvLayer.Name();
        const std::string exists =
            fileName + " already exists for Layer " + pQvLayer.TagName() + " (" + display + ").";
        const auto rule = pQvLayer.CanCreate();
        // As in the other managers, a rule outside 0 to 10 ends with status 0 and without a layer.
        // The subfolder may have been made by then.
        if (rule < 0 || rule > 10)
            return;
        step = 4;
        detail::ExistingOutput found;
        found.exists = shapefile != nullptr;
        found.name = fileName;
        found.refusal = exists + " Please remove the dataset before continuing.";
        found.refusalTitled = false;
        found.question = exists + "\r\n Would you like to overwrite the dataset ?";
        found.cannotDeleteTitled = false;
        found.differentName = exists + "\r\nSelect a different name before continuing.";
        found.canDelete = [&] { return shapefile->CanDelete(); };
        // Guarded for the same reason as for a geodatabase class: the helper reads the dataset
        // immediately.
        if (shapefile)
            found.release = ReleaseShownDataset(*m_utils, map, shapefile, pQvLayer);
        if (const auto outcome = detail::ApplyExistenceRule(rule, found, m_title, deferred);
            outcome.finished) {
            status = outcome.status;
            return;
        }
        if (!shapefile) {
            // Made as a geodatabase's class is, in the folder the look-up ended in (the feature
            // dataset's): the tools take a missing output as the framework made it, whatever
            // the workspace.
            step = 12;
            if (const std::string refusal = CreationShapeRefusal(pQvLayer); !refusal.empty()) {
                status = Refused(refusal, m_title, sMsg);
                return;
            }
            std::int32_t featureType = pQvLayer.FeatureType();
            std::int32_t geometryType = pQvLayer.ShapeType();
            std::optional<gdb::Fields> fields;
            std::string classId;
            double gridSize = 0;
            const auto reference = std::make_shared<platform::geometry::SpatialReference>(
                ReferenceForOutputs(*m_utils, cInputLayers().get(), map.get()));
            std::string name = pQvLayer.Name();
            // The field set must be built first: fields is empty until this call succeeds, and
            // only then is it dereferenced for the creation. A failure in either step leaves
            // shapefile null, so the one refusal below covers both.
            if (m_utils->CreateFeatureClassFields(featureType, geometryType, fields, classId, "OID",
                                                  "Shape", reference, pQvLayer.hasM() != 0,
                                                  pQvLayer.hasZ() != 0, gridSize))
                shapefile =
                    m_utils->CreateWorkspaceFeatureClass(pWorkspace, name, *fields, featureType);
            if (!shapefile) {
                status = Refused("The shapefile \"" + name + "\" cannot be created in " +
                                     pWorkspace->PathName() + ".",
                                 m_title, sMsg);
                return;
            }
        }
        step = 14;
        auto layer = map ? m_utils->GetpLayerByDatasetName(*map, shapefile->Name(),
                                                           WorkspacePathOf(*shapefile))
                         : nullptr;
        if (!layer) {
            layer = std::make_shared<host::Layer>(host::LayerKind::Feature, display,
                                                  SourceOf(*shapefile));
            if (map)
                map->AddLayer(layer);
        }
        // The definition shows the very shapefile, also when the map showed it already.
        pQvLayer.SetpLayer(layer);
        if (pQvLayer.Fields() && pQvLayer.Fields()->Count() > 0) {
            step = 16;
            // The check runs on a temporary definition that holds only the layer, with the
            // output's field list and no schema workspace.
            QvLayer probe;
            probe.SetpLayer(layer);
            if (m_utils->AllFieldsOk(app.get(), probe, *pQvLayer.Fields(), nullptr, sMsg) != 0) {
                // No box is shown here. The reason stays in sMsg, which AcceptOutputs binds to
                // sErrMsg, and InputProcessor reports that text when no message was shown.
                status = 1;
                return;
            }
        }
        step = 18;
        // The shapefile is kept or new at this point, and only its rows are in question. As
        // before, the emptying owns its pointers because it may run after this function has
        // returned.
        status = detail::ApplyRowRule(
            rule, shapefile->RowCount(), shapefile->AliasName(),
            [utils = m_utils, app, shapefile, pWorkspace] {
                RemoveAllRecordsOrStop(*utils, app.get(), shapefile, pWorkspace);
            },
            deferred);
        step = 52;
    });
    ReadyForIdentifiers(m_manager, m_configName, error, status, target, pQvLayer);
    if (error.pending) {
        AddLine(sMsg, "From OutputShapeFileMgr: " + std::to_string(error.number) + ", " +
                          error.description + ", lNumber=" + std::to_string(step));
        // A status set before the error wins and no box is shown; otherwise the user sees the
        // whole message, earlier lines included, and the error's number becomes the status.
        if (status == 0) {
            ui::MsgBox(sMsg);
            status = error.Status();
        }
    }
    return status;
}

} // namespace framework
