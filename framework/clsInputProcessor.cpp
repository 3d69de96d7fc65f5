// The input processor: splitting a request, filling a layer form, and reacting to the user's
// choices and typed names. Acceptance is in clsInputProcessor_Accept.cpp, the output managers in
// clsInputProcessor_Outputs.cpp.
#include "framework/clsInputProcessor.h"

#include "framework/Corelane9Context.h"
#include "framework/ILayerForm.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsSup.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace framework
{

namespace
{

using common::KeyName;
using platform::com::Variant;
namespace ui = platform::ui;
namespace gdb = platform::gdb;
namespace host = platform::host;

constexpr std::string_view kDefaultTitle = "Select input layers";
// The 24 characters an output name may not hold, in the order the message lists them.
constexpr std::string_view kInvalidNameChars = "!~#$%^&*()-+= `/?><,';:\"";

std::string Ensured(std::string_view text) { return modUtils::GetPathNameWithBackSlash(text); }

/// The target location as the path of a map layer names it, in capitals. A connection file is
/// one location whether the target names it by its path or by its catalogue name, and the path
/// of a layer of it holds the catalogue name: a target naming the layer's own connection file
/// by its path is looked for by that name.
std::string TargetInLayerPaths(const std::string& targetLocation, const host::Layer& layer)
{
    const std::string target = QvUtilsGen::ConnectionFileOf(targetLocation);
    const std::string source = QvUtilsGen::ConnectionFileOf(layer.Source().workspace);
    std::error_code error;
    // The two connection files are compared as files on disk, so two spellings of one path match.
    // The overload with an error code answers false for a file that does not exist, instead of
    // throwing, and the target then keeps its own path.
    if (!target.empty() && !source.empty() &&
        std::filesystem::equivalent(gdb::NormalisePath(target), gdb::NormalisePath(source), error))
        return modUtils::UCase(Ensured(Ensured(QvUtilsGen::CatalogueNameOf(target))));
    return modUtils::UCase(Ensured(Ensured(targetLocation)));
}

} // namespace

// The collections start empty rather than null, so the other methods can count and loop over them
// before init has run.
clsInputProcessor::clsInputProcessor()
    : m_layers(std::make_shared<QvLayers>()), m_inputs(std::make_shared<QvLayers>()),
      m_outputs(std::make_shared<QvLayers>())
{
}

// The helper comes from the manager given here. Without a manager m_utils is null:
// LayerExistsInMap then reports no conflict, and VerifyOutputName makes a helper of its own. An
// empty map name gives an empty m_xmlMapName without asking GetXMLMapName.
void clsInputProcessor::SetContext(QvProgWorkMgr* manager, std::string configName,
                                   std::string mapName)
{
    m_manager = manager;
    m_utils = manager ? manager->pUtils() : nullptr;
    m_configName = std::move(configName);
    m_mapName = std::move(mapName);
    m_xmlMapName = m_mapName.empty() ? std::string() : modUtils::GetXMLMapName(m_mapName);
}

std::shared_ptr<platform::host::Map> clsInputProcessor::Map() const
{
    if (!m_manager)
        return nullptr;
    if (auto kept = m_manager->KeptMap())
        return kept;
    return m_manager->pMap();
}

void clsInputProcessor::init(std::shared_ptr<QvLayers> cLayersin,
                             std::shared_ptr<common::dCollection> dParamsIn,
                             QvProgWorkMgr* oNerinMgrIn, std::int16_t iFormTypeIn)
{
    try {
        iInputFormType = iFormTypeIn;
        // A null collection leaves the present one in place, and null parameters become an empty
        // collection, so the lookups below need no null test.
        if (cLayersin)
            m_layers = std::move(cLayersin);
        m_params = dParamsIn ? std::move(dParamsIn) : std::make_shared<common::dCollection>();
        SetContext(oNerinMgrIn, m_params->GetValueString(KeyName(common::E_ConfigNodeName)),
                   m_params->GetValueString(KeyName(common::E_MapName)));
        if (m_configName.empty() && m_manager)
            m_configName = m_manager->strConfigNodeName();
        // Built after SetContext and the fallback above, since the configuration and the map name
        // are both parts of it. cboInputsMgr uses this path to look up a stored layer by its
        // alias.
        m_layerPath = KeyName(common::E_RootNodeName) + "/" + m_configName + "/" +
                      KeyName(common::E_MapViews) + "/" + m_xmlMapName + "/" +
                      KeyName(common::E_LayersNode) + "/" + KeyName(common::E_LayerNode);
        // While this is true cboInputsMgr returns at once. It is cleared after the catch, so a
        // failed split cannot leave the form ignoring its user.
        bLoading = true;
        if (m_layers->Count() > 0)
            SplitLayers();
        m_title = m_params->GetValueString(KeyName(common::E_Title));
        if (m_title.empty())
            m_title = kDefaultTitle;
    } catch (const std::exception&) {
        // a failed set-up leaves the form with what was done so far
    }
    bLoading = false;
}

// Sorts the definitions by ForInput, keeping their order, and measures the longest trimmed
// description and alias on the way. m_inputCount matters later as the offset of the output labels
// in FillStandardControls.
void clsInputProcessor::SplitLayers()
{
    m_inputCount = 0;
    m_outputCount = 0;
    float factor = 95;
    if (m_manager) {
        const std::string text = m_manager->GetProgramParam(
            std::string_view(KeyName(common::E_DefaultNodeName)), "Char2Pixel", "");
        // A text that is not numeric leaves the factor at 95, and a numeric one counts as at least
        // 90: "80" gives 90, "120" gives 120.
        if (platform::com::IsNumericText(text))
            factor = std::max(90.0f, static_cast<float>(Variant(text).ToDouble()));
    }
    // New collections are made instead of emptying the old ones, so a holder of an earlier pointer
    // keeps its contents.
    m_inputs = std::make_shared<QvLayers>();
    m_outputs = std::make_shared<QvLayers>();
    std::size_t longestDesc = 0;
    std::size_t longestAlias = 0;
    for (const auto& layer : *m_layers) {
        if (!layer)
            continue;
        if (layer->ForInput()) {
            m_inputs->Add(layer);
            ++m_inputCount;
        } else {
            m_outputs->Add(layer);
            ++m_outputCount;
        }
        longestDesc = std::max(longestDesc, modUtils::Trim(layer->Desc()).size());
        longestAlias = std::max(longestAlias, modUtils::Trim(layer->Alias()).size());
    }
    // nearbyint rounds halves to the even neighbour, as the original's conversion did
    const auto width = [&](std::size_t length) {
        // The cap comes before the conversion because a larger value would not fit in 16 bits.
        // With factor 95, 20 characters give 1900, while 345 give 32775 and are cut to 32767.
        return static_cast<std::int16_t>(
            std::min(32767.0f, std::nearbyint(static_cast<float>(length) * factor)));
    };
    iLabelWidth = std::max(iLabelWidth, width(longestDesc));
    iWidth = std::max(iWidth, width(longestAlias));
}

// Control index and definition order go together: list i belongs to the i-th input and box j to
// the j-th output, which lets the name checks find an output by its box index. The tag of each
// filled control carries the TagName, from which cboInputsMgr and CheckLayersSet find the
// definition again.
void clsInputProcessor::FillStandardControls(ILayerForm& oForm)
{
    try {
        auto* lists = oForm.CboInputs();
        auto* labels = oForm.lblDesc();
        // Where the outputs go is known before the inputs' lists are filled: no list proposes
        // an output of the request.
        for (const auto& output : *m_outputs) {
            output->SetTargetLocation(output->LayerType() == RasterLayer
                                          ? m_manager->GetRasterLocation(m_configName, m_mapName)
                                          : m_manager->GetVectorLocation(m_configName, m_mapName));
            // The same feature dataset the request gives when no dialog is shown ("Z1" for a
            // map frame named 1), so an output lands in one place either way.
            output->SetTargetDatasets(m_xmlMapName);
        }
        if (m_inputs->Count() == 0) {
            if (lists && lists->Exists(0))
                (*lists)(0).SetVisible(false);
        } else if (lists) {
            int i = 0;
            for (const auto& input : *m_inputs) {
                auto& list = (*lists)(i);
                list.SetVisible(true);
                list.Clear();
                setcboinputs(list, *input);
                // Set after the list is filled: cboInputsMgr ignores a list with an empty tag, so
                // on a first filling a change raised by the preselection has no effect there.
                list.SetTag(input->TagName());
                if (labels) {
                    (*labels)(i).SetCaption(input->Desc());
                    (*labels)(i).SetVisible(true);
                }
                ++i;
            }
        }
        auto* boxes = oForm.txtOutputs();
        if (m_outputs->Count() == 0) {
            if (boxes && boxes->Exists(0))
                (*boxes)(0).SetVisible(false);
        } else if (boxes) {
            int j = 0;
            for (const auto& output : *m_outputs) {
                auto& box = (*boxes)(j);
                box.SetToolTipText(
                    Ensured(Ensured(output->TargetLocation()) + output->TargetDatasets()));
                // Inputs and outputs share one row of labels, outputs after inputs: with 2 inputs,
                // box 0 takes label 2.
                if (labels) {
                    (*labels)(m_inputCount + j).SetCaption(output->Desc());
                    (*labels)(m_inputCount + j).SetVisible(true);
                }
                box.SetVisible(true);
                box.SetText(output->Name());
                box.SetTag(output->TagName());
                ++j;
            }
        }
    } catch (const std::exception&) {
        // the remaining controls stay as they were
    }
}

// Lists the aliases of the definition's candidates, picks one and shows where its data lie. A
// QvError or standard exception is told in a message box and goes no further, so
// FillStandardControls carries on with the next input.
void clsInputProcessor::setcboinputs(ui::Control& list, QvLayer& definition)
{
    try {
        list.Clear();
        auto candidates = definition.CandidateLayers();
        if (candidates)
            for (const auto& candidate : *candidates)
                if (candidate)
                    list.AddItem(candidate->Alias());
        if (list.ListCount() == 0)
            return;
        // A definition with a layer or table behind it proposes its own alias; one without
        // proposes "Null".
        if (definition.pLayer() || definition.pTable())
            modUtils::cboSetText(list, definition.Alias());
        else
            modUtils::cboSetText(list, "Null");
        if (!candidates)
            return;
        // An output of the request is never proposed for one of its inputs: the run would read
        // what it is about to replace. The first candidate that is none is, else nothing.
        const auto isOutput = [&](const std::string& alias) {
            const auto candidate = candidates->GetQvLayerByAlias(alias);
            if (candidate)
                for (const auto& output : *m_outputs)
                    if (output && candidate->IsDataOf(*output))
                        return true;
            return false;
        };
        if (isOutput(list.Text())) {
            // -1 stands for no selection. With the aliases "out" and "rain", where "out" is an
            // output, the loop passes over 0 and selects 1; if both were outputs, other would stay
            // -1 and nothing would be chosen.
            int other = -1;
            for (int i = 0; i < list.ListCount() && other < 0; ++i)
                if (!isOutput(list.List(i)))
                    other = i;
            list.SetListIndex(other);
        }
        if (auto candidate = candidates->GetQvLayerByAlias(list.Text())) {
            const std::string& location = candidate->TargetLocation();
            const std::string& datasets = candidate->TargetDatasets();
            // A dataset already named in the location is not repeated. An empty dataset is found
            // in every string, so it takes this branch too and the location stands alone.
            if (location.find(datasets) != std::string::npos)
                list.SetToolTipText(Ensured(location));
            else
                list.SetToolTipText(Ensured(location) + Ensured(datasets));
        }
    } catch (const common::QvError& e) {
        ui::MsgBox("From setcboinputs:" + std::to_string(e.Number()) + ", " + e.Description());
    } catch (const std::exception& e) {
        ui::MsgBox("From setcboinputs:" + std::to_string(common::E_GeneralFailure) + ", " +
                   e.what());
    }
}

std::int16_t clsInputProcessor::cboInputsMgr(int index, ILayerForm& oForm)
{
    try {
        auto* lists = oForm.CboInputs();
        if (!lists || !lists->Exists(index))
            return 0;
        auto& list = (*lists)(index);
        if (list.Tag().empty() || bLoading)
            return 0;
        auto definition = m_layers->Item(list.Tag());
        if (!definition)
            definition = m_layers->GetQvLayerByTagName(list.Tag());
        if (!definition || !definition->CandidateLayers())
            return 0;
        auto candidate = definition->CandidateLayers()->Item(list.Text());
        if (!candidate)
            return 0;
        if (candidate->Name() == "Null") {
            list.SetToolTipText("Null");
            return 0;
        }
        const std::string& location = candidate->TargetLocation();
        const std::string& datasets = candidate->TargetDatasets();
        std::shared_ptr<QvLayer> kept;
        if (definition->XMLNode() && m_manager)
            kept = m_manager->GetQvLayerByTagName(list.Text(), "Alias", m_layerPath);
        // Each branch shows the location followed by the dataset; they differ in which pieces pass
        // through Ensured. A layer not found under its alias, or not looked up for want of an XML
        // node or a manager, takes the last branch.
        if (kept && kept->TagName() == definition->TagName())
            list.SetToolTipText(Ensured(location) + Ensured(datasets));
        else if (kept && kept->TagName().empty())
            list.SetToolTipText(Ensured(Ensured(location) + Ensured(datasets)));
        else
            list.SetToolTipText(Ensured(Ensured(location) + datasets));
    } catch (const common::QvError& e) {
        ui::MsgBox(std::to_string(e.Number()) + ", " + e.Description());
    } catch (const std::exception& e) {
        ui::MsgBox(std::to_string(common::E_GeneralFailure) + ", " + e.what());
    }
    return 0;
}

// A map layer with the typed name is no conflict when its path lies within the output's target
// location and its dataset agrees with TargetDatasets. Without a definition, a map or the helper
// nothing can be compared, and the answer is false.
bool clsInputProcessor::LayerExistsInMap(int iIndex, ILayerForm& oForm)
{
    auto* boxes = oForm.txtOutputs();
    // A missing or hidden box is not checked: the result of the last completed check is returned,
    // which is false before the first.
    if (!boxes || !boxes->Exists(iIndex) || !(*boxes)(iIndex).Visible())
        return m_lastMapNameResult;
    const std::string name = (*boxes)(iIndex).Text();
    // Controls count from 0 and the collection from 1, so box 0 belongs to item 1.
    auto definition = m_outputs->Item(iIndex + 1);
    auto map = Map();
    bool used = false;
    if (definition && map && m_utils) {
        auto layer = m_utils->GetpLayerByName(*map, name, false);
        // Used for the message alone; the comparison takes within, which may name a connection
        // file by its catalogue name.
        const std::string target = modUtils::UCase(Ensured(Ensured(definition->TargetLocation())));
        if (layer) {
            const std::string path = modUtils::UCase(m_utils->GetLayerPath(*layer));
            const std::string within = TargetInLayerPaths(definition->TargetLocation(), *layer);
            bool same = false;
            if (!path.empty() && path.find(within) != std::string::npos) {
                // the folders between the target location and the dataset itself
                std::string rest = path.substr(path.find(within) + within.size());
                // Cuts off the dataset's own name: for the path "/DATA/Z1/STREAMS" within
                // "/DATA/", rest is "Z1/STREAMS" and datasetPart "Z1". For "/DATA/STREAMS" no
                // separator is left and datasetPart is "".
                const auto last = rest.find_last_of("/\\");
                const std::string datasetPart =
                    last == std::string::npos ? std::string() : rest.substr(0, last);
                same = modUtils::HasSameBaseName(datasetPart, definition->TargetDatasets());
            }
            if (!same) {
                ui::MsgBox("Name: " + name + " is already used in map: " + map->Name() + "\r\n" +
                           "This layer's fullpath name is:  " + path + "\r\n" +
                           "Current target output location is: " + target + "\r\n" +
                           "Please select a different output name.");
                used = true;
            }
        }
    }
    m_lastMapNameResult = used;
    return used;
}

bool clsInputProcessor::IsValidRasterName(std::string_view name)
{
    // 13 characters pass and 14 do not. An empty name passes here; CheckLayersSet is what reports
    // it.
    return name.size() < 14 && name.find(' ') == std::string_view::npos;
}

bool clsInputProcessor::IsValidNameComponent(std::string_view name)
{
    // The empty test must come first, since front() on an empty view is undefined. The test for a
    // leading "." refuses ".a", while "a.b" passes.
    if (name.empty() || name == "." || name == ".." || name.front() == '.')
        return false;
    // Plain character ranges keep the result independent of the locale and refuse the bytes of
    // accented letters.
    for (const char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ' ';
        if (!allowed)
            return false;
    }
    return true;
}

bool clsInputProcessor::IsPlainTargetDataset(std::string_view name)
{
    // Less strict than IsValidNameComponent: "" and "Z-1" pass here and fail there.
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

bool clsInputProcessor::VerifyRasterName(int index, ILayerForm& oForm)
{
    try {
        auto* boxes = oForm.txtOutputs();
        if (!boxes || !boxes->Exists(index))
            return true;
        auto definition = m_outputs->Item(index + 1);
        if (!definition || definition->LayerType() != RasterLayer)
            return true;
        auto& box = (*boxes)(index);
        const std::string text = box.Text();
        if (IsValidRasterName(text))
            return true;
        ui::MsgBox("Raster output file name cannot be > 13\r\nor contain spaces.");
        // Cut first and stripped of blanks afterwards, so the result can be shorter than 13: "my
        // long raster name" becomes "my long raste" and then "mylongraste".
        std::string cleaned = modUtils::Trim(text).substr(0, 13);
        cleaned = common::modStringHandler::ReplaceAll(cleaned, " ", "");
        box.SetText(cleaned); // raises Change again, which now passes
        // The whole corrected text is selected, so that typing replaces it.
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.Text().size()));
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

bool clsInputProcessor::VerifyOutputName(int index, ILayerForm& oForm)
{
    try {
        auto* boxes = oForm.txtOutputs();
        if (!boxes || !boxes->Exists(index) || !m_outputs->Item(index + 1))
            return true;
        auto& box = (*boxes)(index);
        const std::string text = box.Text();
        const auto& sup =
            m_utils && m_utils->pUtilsSup() ? m_utils->pUtilsSup() : std::make_shared<QvUtilsSup>();
        // The backslash is not among these characters, so it reaches the split below. The slash
        // is, so in a name box a dataset is set apart by a backslash and not by a slash.
        if (!sup->FileNameOk(text, kInvalidNameChars)) {
            ui::MsgBox("Output name contains one of the following invalid chars: " +
                       std::string(kInvalidNameChars));
            box.SetText(sup->StringReplaceCharsIndiv(text, kInvalidNameChars, ""));
            box.SetSelStart(0);
            box.SetSelLength(static_cast<int>(box.Text().size()));
            return false;
        }
        // A backslash may put the output into another dataset of the target, but the name and
        // that dataset must each be a plain name: nothing that reaches outside the target.
        std::vector<std::string> parts;
        common::modStringHandler::SplitToArray(text, "\\", parts);
        // At most two parts may remain: "Z1\streams" passes, "a\b\c" has three and is refused, and
        // "..\streams" fails on its first part.
        bool plain = parts.size() <= 2 || modUtils::Trim(text).empty();
        if (!modUtils::Trim(text).empty()) // an empty name is "not set", told on OK
            for (const std::string& part : parts)
                plain = plain && IsValidNameComponent(part);
        if (!plain) {
            ui::MsgBox("Output name " + text +
                       " must be a name, or a dataset name, one backslash and a name, made of "
                       "letters, digits, \"_\" and \".\".");
            // Unlike a text with forbidden characters, this one is left as typed and just selected
            // for the user to change.
            box.SetSelStart(0);
            box.SetSelLength(static_cast<int>(text.size()));
            return false;
        }
        return true;
    } catch (const std::exception&) {
        return true;
    }
}

bool clsInputProcessor::OutputNamesOK(ILayerForm& oForm)
{
    if (m_outputs->Count() == 0)
        return true;
    auto* boxes = oForm.txtOutputs();
    if (!boxes)
        return true;
    bool result = true;
    for (int i = 0; i < boxes->Count(); ++i) {
        if (!boxes->Exists(i) || !(*boxes)(i).Visible())
            continue;
        result = VerifyOutputName(i, oForm);
        // A false has already shown its message, so stopping here spares the user a row of boxes.
        if (!result)
            break;
    }
    return result;
}

// Reports the first blank control, inputs before outputs, in message and to the manager. An input
// left on "Null" counts as set, because its text is not blank.
bool clsInputProcessor::CheckLayersSet(std::string& message, ILayerForm& oForm)
{
    message.clear();
    // The auto* parameter lets one lambda serve both the lists and the name boxes. The control's
    // tag leads to the definition named in the message; when none is found, the tag itself is
    // shown.
    const auto firstEmpty = [&](auto* controls, std::string_view kind) {
        if (!controls)
            return false;
        for (int index : controls->Indices()) {
            auto& control = (*controls)(index);
            if (!modUtils::Trim(control.Text()).empty())
                continue;
            auto definition = m_layers->GetQvLayerByTagName(control.Tag());
            message = std::string(kind) + (definition ? definition->TagName() : control.Tag()) +
                      " is not set.";
            return true;
        }
        return false;
    };
    bool missing = false;
    // The count test is needed because FillStandardControls hides list 0 when there are no inputs
    // and firstEmpty does not look at visibility: the hidden empty list would be reported as not
    // set.
    if (m_inputs->Count() > 0)
        missing = firstEmpty(oForm.CboInputs(), "InputLayer: ");
    if (!missing && m_outputs->Count() > 0)
        missing = firstEmpty(oForm.txtOutputs(), "OutputLayer: ");
    if (missing && m_manager)
        m_manager->SetMsg(message);
    return !missing;
}

bool clsInputProcessor::GetAlternateTargetDataset(std::string_view text, std::string& name,
                                                  std::string& dataset)
{
    std::vector<std::string> parts;
    common::modStringHandler::SplitToArray(std::string(text), "\\", parts);
    // The slash is tried when the backslash gave no split, so "Z1/streams" yields dataset "Z1" and
    // name "streams" just as "Z1\streams" does.
    if (parts.size() < 2)
        common::modStringHandler::SplitToArray(std::string(text), "/", parts);
    if (parts.size() > 2)
        Corelane9Context::Instance().RaiseFrameworkError(common::e_incorrectarguments,
                                                         "HasAlternateTargetDataset");
    // name and dataset are written in this case alone; for a plain name the caller's strings stay
    // as they were.
    if (parts.size() == 2) {
        dataset = parts[0];
        name = parts[1];
        return true;
    }
    return false;
}

} // namespace framework
