/*
 * Activation runs a modal setup that fixes a target and a source layer with one field each; clicks
 * on the map then pick one feature from each layer. The field indexes and the two picked features
 * go into MapToolsContext, where the Assign Attribute command works from them, while the layers
 * stay in the tool itself. A left click must set the target before the right click's menu has
 * something to assign to. A setup that is not completed makes the tool step down, and Deactivate
 * and Esc empty the picks.
 */
#include "tools/maptools/clsRelateTool.h"

#include "framework/common/ErrorHandling.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MapInput.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/FeaturePick.h"
#include "tools/maptools/MapToolsContext.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modUtilsForms.h"
#include "tools/shell/modUtilsGeneral.h"

namespace tools::maptools
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;

constexpr const char* kTitle = "Assign Related Identifier";
constexpr const char* kMenu = "RelateTool";
// The menu entry is added by this registered id, so the tool needs no include of the command
// class; the id has to stay in step with the command's registration.
constexpr const char* kAssignProgId = "Quellith9.clsRelateAssignAttribute";

void Say(const std::string& text, const std::string& title = "")
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

} // namespace

// The base class takes the hook first, because Application() is read straight afterwards to fill
// the library context.
void clsRelateTool::OnCreate(const platform::com::ObjectPtr& hook)
{
    MapTool::OnCreate(hook);
    shell::Quellith9Context::Instance().pHostApp = Application();
}

void clsRelateTool::OnClick()
{
    const auto& app = Application();
    // The save reminder is the framework's: without it the activation fails, and the host
    // reports why (the tool binds nothing itself and traps no error).
    if (app && !shell::Quellith9Context::Instance().pProgWorkMgr)
        throw platform::Error(91, "clsRelateTool.OnClick",
                              std::string(shell::modConst::kMsgFrameworkNotLoaded));
    if (!app || !DocumentSaved(kTitle))
        return;
    // The layout check comes before Reset, so a refusal opens no setup dialog.
    if (shell::RefusedInLayoutView(*app, kTitle))
        return;
    Reset();
}

// The order matters: the old picks and field indexes go first, Setup then writes the new indexes,
// and the selection is cleared last so that it is the newly chosen target layer that starts out
// empty. Clearing the relate state after Setup would lose what the dialog has just set.
void clsRelateTool::Reset()
{
    MapToolsContext::Instance().ClearRelate();
    Setup();
    ClearTargetSelection();
}

void clsRelateTool::ClearPicks()
{
    MapToolsContext::Instance().ClearRelate();
    ClearTargetSelection();
}

void clsRelateTool::ClearTargetSelection()
{
    if (!m_targetLayer)
        return;
    // The map may be absent while the layer is still held; the selection is cleared all the same
    // and only the redraw is left out. The selection phase is refreshed before and after the
    // clear, so the old highlight is covered as well as the new state.
    const auto map = FocusMap();
    if (map)
        map->PartialRefresh(host::kPhaseGeoSelection);
    m_targetLayer->ClearSelection();
    if (map)
        map->PartialRefresh(host::kPhaseGeoSelection);
}

void clsRelateTool::Setup()
{
    // A form left from an earlier setup is unloaded before its object is replaced.
    if (m_form)
        m_form->Unload();
    m_form = std::make_unique<frmRelateFeats>();
    m_form->sHelpFileName = shell::Quellith9Context::Instance().sHelpFile;
    m_form->sHelpTopic = sHelpTopic();
    m_form->Load();
    // Puts the layer from the last setup ahead of the default names, so a repeated setup proposes
    // it again. With Catchment as the current target the list becomes Catchment, Watershed,
    // Catchment, NerinJunction, NerinPoint; the name is not taken out of its old place.
    const auto preferred = [](const std::shared_ptr<host::Layer>& current,
                              std::vector<std::string> names) {
        if (current)
            names.insert(names.begin(), current->Name());
        return names;
    };
    shell::modUtilsForms::FillLayerCombo(
        m_form->cboLyr1, {"FeatureLayer"}, {1, 7, 8, 9, 10}, std::nullopt, std::nullopt,
        preferred(m_targetLayer, {"Watershed", "Catchment", "NerinJunction", "NerinPoint"}));
    shell::modUtilsForms::FillLayerCombo(
        m_form->cboLyr2, {"FeatureLayer"}, {1, 7, 8, 9, 10}, std::nullopt, std::nullopt,
        preferred(m_sourceLayer, {"NerinJunction", "Watershed", "Catchment", "NerinPoint"}));
    // The modal Show returns once the user has finished with the dialog. The names are read from
    // the form after that, so Unload has to wait until the last of them has been used.
    m_form->Show(platform::ui::kModal);

    auto& context = MapToolsContext::Instance();
    // A layer without a feature class gives -1, the same as a missing field, so one test for a
    // negative index covers both.
    const auto fieldIndex = [](const std::shared_ptr<host::Layer>& layer, const std::string& name) {
        const auto featureClass = modMapTools::ClassOfLayer(layer.get());
        return featureClass ? featureClass->FindField(name) : -1;
    };
    // A result of -1 skips the lookups and falls through to stepping down. Otherwise the target is
    // resolved before the source, and a missing field is reported for the first layer that lacks
    // it. A name that finds no layer ends the setup without a message from here.
    if (context.iDialogResult != -1) {
        m_targetLayer = TopLevelFeatureLayer(m_form->LayerName1());
        if (m_targetLayer) {
            context.targetFieldIndex = fieldIndex(m_targetLayer, m_form->FieldName1());
            if (context.targetFieldIndex < 0) {
                Say("Field not found in first layer");
            } else {
                m_sourceLayer = TopLevelFeatureLayer(m_form->LayerName2());
                if (m_sourceLayer) {
                    context.sourceFieldIndex = fieldIndex(m_sourceLayer, m_form->FieldName2());
                    if (context.sourceFieldIndex >= 0) {
                        m_form->Unload();
                        // This is the one way out that keeps the tool current; the other paths
                        // reach SetCurrentTool(nullptr) below.
                        return;
                    }
                    Say("Field not found in second layer");
                }
            }
        }
    }
    m_form->Unload();
    // The setup came to nothing: the tool steps down.
    Application()->SetCurrentTool(nullptr);
}

bool clsRelateTool::Deactivate()
{
    ClearPicks();
    return true;
}

void clsRelateTool::OnKeyUp(std::int32_t keyCode, std::int32_t)
{
    if (keyCode != host::kKeyEscape)
        return;
    // Stepping down asks the tool to deactivate, which empties the picks.
    ClearPicks();
    Application()->SetCurrentTool(nullptr);
}

std::shared_ptr<gdb::Row> clsRelateTool::Picked(const host::Layer& layer,
                                                const platform::geometry::Point& point) const
{
    // A layer without a feature class counts as a miss, so callers have a single null result to
    // test.
    const auto featureClass = modMapTools::ClassOfLayer(&layer);
    if (!featureClass)
        return nullptr;
    return NearestFeature(*featureClass, point, Application()->Document()->SearchTolerance());
}

void clsRelateTool::OnMouseDown(std::int32_t button, std::int32_t, std::int32_t x, std::int32_t y)
{
    try {
        // The saved-document check is evaluated first, so it runs for whichever button is pressed.
        // Only button 1, the left one, goes on to pick a target; the source is picked in
        // OnContextMenu.
        if (!DocumentSaved(kTitle) || button != 1)
            return;
        // The click is used up by opening the setup again and does not pick a feature.
        if (!m_targetLayer || !m_sourceLayer) {
            Say("Layers not set");
            Reset();
            return;
        }
        // Leaving here comes before the selection is touched, so a click that yields no data point
        // keeps the previous target.
        const auto inData = DataPointAt(x, y, kTitle);
        if (!inData)
            return;
        const auto point = *inData;
        const auto map = FocusMap();
        map->PartialRefresh(host::kPhaseGeoSelection);
        m_targetLayer->ClearSelection();
        map->PartialRefresh(host::kPhaseGeoSelection);
        auto& context = MapToolsContext::Instance();
        // A miss stores null over the earlier pick, so the stored target and the cleared selection
        // agree. On a hit the selection is replaced by that one object id.
        context.targetFeature = Picked(*m_targetLayer, point);
        if (context.targetFeature) {
            m_targetLayer->SetSelection({context.targetFeature->OID()});
            map->SelectionChanged();
            map->PartialRefresh(host::kPhaseGeoSelection);
        }
    } catch (...) {
        // The handler reports every exception here, so none passes into the host that called the
        // event.
        modMapTools::ShowHandlerError(std::current_exception(), " ", "clsRelateTool.OnMouseDown");
    }
}

// Returns false only when the layers are not set. A right click that finds no feature and an error
// that was trapped both return true.
bool clsRelateTool::OnContextMenu(std::int32_t x, std::int32_t y)
{
    try {
        const auto point = MapPointAt(x, y);
        if (!m_targetLayer || !m_sourceLayer) {
            Say("Layers not set");
            Reset();
            return false;
        }
        auto& context = MapToolsContext::Instance();
        // The source is stored before the menu pops up, because the command chosen there reads it
        // from the shared state.
        context.sourceFeature = Picked(*m_sourceLayer, point);
        if (!context.sourceFeature)
            return true;
        shell::modUtilsGeneral::FlashGeometry(context.sourceFeature->Shape(), *FocusMap());
        // One "RelateTool" menu: made once, popped up again at every pick.
        auto& app = *Application();
        auto bar = app.FindCommandBar(kMenu);
        // A bar of the same name but another kind is not used; a shortcut menu is created instead.
        // The command is added only on creation, which keeps the menu at one entry however often
        // it pops up.
        if (!bar || bar->Kind() != host::CommandBarKind::ShortcutMenu) {
            bar = app.CreateCommandBar(kMenu, host::CommandBarKind::ShortcutMenu);
            app.AddCommandToBar(*bar, kAssignProgId);
        }
        app.PopupCommandBar(*bar, 0, 0);
        return true;
    } catch (...) {
        modMapTools::ShowHandlerError(std::current_exception(), " ", "clsRelateTool.OnContextMenu");
        return true;
    }
}

} // namespace tools::maptools
