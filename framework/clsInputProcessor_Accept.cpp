// Acceptance of a layer form: the user's choices are checked in a fixed order, stored into the
// request's definitions and the map's configuration, and every output is prepared. Destructive
// steps wait until every output has passed its checks.
#include "framework/ILayerForm.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/clsInputProcessor.h"
#include "framework/clsInputProcessor_Outputs.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/sys/OutputFolder.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

#include <filesystem>

namespace framework
{

namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace ui = platform::ui;

std::string Ensured(std::string_view text) { return modUtils::GetPathNameWithBackSlash(text); }

// Writes a definition's choices into its configuration element; a definition left on "Null"
// loses its element instead.
void StoreDefinition(QvLayer& definition)
{
    // A definition without an element is left alone in both cases, so nothing is added to the
    // configuration here. An element without a parent cannot be detached and also stays.
    auto node = definition.XMLNode();
    if (definition.Name() != "Null") {
        if (node)
            definition.UpdateNode();
        return;
    }
    if (node) {
        auto parent = node.ParentNode();
        if (parent)
            parent.RemoveChild(node);
    }
}

// Removing a file changes its folder as well, so the owner's write bit is asked for on both. This
// is a test of permission bits only, made before the user's yes is acted on; the deletion itself
// comes later, in the release step.
bool CanDeleteFile(const fs::path& file)
{
    std::error_code ec;
    const auto own = fs::status(file, ec).permissions();
    const auto folder = fs::status(file.parent_path(), ec).permissions();
    return !ec && (own & fs::perms::owner_write) != fs::perms::none &&
           (folder & fs::perms::owner_write) != fs::perms::none;
}

// The target store's own rule for the name of a new class or table, told while the user can
// still mend it: the store would refuse the name only after the work.
std::string RefusalOfTheStore(const QvLayer* output, const std::string& name)
{
    // An empty result means no objection. Rasters and other kinds get no name rule here, nor does
    // a box without an output definition; a raster's name is checked in AcceptRasterOutput
    // instead.
    if (!output)
        return {};
    const auto type = output->LayerType();
    if (type != FeatureLayer && type != TableLayer && type != FeatureLayerOrTable)
        return {};
    const std::string& location = output->TargetLocation();
    return gdb::DatasetNameRefusal(gdb::WorkspaceKindOfPath(location), modUtils::Trim(name),
                                   "\"" + location + "\"");
}

} // namespace

// Wraps AcceptEntries and turns its status into the host's record of a refusal. The driver's
// message counter is read before and after: if it moved, the last box shown is the reason; if not,
// the text left in sErrMsg is used, which covers checks that fail without showing a box.
std::int16_t clsInputProcessor::InputProcessor(ILayerForm& oForm)
{
    const std::uint64_t told = ui::ActiveDriver().MessagesShown();
    const std::int16_t status = AcceptEntries(oForm);
    // A refused entry ends the command's run as failed with what the user was told, unless the
    // user mends it and a later OK is accepted, or cancels instead.
    if (status == 0)
        platform::host::Application::WithdrawRefusal();
    else if (ui::ActiveDriver().MessagesShown() != told)
        platform::host::Application::ReportRefusal(ui::ActiveDriver().LastMessage());
    else if (!sErrMsg.empty())
        platform::host::Application::ReportRefusal(sErrMsg);
    return status;
}

// Returns 0 when the form is accepted. Refusals give 1 or 5 here, or whatever status AcceptOutputs
// passes on, and an exception gives the general failure. The phases build on each other: names are
// checked before inputs are bound, and inputs are bound before outputs, because the raster check
// compares an output with the layers the inputs hold.
std::int16_t clsInputProcessor::AcceptEntries(ILayerForm& oForm)
{
    try {
        if (!m_manager || !m_utils)
            throw common::QvError(common::E_GeneralFailure, "InputProcessor",
                                  "The layer form has no framework manager.");
        std::string config = m_configName;
        const WorkspacePtr schema = m_manager->GetSchemaWorkspace(config);
        const auto& app = m_manager->pApp();
        const std::intptr_t window = app ? app->hWnd() : 0;
        auto* boxes = oForm.txtOutputs();
        auto* lists = oForm.CboInputs();

        // 2. Output names: what each box holds must be a plain name, or a dataset, one
        // separator and a name, before it is used for anything.
        if (m_outputs->Count() > 0 && boxes) {
            // The box index counts from zero and the output list from one, so box 0 belongs to
            // item 1. AcceptOutputs pairs them differently, through the box's tag, so indices and
            // tags must agree on the form.
            for (int i : boxes->Indices()) {
                auto& box = (*boxes)(i);
                const std::string text = box.Text();
                // A blank box skips the name checks, but its text is still stored as the output's
                // name further down.
                if (!modUtils::Trim(text).empty()) {
                    std::vector<std::string> parts;
                    std::string name, dataset;
                    bool plain = true;
                    try {
                        // When the text carries a dataset, both parts are tested on their own,
                        // since the separator between them would not pass as part of a plain name.
                        // Without one, name stays empty, and the store's rule below is given the
                        // whole text.
                        if (GetAlternateTargetDataset(text, name, dataset))
                            plain = IsValidNameComponent(name) && IsValidNameComponent(dataset);
                        else
                            plain = IsValidNameComponent(text);
                    } catch (const common::QvError&) {
                        plain = false; // more than one separator
                    }
                    if (!plain) {
                        ui::MsgBox("Invalid output name: " + text, ui::kOkOnly, m_title);
                        return 5;
                    }
                    const std::string refusal =
                        RefusalOfTheStore(m_outputs->Item(i + 1).get(), name.empty() ? text : name);
                    if (!refusal.empty()) {
                        ui::MsgBox(refusal, ui::kOkOnly, m_title);
                        return 5;
                    }
                }
                if (box.Visible()) {
                    // A true answer ends the acceptance with status 1. No message is shown at this
                    // point. Hidden boxes are not asked about.
                    bOK = LayerExistsInMap(i, oForm);
                    if (bOK)
                        return 1;
                }
                auto output = m_outputs->Item(i + 1);
                if (!output)
                    continue;
                // The text goes in as typed, with a dataset prefix if there is one. AcceptOutputs
                // splits it later and then sets name, alias and target dataset separately.
                output->SetName(text);
                if (output->LayerType() != FeatureLayer)
                    continue;
                std::string location = output->TargetLocation();
                auto workspace = m_utils->OpenVectorWorkSpace(location, window);
                // Feature datasets in a shapefile folder are folders of their own, so the same
                // name may stand in two of them. Only in the other workspaces is a namesake in
                // another dataset a clash.
                if (!workspace || workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
                    continue;
                // The look-up takes the workspace by reference and may leave it pointing
                // elsewhere. It gets a copy, so that the message below still names the workspace
                // that was opened.
                WorkspacePtr searched = workspace;
                auto found = std::dynamic_pointer_cast<gdb::Table>(m_utils->GetDatasetByName(
                    0, output->TargetLocation(), "*", output->Name(), 5, searched));
                if (!found)
                    continue;
                const std::string featureDataset = m_utils->GetFeatureDatasetName(*found);
                // Case and outer blanks do not count: "Roads " and "ROADS" are the same dataset. A
                // namesake in the output's own dataset is let through here, because the output's
                // creation rule decides about it in AcceptOutputs.
                if (!modUtils::HasSameBaseName(
                        modUtils::UCase(modUtils::Trim(featureDataset)),
                        modUtils::UCase(modUtils::Trim(output->TargetDatasets())))) {
                    std::string version;
                    ui::MsgBox("Name: " + output->Name() + " is already used in feature dataset: " +
                                   featureDataset + "\r\n" + "Current target feature dataset is: " +
                                   output->TargetDatasets() + "\r\n" +
                                   "Please select a different output name.",
                               ui::kOkOnly,
                               "Target Workspace: " +
                                   modUtils::getWorkspacePath(workspace, nullptr, version));
                    return 1;
                }
            }
        }

        // 3. and 4.
        if (m_lastMapNameResult)
            return 1;
        // CheckLayersSet supplies the text for the box. It runs before any input definition is
        // changed, so a refusal here leaves the earlier bindings as they were.
        std::string message;
        if (!CheckLayersSet(message, oForm)) {
            ui::MsgBox(message, ui::kOkOnly, m_title);
            return 1;
        }

        // 5. Inputs take the chosen candidates.
        if (m_inputCount >= 1 && lists) {
            // Each list finds its definition by its tag and the chosen candidate by the text it
            // shows, which is the candidate's alias. If either is not found, the acceptance ends
            // with 1 and no box.
            for (int index : lists->Indices()) {
                auto& list = (*lists)(index);
                auto definition = m_layers->GetQvLayerByTagName(list.Tag());
                if (!definition || !definition->CandidateLayers())
                    return 1;
                auto candidate = definition->CandidateLayers()->GetQvLayerByAlias(list.Text());
                if (!candidate)
                    return 1;
                // "Null" stands for no choice. It skips the field check but is still copied below,
                // so the definition takes the name "Null" and StoreDefinition then removes its
                // element from the configuration.
                if (candidate->Name() != "Null") {
                    const auto type = definition->LayerType();
                    if (type != RasterLayer && type != TinLayer && type != GraphicsLayer) {
                        // The field check dereferences the field list, so a definition without one
                        // gets an empty list first.
                        if (!definition->Fields())
                            definition->SetFields(std::make_shared<QvFields>());
                        if (m_utils->AllFieldsOk(app.get(), *candidate, *definition->Fields(),
                                                 schema, sErrMsg) != 0) {
                            ui::MsgBox(sErrMsg);
                            return 1;
                        }
                    }
                }
                // Layer and table are both taken over, null included. If the user changes from a
                // layer to a table, the old layer must not remain beside the new table.
                definition->SetpLayer(candidate->pLayer());
                definition->SetpTable(candidate->pTable());
                definition->SetTargetLocation(candidate->TargetLocation());
                definition->SetTargetDatasets(candidate->TargetDatasets());
                definition->SetName(candidate->Name());
                if (candidate->pLayer()) {
                    definition->SetAlias(candidate->pLayer()->Name());
                    if (definition->Name().empty())
                        definition->SetName(candidate->pLayer()->Name());
                } else {
                    definition->SetAlias(candidate->Name());
                }
                StoreDefinition(*definition);
            }
            // 6. The candidates have served; their layers are let go.
            for (int index : lists->Indices()) {
                // This is a pass of its own so that a refusal in the loop above does not strip the
                // lists already handled of their candidates. Two lists with the same tag are fine:
                // the second finds no candidates left and is skipped.
                auto definition = m_layers->GetQvLayerByTagName((*lists)(index).Tag());
                if (!definition || !definition->CandidateLayers())
                    continue;
                for (const auto& candidate : *definition->CandidateLayers()) {
                    if (!candidate)
                        continue;
                    // The candidates drop their layers and tables one by one before the list goes,
                    // so that a candidate still held elsewhere does not keep map data alive.
                    candidate->SetpLayer(nullptr);
                    candidate->SetpTable(nullptr);
                }
                definition->SetCandidateLayers(nullptr);
            }
        }

        // 7. and 8.
        if (m_outputs->Count() == 0 || !boxes)
            return 0;
        // Collects the steps that cannot be taken back. If the third output is refused, the
        // function returns before the loop below, and the steps gathered for the first two are
        // discarded without being run.
        DeferredActions deferred;
        if (const std::int16_t status = AcceptOutputs(oForm, schema, deferred); status != 0)
            return status;
        // Every output has passed: only now are existing datasets replaced or emptied.
        for (const auto& action : deferred)
            action();
        return 0;
    } catch (const common::QvError& e) {
        // The handlers only build the text; the box and the status follow once for all three. A
        // deferred action that throws also ends here, and the actions after it are not run.
        sErrMsg = "From InputProcessor: " + std::to_string(e.Number()) + ", " + e.Description();
    } catch (const platform::Error& e) {
        sErrMsg = "From InputProcessor: " + std::to_string(e.Number()) + ", " + e.Description();
    } catch (const std::exception& e) {
        sErrMsg =
            "From InputProcessor: " + std::to_string(common::E_GeneralFailure) + ", " + e.what();
    }
    ui::MsgBox(sErrMsg);
    return common::E_GeneralFailure;
}

// Handles the outputs in box order and stops at the first nonzero status. Each output adds its
// destructive steps to the shared list instead of running them.
std::int16_t clsInputProcessor::AcceptOutputs(ILayerForm& oForm, const WorkspacePtr& schema,
                                              DeferredActions& deferred)
{
    auto* boxes = oForm.txtOutputs();
    const auto& app = m_manager->pApp();
    const std::intptr_t window = app ? app->hWnd() : 0;
    for (int index : boxes->Indices()) {
        auto& box = (*boxes)(index);
        auto output = m_layers->GetQvLayerByTagName(box.Tag());
        if (!output)
            continue;
        std::string name, dataset;
        // A dataset typed in the box replaces the definition's target dataset. Without one, the
        // definition keeps the dataset it already had.
        if (GetAlternateTargetDataset(box.Text(), name, dataset)) {
            output->SetName(name);
            output->SetAlias(name);
            output->SetTargetDatasets(dataset);
        } else {
            output->SetName(box.Text());
            output->SetAlias(box.Text());
        }
        // What an earlier acceptance of the form held back is decided anew.
        output->HoldRelease(nullptr);
        // Marks where this output's own steps begin. With two steps already waiting and one added
        // by this output, ownFirst is 2 and the list ends with three entries; only the entry at
        // index 2 belongs to this output.
        const std::size_t ownFirst = deferred.size();
        const auto type = output->LayerType();
        if (type == RasterLayer) {
            if (const std::int16_t status = AcceptRasterOutput(*output, deferred); status != 0)
                return status;
        } else if (type == FeatureLayer || type == TableLayer) {
            std::string location = output->TargetLocation();
            WorkspacePtr workspace = m_utils->OpenVectorWorkSpace(location, window);
            if (!workspace) {
                ui::MsgBox("WorkSpace: " + output->TargetLocation() + " does not exist.");
                return 5;
            }
            // Types that have no branch here, such as a TIN, pass without a check and are stored
            // with their new name.
            std::int16_t status = 0;
            if (type == TableLayer)
                status = OutputTableLayerMgr(workspace, *output, schema, sErrMsg, &deferred);
            else if (workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
                status = OutputShapeFileMgr(workspace, *output, sErrMsg, &deferred);
            else
                status = OutputFeatureLayerMgr(workspace, *output, schema, sErrMsg, &deferred);
            if (status != 0)
                return status;
        }
        if (bHoldOutputReleases && deferred.size() > ownFirst) {
            DeferredActions own(std::make_move_iterator(deferred.begin() + ownFirst),
                                std::make_move_iterator(deferred.end()));
            // The moved-out entries must be cut off. They are still elements of the list, but what
            // they hold after the move is unspecified, and the caller would otherwise run them.
            deferred.resize(ownFirst);
            output->HoldRelease([own = std::move(own)] {
                for (const auto& action : own)
                    action();
            });
        }
        // Written only after the output has passed, so a refused output does not change its
        // configuration element.
        StoreDefinition(*output);
    }
    return 0;
}

// Returns 0 if the raster may be written and 5 for a bad name, an unusable folder or an output
// that is also an input. Otherwise the creation rule decides. The target folder is made before the
// look-up.
std::int16_t clsInputProcessor::AcceptRasterOutput(QvLayer& output, DeferredActions& deferred)
{
    if (!IsValidRasterName(output.Name())) {
        ui::MsgBox("Invalid rastername: " + output.Name());
        return 5;
    }
    // Without a location there is no folder to make and no dataset to look for.
    if (output.TargetLocation().empty())
        return 0;
    if (!IsPlainTargetDataset(output.TargetDatasets())) {
        ui::MsgBox("WorkSpace: " + output.TargetLocation() + output.TargetDatasets() +
                   " does not exist.");
        return 5;
    }
    const std::string label = output.Alias().empty() ? output.Name() : output.Alias();
    // The location and the dataset folder are joined with a separator: a location stored
    // without a trailing one must not name a sibling folder.
    const std::string folder = Ensured(Ensured(output.TargetLocation()) + output.TargetDatasets());
    if (!platform::sys::MakeOutputFolder(modUtils::GetPathNameWithoutBackSlash(folder))) {
        ui::MsgBox("WorkSpace: " + output.TargetLocation() + " does not exist.");
        return 5;
    }
    WorkspacePtr none;
    auto found = std::dynamic_pointer_cast<platform::host::Layer>(m_utils->GetDatasetByName(
        0, output.TargetLocation(), output.TargetDatasets(), output.Name(), 12, none));
    // Nothing of that name exists, so no creation rule needs to be applied.
    if (!found)
        return 0;
    const std::string datasetName = found->Source().dataset;
    // An output written over one of the request's own inputs would be taken away before it is
    // read: the user must choose another name.
    const fs::path outputFile =
        fs::path(found->Source().workspace) / (found->Source().dataset + ".tif");
    for (const auto& input : *m_inputs) {
        const auto layer = input ? input->pLayer() : nullptr;
        if (!layer || layer->Kind() != platform::host::LayerKind::Raster)
            continue;
        std::error_code ec;
        const fs::path inputFile =
            fs::path(layer->Source().workspace) / (layer->Source().dataset + ".tif");
        // This compares the files themselves, not the spelling of their paths, so two routes to
        // one file count as the same. If a file cannot be reached, the answer is false and the
        // input is passed over.
        if (!fs::equivalent(inputFile, outputFile, ec))
            continue;
        ui::MsgBox("The output " + output.Name() + " of Layer " + output.TagName() +
                       " is the input " + layer->Name() + " (" + outputFile.string() +
                       "): please select a different name before continuing.",
                   ui::kOkOnly, m_title);
        return 5;
    }
    const std::string where =
        datasetName + " already exists for Layer " + output.TagName() + " (" + label + ").\r\n";
    auto map = Map();
    // Only a map layer showing this very raster, in this folder, is taken out of the map.
    std::shared_ptr<platform::host::Layer> shown =
        map ? m_utils->GetpLayerByDatasetName(*map, datasetName, found->Source().workspace)
            : nullptr;
    const auto workspace = platform::raster::RasterWorkspace::Open(found->Source().workspace);
    QvLayer* target = &output;
    detail::ExistingOutput existing;
    existing.exists = true;
    existing.name = datasetName;
    existing.refusal = where + " Please remove the dataset before continuing.";
    existing.question = datasetName + " already exists for Layer " +
                        (shown ? shown->Name() : output.TagName()) + "(" + output.Alias() +
                        ").\r\n Would you like to overwrite the dataset ?";
    existing.differentName = where + " Please select a different name before continuing.";
    existing.refusedStatus = 5;
    // This may capture by reference because it is called, if at all, before ApplyExistenceRule
    // returns. The release below can run after this function has ended, so it holds copies, plus a
    // plain pointer to the output definition, which must therefore outlive the step.
    existing.canDelete = [&] { return CanDeleteFile(workspace.DatasetPath(datasetName)); };
    existing.release = [map, shown, workspace, datasetName, target] {
        // The map layer and the definition let go of the raster before its files are deleted, so
        // neither is left showing data that is gone.
        if (map && shown)
            map->DeleteLayer(shown);
        target->SetCandidateLayers(nullptr);
        target->SetpLayer(nullptr);
        workspace.Delete(datasetName);
    };
    // Only the status is used. A rule that ApplyExistenceRule does not settle gives 0, and a
    // raster has no rows for ApplyRowRule to deal with.
    return detail::ApplyExistenceRule(output.CanCreate(), existing, m_title, &deferred).status;
}

} // namespace framework
